#pragma once
// Core Graphics' events and displays as the macOS backend uses them, declared from Apple's
// published documentation for building where the framework is absent. Only what the backend calls
// is here; the values of the constants are the framework's.

#include <cstdint>

#include "KivMacHelper/platform/macos/declared/core_foundation.h"

extern "C" {

typedef double CGFloat;
struct CGPoint {
    CGFloat x;
    CGFloat y;
};
typedef struct CGPoint CGPoint;
struct CGSize {
    CGFloat width;
    CGFloat height;
};
typedef struct CGSize CGSize;
struct CGRect {
    CGPoint origin;
    CGSize size;
};
typedef struct CGRect CGRect;

typedef std::int32_t CGError;
enum : CGError { kCGErrorSuccess = 0 };
typedef std::uint32_t CGDirectDisplayID;
// The displays that hold `point` (global coordinates, origin at the primary display's top left).
CGError CGGetDisplaysWithPoint(CGPoint point, std::uint32_t maxDisplays, CGDirectDisplayID* displays,
                               std::uint32_t* matchingDisplayCount);

typedef struct KivCGEvent* CGEventRef;
typedef struct KivCGEventSource* CGEventSourceRef;
typedef struct KivCGEventTapProxy* CGEventTapProxy;

typedef std::uint16_t CGKeyCode;
typedef std::uint64_t CGEventFlags;
typedef std::uint64_t CGEventMask;

enum CGEventType : std::uint32_t {
    kCGEventNull = 0,
    kCGEventLeftMouseDown = 1,
    kCGEventLeftMouseUp = 2,
    kCGEventRightMouseDown = 3,
    kCGEventRightMouseUp = 4,
    kCGEventMouseMoved = 5,
    kCGEventKeyDown = 10,
    kCGEventKeyUp = 11,
    kCGEventFlagsChanged = 12,
    kCGEventOtherMouseDown = 25,
    kCGEventOtherMouseUp = 26,
    kCGEventTapDisabledByTimeout = 0xFFFFFFFE,
    kCGEventTapDisabledByUserInput = 0xFFFFFFFF,
};

enum CGMouseButton : std::uint32_t { kCGMouseButtonLeft = 0 };

enum CGEventSourceStateID : std::int32_t {
    kCGEventSourceStatePrivate = -1,
    kCGEventSourceStateCombinedSessionState = 0,
    kCGEventSourceStateHIDSystemState = 1,
};

enum CGEventTapLocation : std::uint32_t {
    kCGHIDEventTap = 0,
    kCGSessionEventTap = 1,
    kCGAnnotatedSessionEventTap = 2,
};
enum CGEventTapPlacement : std::uint32_t { kCGHeadInsertEventTap = 0, kCGTailAppendEventTap = 1 };
enum CGEventTapOptions : std::uint32_t {
    kCGEventTapOptionDefault = 0,
    kCGEventTapOptionListenOnly = 1,
};

enum CGEventField : std::uint32_t {
    kCGMouseEventButtonNumber = 3,
    kCGKeyboardEventAutorepeat = 8,
    kCGKeyboardEventKeycode = 9,
};

// Events are CF objects: the caller releases what a Create call returns.
CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID);
CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID stateID);
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown);
CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType mouseType,
                                   CGPoint mouseCursorPosition, CGMouseButton mouseButton);
void CGEventSetFlags(CGEventRef event, CGEventFlags flags);
CGEventFlags CGEventGetFlags(CGEventRef event);
void CGEventKeyboardSetUnicodeString(CGEventRef event, unsigned long stringLength,
                                     const UniChar* unicodeString);
std::int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field);
// Answers nothing: an event the system does not take is lost without a word.
void CGEventPost(CGEventTapLocation tap, CGEventRef event);

// A tap's callback returns the event to pass on (a listen-only tap's answer is ignored).
typedef CGEventRef (*CGEventTapCallBack)(CGEventTapProxy proxy, CGEventType type,
                                         CGEventRef event, void* userInfo);
// Null when the process may not listen (the input-monitoring permission).
CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo);
void CGEventTapEnable(CFMachPortRef tap, bool enable);

}  // extern "C"
