#include "KivMacHelper/input/click.h"

#include <array>
#include <memory>
#include <optional>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/input/posting.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/report/records.h"

namespace kiv::input {
namespace {

using platform::MouseEventType;

template <std::size_t N>
using MouseEvents = std::array<std::unique_ptr<platform::Event>, N>;

// Every event, or nothing when the desktop cannot make one of them.
template <std::size_t N>
std::optional<MouseEvents<N>> makeMouseEvents(platform::Platform& platform,
                                              const std::array<MouseEventType, N>& types,
                                              platform::Point point) {
    // One source serves the whole sequence, so press and release share the same private state.
    const auto source = platform.events.createEventSource(platform::EventSourceState::privateState);
    MouseEvents<N> events;
    for (std::size_t i = 0; i < N; ++i) {
        events[i] = platform.events.createMouseEvent(source.get(), types[i], point,
                                                     platform::MouseButton::left);
        // Giving up here, before any posting, avoids a press whose release could not be made.
        if (!events[i]) {
            return std::nullopt;
        }
    }
    return events;
}

template <std::size_t N>
void postMouseEvents(platform::Platform& platform, const MouseEvents<N>& events) {
    stopIfRequested(platform);
    for (const auto& event : events) {
        postMouseEvent(platform, *event);
    }
}

}  // namespace

void clickPoint(platform::Platform& platform, report::Answer& answer, double x, double y) {
    context::requireAccessibilityTrust(platform.accessibility);
    // The move comes first so that the pointer is at the point before the press. The count is
    // spelled out because N cannot be deduced from a braced list.
    const auto click = makeMouseEvents<3>(
        platform,
        {MouseEventType::mouseMoved, MouseEventType::leftMouseDown, MouseEventType::leftMouseUp},
        {x, y});
    if (!click) {
        throw report::HelperFailure(report::reasons::mouseEventUnavailable);
    }
    postMouseEvents(platform, *click);
    answer.send(report::PointClickPayload{true, report::modes::focusClick, x, y});
}

bool postLeftClick(platform::Platform& platform, platform::Point point) {
    const auto click = makeMouseEvents<2>(
        platform, {MouseEventType::leftMouseDown, MouseEventType::leftMouseUp}, point);
    if (!click) {
        return false;
    }
    postMouseEvents(platform, *click);
    return true;
}

}  // namespace kiv::input
