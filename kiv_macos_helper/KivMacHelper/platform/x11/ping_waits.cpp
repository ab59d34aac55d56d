#include "KivMacHelper/platform/x11/ping_waits.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <memory>

namespace kiv::platform::x11 {
namespace {

// How long an application gets to answer a ping: one that takes longer is hung or ignores pings,
// and waiting on for it would only stall the helper.
constexpr double pingTimeout = 1.0;
// How often the wait for the answer looks at the clock while nothing arrives.
constexpr int pingPollMs = 10;
// A window that does not answer pings gets this long to read the keys sent before; nothing tells
// when it has.
constexpr double unpingableSettle = 0.05;

}  // namespace

void PingWaits::waitUntilHandled() {
    XSync(display_.get(), False);
    const auto window = activeWindow_ ? activeWindow_() : std::nullopt;
    if (!window) {
        return;
    }
    // A ping to a window that does not list it among its protocols is a message it does not
    // expect: xterm, for one, reads any WM_PROTOCOLS message as a request to close.
    if (!answersPings(*window)) {
        clock_.sleep(unpingableSettle);
        return;
    }
    if (const auto token = sendPing(*window)) {
        awaitPong(*token);
    }
}

bool PingWaits::answersPings(Window window) {
    Display* display = display_.get();
    TrappedErrors errors(display);
    Atom* protocols = nullptr;
    int count = 0;
    const bool read = XGetWMProtocols(display, window, &protocols, &count) != 0;
    const std::unique_ptr<Atom, int (*)(void*)> owned(protocols, XFree);
    if (errors.failed() || !read) {
        return false;
    }
    const Atom ping = display_.atom("_NET_WM_PING");
    return std::find(protocols, protocols + count, ping) != protocols + count;
}

std::optional<long> PingWaits::sendPing(Window window) {
    Display* display = display_.get();
    // The answer goes to the root window with one of two event masks, depending on the toolkit
    // (Qt's is seen only by structure listeners), so listen for both.
    XSelectInput(display, display_.root(), SubstructureNotifyMask | StructureNotifyMask);
    const long token = ++pings_;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = display_.atom("WM_PROTOCOLS");
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(display_.atom("_NET_WM_PING"));
    request.xclient.data.l[1] = token;
    request.xclient.data.l[2] = static_cast<long>(window);
    TrappedErrors errors(display);
    XSendEvent(display, window, False, NoEventMask, &request);
    if (errors.failed()) {
        return std::nullopt;
    }
    return token;
}

void PingWaits::awaitPong(long token) {
    Display* display = display_.get();
    const Atom protocols = display_.atom("WM_PROTOCOLS");
    const Atom ping = display_.atom("_NET_WM_PING");
    const double deadline = clock_.now() + pingTimeout;
    while (clock_.now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                event.xclient.data.l[1] == token) {
                return;
            }
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, pingPollMs);
    }
}

}  // namespace kiv::platform::x11
