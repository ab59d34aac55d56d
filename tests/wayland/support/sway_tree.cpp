/*
 * Parses sway's layout tree, walks it depth first to the focused node, and copies that node's
 * process id and rectangle out before the parsed tree is destroyed.
 */
#include "tests/wayland/support/sway_tree.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kiv::testing {
namespace {

// The result points into `node`, so the tree must outlive it; null means nothing below is focused.
// A node is tested before its children, tiled ones before floating.
const nlohmann::json* findFocused(const nlohmann::json& node) {
    if (node.value("focused", false)) {
        return &node;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const auto found = node.find(children);
        if (found == node.end() || !found->is_array()) {
            continue;
        }
        for (const nlohmann::json& child : *found) {
            if (const nlohmann::json* focused = findFocused(child)) {
                return focused;
            }
        }
    }
    return nullptr;
}

}  // namespace

std::optional<SwayView> focusedSwayView(const std::string& treeJson) {
    // With exceptions off, malformed text yields a discarded value, which is no object, so it
    // meets the same throw as valid JSON of another kind.
    const nlohmann::json tree = nlohmann::json::parse(treeJson, nullptr, false);
    if (!tree.is_object() || tree.value("type", "") != "root") {
        throw std::runtime_error("not sway's tree: " + treeJson.substr(0, 200));
    }
    const nlohmann::json* focused = findFocused(tree);
    if (focused == nullptr || !focused->contains("pid") || !focused->contains("rect")) {
        return std::nullopt;
    }
    const nlohmann::json& rect = focused->at("rect");
    return SwayView{focused->at("pid").get<int>(),
                    {rect.at("x").get<int>(), rect.at("y").get<int>(), rect.at("width").get<int>(),
                     rect.at("height").get<int>()}};
}

}  // namespace kiv::testing
