#pragma once
// The numbers and names of the AT-SPI 2 protocol that this backend uses, each said once: the
// registry and its paths, the interfaces, the roles and states, and the arguments of the calls.

#include <cstdint>

namespace kiv::platform::atspi {

namespace names {
// The registry publishes the desktop's root, whose children are the applications.
inline constexpr const char* registry = "org.a11y.atspi.Registry";
inline constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
// The path of "no object" in references (a root's parent).
inline constexpr const char* nullPath = "/org/a11y/atspi/null";
// Interfaces are named by what follows this prefix ("Text" for "org.a11y.atspi.Text").
inline constexpr const char* interfacePrefix = "org.a11y.atspi.";
}  // namespace names

namespace interfaces {
inline constexpr const char* accessible = "Accessible";
inline constexpr const char* application = "Application";
inline constexpr const char* collection = "Collection";
inline constexpr const char* component = "Component";
inline constexpr const char* editableText = "EditableText";
inline constexpr const char* text = "Text";
}  // namespace interfaces

// The roles this backend tells apart (Accessible.GetRole).
namespace role {
enum : std::uint32_t {
    checkBox = 7,
    comboBox = 11,
    dialog = 16,
    filler = 20,
    frame = 23,
    image = 27,
    label = 29,
    menuItem = 35,
    pageTabList = 38,
    panel = 39,
    passwordText = 40,
    pushButton = 43,
    radioButton = 44,
    scrollPane = 49,
    slider = 51,
    spinButton = 52,
    terminal = 60,
    text = 61,
    toggleButton = 62,
    toolBar = 63,
    window = 69,
    paragraph = 73,
    application = 75,
    editbar = 77,
    entry = 79,
    documentText = 94,
    staticText = 116,
    pushButtonMenu = 129,
};
}  // namespace role

// Bits of an object's state set (Accessible.GetState: bit n is state n).
using StateBits = std::uint64_t;

// The states this backend looks at.
namespace state {
enum : std::uint32_t {
    active = 1,
    defunct = 6,
    editable = 7,
    focused = 12,
    showing = 25,
    visible = 30,
    managesDescendants = 31,
    selectableText = 38,
};
}  // namespace state

inline bool hasState(StateBits bits, std::uint32_t state) {
    return (bits >> state & 1U) != 0;
}

// Arguments of Collection.GetMatches and of the extents calls.
inline constexpr std::int32_t matchAll = 1;
inline constexpr std::uint32_t sortCanonical = 1;
inline constexpr std::uint32_t screenCoordinates = 0;

}  // namespace kiv::platform::atspi
