#include "KivMacHelper/platform/macos/macos_accessibility.h"

#include "KivMacHelper/platform/macos/attribute_kinds.h"
#include "KivMacHelper/platform/macos/cf_ref.h"
#include "KivMacHelper/platform/macos/cf_values.h"
#include "KivMacHelper/platform/macos/frameworks.h"
#include "KivMacHelper/platform/macos/macos_element.h"

namespace kiv::platform::macos {
namespace {

AXError codeOf(::AXError error) {
    return static_cast<AXError>(error);
}

// What a Copy call handed back: the value is ours whatever the code says, so it is held before
// the code is looked at.
AttributeResult resultOfCopy(::AXError error, CFTypeRef copied, std::optional<ValueKind> kind) {
    const CFRef<CFTypeRef> value = adoptCF(copied);
    if (error != kAXErrorSuccess) {
        return AttributeResult::failure(codeOf(error));
    }
    if (!value) {
        return AttributeResult::failure(axNoValue);
    }
    AttributeResult result = resultOf(value.get());
    if (result.error == axSuccess && !fitsTable(result.value, kind)) {
        return AttributeResult::failure(axFailure);
    }
    return result;
}

AttributeResult readAttribute(AXUIElementRef target, CFStringRef name,
                              std::optional<ValueKind> kind) {
    CFTypeRef copied = nullptr;
    const ::AXError error = AXUIElementCopyAttributeValue(target, name, &copied);
    return resultOfCopy(error, copied, kind);
}

// Elements have no identity to compare, so a written element cannot be read back.
bool readsBack(std::optional<ValueKind> kind) {
    return kind && *kind != ValueKind::element;
}

CFDictionaryRef createPromptOptions() {
    const void* keys[] = {kAXTrustedCheckOptionPrompt};
    const void* values[] = {kCFBooleanTrue};
    return CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                              &kCFTypeDictionaryValueCallBacks);
}

}  // namespace

bool MacosAccessibility::isProcessTrusted() {
    return AXIsProcessTrusted() != 0;
}

bool MacosAccessibility::isProcessTrustedWithPrompt() {
    const CFRef<CFDictionaryRef> options = adoptCF(createPromptOptions());
    if (!options) {
        return isProcessTrusted();
    }
    return AXIsProcessTrustedWithOptions(options.get()) != 0;
}

Element MacosAccessibility::createSystemWideElement() {
    CFRef<AXUIElementRef> systemWide = adoptCF(AXUIElementCreateSystemWide());
    if (systemWide) {
        AXUIElementSetMessagingTimeout(systemWide.get(), accessibilityMessagingTimeout);
    }
    // Never null: without the framework's element every call through it fails.
    return elementOf(std::move(systemWide));
}

AttributeResult MacosAccessibility::copyAttributeValue(const Element& element,
                                                       std::string_view attribute) {
    const AXUIElementRef target = axElementOf(element);
    const CFRef<CFStringRef> name = createString(attribute);
    if (target == nullptr || !name) {
        return AttributeResult::failure(axIllegalArgument);
    }
    return readAttribute(target, name.get(), valueKindOf(attribute));
}

AttributeResult MacosAccessibility::copyParameterizedAttributeValue(
    const Element& element, std::string_view attribute, const AttributeValue& parameter) {
    const AXUIElementRef target = axElementOf(element);
    const CFRef<CFStringRef> name = createString(attribute);
    if (target == nullptr || !name || !fitsTable(parameter, parameterKindOf(attribute))) {
        return AttributeResult::failure(axIllegalArgument);
    }
    const CFRef<CFTypeRef> argument = createCFValue(parameter);
    if (!argument) {
        return AttributeResult::failure(axIllegalArgument);
    }
    CFTypeRef copied = nullptr;
    const ::AXError error =
        AXUIElementCopyParameterizedAttributeValue(target, name.get(), argument.get(), &copied);
    return resultOfCopy(error, copied, valueKindOf(attribute));
}

AXError MacosAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                              const AttributeValue& value) {
    const AXUIElementRef target = axElementOf(element);
    const CFRef<CFStringRef> name = createString(attribute);
    if (target == nullptr || !name || !fitsTable(value, valueKindOf(attribute))) {
        return axIllegalArgument;
    }
    const CFRef<CFTypeRef> written = createCFValue(value);
    if (!written) {
        return axIllegalArgument;
    }
    const ::AXError error = AXUIElementSetAttributeValue(target, name.get(), written.get());
    if (error != kAXErrorSuccess || !readsBack(valueKindOf(attribute))) {
        return codeOf(error);
    }
    const double deadline = clock_.now() + writeShowsWithin;
    while (readAttribute(target, name.get(), valueKindOf(attribute)).value != value) {
        if (clock_.now() >= deadline) {
            return axCannotComplete;
        }
        clock_.sleep(writeReadBackInterval);
    }
    return axSuccess;
}

SettableResult MacosAccessibility::isAttributeSettable(const Element& element,
                                                       std::string_view attribute) {
    const AXUIElementRef target = axElementOf(element);
    const CFRef<CFStringRef> name = createString(attribute);
    if (target == nullptr || !name) {
        return {axIllegalArgument, false};
    }
    Boolean settable = 0;
    const ::AXError error = AXUIElementIsAttributeSettable(target, name.get(), &settable);
    return {codeOf(error), error == kAXErrorSuccess && settable != 0};
}

std::optional<ProcessId> MacosAccessibility::processIdentifier(const Element& element) {
    const AXUIElementRef target = axElementOf(element);
    if (target == nullptr) {
        return std::nullopt;
    }
    pid_t pid = 0;
    if (AXUIElementGetPid(target, &pid) != kAXErrorSuccess) {
        return std::nullopt;
    }
    return static_cast<ProcessId>(pid);
}

}  // namespace kiv::platform::macos
