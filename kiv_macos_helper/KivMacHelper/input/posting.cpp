/*
 * Turns a stop request or an event the desktop refuses into a HelperFailure, so callers need not
 * test results.
 */
#include "KivMacHelper/input/posting.h"

#include "KivMacHelper/report/helper_failure.h"

namespace kiv::input {

void stopIfRequested(platform::Platform& platform) {
    if (platform.runControl.takeStopRequest()) {
        throw report::HelperFailure(report::reasons::interrupted);
    }
}

void postKeyboardEvent(platform::Platform& platform, const platform::Event& event) {
    if (!platform.events.post(platform::EventTapLocation::hid, event)) {
        throw report::HelperFailure(report::reasons::keyboardEventUnavailable);
    }
}

void postMouseEvent(platform::Platform& platform, const platform::Event& event) {
    // Goes through the same tap as keyboard events; the separate function exists for the failure
    // reason it reports.
    if (!platform.events.post(platform::EventTapLocation::hid, event)) {
        throw report::HelperFailure(report::reasons::mouseEventUnavailable);
    }
}

}  // namespace kiv::input
