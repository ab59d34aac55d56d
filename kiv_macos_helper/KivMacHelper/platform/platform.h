#pragma once
// Every OS service the program uses, handed down from the entry point.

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

// The services of one backend, owned together for the run.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Platform platform() = 0;
};

}  // namespace kiv::platform
