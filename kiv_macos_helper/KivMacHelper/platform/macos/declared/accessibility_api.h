#pragma once
// The accessibility API of Application Services (HIServices) as the macOS backend uses it,
// declared from Apple's published documentation for building where the framework is absent. Only
// what the backend calls is here; the values of the constants are the framework's.

#include <sys/types.h>

#include <cstdint>

#include "KivMacHelper/platform/macos/declared/core_foundation.h"
#include "KivMacHelper/platform/macos/declared/core_graphics.h"

extern "C" {

typedef const struct KivAXUIElement* AXUIElementRef;
typedef const struct KivAXValue* AXValueRef;

enum AXError : std::int32_t {
    kAXErrorSuccess = 0,
    kAXErrorFailure = -25200,
    kAXErrorIllegalArgument = -25201,
    kAXErrorInvalidUIElement = -25202,
    kAXErrorCannotComplete = -25204,
    kAXErrorAttributeUnsupported = -25205,
    kAXErrorNoValue = -25212,
    kAXErrorAPIDisabled = -25211,
};

// The names of macOS 10.11 and later; the older kAXValue...Type names are deprecated.
enum AXValueType : UInt32 {
    kAXValueTypeIllegal = 0,
    kAXValueTypeCGPoint = 1,
    kAXValueTypeCGSize = 2,
    kAXValueTypeCGRect = 3,
    kAXValueTypeCFRange = 4,
};

Boolean AXIsProcessTrusted(void);
// With kAXTrustedCheckOptionPrompt true in `options`, shows the permission prompt when not
// trusted.
Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options);
extern const CFStringRef kAXTrustedCheckOptionPrompt;

CFTypeID AXUIElementGetTypeID(void);
AXUIElementRef AXUIElementCreateSystemWide(void);
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value);
AXError AXUIElementCopyParameterizedAttributeValue(AXUIElementRef element,
                                                   CFStringRef parameterizedAttribute,
                                                   CFTypeRef parameter, CFTypeRef* result);
AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                     CFTypeRef value);
AXError AXUIElementIsAttributeSettable(AXUIElementRef element, CFStringRef attribute,
                                       Boolean* settable);
AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid);
// How long a call through `element` (the system-wide element: every call) waits for the
// application's answer.
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds);

// Boxes of CGPoint, CGSize, CGRect and CFRange.
CFTypeID AXValueGetTypeID(void);
AXValueRef AXValueCreate(AXValueType theType, const void* valuePtr);
AXValueType AXValueGetType(AXValueRef value);
Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr);

}  // extern "C"
