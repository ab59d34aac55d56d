#include "KivMacHelper/platform/wayland/mutter_keyboard.h"

#include <algorithm>

#include "KivMacHelper/platform/wayland/compositor_keymap.h"
#include "KivMacHelper/platform/wayland/seat_devices.h"

namespace kiv::platform::wayland {
namespace {

// Left Shift's evdev code: a key that types nothing by itself.
constexpr std::uint32_t shiftCode = 42;

}  // namespace

std::unique_ptr<MutterKeyboard> MutterKeyboard::create(WaylandConnection& connection,
                                                       Clock& clock) {
    auto session = MutterRemoteDesktop::start();
    if (!session) {
        return nullptr;
    }
    // The session's keyboard is made on its first key: a modifier's press and release make it
    // without typing anything. A seat that had no keyboard gains one with it, and its clients
    // bind theirs (and the helper learns the keymap) only once told so: keys sent before then
    // would reach no one.
    if (!session->key(shiftCode, true) || !session->key(shiftCode, false) || !session->settle()) {
        return nullptr;
    }
    if (!connection.seatHadKeyboard()) {
        clock.sleep(newSeatDeviceWait);
    }
    auto keymap = compositorKeymap(connection);
    if (!keymap) {
        return nullptr;
    }
    return std::make_unique<MutterKeyboard>(std::move(session), std::move(keymap));
}

MutterKeyboard::MutterKeyboard(std::unique_ptr<MutterRemoteDesktop> session,
                               std::unique_ptr<Keymap> keymap)
    : session_(std::move(session)), keymap_(std::move(keymap)) {}

KeymapView MutterKeyboard::keymap() const {
    KeymapView view = viewOf(*keymap_);
    view.spareCount = 0;
    return view;
}

bool MutterKeyboard::carryOut(const std::vector<TypingStep>& steps) {
    std::vector<std::uint32_t> held;
    bool sent = true;
    for (const TypingStep& step : steps) {
        switch (step.action) {
            case TypingStep::Action::press:
                sent = session_->key(step.code, true);
                held.push_back(step.code);
                break;
            case TypingStep::Action::release:
                std::erase(held, step.code);
                sent = session_->key(step.code, false);
                break;
            case TypingStep::Action::modifiers:
                break;
            case TypingStep::Action::keymap:
                sent = false;
                break;
        }
        if (!sent) {
            break;
        }
    }
    sent = sent && session_->settle();
    if (!sent) {
        for (auto code = held.rbegin(); code != held.rend(); ++code) {
            session_->key(*code, false);
        }
    }
    return sent;
}

}  // namespace kiv::platform::wayland
