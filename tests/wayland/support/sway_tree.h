#pragma once
// What sway itself says of the window in front, read from its layout tree (`swaymsg -t get_tree`).

#include <array>
#include <optional>
#include <string>

namespace kiv::testing {

struct SwayView {
    int pid = -1;
    std::array<int, 4> frame{};  // x, y, width, height in the layout, in logical pixels
};

// The focused node of `treeJson` when it is a view (a window of a client), or nothing: nothing
// focused, or only a workspace or an output (no window open). Throws std::runtime_error when the
// text is not sway's tree.
std::optional<SwayView> focusedSwayView(const std::string& treeJson);

}  // namespace kiv::testing
