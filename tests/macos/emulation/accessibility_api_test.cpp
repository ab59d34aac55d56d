// The emulated accessibility API over the simulated desktop: values as the framework gives them,
// error codes passed through, writes that reach the field, and trust with its prompt option.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivMacHelper/text/utf16.h"
#include "tests/macos/emulation/emulated_desktop.h"

namespace kiv::emulation {
namespace {

using platform::sim::Desktop;

// The attribute `name` of `element`, or the error; the value is the caller's to release.
struct Read {
    AXError error = kAXErrorFailure;
    CFTypeRef value = nullptr;
};

Read copyAttribute(AXUIElementRef element, const std::string& name) {
    CFStringRef attribute = makeString(name);
    Read read;
    read.error = AXUIElementCopyAttributeValue(element, attribute, &read.value);
    CFRelease(attribute);
    return read;
}

std::u16string unitsOf(CFTypeRef string) {
    const auto* live = static_cast<const KivCFString*>(string);
    return CFGetTypeID(string) == CFStringGetTypeID() ? live->units : u"(not a string)";
}

AXUIElementRef focusedElement() {
    AXUIElementRef systemWide = AXUIElementCreateSystemWide();
    const Read focus = copyAttribute(systemWide, "AXFocusedUIElement");
    CFRelease(systemWide);
    EXPECT_EQ(focus.error, kAXErrorSuccess);
    return static_cast<AXUIElementRef>(focus.value);
}

Desktop withField(const std::string& value, platform::Range selection) {
    Desktop desktop;
    desktop.focus->value = value;
    desktop.focus->selection = selection;
    return desktop;
}

TEST(EmulatedAccessibility, ReadsAnswerWithTheFrameworksTypes) {
    EmulatedDesktop emulated(withField("h\xc3\xa9llo \xf0\x9f\x91\x8d", {2, 1}));
    AXUIElementRef focus = focusedElement();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(CFGetTypeID(focus), AXUIElementGetTypeID());

    const Read value = copyAttribute(focus, "AXValue");
    ASSERT_EQ(value.error, kAXErrorSuccess);
    EXPECT_EQ(unitsOf(value.value), u"h\u00e9llo \U0001F44D");
    EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(value.value)), 8);

    const Read selection = copyAttribute(focus, "AXSelectedTextRange");
    ASSERT_EQ(selection.error, kAXErrorSuccess);
    CFRange range{};
    ASSERT_TRUE(
        AXValueGetValue(static_cast<AXValueRef>(selection.value), kAXValueTypeCFRange, &range));
    EXPECT_EQ(range.location, 2);
    EXPECT_EQ(range.length, 1);

    const Read position = copyAttribute(focus, "AXPosition");
    ASSERT_EQ(position.error, kAXErrorSuccess);
    EXPECT_EQ(AXValueGetType(static_cast<AXValueRef>(position.value)), kAXValueTypeCGPoint);

    const Read window = copyAttribute(focus, "AXWindow");
    ASSERT_EQ(window.error, kAXErrorSuccess);
    EXPECT_EQ(CFGetTypeID(window.value), AXUIElementGetTypeID());
    const Read windowRole = copyAttribute(static_cast<AXUIElementRef>(window.value), "AXRole");
    EXPECT_EQ(unitsOf(windowRole.value), u"AXWindow");

    pid_t pid = 0;
    EXPECT_EQ(AXUIElementGetPid(focus, &pid), kAXErrorSuccess);
    EXPECT_EQ(pid, 501);

    // Characters 2 and 3 of the line ("ll"), asked with a range box.
    const CFRange asked{2, 2};
    AXValueRef parameter = AXValueCreate(kAXValueTypeCFRange, &asked);
    CFStringRef boundsForRange = makeString("AXBoundsForRange");
    CFTypeRef bounds = nullptr;
    ASSERT_EQ(AXUIElementCopyParameterizedAttributeValue(focus, boundsForRange, parameter, &bounds),
              kAXErrorSuccess);
    CGRect rect{};
    ASSERT_TRUE(AXValueGetValue(static_cast<AXValueRef>(bounds), kAXValueTypeCGRect, &rect));
    EXPECT_EQ(rect.origin.x, 100 + 2 * 8);
    EXPECT_EQ(rect.size.width, 2 * 8);

