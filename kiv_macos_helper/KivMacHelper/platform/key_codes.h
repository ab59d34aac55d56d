#pragma once
// Virtual key codes and event flags of the synthetic keyboard, as the desktop numbers them.

#include "KivMacHelper/platform/events.h"

namespace kiv::platform {

inline constexpr VirtualKey keyUnicodeText = 0;  // carries its text as a Unicode string
inline constexpr VirtualKey keyV = 9;
inline constexpr VirtualKey keyBackspace = 51;
inline constexpr VirtualKey keyCommand = 55;
// The Help key stands where PC keyboards have Insert, and plays as Insert.
inline constexpr VirtualKey keyHelp = 114;
inline constexpr VirtualKey keyHome = 115;
inline constexpr VirtualKey keyForwardDelete = 117;
inline constexpr VirtualKey keyLeftArrow = 123;
inline constexpr VirtualKey keyRightArrow = 124;

inline constexpr EventFlags flagShift = 0x20000;
inline constexpr EventFlags flagControl = 0x40000;
inline constexpr EventFlags flagOption = 0x80000;
inline constexpr EventFlags flagCommand = 0x100000;
inline constexpr EventFlags flagFn = 0x800000;
// Keys a user may still hold from a hotkey; Caps Lock is not among them.
inline constexpr EventFlags modifierHeldMask =
    flagShift | flagControl | flagOption | flagCommand | flagFn;

}  // namespace kiv::platform
