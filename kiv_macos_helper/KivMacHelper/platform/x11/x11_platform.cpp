/*
 * Opens the X display and builds the backend's parts around that one connection, with pings,
 * holder sync and events sharing one input target and clock.
 */
#include "KivMacHelper/platform/x11/x11_platform.h"

namespace kiv::platform::x11 {

std::unique_ptr<X11Platform> X11Platform::connect(TerminalTest isTerminal,
                                                  const char* moduleFolder) {
    auto display = DisplayConnection::open();
    if (!display) {
        return nullptr;
    }
    // A null folder becomes an empty string, since std::string cannot be built from a null
    // pointer.
    return std::make_unique<X11Platform>(std::move(display), std::move(isTerminal),
                                         moduleFolder != nullptr ? moduleFolder : "");
}

// Members are built in the header's order, whatever this list says: display_ must stay first, as
// the others dereference it and the parameter is empty once moved from.
X11Platform::X11Platform(std::unique_ptr<DisplayConnection> display, TerminalTest isTerminal,
                         std::string moduleFolder)
    : display_(std::move(display)),
      runControl_(clock_, display_->name()),
      workspace_(*display_),
      inputTarget_(*display_),
      pings_(*display_, clock_, inputTarget_),
      postedInput_(*display_, pings_),
      holderSync_(*display_, clock_, inputTarget_, pings_),
      windows_(workspace_),
      accessibility_(std::move(moduleFolder), clock_, windows_, postedInput_),
      windowManagerAccessibility_(accessibility_, workspace_),
      pasteboard_(display_->name()),
      frontmost_(workspace_, accessibility_, std::move(isTerminal)),
      events_(*display_, clock_, inputTarget_, holderSync_, postedInput_, frontmost_, pasteboard_) {
}

}  // namespace kiv::platform::x11
