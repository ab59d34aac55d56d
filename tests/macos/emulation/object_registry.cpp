#include "tests/macos/emulation/object_registry.h"

namespace kiv::emulation {

CfObject* ObjectRegistry::live(const void* reference, std::string_view function) {
    if (reference == nullptr) {
        misuse(std::string(function) + ": given NULL");
        return nullptr;
    }
    if (CfObject* constant = constantObject(reference)) {
        return constant;
    }
    const auto found = byReference_.find(reference);
    if (found == byReference_.end()) {
        misuse(std::string(function) + ": given a pointer that is no object of this run");
        return nullptr;
    }
    CfObject* object = found->second;
    if (object->released) {
        misuse(std::string(function) + ": given a released " + object->describe() + " (made by " +
               object->origin + ")");
        return nullptr;
    }
    return object;
}

void ObjectRegistry::retain(const void* reference, std::string_view function) {
    if (CfObject* object = live(reference, function); object != nullptr && !object->immortal) {
        ++object->references;
    }
}

void ObjectRegistry::release(const void* reference, std::string_view function) {
    CfObject* object = live(reference, function);
    if (object == nullptr || object->immortal) {
        return;
    }
    if (--object->references == 0) {
        object->released = true;
        object->dropContents(*this);
    }
}

std::vector<std::string> ObjectRegistry::liveObjects() const {
    std::vector<std::string> live;
    for (const auto& object : objects_) {
        if (!object->released) {
            live.push_back(object->describe() + " made by " + object->origin + ", " +
                           std::to_string(object->references) + " reference" +
                           (object->references == 1 ? "" : "s"));
        }
    }
    return live;
}

}  // namespace kiv::emulation
