#pragma once
// The Wayland backend as a loadable module (kiv_wayland_backend.so), loaded when $WAYLAND_DISPLAY
// is set: the one symbol the executable looks up in it (a host::BackendModuleEntry), which
// connects to the compositor and answers nothing when it does not offer what the backend needs.

namespace kiv::platform::wayland {

inline constexpr const char* moduleFileName = "kiv_wayland_backend.so";
inline constexpr const char* moduleEntrySymbol = "kivWaylandModule";

}  // namespace kiv::platform::wayland
