// Lets the X clients of user USER onto the display that $DISPLAY names: `kiv_x_access USER`, run
// as the X server's own user. Xwayland admits no other user's clients, and the tests run theirs
// as root while sway and its Xwayland run as nobody. Exits 0 once the server has the entry.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv_x_access USER\n");
        return 2;
    }
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        std::fprintf(stderr, "kiv_x_access: cannot open the display\n");
        return 1;
    }
    char type[] = "localuser";
    XServerInterpretedAddress address{};
    address.type = type;
    address.typelength = static_cast<int>(std::strlen(type));
    address.value = argv[1];
    address.valuelength = static_cast<int>(std::strlen(argv[1]));
    XHostAddress host{};
    host.family = FamilyServerInterpreted;
    host.length = static_cast<int>(sizeof address);
    host.address = reinterpret_cast<char*>(&address);
    XAddHost(display.get(), &host);
    XSync(display.get(), False);
    return 0;
}
