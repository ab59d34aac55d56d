// The keyboard of a private Wayland desktop: a virtual keyboard held on the compositor's seat for
// as long as this program runs. A headless seat has no keyboard of its own, and toolkits report
// no focused window (GTK 3 no active window, no focused field) until one is there, as a real
// desktop's keyboard would be. It also types key combinations for the tests.
//
// Usage: kiv_seat_keyboard   (the compositor from WAYLAND_DISPLAY)
//
// Writes "ready" once the keyboard and its keymap are on the seat. Then one command per line on
// standard input, one answer line each on standard output:
//   press <combination>   -> ok     keysym names joined by '+' ("Control_L+Shift_L+v"), pressed
//                                   in order and released in reverse; answered once the
//                                   compositor has handled them
//                         -> error <why>
// End of input ends the program, and the keyboard leaves the seat.

#include <sys/mman.h>
#include <unistd.h>
#include <virtual-keyboard-unstable-v1-client.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

std::uint32_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

int fail(const std::string& why) {
    std::cerr << "kiv_seat_keyboard: " << why << "\n";
    return 1;
}

class Keyboard {
public:
    Keyboard(wl_display* display, zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
        : display_(display), keyboard_(keyboard), keymap_(keymap), state_(xkb_state_new(keymap)) {}

    // The key that gives `name` with the fewest modifiers (the lowest shift level), or nothing.
    std::optional<xkb_keycode_t> keyFor(const std::string& name) const {
        const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (wanted == XKB_KEY_NoSymbol) {
            return std::nullopt;
        }
        for (xkb_level_index_t level = 0; level < 4; ++level) {
            for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
                 code <= xkb_keymap_max_keycode(keymap_); ++code) {
                const xkb_keysym_t* symbols = nullptr;
                const int count =
                    xkb_keymap_key_get_syms_by_level(keymap_, code, 0, level, &symbols);
                if (count == 1 && symbols[0] == wanted) {
                    return code;
                }
            }
        }
        return std::nullopt;
    }

    std::string press(const std::string& combination) {
        std::vector<xkb_keycode_t> codes;
        std::stringstream names(combination);
        std::string name;
        while (std::getline(names, name, '+')) {
            const std::optional<xkb_keycode_t> code = keyFor(name);
            if (!code) {
                return "error no key for '" + name + "'";
            }
            codes.push_back(*code);
        }
        if (codes.empty()) {
            return "error no keys";
        }
        for (const xkb_keycode_t code : codes) {
            send(code, true);
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            send(*it, false);
        }
        // The compositor has handled every request once it answers the round trip.
        return wl_display_roundtrip(display_) < 0 ? "error the compositor went away" : "ok";
    }

private:
    // A key, then the modifier state after it: clients take modifiers only from the modifiers
    // event, which the compositor sends from what the keyboard says here.
    void send(xkb_keycode_t code, bool down) {
        // Wayland key codes are evdev's, 8 below XKB's.
        zwp_virtual_keyboard_v1_key(
            keyboard_, nowMs(), code - 8,
            down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(state_.get(), code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(
            keyboard_, xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE));
    }

    wl_display* display_;
    zwp_virtual_keyboard_v1* keyboard_;
    xkb_keymap* keymap_;
    std::unique_ptr<xkb_state, StateDeleter> state_;
};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return fail("no compositor at WAYLAND_DISPLAY");
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.manager == nullptr) {
        return fail("the compositor offers no seat or no virtual keyboards");
    }

    // A full ordinary keymap: toolkits ignore Shift and Control on a keymap that lacks the usual
    // modifier definitions.
    const std::unique_ptr<xkb_context, ContextDeleter> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    const std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
        context ? xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                : nullptr);
    if (!keymap) {
        return fail("cannot compile the us keymap");
    }
    const std::unique_ptr<char, FreeDeleter> text(
        xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
    const std::size_t size = std::strlen(text.get()) + 1;  // with its terminating NUL
    const int file = ::memfd_create("kiv-keymap", MFD_CLOEXEC);
    if (file < 0 || ::write(file, text.get(), size) != static_cast<ssize_t>(size)) {
        return fail("cannot write the keymap");
    }

    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file,
                                   static_cast<std::uint32_t>(size));
    ::close(file);
    if (wl_display_roundtrip(display) < 0) {
        return fail("the compositor refused the keyboard");
    }
    std::cout << "ready" << std::endl;

    Keyboard typist(display, keyboard, keymap.get());
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string answer = "error unknown command";
        if (line.starts_with("press ")) {
            answer = typist.press(line.substr(6));
        }
        std::cout << answer << std::endl;
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwp_virtual_keyboard_manager_v1_destroy(globals.manager);
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
