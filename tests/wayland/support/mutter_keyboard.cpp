// The keyboard of a private GNOME desktop: a remote desktop session of mutter's, held for as long
// as this program runs. Its keyboard is on the seat from its first key on (a headless seat has
// none, and toolkits then report no focused window), and it types key combinations for the tests,
// as kiv_seat_keyboard does on sway.
//
// Usage: kiv_mutter_keyboard   (the compositor's service on DBUS_SESSION_BUS_ADDRESS)
//
// Writes "ready" once the keyboard is on the seat. Then one command per line on standard input,
// one answer line each on standard output:
//   press <combination>   -> ok     keysym names joined by '+' ("Control_L+Shift_L+v"), pressed
//                                   in order and released in reverse
//                         -> error <why>
// End of input ends the program, and with it the session.

#include <poll.h>
#include <xkbcommon/xkbcommon.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "KivMacHelper/platform/wayland/mutter_remote_desktop.h"

using kiv::platform::wayland::MutterRemoteDesktop;

namespace {

// Left Shift: typing nothing, it puts the session's keyboard on the seat.
constexpr std::uint32_t shiftKeysym = 0xffe1;
// How long the compositor takes to have the new keyboard on the seat (measured: keys sent within
// about 80 ms of the first are lost).
constexpr int keyboardArrivalMs = 150;

std::string press(MutterRemoteDesktop& session, const std::string& combination) {
    std::vector<xkb_keysym_t> keysyms;
    std::stringstream names(combination);
    std::string name;
    while (std::getline(names, name, '+')) {
        const xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (keysym == XKB_KEY_NoSymbol) {
            return "error no keysym " + name;
        }
        keysyms.push_back(keysym);
    }
    for (const xkb_keysym_t keysym : keysyms) {
        if (!session.keysym(keysym, true)) {
            return "error the compositor refused " + combination;
        }
    }
    for (auto keysym = keysyms.rbegin(); keysym != keysyms.rend(); ++keysym) {
        session.keysym(*keysym, false);
    }
    return "ok";
}

}  // namespace

int main() {
    const auto session = MutterRemoteDesktop::start();
    if (!session) {
        std::cout << "error no remote desktop session" << std::endl;
        return 1;
    }
    session->keysym(shiftKeysym, true);
    session->keysym(shiftKeysym, false);
    ::poll(nullptr, 0, keyboardArrivalMs);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("press ", 0) == 0) {
            std::cout << press(*session, line.substr(6)) << std::endl;
        } else {
            std::cout << "error unknown command" << std::endl;
        }
    }
    return 0;
}
