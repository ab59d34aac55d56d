// The accessibility API answered from the desktop's accessibility service: elements wrap its
// elements, and attribute values become the CF objects the framework gives for them. A process
// the desktop does not trust gets kAXErrorAPIDisabled from every question to an element.

#include <cstring>
#include <optional>

#include "KivMacHelper/text/utf16.h"
#include "tests/macos/emulation/framework_session.h"

using kiv::emulation::FrameworkSession;
using kiv::emulation::Kind;
using kiv::emulation::ObjectRegistry;
using kiv::emulation::registry;
using kiv::emulation::session;
namespace platform = kiv::platform;

namespace {

template <typename Value>
Value copied(const void* from) {
    Value value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

template <typename Value>
void copyOut(const Value& value, void* to) {
    std::memcpy(to, &value, sizeof value);
}

std::optional<platform::AXValueBox> boxOf(AXValueType type, const void* value) {
    switch (type) {
        case kAXValueTypeCGPoint: {
            const auto point = copied<CGPoint>(value);
            return platform::AXValueBox{platform::Point{point.x, point.y}};
        }
        case kAXValueTypeCGSize: {
            const auto size = copied<CGSize>(value);
            return platform::AXValueBox{platform::Size{size.width, size.height}};
        }
        case kAXValueTypeCGRect: {
            const auto rect = copied<CGRect>(value);
            return platform::AXValueBox{platform::Rect{{rect.origin.x, rect.origin.y},
                                                       {rect.size.width, rect.size.height}}};
        }
        case kAXValueTypeCFRange: {
            const auto range = copied<CFRange>(value);
            return platform::AXValueBox{platform::Range{range.location, range.length}};
        }
        default:
            return std::nullopt;
    }
}

// The CF object of a value the desktop answered, as the framework hands it out: the caller's to
// release. A boolean is one of the framework's two constants.
CFTypeRef cfValueOf(const platform::AttributeValue& value, const char* function) {
    if (const auto* string = std::get_if<std::string>(&value)) {
        return registry().adopt(std::make_unique<KivCFString>(kiv::text::toUtf16(*string)),
                                function);
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return registry().adopt(std::make_unique<KivCFNumber>(true, 0, *number), function);
    }
    if (const auto* boolean = std::get_if<bool>(&value)) {
        return *boolean ? kCFBooleanTrue : kCFBooleanFalse;
    }
    if (const auto* element = std::get_if<platform::Element>(&value)) {
        return registry().adopt(std::make_unique<KivAXUIElement>(*element), function);
    }
    if (const auto* box = std::get_if<platform::AXValueBox>(&value)) {
        return registry().adopt(std::make_unique<KivAXValue>(*box), function);
    }
    return nullptr;
}

// The desktop's value of a CF object the program passes; nothing for a type the accessibility
// API takes no value of.
std::optional<platform::AttributeValue> attributeValueOf(CFTypeRef value, const char* function) {
    const kiv::emulation::CfObject* live = registry().live(value, function);
    if (live == nullptr) {
        return std::nullopt;
    }
    switch (live->kind) {
        case Kind::string: {
            const auto utf8 = kiv::text::fromUtf16(static_cast<const KivCFString*>(live)->units);
            if (!utf8) {
                return std::nullopt;
            }
            return platform::AttributeValue{*utf8};
        }
        case Kind::number: {
            const auto* number = static_cast<const KivCFNumber*>(live);
            return platform::AttributeValue{
                number->holdsDouble ? number->real : static_cast<double>(number->integer)};
        }
        case Kind::boolean:
            return platform::AttributeValue{static_cast<const KivCFBoolean*>(live)->value};
        case Kind::element:
            return platform::AttributeValue{static_cast<const KivAXUIElement*>(live)->element};
        case Kind::box:
            return platform::AttributeValue{static_cast<const KivAXValue*>(live)->box};
        default:
            return std::nullopt;
    }
}

// The element and the attribute's name of a call, or nothing when either is not one.
struct Target {
    const KivAXUIElement* element = nullptr;
    std::string attribute;
};

std::optional<Target> targetOf(AXUIElementRef element, CFStringRef attribute,
                               const char* function) {
    const auto* live = registry().live<KivAXUIElement>(element, function);
    const auto* name = registry().live<KivCFString>(attribute, function);
    if (live == nullptr || name == nullptr) {
        return std::nullopt;
    }
    const auto utf8 = kiv::text::fromUtf16(name->units);
    if (!utf8) {
        return std::nullopt;
    }
    return Target{live, *utf8};
}

// The API answers an untrusted process nothing, whatever it asks of an element.
bool apiDisabled() {
    return !session().accessibility().isProcessTrusted();
}

// A successful read hands out its value; a failed one leaves the caller's variable as it was.
AXError answer(const platform::AttributeResult& result, CFTypeRef* value, const char* function) {
    if (result.error != platform::axSuccess) {
        return static_cast<AXError>(result.error);
    }
    const CFTypeRef object = cfValueOf(result.value, function);
    if (object == nullptr) {
        return kAXErrorNoValue;
    }
    *value = object;
    return kAXErrorSuccess;
}

}  // namespace

std::string KivAXValue::describe() const {
    static constexpr const char* names[] = {"CGPoint", "CGSize", "CGRect", "CFRange"};
    return std::string("AXValue ") + names[box.index()];
}

extern "C" {

Boolean AXIsProcessTrusted(void) {
    return session().accessibility().isProcessTrusted();
}

// The prompt is asked for with a true boolean under kAXTrustedCheckOptionPrompt.
Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options) {
    bool prompt = false;
    if (options != nullptr) {
        const auto* dictionary =
            registry().live<KivCFDictionary>(options, "AXIsProcessTrustedWithOptions");
        if (dictionary == nullptr) {
            return false;
        }
        for (const auto& [key, value] : dictionary->entries) {
            if (CFEqual(key, kAXTrustedCheckOptionPrompt) &&
                CFGetTypeID(value) == CFBooleanGetTypeID()) {
                prompt = CFBooleanGetValue(static_cast<CFBooleanRef>(value)) != 0;
            }
        }
    }
    return prompt ? session().accessibility().isProcessTrustedWithPrompt()
                  : session().accessibility().isProcessTrusted();
}

CFTypeID AXUIElementGetTypeID(void) {
    return kiv::emulation::typeIdOf(Kind::element);
}

AXUIElementRef AXUIElementCreateSystemWide(void) {
    return registry().adopt(
        std::make_unique<KivAXUIElement>(session().accessibility().createSystemWideElement()),
        "AXUIElementCreateSystemWide");
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value) {
    const char* function = "AXUIElementCopyAttributeValue";
    const auto target = targetOf(element, attribute, function);
    if (!target || value == nullptr) {
        return kAXErrorIllegalArgument;
    }
    if (apiDisabled()) {
        return kAXErrorAPIDisabled;
    }
    return answer(
        session().accessibility().copyAttributeValue(target->element->element, target->attribute),
        value, function);
}

AXError AXUIElementCopyParameterizedAttributeValue(AXUIElementRef element,
                                                   CFStringRef parameterizedAttribute,
                                                   CFTypeRef parameter, CFTypeRef* result) {
    const char* function = "AXUIElementCopyParameterizedAttributeValue";
    const auto target = targetOf(element, parameterizedAttribute, function);
    const auto value = attributeValueOf(parameter, function);
    if (!target || !value || result == nullptr) {
        return kAXErrorIllegalArgument;
    }
    if (apiDisabled()) {
        return kAXErrorAPIDisabled;
    }
    return answer(session().accessibility().copyParameterizedAttributeValue(
                      target->element->element, target->attribute, *value),
                  result, function);
}

AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                     CFTypeRef value) {
    const char* function = "AXUIElementSetAttributeValue";
    const auto target = targetOf(element, attribute, function);
    const auto converted = attributeValueOf(value, function);
    if (!target || !converted) {
        return kAXErrorIllegalArgument;
    }
    if (apiDisabled()) {
        return kAXErrorAPIDisabled;
    }
    return static_cast<AXError>(session().accessibility().setAttributeValue(
        target->element->element, target->attribute, *converted));
}

