#include "KivMacHelper/platform/atspi/role_names.h"

#include "KivMacHelper/platform/atspi/protocol.h"
#include "KivMacHelper/platform/ax_names.h"

namespace kiv::platform::atspi {

std::string_view roleName(std::uint32_t number) {
    switch (number) {
        case role::entry:
        case role::editbar:
            return ax::textFieldRole;
        // These four become text areas, a terminal included, while entries and edit bars above
        // become single text fields.
        case role::text:
        case role::paragraph:
        case role::documentText:
        case role::terminal:
            return ax::textAreaRole;
        // Kept apart from the other text roles, so that a caller can tell a password field by its
        // name.
        case role::passwordText:
            return ax::secureTextFieldRole;
        case role::comboBox:
            return ax::comboBoxRole;
        case role::pushButton:
        case role::toggleButton:
            return ax::buttonRole;
        case role::pushButtonMenu:
            return ax::menuButtonRole;
        case role::checkBox:
            return ax::checkBoxRole;
        case role::radioButton:
            return ax::radioButtonRole;
        case role::menuItem:
            return ax::menuItemRole;
        case role::label:
        case role::staticText:
            return ax::staticTextRole;
        case role::image:
            return ax::imageRole;
        case role::slider:
            return ax::sliderRole;
        case role::spinButton:
            return ax::incrementorRole;
        case role::pageTabList:
            return ax::tabGroupRole;
        case role::toolBar:
            return ax::toolbarRole;
        // The same three roles as in isWindowRole; a role added to one belongs in the other, or an
        // object named a window would not be found as one.
        case role::frame:
        case role::window:
        case role::dialog:
            return ax::windowRole;
        // Plain containers share the group role.
        case role::panel:
        case role::filler:
        case role::scrollPane:
            return ax::groupRole;
        // Numbers that protocol.h names but this switch leaves out, such as role::application, end
        // here as well.
        default:
            return ax::unknownRole;
    }
}

bool isEditableTextRole(std::uint32_t number) {
    switch (number) {
        case role::entry:
        case role::editbar:
        case role::passwordText:
        case role::text:
        case role::paragraph:
        case role::documentText:
        case role::terminal:
            return true;
        default:
            return false;
    }
}

bool isWindowRole(std::uint32_t number) {
    return number == role::frame || number == role::window || number == role::dialog;
}

}  // namespace kiv::platform::atspi
