#pragma once
// The focused object of a window found by walking its accessible tree, for applications that
// cannot be asked for it in one call (no Collection interface: GTK 4, Qt).
//
// The walk visits the tree depth first, in the children's order, and answers the first object
// that is focused and editable; else the first focused one it met. A hidden object (neither
// visible nor showing) is skipped with everything under it, and so are the children of an object
// that manages its descendants (list and table rows, made on demand and possibly thousands). Each
// visit costs two calls to the application, so the walk also stops at a depth, a count of objects
// and a time, whichever comes first.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "KivMacHelper/platform/atspi/accessibility_bus.h"
#include "KivMacHelper/platform/atspi/protocol.h"
#include "KivMacHelper/platform/clock.h"

namespace kiv::platform::atspi {

struct FocusSearchLimits {
    int maxDepth = 64;     // levels below the window
    int maxVisits = 3000;  // objects whose state was read
    double maxSeconds = 1.5;
};

struct AccessibleTreeReader {
    // Nothing when the object does not answer.
    std::function<std::optional<StateBits>(const ObjectReference&)> states;
    std::function<std::vector<ObjectReference>(const ObjectReference&)> children;
};

// A reader that asks the objects' applications on `bus`, which must outlive it.
AccessibleTreeReader busTreeReader(AccessibilityBus& bus);

struct FocusSearchResult {
    std::optional<ObjectReference> focused;
    int visits = 0;
    bool stoppedByLimit = false;
};

FocusSearchResult searchFocusedObject(const AccessibleTreeReader& tree, const ObjectReference& root,
                                      Clock& clock, const FocusSearchLimits& limits = {});

}  // namespace kiv::platform::atspi
