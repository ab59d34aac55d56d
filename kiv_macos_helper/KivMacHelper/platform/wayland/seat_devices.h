#pragma once
// What the backend's own devices wait for on a seat that had none of their kind.

namespace kiv::platform::wayland {

// A seat that had no keyboard (or pointer) before the helper's gains one with it, and each client
// binds its own keyboard (or pointer) object only when told so: what is sent before then reaches
// no one. And when the helper's device goes, the seat loses it again. Time enough for the clients
// on the seat to have bound theirs, or to have handled what was sent.
inline constexpr double newSeatDeviceWait = 0.1;

}  // namespace kiv::platform::wayland
