#include "KivMacHelper/platform/atspi/focus_search.h"

#include <algorithm>
#include <utility>

#include "KivMacHelper/platform/atspi/accessible_object.h"

namespace kiv::platform::atspi {

std::vector<std::optional<StateBits>> BusTree::states(
    const std::vector<ObjectReference>& objects) const {
    return statesOf(bus_, objects);
}

std::vector<std::vector<ObjectReference>> BusTree::children(
    const std::vector<ObjectReference>& objects) const {
    return childrenOf(bus_, objects);
}

namespace {

// Objects asked about in one batch at most.
constexpr std::size_t objectsPerBatch = 256;

// An object of the level being read, and where a walk depth first meets it: the indexes of the
// children leading to it from the root. One object comes before another in the walk exactly when
// its indexes compare less.
struct Visit {
    ObjectReference object;
    std::vector<int> place;
};

}  // namespace

FocusSearchResult searchFocusedObject(const AccessibleTree& tree, const ObjectReference& root,
                                      Clock& clock, const FocusSearchLimits& limits,
                                      std::optional<StateBits> rootStates) {
    FocusSearchResult result;
    const double started = clock.now();
    std::optional<Visit> editable;
    std::optional<Visit> focused;
    std::vector<Visit> level;
    level.push_back({root, {}});
    for (int depth = 0; !level.empty(); ++depth) {
        if (result.visits >= limits.maxVisits || clock.now() - started > limits.maxSeconds) {
            result.stoppedByLimit = true;
            break;
        }
        const auto allowed = static_cast<std::size_t>(limits.maxVisits - result.visits);
        if (level.size() > allowed) {
            level.resize(allowed);
            result.stoppedByLimit = true;
        }
        // A wide level is read in parts, the time checked between them, so that a slow
        // application cannot hold the search much past its limit.
        std::vector<std::optional<StateBits>> states;
        if (depth == 0 && rootStates) {
            states.push_back(rootStates);
        }
        while (states.size() < level.size()) {
            if (!states.empty() && clock.now() - started > limits.maxSeconds) {
                level.resize(states.size());
                result.stoppedByLimit = true;
                break;
            }
            const std::size_t end = std::min(level.size(), states.size() + objectsPerBatch);
            std::vector<ObjectReference> objects;
            for (std::size_t index = states.size(); index < end; ++index) {
                objects.push_back(level[index].object);
            }
            std::vector<std::optional<StateBits>> part = tree.states(objects);
            part.resize(objects.size());
            states.insert(states.end(), part.begin(), part.end());
        }
        result.visits += static_cast<int>(level.size());

        std::vector<Visit> opened;
        for (std::size_t index = 0; index < level.size() && index < states.size(); ++index) {
            const std::optional<StateBits>& bits = states[index];
            if (!bits || !(hasState(*bits, state::visible) || hasState(*bits, state::showing))) {
                continue;
            }
            Visit& visit = level[index];
            if (hasState(*bits, state::focused)) {
                // What comes after it is of no more use: the objects of this level after it are
                // left, and so the next levels hold only objects before it.
                if (hasState(*bits, state::editable)) {
                    editable = std::move(visit);
                    break;
                }
                if (!focused || visit.place < focused->place) {
                    focused = visit;
                }
            }
            if (hasState(*bits, state::managesDescendants)) {
                continue;
            }
            if (depth >= limits.maxDepth) {
                result.stoppedByLimit = true;
                continue;
            }
            opened.push_back(std::move(visit));
        }
        if (opened.empty()) {
            break;
        }
        level.clear();
        for (std::size_t start = 0; start < opened.size(); start += objectsPerBatch) {
            if (start > 0 && clock.now() - started > limits.maxSeconds) {
                result.stoppedByLimit = true;
                break;
            }
            const std::size_t end = std::min(opened.size(), start + objectsPerBatch);
            std::vector<ObjectReference> parents;
            for (std::size_t index = start; index < end; ++index) {
                parents.push_back(opened[index].object);
            }
            std::vector<std::vector<ObjectReference>> children = tree.children(parents);
            for (std::size_t index = 0; index < parents.size() && index < children.size();
                 ++index) {
                for (std::size_t child = 0; child < children[index].size(); ++child) {
                    std::vector<int> place = opened[start + index].place;
                    place.push_back(static_cast<int>(child));
                    level.push_back({std::move(children[index][child]), std::move(place)});
                }
            }
        }
    }
    if (editable) {
        result.focused = std::move(editable->object);
    } else if (focused) {
        result.focused = std::move(focused->object);
    }
    return result;
}

}  // namespace kiv::platform::atspi
