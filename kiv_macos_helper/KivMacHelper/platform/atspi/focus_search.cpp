/*
 * Finds the focused object with an explicit stack instead of recursion, so a deep tree cannot
 * exhaust the call stack. searchFocusedObject sees the tree only through the two functions of an
 * AccessibleTreeReader; busTreeReader supplies the pair that asks the bus, and another pair can
 * stand in for it. States are read before children, so a branch that is ruled out costs no call
 * for its children.
 */
#include "KivMacHelper/platform/atspi/focus_search.h"

#include <utility>

#include "KivMacHelper/platform/atspi/accessible_object.h"

namespace kiv::platform::atspi {

AccessibleTreeReader busTreeReader(AccessibilityBus& bus) {
    AccessibleTreeReader reader;
    // Both functions hold a reference to `bus` and build a fresh AccessibleObject for each
    // question, so nothing is kept between calls.
    reader.states = [&bus](const ObjectReference& object) {
        return AccessibleObject(bus, object).states();
    };
    reader.children = [&bus](const ObjectReference& object) {
        return AccessibleObject(bus, object).children();
    };
    return reader;
}

FocusSearchResult searchFocusedObject(const AccessibleTreeReader& tree, const ObjectReference& root,
                                      Clock& clock, const FocusSearchLimits& limits) {
    FocusSearchResult result;
    const double started = clock.now();
    std::vector<std::pair<ObjectReference, int>> pending = {{root, 0}};
    while (!pending.empty()) {
        // Checked before each visit, so `visits` never exceeds the limit. A focused object met
        // earlier stays in the result beside `stoppedByLimit`.
        if (result.visits >= limits.maxVisits || clock.now() - started > limits.maxSeconds) {
            result.stoppedByLimit = true;
            break;
        }
        auto [object, depth] = std::move(pending.back());
        pending.pop_back();
        ++result.visits;
        const std::optional<StateBits> states = tree.states(object);
        if (!states || !(hasState(*states, state::visible) || hasState(*states, state::showing))) {
            continue;
        }
        if (hasState(*states, state::focused)) {
            if (hasState(*states, state::editable)) {
                result.focused = std::move(object);
                return result;
            }
            // Copied, not moved: `object` is still needed below to ask for its children, where an
            // editable focused object may be found.
            if (!result.focused) {
                result.focused = object;
            }
        }
        if (hasState(*states, state::managesDescendants)) {
            continue;
        }
        // Gives up this branch only; the rest of the stack is still searched. With a limit of 64,
        // an object at depth 64 is read but its children are not, and the flag is set without
        // asking whether it has any.
        if (depth >= limits.maxDepth) {
            result.stoppedByLimit = true;
            continue;
        }
        std::vector<ObjectReference> children = tree.children(object);
        // Pushed last to first, so the first child is on top of the stack and is visited next,
        // with its whole subtree before its siblings.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.emplace_back(std::move(*child), depth + 1);
        }
    }
    return result;
}

}  // namespace kiv::platform::atspi
