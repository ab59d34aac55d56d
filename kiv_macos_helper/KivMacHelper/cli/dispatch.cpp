#include "KivMacHelper/cli/dispatch.h"

#include <array>

#include "KivMacHelper/cli/helper_failure.h"
#include "KivMacHelper/cli/json_writer.h"
#include "KivMacHelper/context/accessibility.h"
#include "KivMacHelper/context/applications.h"
#include "KivMacHelper/context/permission.h"

namespace kiv::cli {
namespace {

using platform::Platform;

// Commands whose operations this build does not have yet still decode their flags, so that every
// flag error reads the same as it will, and then refuse plainly instead of pretending to work.
[[noreturn]] void notAvailable(std::string_view command) {
    throw HelperFailure("not_implemented: " + std::string(command));
}

// The common start of every command that changes text: the trust check, then the frontmost guard,
// which may answer "focus-lost" itself. Returns whether the command goes on.
bool proceedWithTextChange(Platform& platform, const std::optional<std::string>& requireFrontmostApp) {
    context::requireAccessibilityTrust(platform.accessibility);
    return !context::skipIfFrontmostAppMismatch(platform, requireFrontmostApp);
}

// A text command this build cannot carry out yet: it still starts as every text command does, so
// the trust failure and the "focus-lost" answer are already the real ones.
void unavailableTextChange(Platform& platform, const Arguments& arguments,
                           std::string_view command) {
    if (proceedWithTextChange(platform, flagValue(arguments, "--require-frontmost-app"))) {
        notAvailable(command);
    }
}

struct DiffTexts {
    std::string previous;
    std::string next;
};

DiffTexts decodeDiffTexts(const Arguments& arguments) {
    std::string previous = decodeTextArgument(arguments, "--previous-text-base64");
    std::string next = decodeTextArgument(arguments, "--next-text-base64");
    return {std::move(previous), std::move(next)};
}

void frontmostApp(const Arguments&, Platform& platform) {
    emitJSON(platform.console, context::currentFrontmostApp(platform.workspace));
}

void focusPoint(const Arguments&, Platform&) { notAvailable("focus-point"); }

void focusedElementPoint(const Arguments&, Platform&) { notAvailable("focused-element-point"); }

void mouseLocation(const Arguments&, Platform&) { notAvailable("mouse-location"); }

void permissionStatus(const Arguments&, Platform& platform) {
    context::answerPermissionStatus(platform);
}

void requestAccessibility(const Arguments&, Platform& platform) {
    context::answerAccessRequest(platform);
}

void activateApp(const Arguments& arguments, Platform& platform) {
    const auto name = flagValue(arguments, "--app-name");
    if (!name) {
        throw HelperFailure("missing --app-name");
    }
    context::activateApplication(platform, *name);
}

void pasteClipboard(const Arguments& arguments, Platform& platform) {
    unavailableTextChange(platform, arguments, "paste-clipboard");
}

void pasteText(const Arguments& arguments, Platform& platform) {
    [[maybe_unused]] const auto text = decodeTextArgument(arguments);
    unavailableTextChange(platform, arguments, "paste-text");
}

void clickPoint(const Arguments& arguments, Platform&) {
    [[maybe_unused]] const double x = decodeDoubleArgument(arguments, "--x");
    [[maybe_unused]] const double y = decodeDoubleArgument(arguments, "--y");
    notAvailable("click-point");
}

void insertText(const Arguments& arguments, Platform& platform) {
    [[maybe_unused]] const auto text = decodeTextArgument(arguments);
    unavailableTextChange(platform, arguments, "insert-text");
}

void typeText(const Arguments& arguments, Platform& platform) {
    [[maybe_unused]] const auto text = decodeTextArgument(arguments);
    unavailableTextChange(platform, arguments, "type-text");
}

void applyTextDiff(const Arguments& arguments, Platform& platform) {
    [[maybe_unused]] const auto texts = decodeDiffTexts(arguments);
    unavailableTextChange(platform, arguments, "apply-text-diff");
}

void applyPasteDiff(const Arguments& arguments, Platform& platform) {
    [[maybe_unused]] const auto texts = decodeDiffTexts(arguments);
    unavailableTextChange(platform, arguments, "apply-paste-diff");
}

void applyTextMultiPatch(const Arguments& arguments, Platform& platform) {
    [[maybe_unused]] const auto texts = decodeDiffTexts(arguments);
    unavailableTextChange(platform, arguments, "apply-text-multi-patch");
}

void anyKeyMonitor(const Arguments&, Platform&) { notAvailable("any-key-monitor"); }

void fnMonitor(const Arguments&, Platform&) { notAvailable("fn-monitor"); }

constexpr std::array<Command, 17> commands = {{
    {"frontmost-app", frontmostApp},
    {"focus-point", focusPoint},
    {"focused-element-point", focusedElementPoint},
    {"mouse-location", mouseLocation},
    {"permission-status", permissionStatus},
    {"request-accessibility", requestAccessibility},
    {"activate-app", activateApp},
    {"paste-clipboard", pasteClipboard},
    {"paste-text", pasteText},
    {"click-point", clickPoint},
    {"insert-text", insertText},
    {"type-text", typeText},
    {"apply-text-diff", applyTextDiff},
    {"apply-paste-diff", applyPasteDiff},
    {"apply-text-multi-patch", applyTextMultiPatch},
    {"any-key-monitor", anyKeyMonitor},
    {"fn-monitor", fnMonitor},
}};

}  // namespace

std::span<const Command> commandTable() { return commands; }

void dispatch(const Arguments& arguments, Platform& platform) {
    if (arguments.size() < 2) {
        throw HelperFailure("missing command");
    }
    for (const Command& command : commands) {
        if (command.name == arguments[1]) {
            command.run(arguments, platform);
            return;
        }
    }
    throw HelperFailure("unknown command");
}

}  // namespace kiv::cli
