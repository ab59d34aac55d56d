#pragma once
// A keyboard of the helper's own on the compositor's seat (the virtual keyboard protocol), typing
// with the keymap it uploads (keymap.h). The compositor hands its keys to the focused client in the
// order they are sent, keymap changes included.

#include <virtual-keyboard-unstable-v1-client.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/wayland/input_devices.h"
#include "KivMacHelper/platform/wayland/keymap.h"
#include "KivMacHelper/platform/wayland/typing_plan.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {

class VirtualKeyboard final : public KeyboardDevice {
public:
    // Nothing when the compositor offers no virtual keyboard or no seat, or the keymap cannot be
    // made or uploaded.
    static std::unique_ptr<VirtualKeyboard> create(WaylandConnection& connection, Clock& clock);
    VirtualKeyboard(WaylandConnection& connection, Clock& clock, std::unique_ptr<Keymap> keymap,
                    OwnedProxy<zwp_virtual_keyboard_v1> keyboard);
    ~VirtualKeyboard() override;
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    KeymapView keymap() const override { return viewOf(*keymap_); }
    const std::vector<keysyms::Keysym>& extras() const override { return extras_; }
    bool carryOut(const std::vector<TypingStep>& steps) override;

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