    for (CFTypeRef object :
         {CFTypeRef(focus), value.value, selection.value, position.value, window.value,
          windowRole.value, CFTypeRef(parameter), CFTypeRef(boundsForRange), bounds}) {
        CFRelease(object);
    }
    const ReferenceVerdict verdict = emulated.session.finish();
    EXPECT_TRUE(verdict.clean()) << describe(verdict);
}

// A failed read answers the desktop's code and leaves the caller's variable as it was.
TEST(EmulatedAccessibility, ErrorCodesPassThrough) {
    struct Case {
        std::string label;
        Desktop desktop;
        std::string attribute;
        AXError error;
    };
    Desktop failing;
    failing.focus->errors["AXValue"] = platform::axCannotComplete;
    Desktop noSelection;
    noSelection.focus->selection.reset();
    const std::vector<Case> cases = {
        {"an injected error", failing, "AXValue", kAXErrorCannotComplete},
        {"no value now", noSelection, "AXSelectedTextRange", kAXErrorNoValue},
        {"an attribute the element lacks", Desktop{}, "AXTitle", kAXErrorAttributeUnsupported},
    };
    for (const Case& c : cases) {
        EmulatedDesktop emulated(c.desktop);
        AXUIElementRef focus = focusedElement();
        CFStringRef attribute = makeString(c.attribute);
        const int sentinel = 0;
        CFTypeRef value = &sentinel;
        EXPECT_EQ(AXUIElementCopyAttributeValue(focus, attribute, &value), c.error) << c.label;
        EXPECT_EQ(value, &sentinel) << c.label;
        CFRelease(attribute);
        CFRelease(focus);
        EXPECT_TRUE(emulated.session.finish().clean()) << c.label;
    }
    // Not an element at all.
    EmulatedDesktop emulated;
    CFStringRef attribute = makeString("AXValue");
    CFTypeRef value = nullptr;
    EXPECT_EQ(AXUIElementCopyAttributeValue(reinterpret_cast<AXUIElementRef>(attribute), attribute,
                                            &value),
              kAXErrorIllegalArgument);
    CFRelease(attribute);
    EXPECT_EQ(emulated.session.finish().misuses.size(), 1u);
}

TEST(EmulatedAccessibility, WritesReachTheField) {
    EmulatedDesktop emulated(withField("hello", {5, 0}));
    AXUIElementRef focus = focusedElement();
    CFStringRef valueName = makeString("AXValue");
    CFStringRef selectionName = makeString("AXSelectedTextRange");

    Boolean settable = false;
    ASSERT_EQ(AXUIElementIsAttributeSettable(focus, selectionName, &settable), kAXErrorSuccess);
    EXPECT_TRUE(settable);

    CFStringRef text = makeString("h\xc3\xa9llo \xf0\x9f\x91\x8d");
    EXPECT_EQ(AXUIElementSetAttributeValue(focus, valueName, text), kAXErrorSuccess);
    EXPECT_EQ(emulated.desktop.focus->value, "h\xc3\xa9llo \xf0\x9f\x91\x8d");
    const CFRange caret{1, 1};
    AXValueRef range = AXValueCreate(kAXValueTypeCFRange, &caret);
    EXPECT_EQ(AXUIElementSetAttributeValue(focus, selectionName, range), kAXErrorSuccess);
    EXPECT_EQ(emulated.desktop.focus->selection, (platform::Range{1, 1}));
    // A value of the wrong type is the desktop's to refuse.
    EXPECT_EQ(AXUIElementSetAttributeValue(focus, valueName, range), kAXErrorIllegalArgument);
    ASSERT_EQ(emulated.simulated.timeline().size(), 3u);
    const auto& write =
        std::get<platform::sim::AttributeSet>(emulated.simulated.timeline()[0].event);
    EXPECT_EQ(write.value, platform::AttributeValue{std::string("h\xc3\xa9llo \xf0\x9f\x91\x8d")});

    for (CFTypeRef object : {CFTypeRef(focus), CFTypeRef(valueName), CFTypeRef(selectionName),
                             CFTypeRef(text), CFTypeRef(range)}) {
        CFRelease(object);
    }
    const ReferenceVerdict verdict = emulated.session.finish();
    EXPECT_TRUE(verdict.clean()) << describe(verdict);
}

