#pragma once
// The focused object of a window found by walking its accessible tree, for applications that
// cannot be asked for it in one call (no Collection interface: GTK 4, Qt).
//
// The answer is that of a walk depth first, in the children's order: the first object that is
// focused and editable; else the first focused one. A hidden object (neither visible nor showing)
// is skipped with everything under it, and so are the children of an object that manages its
// descendants (list and table rows, made on demand and possibly thousands).
//
// The tree is read a level at a time, the states of a level's objects in one batch and the
// children of those kept in another, since each call is a round trip to the application: a
// window of a thousand objects a dozen levels deep costs two dozen round trips, not two thousand.
// Once a focused and editable object is found, only what comes before it in the walk's order is
// read on. The search stops at a depth, a count of objects and a time, whichever comes first.

#include <cstdint>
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

// The tree the search reads. Each answers for all of `objects`, in their order.
class AccessibleTree {
public:
    // Nothing for an object that does not answer.
    virtual std::vector<std::optional<StateBits>> states(
        const std::vector<ObjectReference>& objects) const = 0;
    virtual std::vector<std::vector<ObjectReference>> children(
        const std::vector<ObjectReference>& objects) const = 0;

protected:
    ~AccessibleTree() = default;
};

// The tree as the objects' applications on `bus` tell it.
class BusTree final : public AccessibleTree {
public:
    explicit BusTree(AccessibilityBus& bus) : bus_(bus) {}

    std::vector<std::optional<StateBits>> states(
        const std::vector<ObjectReference>& objects) const override;
    std::vector<std::vector<ObjectReference>> children(
        const std::vector<ObjectReference>& objects) const override;

private:
    AccessibilityBus& bus_;
};

struct FocusSearchResult {
    std::optional<ObjectReference> focused;
    int visits = 0;
    bool stoppedByLimit = false;
};

// `rootStates`: the root's states when the caller read them already.
FocusSearchResult searchFocusedObject(const AccessibleTree& tree, const ObjectReference& root,
                                      Clock& clock, const FocusSearchLimits& limits = {},
                                      std::optional<StateBits> rootStates = std::nullopt);

}  // namespace kiv::platform::atspi
