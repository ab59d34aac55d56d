#include "KivMacHelper/platform/wayland/compositor_keymap.h"

#include <sys/mman.h>

#include <optional>
#include <string>

#include "KivMacHelper/platform/host/file_descriptor.h"

namespace kiv::platform::wayland {
namespace {

// The keymap as the compositor sent it; nothing until it did, empty when it could not be read.
using SentKeymap = std::optional<std::string>;

struct Mapping {
    void* address = MAP_FAILED;
    std::size_t size = 0;
    Mapping(int fd, std::size_t length)
        : address(mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0)), size(length) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (address != MAP_FAILED) {
            munmap(address, size);
        }
    }
};

// The text ends at its terminating zero, or with the mapping.
std::string keymapText(int fd, std::uint32_t size) {
    if (size == 0) {
        return {};
    }
    const Mapping mapping(fd, size);
    if (mapping.address == MAP_FAILED) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(mapping.address);
    std::string text(bytes, size);
    const auto end = text.find('\0');
    if (end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

void onKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    const host::FileDescriptor owned(fd);
    *static_cast<SentKeymap*>(data) =
        format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? keymapText(owned.get(), size) : std::string();
}
void onEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener keyboardListener = {onKeymap, onEnter,     onLeave,
                                               onKey,    onModifiers, onRepeatInfo};

// wl_keyboard.release needs seat version 3; the connection binds a later one.
void releaseKeyboard(wl_keyboard* keyboard) {
    wl_keyboard_release(keyboard);
}

}  // namespace

std::unique_ptr<Keymap> compositorKeymap(WaylandConnection& connection) {
    // Asking for the keyboard of a seat that never had one is a protocol error; one that gained
    // a keyboard since the helper connected says so on the next round trip.
    if (connection.seat() == nullptr || !connection.roundtrip() || !connection.seatHasKeyboard()) {
        return nullptr;
    }
    SentKeymap sent;
    const auto keyboard = ownProxy(wl_seat_get_keyboard(connection.seat()), releaseKeyboard);
    if (!keyboard) {
        return nullptr;
    }
    wl_keyboard_add_listener(keyboard.get(), &keyboardListener, &sent);
    // The compositor sends the keymap right after the keyboard is made.
    if (!connection.roundtrip() || !sent || sent->empty()) {
        return nullptr;
    }
    return Keymap::fromText(*sent);
}

}  // namespace kiv::platform::wayland
