/*
 * Turns an argument list into one call: dispatch looks the second argument up in a fixed table and
 * runs the matching handler, which reads its flags and passes the work on to the context, insert,
 * input, multipatch or monitor code. Results leave through the Answer handed down, failures as a
 * thrown HelperFailure that nothing here catches. Handlers that send input or write to the field
 * keep one order: decode texts or numbers, call beginDesktopChange, then act. The other handlers
 * make no claim on the desktop. commandTable exposes the same table that dispatch searches, so a
 * listing made from it cannot differ from what runs.
 */
#include "KivMacHelper/cli/dispatch.h"

#include <array>

#include "KivMacHelper/context/applications.h"
#include "KivMacHelper/context/focus_point.h"
#include "KivMacHelper/context/permission.h"
#include "KivMacHelper/input/click.h"
#include "KivMacHelper/insert/text_diff.h"
#include "KivMacHelper/insert/whole_text.h"
#include "KivMacHelper/monitor/monitors.h"
#include "KivMacHelper/multipatch/multi_patch_command.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::cli {
namespace {

using platform::Platform;
using report::Answer;
using report::HelperFailure;

// How long a run waits for another to leave the desktop: longer than a long typing takes (200
// characters into LibreOffice take up to 6 s), shorter than a host waits for an answer.
constexpr double desktopClaimWait = 10.0;

// For the commands that send input or write to the field, once their flags are decoded: from here
// on a stop signal lets the run put back what it changed, and no other run's keys come between.
void beginDesktopChange(Platform& platform) {
    // Held before the claim, so the hold is already in force at the moment the desktop becomes
    // this run's.
    platform.runControl.holdStopSignals();
    // A claim not granted within the wait ends the command by the throw, before the handler has
    // sent any input or touched the field.
    if (!platform.runControl.claimDesktop(desktopClaimWait)) {
        throw HelperFailure(report::reasons::desktopBusy);
    }
}

// Owns both decoded texts, so a handler can keep them in one local that outlives the whole change
// it passes them to.
struct DiffTexts {
    std::string previous;
    std::string next;
};

// Decodes the previous text first, so when both flags are bad the failure reported is the one for
// --previous-text-base64.
DiffTexts decodeDiffTexts(const Arguments& arguments) {
    std::string previous = decodeTextArgument(arguments, "--previous-text-base64");
    std::string next = decodeTextArgument(arguments, "--next-text-base64");
    return {std::move(previous), std::move(next)};
}

void frontmostApp(const Arguments&, Platform& platform, Answer& answer) {
    answer.send(context::currentFrontmostApp(platform.workspace));
}

void focusPoint(const Arguments&, Platform& platform, Answer& answer) {
    answer.send(context::currentFocusPoint(platform));
}

void focusedElementPoint(const Arguments&, Platform& platform, Answer& answer) {
    answer.send(context::currentFocusedElementPoint(platform));
}

void mouseLocation(const Arguments&, Platform& platform, Answer& answer) {
    answer.send(context::currentMousePoint(platform.workspace));
}

// Unlike the handlers above, which send a returned record, this one and the next pass the Answer
// down and leave the sending to the context code.
void permissionStatus(const Arguments&, Platform& platform, Answer& answer) {
    context::answerPermissionStatus(platform, answer);
}

void requestAccessibility(const Arguments&, Platform& platform, Answer& answer) {
    context::answerAccessRequest(platform, answer);
}

// Makes no desktop claim, so it does not wait for a run that is typing or pasting.
void activateApp(const Arguments& arguments, Platform& platform, Answer& answer) {
    const auto name = flagValue(arguments, "--app-name");
    if (!name) {
        throw HelperFailure("missing --app-name");
    }
    context::activateApplication(platform, answer, *name);
}

// There is no text to decode here, so the claim comes first; the optional application name is
// passed on as found, present or not.
void pasteClipboard(const Arguments& arguments, Platform& platform, Answer& answer) {
    beginDesktopChange(platform);
    insert::pasteClipboardAtCursor(platform, answer,
                                   flagValue(arguments, "--require-frontmost-app"));
}

void pasteText(const Arguments& arguments, Platform& platform, Answer& answer) {
    // Decoded before the claim: a malformed text fails at once instead of after a wait of up to 10
    // seconds, and without having held stop signals.
    const std::string text = decodeTextArgument(arguments);
    beginDesktopChange(platform);
    insert::pasteTextAtCursor(platform, answer, text,
                              flagValue(arguments, "--require-frontmost-app"));
}

void clickPoint(const Arguments& arguments, Platform& platform, Answer& answer) {
    // Both coordinates must decode before anything is claimed, so a good --x with a bad --y clicks
    // nothing. A bad number is a HelperFailure naming its flag, such as "invalid --x".
    const double x = decodeDoubleArgument(arguments, "--x");
    const double y = decodeDoubleArgument(arguments, "--y");
    beginDesktopChange(platform);
    input::clickPoint(platform, answer, x, y);
}

void insertText(const Arguments& arguments, Platform& platform, Answer& answer) {
    const std::string text = decodeTextArgument(arguments);
    beginDesktopChange(platform);
    insert::insertTextDirectly(platform, answer, text,
                               flagValue(arguments, "--require-frontmost-app"));
}

void typeText(const Arguments& arguments, Platform& platform, Answer& answer) {
    const std::string text = decodeTextArgument(arguments);
    beginDesktopChange(platform);
    insert::typeTextAtCursor(platform, answer, text,
                             flagValue(arguments, "--require-frontmost-app"));
}

void applyTextDiff(const Arguments& arguments, Platform& platform, Answer& answer) {
    const DiffTexts texts = decodeDiffTexts(arguments);
    beginDesktopChange(platform);
    insert::applyTextDiff(platform, answer, texts.previous, texts.next,
                          flagValue(arguments, "--require-frontmost-app"));
}

void applyPasteDiff(const Arguments& arguments, Platform& platform, Answer& answer) {
    const DiffTexts texts = decodeDiffTexts(arguments);
    beginDesktopChange(platform);
    insert::applyPasteTextDiff(platform, answer, texts.previous, texts.next,
                               flagValue(arguments, "--require-frontmost-app"));
}

// Same steps as the two diff handlers above, plus a switch that counts by its presence alone and
// takes no value.
void applyTextMultiPatch(const Arguments& arguments, Platform& platform, Answer& answer) {
    const DiffTexts texts = decodeDiffTexts(arguments);
    beginDesktopChange(platform);
    multipatch::applyMultiPatchTextDiff(platform, answer, texts.previous, texts.next,
                                        flagValue(arguments, "--require-frontmost-app"),
                                        hasFlag(arguments, "--no-destructive-fallback"));
}

// The monitors serve until they are killed, so a claim taken here would keep the desktop from
// other runs for as long as the monitor lives.
void anyKeyMonitor(const Arguments&, Platform& platform, Answer& answer) {
    monitor::runAnyKeyMonitor(platform, answer);
}

void fnMonitor(const Arguments&, Platform& platform, Answer& answer) {
    monitor::runFnMonitor(platform, answer);
}

// One row per command: name, flags, description, handler. The size is written out and must change
// with the rows: too small does not compile, too large leaves empty entries that dispatch would
// search as well. The entry point fuzzer keeps its own list of these names and the record shapes
// they may answer with, so a new command needs adding there too.
constexpr std::array<Command, 17> commands = {{
    {"frontmost-app", "", "the application in front", frontmostApp},
    {"focus-point", "", "the centre of the focused element's window, else the mouse", focusPoint},
    {"focused-element-point", "", "the caret, else the centre of the focused element",
     focusedElementPoint},
    {"mouse-location", "", "the mouse pointer", mouseLocation},
    {"permission-status", "", "whether accessibility is trusted", permissionStatus},
    {"request-accessibility", "", "asks the user for the accessibility permission",
     requestAccessibility},
    {"activate-app", "--app-name NAME", "brings a running application to the front", activateApp},
    {"paste-clipboard", "[--require-frontmost-app NAME]", "pastes whatever the pasteboard holds",
     pasteClipboard},
    {"paste-text", "--text-base64 B64 [--require-frontmost-app NAME]",
     "pastes a text as a transient pasteboard item", pasteText},
    {"click-point", "--x X --y Y", "clicks the left button at a point (origin top left)",
     clickPoint},
    {"insert-text", "--text-base64 B64 [--require-frontmost-app NAME]",
     "inserts a text at the caret of the focused field", insertText},
    {"type-text", "--text-base64 B64 [--require-frontmost-app NAME]",
     "types a text as Unicode key events", typeText},
    {"apply-text-diff",
     "--previous-text-base64 B64 --next-text-base64 B64 [--require-frontmost-app NAME]",
     "corrects the end of a text inserted earlier, typing it", applyTextDiff},
    {"apply-paste-diff",
     "--previous-text-base64 B64 --next-text-base64 B64 [--require-frontmost-app NAME]",
     "corrects the end of a text inserted earlier, pasting it", applyPasteDiff},
    {"apply-text-multi-patch",
     "--previous-text-base64 B64 --next-text-base64 B64 [--require-frontmost-app NAME] "
     "[--no-destructive-fallback]",
     "corrects a text inserted earlier, changing only what differs", applyTextMultiPatch},
    {"any-key-monitor", "", "one line per key or mouse button going down", anyKeyMonitor},
    {"fn-monitor", "", "one line per Fn key change", fnMonitor},
}};

}  // namespace

// The span points into the constant table, which lasts as long as the program, so callers may keep
// it.
std::span<const Command> commandTable() {
    return commands;
}

// Element 0 is the program's name and element 1 the command, so a list holding just
// "kiv_macos_helper" gives "missing command". Names must match exactly: an empty or differently
// cased command runs through the whole table and ends as "unknown command".
void dispatch(const Arguments& arguments, Platform& platform, Answer& answer) {
    if (arguments.size() < 2) {
        throw HelperFailure("missing command");
    }
    for (const Command& command : commands) {
        if (command.name == arguments[1]) {
            // The handler gets the whole list, program name and command included, and looks its
            // flags up there by name. A HelperFailure it throws passes straight through to the
            // caller.
            command.run(arguments, platform, answer);
            return;
        }
    }
    throw HelperFailure("unknown command");
}

}  // namespace kiv::cli
