#include "KivMacHelper/input/click.h"

#include <array>
#include <memory>

#include "KivMacHelper/cli/helper_failure.h"
#include "KivMacHelper/cli/json_writer.h"
#include "KivMacHelper/context/accessibility.h"

namespace kiv::input {

void clickPoint(platform::Platform& platform, double x, double y) {
    context::requireAccessibilityTrust(platform.accessibility);
    using platform::MouseEventType;
    const auto source = platform.events.createEventSource(platform::EventSourceState::privateState);
    const platform::Point point{x, y};
    std::array<std::unique_ptr<platform::Event>, 3> click;
    const std::array<MouseEventType, 3> types = {
        MouseEventType::mouseMoved, MouseEventType::leftMouseDown, MouseEventType::leftMouseUp};
    for (std::size_t i = 0; i < click.size(); ++i) {
        click[i] = platform.events.createMouseEvent(source.get(), types[i], point,
                                                    platform::MouseButton::left);
        if (!click[i]) {
            throw cli::HelperFailure("mouse_event_unavailable");
        }
    }
    for (const auto& event : click) {
        platform.events.post(platform::EventTapLocation::hid, *event);
    }
    cli::emitJSON(platform.console, cli::PointClickPayload{true, "focus-click", x, y});
}

bool postLeftClick(platform::Platform& platform, platform::Point point) {
    const auto source = platform.events.createEventSource(platform::EventSourceState::privateState);
    const auto down = platform.events.createMouseEvent(
        source.get(), platform::MouseEventType::leftMouseDown, point, platform::MouseButton::left);
    const auto up = platform.events.createMouseEvent(
        source.get(), platform::MouseEventType::leftMouseUp, point, platform::MouseButton::left);
    if (!down || !up) {
        return false;
    }
    platform.events.post(platform::EventTapLocation::hid, *down);
    platform.events.post(platform::EventTapLocation::hid, *up);
    return true;
}

}  // namespace kiv::input
