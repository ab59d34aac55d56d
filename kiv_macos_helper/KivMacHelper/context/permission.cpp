#include "KivMacHelper/context/permission.h"

#include "KivMacHelper/cli/json_writer.h"
#include "KivMacHelper/context/accessibility.h"
#include "KivMacHelper/context/applications.h"

namespace kiv::context {

void answerPermissionStatus(platform::Platform& platform) {
    const bool trusted = platform.accessibility.isProcessTrusted();
    cli::emitJSON(platform.console,
                  cli::PermissionPayload{trusted, currentFrontmostApp(platform.workspace)});
}

void answerAccessRequest(platform::Platform& platform) {
    cli::emitJSON(platform.console, cli::AccessRequestPayload{
                                        requestAccessibilityTrustPrompt(platform.accessibility)});
}

}  // namespace kiv::context
