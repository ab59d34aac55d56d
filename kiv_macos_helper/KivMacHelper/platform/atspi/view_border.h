#pragma once
// A text area that reports its characters from the edge of the view around it. KDE's editor
// component holds its left border (icon border, line numbers, folding marks) and its text area
// side by side in one view; it places each character in the view's coordinates but takes them to
// the screen from the text area's own edge, so that every character is reported a border's
// width right of where it shows. The fault shows at a line's start, which lies at the text area's
// left edge and is reported exactly as far right of it as the object's left neighbour, the
// border, is wide.

#include <cstdint>
#include <string_view>

#include "KivMacHelper/platform/atspi/accessible_object.h"

namespace kiv::platform::atspi {

// The offset, in `unit`, of the start of the line of `published` that `offset` lies on.
std::int32_t lineStartOffset(std::string_view published, std::int32_t offset, OffsetUnit unit);

// How far right of where they show `object` reports its characters: the width of the border
// beside it when its line starts are reported that far right of its left edge (`lineStart` is one
// of them), else 0.
double viewBorderShift(const AccessibleObject& object, std::int32_t lineStart);

}  // namespace kiv::platform::atspi
