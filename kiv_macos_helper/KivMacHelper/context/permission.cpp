/*
 * Answers the two permission commands by reading or requesting accessibility trust and sending the
 * result; missing trust is itself an answer here, so it goes into the payload instead of being
 * raised as a failure.
 */
#include "KivMacHelper/context/permission.h"

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/context/applications.h"

namespace kiv::context {

void answerPermissionStatus(platform::Platform& platform, report::Answer& answer) {
    const bool trusted = platform.accessibility.isProcessTrusted();
    answer.send(report::PermissionPayload{trusted, currentFrontmostApp(platform.workspace)});
}

void answerAccessRequest(platform::Platform& platform, report::Answer& answer) {
    answer.send(
        report::AccessRequestPayload{requestAccessibilityTrustPrompt(platform.accessibility)});
}

}  // namespace kiv::context
