#pragma once
// The X11 backend as a loadable module (kiv_x11_backend.so), loaded when a display is named: the
// one symbol the executable looks up in it (a host::BackendModuleEntry), which connects to the X
// server at $DISPLAY.

namespace kiv::platform::x11 {

inline constexpr const char* moduleFileName = "kiv_x11_backend.so";
inline constexpr const char* moduleEntrySymbol = "kivX11Module";

}  // namespace kiv::platform::x11