AXError AXUIElementIsAttributeSettable(AXUIElementRef element, CFStringRef attribute,
                                       Boolean* settable) {
    const auto target = targetOf(element, attribute, "AXUIElementIsAttributeSettable");
    if (!target || settable == nullptr) {
        return kAXErrorIllegalArgument;
    }
    if (apiDisabled()) {
        return kAXErrorAPIDisabled;
    }
    const platform::SettableResult result =
        session().accessibility().isAttributeSettable(target->element->element, target->attribute);
    if (result.error == platform::axSuccess) {
        *settable = result.settable;
    }
    return static_cast<AXError>(result.error);
}

AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid) {
    const auto* live = registry().live<KivAXUIElement>(element, "AXUIElementGetPid");
    if (live == nullptr || pid == nullptr) {
        return kAXErrorIllegalArgument;
    }
    const auto owner = session().accessibility().processIdentifier(live->element);
    if (!owner) {
        return kAXErrorInvalidUIElement;
    }
    *pid = *owner;
    return kAXErrorSuccess;
}

AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds) {
    if (registry().live<KivAXUIElement>(element, "AXUIElementSetMessagingTimeout") == nullptr ||
        !(timeoutInSeconds >= 0)) {
        return kAXErrorIllegalArgument;
    }
    session().noteMessagingTimeout(timeoutInSeconds);
    return kAXErrorSuccess;
}

CFTypeID AXValueGetTypeID(void) {
    return kiv::emulation::typeIdOf(Kind::box);
}

AXValueRef AXValueCreate(AXValueType theType, const void* valuePtr) {
    if (valuePtr == nullptr) {
        registry().misuse("AXValueCreate: given no value");
        return nullptr;
    }
    const auto box = boxOf(theType, valuePtr);
    if (!box) {
        return nullptr;
    }
    return registry().adopt(std::make_unique<KivAXValue>(*box), "AXValueCreate");
}

AXValueType AXValueGetType(AXValueRef value) {
    const auto* live = registry().live<KivAXValue>(value, "AXValueGetType");
    return live == nullptr ? kAXValueTypeIllegal
                           : static_cast<AXValueType>(platform::axValueType(live->box));
}

Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr) {
    const auto* live = registry().live<KivAXValue>(value, "AXValueGetValue");
    if (live == nullptr || valuePtr == nullptr ||
        static_cast<AXValueType>(platform::axValueType(live->box)) != theType) {
        return false;
    }
    if (const auto* point = std::get_if<platform::Point>(&live->box)) {
        copyOut(CGPoint{point->x, point->y}, valuePtr);
    } else if (const auto* size = std::get_if<platform::Size>(&live->box)) {
        copyOut(CGSize{size->width, size->height}, valuePtr);
    } else if (const auto* rect = std::get_if<platform::Rect>(&live->box)) {
        copyOut(CGRect{{rect->origin.x, rect->origin.y}, {rect->size.width, rect->size.height}},
                valuePtr);
    } else if (const auto* range = std::get_if<platform::Range>(&live->box)) {
        copyOut(CFRange{static_cast<CFIndex>(range->location), static_cast<CFIndex>(range->length)},
                valuePtr);
    }
    return true;
}

}  // extern "C"
