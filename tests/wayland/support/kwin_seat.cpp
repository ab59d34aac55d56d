// The test keyboard of the private KWin desktop, and KWin's own word on the window in front: a
// client that KWin trusts (a desktop entry of the desktop's user names it) with fake input and
// the window list, written on the backend's own pieces for both.
//
// Usage: kiv_kwin_seat   (the compositor from WAYLAND_DISPLAY)
//
// Writes "ready" once fake input and the window list are granted. Then one command per line on
// standard input, one answer line each on standard output:
//   press <combination>  -> ok     keysym names joined by '+' ("Control_L+a"), their keys pressed
//                                  in order and released in reverse; answered once the compositor
//                                  has handled them
//   front                -> <pid> <x> <y> <width> <height>   the active window and its frame
//                        -> none
//   anything else, or a failure -> error <why>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "KivMacHelper/platform/wayland/compositor_keymap.h"
#include "KivMacHelper/platform/wayland/fake_input.h"
#include "KivMacHelper/platform/wayland/plasma_windows.h"

namespace {

using namespace kiv::platform::wayland;

std::string press(WaylandConnection& connection, org_kde_kwin_fake_input* input,
                  const Keymap& keymap, const std::string& combination) {
    std::vector<std::uint32_t> codes;
    std::stringstream names(combination);
    std::string name;
    while (std::getline(names, name, '+')) {
        const xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        const auto stroke = keymap.strokeFor(keysym);
        if (keysym == XKB_KEY_NoSymbol || !stroke) {
            return "error no key for '" + name + "'";
        }
        codes.push_back(stroke->code);
    }
    for (const std::uint32_t code : codes) {
        org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        org_kde_kwin_fake_input_keyboard_key(input, *code, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    return connection.roundtrip() ? "ok" : "error the compositor went away";
}

std::string front(PlasmaWindows& windows) {
    const auto all = windows.list();
    if (!all) {
        return "error the compositor went away";
    }
    const auto active = std::find_if(all->begin(), all->end(),
                                     [](const PlasmaWindow& window) { return window.active; });
    if (active == all->end()) {
        return "none";
    }
    std::ostringstream answer;
    answer << active->pid << ' ' << active->frame.origin.x << ' ' << active->frame.origin.y << ' '
           << active->frame.size.width << ' ' << active->frame.size.height;
    return answer.str();
}

}  // namespace

int main() {
    const auto connection = WaylandConnection::connect();
    if (!connection) {
        std::cerr << "kiv_kwin_seat: no compositor at WAYLAND_DISPLAY\n";
        return 1;
    }
    const auto input = bindFakeInput(*connection);
    const auto keymap = compositorKeymap(*connection);
    const auto windows = PlasmaWindows::bind(*connection);
    if (!input || !keymap || !windows) {
        std::cerr << "kiv_kwin_seat: KWin grants no fake input, keymap or window list\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string answer = "error unknown command";
        if (line.starts_with("press ")) {
            answer = press(*connection, input.get(), *keymap, line.substr(6));
        } else if (line == "front") {
            answer = front(*windows);
        }
        std::cout << answer << std::endl;
    }
    return 0;
}
