#pragma once
// The desktop's switch for accessibility: the org.a11y.Bus service on the session bus tells
// whether the accessibility bus runs and whether assistive technologies are switched on.

namespace kiv::platform::x11 {

struct AccessibilityBusStatus {
    bool reachable = false;  // the service answers on the session bus
    bool enabled = false;    // its IsEnabled property
};

// Never starts a session bus: without DBUS_SESSION_BUS_ADDRESS there is none to ask.
AccessibilityBusStatus readAccessibilityBusStatus();

// Switches IsEnabled on; what the service says afterwards.
AccessibilityBusStatus enableAccessibility();

}  // namespace kiv::platform::x11
