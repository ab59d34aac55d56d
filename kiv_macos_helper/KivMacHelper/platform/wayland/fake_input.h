#pragma once
// The keyboard and the pointer of KDE's desktop: KWin's fake input protocol, which plays key and
// pointer events into the compositor's own seat as if its devices made them.
//
// KWin offers the global only to a client it trusts: one whose executable (as /proc/<pid>/exe
// names it) is the absolute Exec= of a desktop entry in KWin's XDG data folders that lists
// org_kde_kwin_fake_input in X-KDE-Wayland-Interfaces. Any other client sees no global and
// gets neither device.
//
// Keys are evdev codes that the compositor types through its own keymap (the one it gives its
// clients, compositor_keymap.h): there are no spare keys, so the helper types only characters
// that keymap's keys carry, and a modifier is held by pressing its key.
//
// KWin makes each fake input object a device of the seat, keyboard and pointer at once, for as
// long as it lives: on a seat that had no pointer (KWin's virtual and headless sessions have a
// keyboard only), the clients are given the time to bind theirs (seat_devices.h).

#include <kde-fake-input-client.h>

#include <memory>
#include <vector>

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/wayland/input_devices.h"
#include "KivMacHelper/platform/wayland/keymap.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {

// The fake input object, bound and authenticated; null when the compositor offers none.
OwnedProxy<org_kde_kwin_fake_input> bindFakeInput(WaylandConnection& connection);

class FakeInputKeyboard final : public KeyboardDevice {
public:
    // Nothing without fake input or the compositor's keymap.
    static std::unique_ptr<FakeInputKeyboard> create(WaylandConnection& connection);
    FakeInputKeyboard(WaylandConnection& connection, std::unique_ptr<Keymap> keymap,
                      OwnedProxy<org_kde_kwin_fake_input> input);
    ~FakeInputKeyboard() override;
    FakeInputKeyboard(const FakeInputKeyboard&) = delete;
    FakeInputKeyboard& operator=(const FakeInputKeyboard&) = delete;

    // The compositor's keymap, without spare keys.
    KeymapView keymap() const override;
    const std::vector<keysyms::Keysym>& extras() const override { return extras_; }
    bool carryOut(const std::vector<TypingStep>& steps) override;

private:
    void key(std::uint32_t code, bool down);

    WaylandConnection& connection_;
    std::unique_ptr<Keymap> keymap_;
    OwnedProxy<org_kde_kwin_fake_input> input_;
    std::vector<keysyms::Keysym> extras_;  // always empty
};

class FakeInputPointer final : public PointerDevice {
public:
    // Nothing without fake input.
    static std::unique_ptr<FakeInputPointer> create(WaylandConnection& connection, Clock& clock);
    FakeInputPointer(WaylandConnection& connection, Clock& clock,
                     OwnedProxy<org_kde_kwin_fake_input> input);
    ~FakeInputPointer() override;
    FakeInputPointer(const FakeInputPointer&) = delete;
    FakeInputPointer& operator=(const FakeInputPointer&) = delete;

    bool post(MouseEventType type, Point location) override;

private:
    WaylandConnection& connection_;
    Clock& clock_;
    OwnedProxy<org_kde_kwin_fake_input> input_;
};

}  // namespace kiv::platform::wayland
