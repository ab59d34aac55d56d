/*
 * Hands the collecting base its two text targets and a publisher that owns its copy of the display
 * name, whenever publishing happens.
 */
#include "KivMacHelper/platform/x11/x11_pasteboard.h"

#include "KivMacHelper/platform/x11/pasteboard_owner.h"

namespace kiv::platform::x11 {

X11Pasteboard::X11Pasteboard(std::string displayName)
    : CollectedPasteboard(
          {"UTF8_STRING", "text/plain;charset=utf-8"},
          [displayName = std::move(displayName)](const PasteboardContents& contents) {
              return publishPasteboard(displayName, contents);
          }) {}

}  // namespace kiv::platform::x11
