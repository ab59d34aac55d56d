#pragma once
// Every OS service the program uses, handed down from the entry point.
//
// What holds for every service of a backend:
// - One thread. Every call comes from the run's one thread; a backend starts no thread that
//   calls the program back, and tap callbacks run inside Events::runLoopRun.
// - Bounded waits. No call waits for the user. A call waits at most for the desktop's answers,
//   each bounded by the backend (the accessibility bus answers within two seconds, a Wayland
//   compositor within ten, or the call fails); Clock::sleep and Events::runLoopRun alone wait on
//   purpose.
// - Failure is an answer. A call that cannot do its job says so in its result (nothing, false,
//   an error code, as each method says); it throws nothing.
// - Posted input is read. Once Events::post has taken an event, the reads that follow
//   through accessibility see what it did.
// - Writes show. An accessibility write that succeeds shows in the field before it answers.

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/console.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/pasteboard.h"
#include "KivMacHelper/platform/run_control.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform {

struct Platform {
    Accessibility& accessibility;
    Workspace& workspace;
    Pasteboard& pasteboard;
    Events& events;
    Clock& clock;
    Console& console;
    RunControl& runControl;
};

// The services of one backend, owned together for the run; the references stay valid for as long
// as the backend lives, and what the run changed on the desktop (held keys, the pasteboard's
// item) is settled when it goes.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Platform platform() = 0;
};

}  // namespace kiv::platform
