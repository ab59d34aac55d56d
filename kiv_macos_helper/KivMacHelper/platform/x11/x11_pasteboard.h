#pragma once
// The pasteboard as the X CLIPBOARD selection, held by a process of its own (pasteboard_owner.h)
// once the item matters (host/collected_pasteboard.h).
//
// Plain text is served as UTF8_STRING and text/plain;charset=utf-8.

#include <string>

#include "KivMacHelper/platform/host/collected_pasteboard.h"

namespace kiv::platform::x11 {

class X11Pasteboard final : public host::CollectedPasteboard {
public:
    explicit X11Pasteboard(std::string displayName);
};

}  // namespace kiv::platform::x11
