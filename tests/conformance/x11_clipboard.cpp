#include "tests/conformance/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <memory>

namespace kiv::conformance {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

constexpr auto answerLimit = std::chrono::seconds(3);

// The holder's answer to a conversion of CLIPBOARD to `target`, as the property's bytes.
std::optional<std::string> convert(Display* display, Window window, const char* target) {
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom property = XInternAtom(display, "KIV_CONFORMANCE", False);
    XConvertSelection(display, clipboard, XInternAtom(display, target, False), property, window,
                      CurrentTime);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + answerLimit;
    for (;;) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            if (event.xselection.property == None) {
                return std::nullopt;
            }
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, 20);
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success) {
        return std::nullopt;
    }
    const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    return std::string(reinterpret_cast<const char*>(data), count * unit);
}

}  // namespace

std::optional<X11Selection> readX11Clipboard(const std::string& name) {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name.c_str()));
    if (!display) {
        return std::nullopt;
    }
    const Window window =
        XCreateSimpleWindow(display.get(), DefaultRootWindow(display.get()), 0, 0, 1, 1, 0, 0, 0);
    const auto targets = convert(display.get(), window, "TARGETS");
    if (!targets) {
        return std::nullopt;
    }
    X11Selection selection;
    const auto* atoms = reinterpret_cast<const Atom*>(targets->data());
    for (std::size_t i = 0; i < targets->size() / sizeof(Atom); ++i) {
        const std::unique_ptr<char, int (*)(void*)> atomName(XGetAtomName(display.get(), atoms[i]),
                                                             XFree);
        if (atomName) {
            selection.targets.emplace_back(atomName.get());
        }
    }
    selection.utf8Text = convert(display.get(), window, "UTF8_STRING");
    selection.passwordHint = convert(display.get(), window, "x-kde-passwordManagerHint");
    return selection;
}

}  // namespace kiv::conformance
