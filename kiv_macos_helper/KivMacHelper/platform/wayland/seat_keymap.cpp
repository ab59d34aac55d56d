/*
 * Reads the seat's keymap by binding a keyboard for just one round trip. The compositor sends the
 * keymap event as soon as the keyboard is bound, so onKeymap() has run by the time the trip
 * returns, and it copies the text into the caller's optional.
 */
#include "KivMacHelper/platform/wayland/seat_keymap.h"

#include <sys/mman.h>

#include <cstring>

#include "KivMacHelper/platform/host/file_descriptor.h"

namespace kiv::platform::wayland {
namespace {

void onKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    // The event hands over the descriptor, so it is owned before the checks: the early returns
    // close it too.
    const host::FileDescriptor file(fd);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        return;
    }
    // Compositors may share one sealed file among clients, which a shared mapping could fail on; a
    // private one works for reading.
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (mapped == MAP_FAILED) {
        return;
    }
    // The text ends with a zero byte, which the size counts.
    const char* text = static_cast<const char*>(mapped);
    *static_cast<std::optional<std::string>*>(data) = std::string(text, strnlen(text, size));
    munmap(mapped, size);
}
void onEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener keyboardListener = {onKeymap, onEnter,     onLeave,
                                               onKey,    onModifiers, onRepeatInfo};

}  // namespace

std::optional<std::string> seatKeymap(WaylandConnection& connection) {
    // Asking for the keyboard of a seat that never had one is a protocol error.
    if (connection.seat() == nullptr || !connection.roundtrip() || !connection.seatHasKeyboard()) {
        return std::nullopt;
    }
    // Declared before the keyboard so that it is destroyed after it: the listener writes through a
    // pointer to it.
    std::optional<std::string> text;
    const auto keyboard =
        ownProxy(wl_seat_get_keyboard(connection.seat()),
                 wl_proxy_get_version(reinterpret_cast<wl_proxy*>(connection.seat())) >=
                         WL_KEYBOARD_RELEASE_SINCE_VERSION
                     ? wl_keyboard_release
                     : wl_keyboard_destroy);
    if (!keyboard) {
        return std::nullopt;
    }
    wl_keyboard_add_listener(keyboard.get(), &keyboardListener, &text);
    if (!connection.roundtrip()) {
        return std::nullopt;
    }
    // Still empty when the format was not XKB text, the size was zero or the mapping failed.
    return text;
}

}  // namespace kiv::platform::wayland
