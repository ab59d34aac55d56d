#pragma once
// The two permission sub-commands.

#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::context {

// "permission-status": whether the process is trusted, and the frontmost application. Never
// prompts.
void answerPermissionStatus(platform::Platform& platform, report::Answer& answer);

// "request-accessibility": asks for the permission (the desktop shows its prompt when the process
// is not trusted yet) and answers the trust reported right after the request.
void answerAccessRequest(platform::Platform& platform, report::Answer& answer);

}  // namespace kiv::context
