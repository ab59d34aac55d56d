#include "KivMacHelper/platform/wayland/fake_input.h"

#include <linux/input-event-codes.h>

#include <algorithm>

#include "KivMacHelper/platform/wayland/compositor_keymap.h"
#include "KivMacHelper/platform/wayland/seat_devices.h"

namespace kiv::platform::wayland {
namespace {

// Keys by evdev code came with version 4; the version we know has no destructor request.
constexpr std::uint32_t fakeInputVersion = 4;

void forgetFakeInput(org_kde_kwin_fake_input* input) {
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(input));
}

}  // namespace

OwnedProxy<org_kde_kwin_fake_input> bindFakeInput(WaylandConnection& connection) {
    const auto global = connection.global(org_kde_kwin_fake_input_interface.name);
    if (!global || global->version < fakeInputVersion) {
        return OwnedProxy<org_kde_kwin_fake_input>(nullptr, {forgetFakeInput});
    }
    auto input = ownProxy(connection.bindAs<org_kde_kwin_fake_input>(
                              org_kde_kwin_fake_input_interface, fakeInputVersion),
                          forgetFakeInput);
    if (input) {
        // KWin plays nothing from a device that has not introduced itself.
        org_kde_kwin_fake_input_authenticate(input.get(), "kiv_macos_helper",
                                             "types and clicks for the user");
    }
    return input;
}

std::unique_ptr<FakeInputKeyboard> FakeInputKeyboard::create(WaylandConnection& connection) {
    auto input = bindFakeInput(connection);
    if (!input) {
        return nullptr;
    }
    auto keymap = compositorKeymap(connection);
    if (!keymap || !connection.roundtrip()) {
        return nullptr;
    }
    return std::make_unique<FakeInputKeyboard>(connection, std::move(keymap), std::move(input));
}

FakeInputKeyboard::FakeInputKeyboard(WaylandConnection& connection, std::unique_ptr<Keymap> keymap,
                                     OwnedProxy<org_kde_kwin_fake_input> input)
    : connection_(connection), keymap_(std::move(keymap)), input_(std::move(input)) {}

// What was sent reaches the compositor before the device goes.
FakeInputKeyboard::~FakeInputKeyboard() {
    connection_.roundtrip();
}

KeymapView FakeInputKeyboard::keymap() const {
    KeymapView view = viewOf(*keymap_);
    view.spareCount = 0;
    return view;
}

void FakeInputKeyboard::key(std::uint32_t code, bool down) {
    org_kde_kwin_fake_input_keyboard_key(
        input_.get(), code, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

// The compositor works the modifier state out from the modifier keys themselves: a plan's
// modifier states have nothing to send, and it never changes the keymap (there are no spares).
bool FakeInputKeyboard::carryOut(const std::vector<TypingStep>& steps) {
    std::vector<std::uint32_t> held;
    bool sent = true;
    for (const TypingStep& step : steps) {
        if (step.action == TypingStep::Action::keymap) {
            sent = false;
            break;
        }
        if (step.action == TypingStep::Action::press) {
            key(step.code, true);
            held.push_back(step.code);
        } else if (step.action == TypingStep::Action::release) {
            std::erase(held, step.code);
            key(step.code, false);
        }
    }
    sent = sent && connection_.flush();
    if (!sent) {
        for (auto code = held.rbegin(); code != held.rend(); ++code) {
            key(*code, false);
        }
        connection_.flush();
    }
    return sent;
}

std::unique_ptr<FakeInputPointer> FakeInputPointer::create(WaylandConnection& connection,
                                                           Clock& clock) {
    auto input = bindFakeInput(connection);
    if (!input || !connection.roundtrip()) {
        return nullptr;
    }
    if (!connection.seatHadPointer()) {
        clock.sleep(newSeatDeviceWait);
        connection.roundtrip();
    }
    return std::make_unique<FakeInputPointer>(connection, clock, std::move(input));
}

FakeInputPointer::FakeInputPointer(WaylandConnection& connection, Clock& clock,
                                   OwnedProxy<org_kde_kwin_fake_input> input)
    : connection_(connection), clock_(clock), input_(std::move(input)) {}

// The device's going takes the seat's pointer away again, and a client that learns so before it
// has handled the click drops the click with it: the clients are given the time to handle it.
FakeInputPointer::~FakeInputPointer() {
    if (!connection_.seatHadPointer() && connection_.roundtrip()) {
        clock_.sleep(newSeatDeviceWait);
    }
    input_.reset();
    connection_.roundtrip();
}

// Absolute motion is in the compositor's global space, the layout of its outputs.
bool FakeInputPointer::post(MouseEventType type, Point location) {
    org_kde_kwin_fake_input_pointer_motion_absolute(input_.get(), wl_fixed_from_double(location.x),
                                                    wl_fixed_from_double(location.y));
    if (type != MouseEventType::mouseMoved) {
        org_kde_kwin_fake_input_button(input_.get(), BTN_LEFT,
                                       type == MouseEventType::leftMouseDown
                                           ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
    }
    return connection_.flush();
}

}  // namespace kiv::platform::wayland
