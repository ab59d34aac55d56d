#pragma once
// Virtual key codes and event flags of the synthetic keyboard, as the desktop numbers them.

#include "KivMacHelper/platform/events.h"

namespace kiv::input {

inline constexpr platform::VirtualKey keyUnicodeText = 0;  // carries its text as a Unicode string
inline constexpr platform::VirtualKey keyV = 9;
inline constexpr platform::VirtualKey keyBackspace = 51;
inline constexpr platform::VirtualKey keyCommand = 55;
inline constexpr platform::VirtualKey keyHome = 115;
inline constexpr platform::VirtualKey keyForwardDelete = 117;
inline constexpr platform::VirtualKey keyLeftArrow = 123;
inline constexpr platform::VirtualKey keyRightArrow = 124;

inline constexpr platform::EventFlags flagShift = 0x20000;
inline constexpr platform::EventFlags flagControl = 0x40000;
inline constexpr platform::EventFlags flagOption = 0x80000;
inline constexpr platform::EventFlags flagCommand = 0x100000;
inline constexpr platform::EventFlags flagFn = 0x800000;
// Keys a user may still hold from a hotkey; Caps Lock is not among them.
inline constexpr platform::EventFlags modifierHeldMask =
    flagShift | flagControl | flagOption | flagCommand | flagFn;

}  // namespace kiv::input