// The prompt shows only when the options ask for it with a true boolean.
TEST(EmulatedAccessibility, TrustReadsThePromptOption) {
    enum class Options { none, promptTrue, promptFalse, anotherKeyTrue };
    struct Case {
        std::string label;
        bool trusted;
        Options options;
        bool answer;
        bool prompted;
    };
    const std::vector<Case> cases = {
        {"trusted, no options", true, Options::none, true, false},
        {"not trusted, no options", false, Options::none, false, false},
        {"not trusted, prompt asked", false, Options::promptTrue, true, true},
        {"not trusted, prompt declined", false, Options::promptFalse, false, false},
        {"not trusted, another option", false, Options::anotherKeyTrue, false, false},
        {"trusted, prompt asked", true, Options::promptTrue, true, false},
    };
    for (const Case& c : cases) {
        Desktop desktop;
        desktop.trusted = c.trusted;
        desktop.promptGrants = true;
        EmulatedDesktop emulated(desktop);
        CFStringRef otherKey = makeString("AXSomethingElse");
        CFDictionaryRef options = nullptr;
        if (c.options != Options::none) {
            const void* keys[] = {c.options == Options::anotherKeyTrue
                                      ? static_cast<const void*>(otherKey)
                                      : static_cast<const void*>(kAXTrustedCheckOptionPrompt)};
            const void* values[] = {c.options == Options::promptFalse ? kCFBooleanFalse
                                                                      : kCFBooleanTrue};
            options = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
                                         &kCFTypeDictionaryKeyCallBacks,
                                         &kCFTypeDictionaryValueCallBacks);
        }
        EXPECT_EQ(AXIsProcessTrusted() != 0, c.trusted) << c.label;
        EXPECT_EQ(AXIsProcessTrustedWithOptions(options) != 0, c.answer) << c.label;
        const auto& timeline = emulated.simulated.timeline();
        EXPECT_EQ(timeline.size() == 1 &&
                      std::holds_alternative<platform::sim::PromptShown>(timeline[0].event),
                  c.prompted)
            << c.label;
        if (options != nullptr) {
            CFRelease(options);
        }
        CFRelease(otherKey);
        EXPECT_TRUE(emulated.session.finish().clean()) << c.label;
    }
}

CGEventRef ignore(CGEventTapProxy, CGEventType, CGEventRef event, void*) {
    return event;
}

// Without the permission the frameworks answer nothing of the desktop: elements refuse every
// question, posted input is dropped without a word, and no tap listens.
TEST(EmulatedAccessibility, AnUntrustedProcessIsAnsweredNothing) {
    Desktop desktop = withField("hello", {5, 0});
    desktop.trusted = false;
    EmulatedDesktop emulated(desktop);
    AXUIElementRef systemWide = AXUIElementCreateSystemWide();
    CFStringRef attribute = makeString("AXFocusedUIElement");
    CFTypeRef value = nullptr;
    EXPECT_EQ(AXUIElementCopyAttributeValue(systemWide, attribute, &value), kAXErrorAPIDisabled);
    Boolean settable = true;
    EXPECT_EQ(AXUIElementIsAttributeSettable(systemWide, attribute, &settable),
              kAXErrorAPIDisabled);
    EXPECT_EQ(AXUIElementSetAttributeValue(systemWide, attribute, attribute), kAXErrorAPIDisabled);
    CGEventRef event = CGEventCreateKeyboardEvent(nullptr, 51, true);
    ASSERT_NE(event, nullptr);
    CGEventPost(kCGHIDEventTap, event);
    EXPECT_EQ(emulated.desktop.focus->value, "hello");
    EXPECT_EQ(emulated.session.refusedPosts(), 1);
    EXPECT_EQ(CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap,
                               kCGEventTapOptionListenOnly, ~CGEventMask{0}, ignore, nullptr),
              nullptr);
    EXPECT_TRUE(emulated.simulated.timeline().empty());
    for (CFTypeRef object : {CFTypeRef(systemWide), CFTypeRef(attribute), CFTypeRef(event)}) {
        CFRelease(object);
    }
    EXPECT_TRUE(emulated.session.finish().clean());
}

}  // namespace
}  // namespace kiv::emulation
