/*
 * Creates a virtual keyboard on the compositor's seat and plays planned steps through it. create
 * makes the keyboard, uploads a first keymap and lets the seat settle before handing the object
 * out; after that carryOut sends each step through perform, which calls upload when a step changes
 * the keymap. extras_ follows the last keymap sent and so tells the planner where the next text
 * starts. Requests are queued on the shared connection, so a flush or roundtrip has to follow
 * them, and the connection and the clock must outlive the object.
 */
#include "KivMacHelper/platform/wayland/virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "KivMacHelper/platform/host/file_descriptor.h"
#include "KivMacHelper/platform/wayland/seat_devices.h"

namespace kiv::platform::wayland {
namespace {

constexpr std::uint32_t keyboardManagerVersion = 1;

// The descriptor the compositor maps the keymap from: a memory file holding the text and its
// terminating zero; nothing when it cannot be made.
host::FileDescriptor keymapFile(const std::string& text) {
    host::FileDescriptor file(memfd_create("kiv-keymap", MFD_CLOEXEC));
    // Counts the zero that c_str() guarantees after the text: five bytes of text make a file of
    // six. write may take fewer bytes than asked, so the loop goes on from where it stopped; a
    // count of zero or an error gives up.
    const std::size_t size = text.size() + 1;
    for (std::size_t written = 0; file.valid() && written < size;) {
        const ssize_t count = write(file.get(), text.c_str() + written, size - written);
        if (count <= 0) {
            return host::FileDescriptor();
        }
        written += static_cast<std::size_t>(count);
    }
    return file;
}

}  // namespace

std::unique_ptr<VirtualKeyboard> VirtualKeyboard::create(WaylandConnection& connection,
                                                         Clock& clock) {
    const auto manager = ownProxy(connection.bindAs<zwp_virtual_keyboard_manager_v1>(
                                      zwp_virtual_keyboard_manager_v1_interface,
                                      keyboardManagerVersion),
                                  zwp_virtual_keyboard_manager_v1_destroy);
    auto keymap = Keymap::standard();
    if (!manager || connection.seat() == nullptr || !keymap) {
        return nullptr;
    }
    auto proxy = ownProxy(
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager.get(), connection.seat()),
        zwp_virtual_keyboard_v1_destroy);
    if (!proxy) {
        return nullptr;
    }
    auto keyboard = std::make_unique<VirtualKeyboard>(connection, clock, std::move(keymap),
                                                      std::move(proxy));
    // The protocol wants a keymap before the first key or modifier request, so this comes ahead of
    // makeFirstKeyLand.
    if (!keyboard->upload({})) {
        return nullptr;
    }
    keyboard->makeFirstKeyLand();
    // A compositor that refuses the keyboard ends the connection with a protocol error.
    if (!connection.roundtrip()) {
        return nullptr;
    }
    return keyboard;
}

VirtualKeyboard::VirtualKeyboard(WaylandConnection& connection, Clock& clock,
                                 std::unique_ptr<Keymap> keymap,
                                 OwnedProxy<zwp_virtual_keyboard_v1> keyboard)
    : connection_(connection),
      clock_(clock),
      keymap_(std::move(keymap)),
      keyboard_(std::move(keyboard)) {}

// What was sent reaches the compositor before the keyboard goes.
VirtualKeyboard::~VirtualKeyboard() {
    // The destroy request is queued first, so the roundtrip covers it along with the keys before
    // it.
    keyboard_.reset();
    connection_.roundtrip();
}

// The compositor makes the seat's keyboard ours on the first thing it sends, and tells the focused
// client our keymap then: a modifier state that holds nothing does that without typing anything.
void VirtualKeyboard::makeFirstKeyLand() {
    zwp_virtual_keyboard_v1_modifiers(keyboard_.get(), 0, 0, 0, 0);
    if (!connection_.roundtrip()) {
        return;
    }
    // When the seat had no keyboard, clients get time to take up the new one before keys follow. A
    // failing roundtrip is not reported here; create makes one of its own afterwards and goes by
    // that.
    if (!connection_.seatHadKeyboard()) {
        clock_.sleep(newSeatDeviceWait);
        connection_.roundtrip();
    }
}

bool VirtualKeyboard::upload(const std::vector<keysyms::Keysym>& extras) {
    const std::string text = keymap_->textWith(extras);
    if (text.empty()) {
        return false;
    }
    const host::FileDescriptor file = keymapFile(text);
    if (!file.valid()) {
        return false;
    }
    // libwayland duplicates the descriptor when it queues the request, so `file` may close on
    // return.
    zwp_virtual_keyboard_v1_keymap(keyboard_.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.get(),
                                   static_cast<std::uint32_t>(text.size() + 1));
    extras_ = extras;
    return connection_.flush();
}

bool VirtualKeyboard::carryOut(const std::vector<TypingStep>& steps) {
    // Codes pressed in this call and not yet released, in the order they went down. A key that a
    // plan leaves down on success is forgotten here; its release comes with a later call.
    std::vector<std::uint32_t> held;
    bool sent = true;
    for (const TypingStep& step : steps) {
        sent = perform(step, held);
        if (!sent) {
            break;
        }
    }
    sent = sent && connection_.flush();
    // A plan broken off midway must not leave keys stuck: what is still held goes up in reverse
    // order and the modifier state is cleared. The result stays false even if this gets through.
    if (!sent) {
        for (auto code = held.rbegin(); code != held.rend(); ++code) {
            zwp_virtual_keyboard_v1_key(keyboard_.get(), timestamp(), *code,
                                        WL_KEYBOARD_KEY_STATE_RELEASED);
        }
        zwp_virtual_keyboard_v1_modifiers(keyboard_.get(), 0, 0, 0, 0);
        connection_.flush();
    }
    return sent;
}

bool VirtualKeyboard::perform(const TypingStep& step, std::vector<std::uint32_t>& held) {
    switch (step.action) {
        case TypingStep::Action::press:
            zwp_virtual_keyboard_v1_key(keyboard_.get(), timestamp(), step.code,
                                        WL_KEYBOARD_KEY_STATE_PRESSED);
            held.push_back(step.code);
            return true;
        case TypingStep::Action::release:
            // For a key pressed in an earlier call there is nothing to erase, and the release is
            // still sent.
            std::erase(held, step.code);
            zwp_virtual_keyboard_v1_key(keyboard_.get(), timestamp(), step.code,
                                        WL_KEYBOARD_KEY_STATE_RELEASED);
            return true;
        case TypingStep::Action::modifiers:
            zwp_virtual_keyboard_v1_modifiers(keyboard_.get(), step.mask, 0, 0, 0);
            return true;
        case TypingStep::Action::keymap:
            return upload(step.extras);
    }
    return false;
}

std::uint32_t VirtualKeyboard::timestamp() {
    // Milliseconds, wrapping at 32 bits. The step through 64 bits makes the wrap well defined, as
    // converting a too large double directly is not: 4294968 seconds become 4294968000 ms and are
    // sent as 704.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(clock_.now() * 1000.0));
}

}  // namespace kiv::platform::wayland
