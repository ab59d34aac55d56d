#pragma once
// Questions about applications: which one is in front, which one owns an element, whether the one
// in front is the one the host typed into, and bringing a named one to the front.

#include <optional>
#include <string>

#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"
#include "KivMacHelper/report/records.h"

namespace kiv::context {

// The frontmost application's name and bundle identifier; both absent when nothing is in front.
report::FrontmostAppPayload currentFrontmostApp(platform::Workspace& workspace);

// The application that owns `element`; both fields absent when its process is unknown.
report::FrontmostAppPayload owningApplicationPayload(platform::Platform& platform,
                                                     const platform::Element& element);

// When the host named an application (`requireFrontmostApp`) and the frontmost one has another name
// (compared lower-cased, untrimmed), sends the "focus-lost" answer and returns true: the caller
// must then return at once. Returns false to proceed.
bool skipIfFrontmostAppMismatch(platform::Platform& platform, report::Answer& answer,
                                const std::optional<std::string>& requireFrontmostApp);

// "activate-app": activates the first running application whose trimmed, lower-cased name equals
// the trimmed, lower-cased `name`, and answers with the frontmost application right after.
void activateApplication(platform::Platform& platform, report::Answer& answer,
                         const std::string& name);

}  // namespace kiv::context
