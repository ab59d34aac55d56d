/*
 * Gives the shared pasteboard class the type names for plain text and publishPasteboard() as the
 * way to put contents out.
 */
#include "KivMacHelper/platform/wayland/wayland_pasteboard.h"

#include "KivMacHelper/platform/wayland/data_control_owner.h"

namespace kiv::platform::wayland {

WaylandPasteboard::WaylandPasteboard()
    : CollectedPasteboard(
          {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"},
          [](const PasteboardContents& contents) { return publishPasteboard(contents); }) {}

}  // namespace kiv::platform::wayland
