// The three point commands, run whole against the simulated desktop.

#include <gtest/gtest.h>

#include "KivMacHelper/cli/json_writer.h"
#include "tests/support/run_helper.h"

namespace kiv {
namespace {

using platform::Range;
using platform::Rect;
using platform::sim::Desktop;
using platform::sim::TextLayout;
using report::FocusPointPayload;
using testing::runHelper;

struct App {
    std::optional<std::string> name;
    std::optional<std::string> bundleIdentifier;
};

const App notes{"Notes", "com.example.notes"};
const App noApp{};

FocusPointPayload point(double x, double y, bool reliable, bool hasTextFocus, std::string state,
                        const App& app, std::string anchorKind, std::string reason) {
    return {.x = x,
            .y = y,
            .reliable = reliable,
            .hasTextFocus = hasTextFocus,
            .textFocusState = std::move(state),
            .appName = app.name,
            .bundleIdentifier = app.bundleIdentifier,
            .focusPointReliable = reliable,
            .anchorKind = std::move(anchorKind),
            .reason = std::move(reason)};
}

std::string answer(const FocusPointPayload& payload) {
    return cli::encodeJSON(payload) + "\n";
}

TEST(FocusedElementPoint, TheCaretOfTheDefaultFieldIsWrittenAsOneRecord) {
    Desktop desktop;  // an empty text area: a caret of zero width at (100, 200), 18 high
    const auto run = runHelper(desktop, {"focused-element-point"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput,
              "{\n"
              "  \"anchorKind\" : \"caret\",\n"
              "  \"appName\" : \"Notes\",\n"
              "  \"bundleIdentifier\" : \"com.example.notes\",\n"
              "  \"focusPointReliable\" : true,\n"
              "  \"hasTextFocus\" : true,\n"
              "  \"reason\" : \"selected-text-range-bounds\",\n"
              "  \"reliable\" : true,\n"
              "  \"textFocusState\" : \"focused\",\n"
              "  \"x\" : 102,\n"
              "  \"y\" : 209\n"
              "}\n");
    EXPECT_EQ(run.standardError, "");
}

struct CaretCase {
    std::string value;
    Range selection;
    TextLayout layout;
    double x;
    double y;
};

TEST(FocusedElementPoint, ACaretOrSelectionGivesItsCentreOrAPointJustInsideIt) {
    const std::vector<CaretCase> cases = {
        {"", {0, 0}, {100, 200, 8, 18}, 102, 209},        // bounds (100, 200, 0, 18)
        {"abcde", {0, 5}, {100, 200, 8, 10}, 120, 208},   // bounds (100, 200, 40, 10)
        {"abcde", {0, 5}, {100, 200, 12, 30}, 130, 215},  // bounds (100, 200, 60, 30)
        {"abcde", {3, 0}, {100, 200, 8, 18}, 126, 209},   // a caret after the third letter
    };
    for (const auto& c : cases) {
        Desktop desktop;
        desktop.focus->value = c.value;
        desktop.focus->selection = c.selection;
        desktop.focus->layout = c.layout;
        const auto run = runHelper(desktop, {"focused-element-point"});
        EXPECT_EQ(run.standardOutput, answer(point(c.x, c.y, true, true, "focused", notes, "caret",
                                                   "selected-text-range-bounds")))
            << c.value << " " << c.selection.location << "+" << c.selection.length;
    }
}

struct TierCase {
    std::string label;
    std::function<void(Desktop&)> setUp;
    FocusPointPayload expected;
};

// A focused element that reports nothing but what each case gives it.
void bareElement(Desktop& desktop, std::optional<std::string> role) {
    desktop.focus->role = std::move(role);
    desktop.focus->value.reset();
    desktop.focus->selection.reset();
    desktop.focus->settable.clear();
}

TEST(FocusedElementPoint, WithoutCaretBoundsFallsBackToTheElementThenTheWindowThenTheMouse) {
    const Rect frame{{10, 20}, {300, 40}};
    const std::vector<TierCase> cases = {
        {"a selection that cannot be measured, in a framed field",
         [&](Desktop& d) {
             d.focus->boundsForRange = false;
             d.focus->frame = frame;
         },
         point(160, 40, false, true, "focused", notes, "text-control", "text-control-frame")},
        {"bounds that fail to read are no bounds",
         [&](Desktop& d) {
             d.focus->errors["AXBoundsForRange"] = platform::axCannotComplete;
             d.focus->frame = frame;
         },
         point(160, 40, false, true, "focused", notes, "text-control", "text-control-frame")},
        {"a button with a frame",
         [&](Desktop& d) {
             bareElement(d, "AXButton");
             d.focus->frame = frame;
         },
         point(160, 40, false, false, "not-focused", notes, "focused-element",
               "focused-element-frame")},
        {"a text field with no bounds and no position: its window",
         [](Desktop& d) {
             d.focus->boundsForRange = false;
             d.focus->frame.reset();
         },
         point(400, 300, false, true, "focused", notes, "focused-window",
               "text-focus-window-fallback")},
        {"a text field with no frame and no window: the mouse, yet its application",
         [](Desktop& d) {
             d.focus->boundsForRange = false;
             d.focus->frame.reset();
             d.focus->window.reset();
         },
         point(300, 400, false, true, "focused", notes, "focused-window",
               "text-focus-window-fallback")},
        {"a frameless button: its window",
         [](Desktop& d) {
             bareElement(d, "AXButton");
             d.focus->frame.reset();
         },
         point(400, 300, false, false, "not-focused", notes, "focused-window",
               "focused-window-frame")},
        {"an unknown element with nothing to place it: the mouse",
         [](Desktop& d) {
             bareElement(d, std::nullopt);
             d.focus->frame.reset();
             d.focus->window.reset();
         },
         point(300, 400, false, false, "unknown", notes, "mouse", "mouse-fallback")},
        {"the application is the element's, not the frontmost one",
         [&](Desktop& d) {
             d.applications.push_back({502, "Mail", std::nullopt});
             d.focus->pid = 502;
             d.focus->boundsForRange = false;
             d.focus->frame = frame;
         },
         point(160, 40, false, true, "focused", {"Mail", std::nullopt}, "text-control",
               "text-control-frame")},
        {"an element of a process that is not running has no application",
         [&](Desktop& d) {
             d.focus->pid = 999;
             d.focus->boundsForRange = false;
             d.focus->frame = frame;
         },
         point(160, 40, false, true, "focused", noApp, "text-control", "text-control-frame")},
    };
    for (const auto& c : cases) {
        Desktop desktop;
        c.setUp(desktop);
        const auto run = runHelper(desktop, {"focused-element-point"});
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(run.standardOutput, answer(c.expected)) << c.label;
    }
}

TEST(FocusPoint, TheFocusedWindowsCentreElseTheMouse) {
    const std::vector<TierCase> cases = {
        {"the window of the focused element", [](Desktop&) {},
         point(400, 300, false, false, "unknown", notes, "focused-window", "focused-window-frame")},
        {"no window: the element's own frame",
         [](Desktop& d) { d.focus->window.reset(); },  // frame (100, 190, 400, 40)
         point(300, 210, false, false, "unknown", notes, "focused-window", "focused-window-frame")},
        {"no focused element", [](Desktop& d) { d.focus.reset(); },
         point(300, 400, false, false, "unknown", noApp, "mouse", "mouse-fallback")},
        {"no focused element reported: the focused window of the application in front",
         [](Desktop& d) { d.focus->errors["AXFocusedUIElement"] = platform::axCannotComplete; },
         point(400, 300, false, false, "unknown", notes, "focused-window", "focused-window-frame")},
        {"no focused element reported, nor a window",
         [](Desktop& d) {
             d.focus->errors["AXFocusedUIElement"] = platform::axCannotComplete;
             d.focus->errors["AXFocusedWindow"] = platform::axNoValue;
         },
         point(300, 400, false, false, "unknown", noApp, "mouse", "mouse-fallback")},
        {"neither window nor frame",
         [](Desktop& d) {
             d.focus->window.reset();
             d.focus->frame.reset();
         },
         point(300, 400, false, false, "unknown", noApp, "mouse", "mouse-fallback")},
    };
    for (const auto& c : cases) {
        Desktop desktop;
        c.setUp(desktop);
        const auto run = runHelper(desktop, {"focus-point"});
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(run.standardOutput, answer(c.expected)) << c.label;
    }
}

TEST(MouseLocation, AnswersWithoutAccessibility) {
    Desktop desktop;
    desktop.trusted = false;
    desktop.mouse = {12.5, -3};
    const auto run = runHelper(desktop, {"mouse-location"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput,
              "{\n"
              "  \"anchorKind\" : \"mouse\",\n"
              "  \"focusPointReliable\" : false,\n"
              "  \"hasTextFocus\" : false,\n"
              "  \"reason\" : \"mouse-location\",\n"
              "  \"reliable\" : false,\n"
              "  \"textFocusState\" : \"unknown\",\n"
              "  \"x\" : 12.5,\n"
              "  \"y\" : -3\n"
              "}\n");
}

TEST(FocusPoints, FailuresAreOneErrorLine) {
    for (const std::string command : {"focus-point", "focused-element-point"}) {
        Desktop desktop;
        desktop.trusted = false;
        const auto run = runHelper(desktop, {command});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.standardOutput, "") << command;
        EXPECT_EQ(run.standardError, "error: accessibility_not_trusted\n") << command;
    }

    Desktop noFocus;
    noFocus.focus.reset();
    const auto run = runHelper(noFocus, {"focused-element-point"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError, "error: focused_element_unavailable\n");
}

}  // namespace
}  // namespace kiv
