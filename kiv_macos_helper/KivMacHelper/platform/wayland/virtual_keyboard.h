#pragma once
// A keyboard of the helper's own on the compositor's seat (the virtual keyboard protocol), typing
// with the keymap it uploads (keymap.h). The compositor hands its keys to the focused client in the
// order they are sent, keymap changes included.

#include <virtual-keyboard-unstable-v1-client.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/wayland/keymap.h"
#include "KivMacHelper/platform/wayland/typing_plan.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {

class VirtualKeyboard {
public:
    // Nothing when the compositor offers no virtual keyboard or no seat, or the keymap cannot be
    // made or uploaded.
    static std::unique_ptr<VirtualKeyboard> create(WaylandConnection& connection, Clock& clock);
    VirtualKeyboard(WaylandConnection& connection, Clock& clock, std::unique_ptr<Keymap> keymap,
                    OwnedProxy<zwp_virtual_keyboard_v1> keyboard);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    const Keymap& keymap() const { return *keymap_; }
    // The keysyms on the spare keys now.
    const std::vector<keysyms::Keysym>& extras() const { return extras_; }

    // Sends the steps in order; false when the connection broke, and then keys the steps pressed
    // are released again as far as it still goes.
    bool carryOut(const std::vector<TypingStep>& steps);

private:
    bool upload(const std::vector<keysyms::Keysym>& extras);
    bool perform(const TypingStep& step, std::vector<std::uint32_t>& held);
    void makeFirstKeyLand();
    std::uint32_t timestamp();

    WaylandConnection& connection_;
    Clock& clock_;
    std::unique_ptr<Keymap> keymap_;
    OwnedProxy<zwp_virtual_keyboard_v1> keyboard_;
    std::vector<keysyms::Keysym> extras_;
};

}  // namespace kiv::platform::wayland
