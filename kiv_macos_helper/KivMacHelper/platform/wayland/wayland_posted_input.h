#pragma once
// What input the run has posted through the compositor and whether it has handed it on: the
// compositor hands keys and requests on in order, so one round trip after the input is enough.

#include "KivMacHelper/platform/atspi/posted_input.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {

class WaylandPostedInput final : public atspi::PostedInput {
public:
    explicit WaylandPostedInput(WaylandConnection& connection) : connection_(connection) {}

    // An event of the run was posted: settle() waits for it.
    void notePosted() { posted_ = true; }
    // Once something was posted since the last time: returns when the compositor has handed on
    // everything sent so far; whether it waited.
    bool settle() override {
        if (!posted_) {
            return false;
        }
        posted_ = false;
        connection_.roundtrip();
        return true;
    }

private:
    WaylandConnection& connection_;
    bool posted_ = false;
};

}  // namespace kiv::platform::wayland
