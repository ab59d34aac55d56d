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
    if (!target_.stillInFront()) {
        return;
    }
    const auto window = target_.pinned() ? target_.window() : target_.activeNow();
    if (!window) {
        XSync(display_.get(), False);
        return;
    }
    // A ping to a window that does not list it among its protocols is a message it does not
    // expect: xterm, for one, reads any WM_PROTOCOLS message as a request to close.
    if (!answersPings(*window)) {
        // The server has handled the input sent before once it answers.
        XSync(display_.get(), False);
        clock_.sleep(unpingableSettle);
        return;
    }
    // The ping follows the input on the same connection, so the window reads it after the input.
    ping(*window);
}

bool PingWaits::answersPings(Window window) {
    if (const auto known = answersPings_.find(window); known != answersPings_.end()) {
        return known->second;
    }
    // The reply tells a window that has gone; the connection's handler only notes its error.
    Atom* protocols = nullptr;
    int count = 0;
    const bool read = XGetWMProtocols(display_.get(), window, &protocols, &count) != 0;
    const std::unique_ptr<Atom, int (*)(void*)> owned(protocols, XFree);
    const Atom ping = display_.atom("_NET_WM_PING");
    const bool answers = read && std::find(protocols, protocols + count, ping) != protocols + count;
    answersPings_[window] = answers;
    return answers;
}

void PingWaits::ping(Window window) {
    Display* display = display_.get();
    const Atom protocols = display_.atom("WM_PROTOCOLS");
    const Atom ping = display_.atom("_NET_WM_PING");
    if (!listening_) {
        // The answer goes to the root window with one of two event masks, depending on the
        // toolkit (Qt's is seen only by structure listeners), so listen for both.
        display_.listenOnRoot(SubstructureNotifyMask | StructureNotifyMask);
        listening_ = true;
    }
    const long token = ++pings_;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(ping);
    request.xclient.data.l[1] = token;
    request.xclient.data.l[2] = static_cast<long>(window);
    // A window gone by now makes the request fail; its error arrives in place of the answer,
    // so the wait below looks for either instead of asking the server first.
    TrappedErrors errors(display);
    XSendEvent(display, window, False, NoEventMask, &request);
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
            target_.note(event);
        }
        // A window that has gone or left the front will not answer for the run's input.
        if (errors.failedSoFar() || target_.lost()) {
            return;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, pingPollMs);
    }
}

}  // namespace kiv::platform::x11
