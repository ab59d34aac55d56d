#pragma once
// The accessibility vocabulary: the names of the attributes the program reads and writes, and of
// the roles and subroles an element may report. Backends answer in these names whatever their
// desktop calls things.

#include <string_view>

namespace kiv::platform::ax {

// Attributes; "AXBoundsForRange" takes a range parameter.
inline constexpr std::string_view focusedUIElement = "AXFocusedUIElement";
// The system-wide element's application in front, and that application's focused window.
inline constexpr std::string_view focusedApplication = "AXFocusedApplication";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
inline constexpr std::string_view value = "AXValue";
inline constexpr std::string_view selectedTextRange = "AXSelectedTextRange";
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view subrole = "AXSubrole";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view window = "AXWindow";
inline constexpr std::string_view boundsForRange = "AXBoundsForRange";

// Roles and subroles.
inline constexpr std::string_view applicationRole = "AXApplication";
inline constexpr std::string_view windowRole = "AXWindow";
inline constexpr std::string_view buttonRole = "AXButton";
inline constexpr std::string_view checkBoxRole = "AXCheckBox";
inline constexpr std::string_view comboBoxRole = "AXComboBox";
inline constexpr std::string_view groupRole = "AXGroup";
inline constexpr std::string_view imageRole = "AXImage";
inline constexpr std::string_view incrementorRole = "AXIncrementor";
inline constexpr std::string_view menuButtonRole = "AXMenuButton";
inline constexpr std::string_view menuItemRole = "AXMenuItem";
inline constexpr std::string_view popUpButtonRole = "AXPopUpButton";
inline constexpr std::string_view radioButtonRole = "AXRadioButton";
inline constexpr std::string_view searchFieldRole = "AXSearchField";
inline constexpr std::string_view secureTextFieldRole = "AXSecureTextField";
inline constexpr std::string_view sliderRole = "AXSlider";
inline constexpr std::string_view staticTextRole = "AXStaticText";
inline constexpr std::string_view tabGroupRole = "AXTabGroup";
inline constexpr std::string_view textAreaRole = "AXTextArea";
inline constexpr std::string_view textFieldRole = "AXTextField";
inline constexpr std::string_view toolbarRole = "AXToolbar";
inline constexpr std::string_view unknownRole = "AXUnknown";

}  // namespace kiv::platform::ax
