#include "KivMacHelper/platform/wayland/window_watches.h"

#include <algorithm>

namespace kiv::platform::wayland {
namespace {

// The handle of the first window in `windows` that `inFront` marks; nothing when there is none.
template <typename Window, typename InFront>
std::optional<std::uint32_t> handleInFront(const std::optional<std::vector<Window>>& windows,
                                           InFront inFront) {
    if (!windows) {
        return std::nullopt;
    }
    const auto found = std::find_if(windows->begin(), windows->end(), inFront);
    return found != windows->end() ? std::optional(found->handle) : std::nullopt;
}

}  // namespace

bool ToplevelWatch::pin() {
    ForeignToplevels* list = workspace_.toplevels();
    pinned_ = list != nullptr ? handleInFront(list->list(), [](const Toplevel& toplevel) {
        return toplevel.activated;
    })
                              : std::nullopt;
    return pinned_.has_value();
}

bool ToplevelWatch::holds() {
    ForeignToplevels* list = workspace_.toplevels();
    return pinned_ && list != nullptr &&
           handleInFront(list->list(), [this](const Toplevel& toplevel) {
               return toplevel.activated && toplevel.handle == *pinned_;
           }).has_value();
}

bool PlasmaWindowWatch::pin() {
    pinned_ = handleInFront(workspace_.windows(), [](const PlasmaWindow& window) {
        return window.active;
    });
    return pinned_.has_value();
}

bool PlasmaWindowWatch::holds() {
    return pinned_ && handleInFront(workspace_.windows(), [this](const PlasmaWindow& window) {
                          return window.active && window.handle == *pinned_;
                      }).has_value();
}

bool AccessibleWindowWatch::pin() {
    pinned_ = accessibility_.activeWindow();
    return pinned_.has_value();
}

bool AccessibleWindowWatch::holds() {
    return pinned_ && accessibility_.windowStillActive(*pinned_);
}

}  // namespace kiv::platform::wayland
