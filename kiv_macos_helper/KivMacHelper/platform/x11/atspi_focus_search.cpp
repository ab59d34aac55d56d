/*
 * Walks an accessibility tree depth first, looking for the focused object. One half turns bus
 * calls into the two callbacks of a tree reader; the other searches through those callbacks alone,
 * bounded by visits, seconds and depth.
 */
#include "KivMacHelper/platform/x11/atspi_focus_search.h"

#include <utility>

namespace kiv::platform::x11 {
namespace {

bool has(StateBits bits, int state) {
    return (bits >> state & 1U) != 0;
}

}  // namespace

AccessibleTreeReader busTreeReader(AccessibilityBus& bus) {
    AccessibleTreeReader reader;
    // Both callbacks hold the bus by reference, so it must outlive the reader.
    reader.states = [&bus](const ObjectReference& object) -> std::optional<StateBits> {
        const Variant reply = bus.call(object, "Accessible", "GetState", nullptr, "(au)");
        if (!reply) {
            return std::nullopt;
        }
        GVariantIter* words = nullptr;
        g_variant_get(reply.get(), "(au)", &words);
        guint32 word = 0;
        StateBits bits = 0;
        // The first word fills bits 0 to 31 and the second bits 32 to 63, so state 37 is bit 5 of
        // the second word.
        for (unsigned index = 0; index < 2 && g_variant_iter_next(words, "u", &word); ++index) {
            bits |= StateBits{word} << (32 * index);
        }
        g_variant_iter_free(words);
        return bits;
    };
    reader.children = [&bus](const ObjectReference& object) {
        std::vector<ObjectReference> found;
        const Variant reply = bus.call(object, "Accessible", "GetChildren", nullptr, "(a(so))");
        if (reply) {
            appendReferences(reply.get(), found);
        }
        return found;
    };
    return reader;
}

FocusSearchResult searchFocusedObject(const AccessibleTreeReader& tree, const ObjectReference& root,
                                      Clock& clock, const FocusSearchLimits& limits) {
    FocusSearchResult result;
    const double started = clock.now();
    std::vector<std::pair<ObjectReference, int>> pending = {{root, 0}};
    while (!pending.empty()) {
        if (result.visits >= limits.maxVisits || clock.now() - started > limits.maxSeconds) {
            result.stoppedByLimit = true;
            break;
        }
        auto [object, depth] = std::move(pending.back());
        pending.pop_back();
        ++result.visits;
        const std::optional<StateBits> states = tree.states(object);
        // An unreadable or hidden object drops its whole subtree, but still counts as a visit.
        if (!states || !(has(*states, atspi::visible) || has(*states, atspi::showing))) {
            continue;
        }
        if (has(*states, atspi::focused)) {
            // A focused editable object ends the search; otherwise the first focused one is kept
            // while deeper or later objects may still replace it.
            if (has(*states, atspi::editable)) {
                result.focused = std::move(object);
                return result;
            }
            if (!result.focused) {
                result.focused = object;
            }
        }
        if (has(*states, atspi::managesDescendants)) {
            continue;
        }
        // The root has depth 0, so with a limit of 2 grandchildren are examined but never
        // expanded. The flag is set even if the object has no children, and the search goes on
        // elsewhere.
        if (depth >= limits.maxDepth) {
            result.stoppedByLimit = true;
            continue;
        }
        std::vector<ObjectReference> children = tree.children(object);
        // Pushed in reverse, so the first child is popped first.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.emplace_back(std::move(*child), depth + 1);
        }
    }
    return result;
}

}  // namespace kiv::platform::x11
