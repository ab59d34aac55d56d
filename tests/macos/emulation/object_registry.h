#pragma once
// The emulated frameworks' reference counts. Every object handed out is adopted here with one
// reference; CFRetain and CFRelease count; the release of the last reference drops what the
// object holds and leaves a tombstone, so that a later use or release of it is reported instead
// of reaching freed memory. Nothing is freed before the registry goes, at the end of the session.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tests/macos/emulation/cf_objects.h"

namespace kiv::emulation {

class ObjectRegistry {
public:
    ObjectRegistry() = default;
    ObjectRegistry(const ObjectRegistry&) = delete;
    ObjectRegistry& operator=(const ObjectRegistry&) = delete;

    // Takes a new object, with the one reference its maker holds; `origin` names the call.
    template <typename Object>
    Object* adopt(std::unique_ptr<Object> object, std::string_view origin) {
        Object* adopted = object.get();
        object->origin = std::string(origin);
        byReference_[static_cast<const void*>(adopted)] = adopted;
        objects_.push_back(std::move(object));
        return adopted;
    }

    // The live object `reference` stands for, of any kind or of kind Object; otherwise the misuse
    // is reported against `function` (null, not an object of this run, released, another type)
    // and the answer is null.
    CfObject* live(const void* reference, std::string_view function);
    template <typename Object>
    Object* live(const void* reference, std::string_view function) {
        CfObject* object = live(reference, function);
        if (object == nullptr) {
            return nullptr;
        }
        if (object->kind != Object::objectKind) {
            misuse(std::string(function) + ": given a " + object->describe() + " for a " +
                   kindName(Object::objectKind));
            return nullptr;
        }
        return static_cast<Object*>(object);
    }

    void retain(const void* reference, std::string_view function);
    void release(const void* reference, std::string_view function);

    // A call the real framework would answer with a crash or undefined behaviour.
    void misuse(std::string problem) { misuses_.push_back(std::move(problem)); }
    const std::vector<std::string>& misuses() const { return misuses_; }
    // The objects that still hold references, in the order they were made.
    std::vector<std::string> liveObjects() const;
    std::int64_t objectsMade() const { return static_cast<std::int64_t>(objects_.size()); }

private:
    std::unordered_map<const void*, CfObject*> byReference_;
    std::vector<std::unique_ptr<CfObject>> objects_;
    std::vector<std::string> misuses_;
};

// The framework's constant objects (kCFBooleanTrue, kCFBooleanFalse, the option and mode
// strings), which no count applies to; null for any other reference.
CfObject* constantObject(const void* reference);

}  // namespace kiv::emulation
