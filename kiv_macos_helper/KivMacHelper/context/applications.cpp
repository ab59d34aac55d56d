/*
 * Looks up applications through the workspace and reduces them to a name and bundle identifier.
 * The payload functions return an empty payload instead of failing when no application is found.
 * skipIfFrontmostAppMismatch and activateApplication send answers themselves, the first one only
 * on a mismatch, which its return value tells the caller.
 */
#include "KivMacHelper/context/applications.h"

#include "KivMacHelper/report/records.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/names.h"

namespace kiv::context {
namespace {

report::FrontmostAppPayload payloadFor(const platform::RunningApplication& application) {
    return {application.localizedName, application.bundleIdentifier};
}

}  // namespace

report::FrontmostAppPayload currentFrontmostApp(platform::Workspace& workspace) {
    const auto frontmost = workspace.frontmostApplication();
    return frontmost ? payloadFor(*frontmost) : report::FrontmostAppPayload{};
}

report::FrontmostAppPayload owningApplicationPayload(platform::Platform& platform,
                                                     const platform::Element& element) {
    const auto pid = platform.accessibility.processIdentifier(element);
    if (!pid) {
        return {};
    }
    const auto application = platform.workspace.runningApplication(*pid);
    return application ? payloadFor(*application) : report::FrontmostAppPayload{};
}

bool skipIfFrontmostAppMismatch(platform::Platform& platform, report::Answer& answer,
                                const std::optional<std::string>& requireFrontmostApp) {
    if (!requireFrontmostApp) {
        return false;
    }
    const auto frontmost = platform.workspace.frontmostApplication();
    // No application in front and one without a name both compare as an empty name.
    const std::string frontmostName =
        frontmost ? frontmost->localizedName.value_or("") : std::string();
    if (text::canonicallyEqual(text::lowercased(frontmostName),
                               text::lowercased(*requireFrontmostApp))) {
        return false;
    }
    answer.send(report::FocusSkippedPayload{false, "focus-lost"});
    return true;
}

void activateApplication(platform::Platform& platform, report::Answer& answer,
                         const std::string& name) {
    const std::string wanted = text::normalizedName(name);
    bool activated = false;
    std::string mode = report::modes::appNotFound;
    for (const auto& application : platform.workspace.runningApplications()) {
        if (text::canonicallyEqual(text::normalizedName(application.localizedName.value_or("")),
                                   wanted)) {
            activated = platform.workspace.activate(
                application.pid,
                platform::activateAllWindows | platform::activateIgnoringOtherApps);
            // The mode records that a name matched, not that activation worked; activated tells
            // that. The search ends at this match even when activation returned false, so a second
            // application of the same name is not tried.
            mode = report::modes::nsRunningApplicationName;
            break;
        }
    }
    // The frontmost application is read only after the activation request. macOS may complete the
    // switch later, so the former application can still appear here.
    answer.send(report::ActivationPayload{activated, std::move(mode),
                                          currentFrontmostApp(platform.workspace)});
}

}  // namespace kiv::context
