#pragma once
// The keyboard of GNOME's compositor's remote desktop session (mutter_remote_desktop.h). It types
// with the compositor's own keymap, read from the seat (compositor_keymap.h): no keymap of the
// helper's can be given to it, so it has no spare keys, and a character that no key of that keymap
// carries cannot be typed (the compositor drops the keysym with a line in its log). The events
// refuse such a text before any of it is typed.
//
// The compositor holds modifier state by the keys pressed, so a modifier step of a plan has
// nothing to send: the plan presses the modifier keys around the keys they change.
//
// A keymap of several layouts is planned with its first: which one the compositor types with is
// told only to the client in front (wl_keyboard's modifiers event), never to the helper.

#include <memory>
#include <vector>

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/wayland/input_devices.h"
#include "KivMacHelper/platform/wayland/keymap.h"
#include "KivMacHelper/platform/wayland/mutter_remote_desktop.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {

class MutterKeyboard final : public KeyboardDevice {
public:
    // Nothing when the remote desktop service does not answer, or the seat's keymap cannot be
    // read once the session's keyboard is on it.
    static std::unique_ptr<MutterKeyboard> create(WaylandConnection& connection, Clock& clock);
    MutterKeyboard(std::unique_ptr<MutterRemoteDesktop> session, std::unique_ptr<Keymap> keymap);

    KeymapView keymap() const override;
    const std::vector<keysyms::Keysym>& extras() const override { return extras_; }
    bool carryOut(const std::vector<TypingStep>& steps) override;

private:
    std::unique_ptr<MutterRemoteDesktop> session_;
    std::unique_ptr<Keymap> keymap_;
    std::vector<keysyms::Keysym> extras_;  // always none
};

}  // namespace kiv::platform::wayland
