#pragma once
// Making sure the application in front has seen the pasteboard's holder take the CLIPBOARD before
// it is asked to paste.
//
// An application that watches the selection's owner (GNOME Terminal, to enable its paste action)
// asks the new holder for its TARGETS as soon as it takes over. GTK runs one conversion at a time:
// a paste key that arrives while that question is still open has its own question dropped, and
// nothing is pasted. So before the paste key, the application is pinged (it has then read the
// change of owner and sent its question), then the holder (it has then answered every question
// asked before): the answer reaches the application ahead of the key.

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/input_target.h"
#include "KivMacHelper/platform/x11/ping_waits.h"

namespace kiv::platform::x11 {

class HolderSync {
public:
    // Every event the wait reads from the connection is shown to `target`.
    HolderSync(const DisplayConnection& display, Clock& clock, InputTarget& target,
               PingWaits& pings)
        : display_(display), clock_(clock), target_(target), pings_(pings) {}

    // Returns once the application in front has handled the input sent so far and the holder of
    // the CLIPBOARD has answered every request made before, or at once when no holder of ours owns
    // it. False when our holder has gone or does not answer within a second: a paste then would
    // not be served.
    bool awaitQuestionsAnswered();

private:
    const DisplayConnection& display_;
    Clock& clock_;
    InputTarget& target_;
    PingWaits& pings_;
    long tokens_ = 0;
};

}  // namespace kiv::platform::x11
