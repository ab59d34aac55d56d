#include "KivMacHelper/platform/x11/holder_sync.h"

#include <X11/Xatom.h>
#include <poll.h>

#include "KivMacHelper/platform/x11/pasteboard_owner.h"

namespace kiv::platform::x11 {
namespace {

// Our holder answers at once; one that takes longer is wedged, and cannot serve the paste either.
constexpr double holderTimeout = 1.0;
constexpr int holderPollMs = 5;

}  // namespace

bool HolderSync::awaitQuestionsAnswered() {
    Display* display = display_.get();
    const Window holder = XGetSelectionOwner(display, display_.atom("CLIPBOARD"));
    // Another program's selection has not changed hands in this run: nothing was asked of it.
    if (holder == None || !display_.cardinals(holder, holderSyncName, XA_INTEGER)) {
        return true;
    }
    pings_.waitUntilHandled();
    const Atom sync = display_.atom(holderSyncName);
    const long token = ++tokens_;
    TrappedErrors errors(display);
    // Listening before asking, so that the answer cannot be missed.
    XSelectInput(display, holder, PropertyChangeMask);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = holder;
    message.xclient.message_type = sync;
    message.xclient.format = 32;
    message.xclient.data.l[0] = token;
    XSendEvent(display, holder, False, NoEventMask, &message);
    const double deadline = clock_.now() + holderTimeout;
    while (clock_.now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == holder &&
                event.xproperty.atom == sync && event.xproperty.state == PropertyNewValue) {
                const auto answered = display_.cardinals(holder, holderSyncName, XA_INTEGER);
                if (answered && !answered->empty() &&
                    static_cast<long>(answered->front()) == token) {
                    XSelectInput(display, holder, NoEventMask);
                    return true;
                }
                continue;
            }
            target_.note(event);
        }
        // A holder gone (another client took the CLIPBOARD) will not answer, nor serve the paste.
        if (errors.failedSoFar()) {
            return false;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, holderPollMs);
    }
    XSelectInput(display, holder, NoEventMask);
    return false;
}

}  // namespace kiv::platform::x11
