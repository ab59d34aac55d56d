// The failure matrix: every command that acts on the desktop, run again with each desktop service
// failing in turn (keyboard events from every creation on, or one keyboard event refused once;
// mouse events; event taps; each accessibility attribute; accessibility writes from every write
// on). Whatever fails, the host must get one record or one error line, nothing may be posted after
// a failure that ends the run, and the field must hold exactly what was posted before it. Every
// case runs by both routes: on the simulated desktop directly, and through the macOS backend over
// the emulated frameworks, which must leave what the direct run leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/macos/route/routes.h"
#include "tests/support/diagnostics.h"
#include "tests/support/run_helper.h"
#include "tests/support/timeline_text.h"

namespace kiv {
namespace {

using Lines = std::vector<std::string>;
using platform::Range;
using platform::sim::Desktop;
using platform::sim::KeyPosted;
using platform::sim::MousePosted;
using platform::sim::Output;
using platform::sim::Timeline;
using testing::base64;
using testing::HelperRun;
using testing::lastLine;
using testing::Route;

const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
const std::string eCombiningAcute = "e\xcc\x81";

class FaultMatrix : public ::testing::TestWithParam<Route> {};

// ---- What the host relies on from every run

Lines linesOf(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// One pretty-printed JSON object and a line feed: the top level closes on a line of its own, and
// a line feed inside a record can only be structure, since strings escape theirs.
bool isOneRecord(const std::string& out) {
    return out.starts_with("{\n") && out.ends_with("\n}\n") && out.find("\n}\n") == out.size() - 3;
}

bool isPosted(const platform::sim::TimelineEntry& entry) {
    return std::holds_alternative<KeyPosted>(entry.event) ||
           std::holds_alternative<MousePosted>(entry.event);
}

bool isRecordWrite(const platform::sim::TimelineEntry& entry) {
    const auto* output = std::get_if<Output>(&entry.event);
    return output != nullptr && output->stream == Output::Stream::standardOutput;
}

// Exit 0 with one record, or exit 1 with nothing on standard output and one error line after any
// diagnostics; and nothing posted once the record is out.
void expectWellFormed(const HelperRun& run, const std::string& label) {
    ASSERT_TRUE(run.status == 0 || run.status == 1) << label << ": status " << run.status;
    EXPECT_TRUE(run.standardError.empty() || run.standardError.ends_with("\n")) << label;
    Lines diagnostics = linesOf(run.standardError);
    if (run.status == 0) {
        EXPECT_TRUE(isOneRecord(run.standardOutput)) << label << ":\n" << run.standardOutput;
    } else {
        EXPECT_EQ(run.standardOutput, "") << label;
        ASSERT_FALSE(diagnostics.empty()) << label;
        EXPECT_TRUE(diagnostics.back().starts_with("error: "))
            << label << ": " << diagnostics.back();
        diagnostics.pop_back();
    }
    for (const std::string& line : diagnostics) {
        EXPECT_TRUE(line.starts_with("[")) << label << ": " << line;
    }
    const auto record = std::find_if(run.timeline.begin(), run.timeline.end(), isRecordWrite);
    EXPECT_EQ(std::find_if(record, run.timeline.end(), isPosted), run.timeline.end())
        << label << ": an event was posted after the record";
}

std::string errorLine(const std::string& message) {
    return "error: " + message;
}

// ---- The field as the posted events alone leave it

// Posts `entries` straight to a fresh copy of `initial` (its faults cleared, its focus found): the
// field that those keystrokes, clicks, writes and pasteboard changes make, with nothing else.
platform::sim::Focus replay(Desktop initial, const Timeline& entries) {
    using namespace platform::sim;
    initial.faults = {};
    initial.focus->errors.erase("AXFocusedUIElement");
    SimulatedDesktop desktop(initial);
    const platform::Element focus = context::focusedElement(desktop);
    for (const TimelineEntry& entry : entries) {
        if (const auto* key = std::get_if<KeyPosted>(&entry.event)) {
            const auto event = desktop.createKeyboardEvent(nullptr, key->keyCode, key->down);
            if (key->flags) {
                event->setFlags(*key->flags);
            }
            if (key->text) {
                event->setUnicodeString(*key->text);
            }
            desktop.post(platform::EventTapLocation::hid, *event);
        } else if (const auto* mouse = std::get_if<MousePosted>(&entry.event)) {
            const auto event = desktop.createMouseEvent(nullptr, mouse->type, mouse->location,
                                                        platform::MouseButton::left);
            desktop.post(platform::EventTapLocation::hid, *event);
        } else if (const auto* set = std::get_if<AttributeSet>(&entry.event)) {
            desktop.setAttributeValue(focus, set->attribute, set->value);
        } else if (const auto* change = std::get_if<PasteboardChanged>(&entry.event)) {
            switch (change->operation) {
                case PasteboardChanged::Operation::clear:
                    desktop.clearContents();
                    break;
                case PasteboardChanged::Operation::setString:
                    desktop.setString(change->content, change->type);
                    break;
                case PasteboardChanged::Operation::setData:
                    desktop.setData(change->content, change->type);
                    break;
            }
        }
    }
    return *initial.focus;
}

Timeline firstEntries(const Timeline& timeline, std::size_t count) {
    return Timeline(timeline.begin(), timeline.begin() + static_cast<std::ptrdiff_t>(count));
}

// ---- Set-ups

// A field holding `before` and then `previous`, the caret after it, where an earlier insertion
// left it.
Desktop fieldAfter(const std::string& previous, const std::string& before = "") {
    Desktop desktop;
    desktop.focus->value = before + previous;
    desktop.focus->selection = Range{text::utf16Length(*desktop.focus->value), 0};
    return desktop;
}

// The selection cannot be written, but bounds are reported: the accessibility cursor clicks.
Desktop clickOnly(Desktop desktop) {
    desktop.focus->settable = {"AXValue"};
    return desktop;
}

// Neither: the accessibility cursor declines and the keyboard has to do it.
Desktop plain(Desktop desktop) {
    desktop.focus->settable = {"AXValue"};
    desktop.focus->boundsForRange = false;
    return desktop;
}

Desktop selecting(Desktop desktop, Range selection) {
    desktop.focus->selection = selection;
    return desktop;
}

Desktop withPasteboard(Desktop desktop, const std::string& text) {
    desktop.pasteboard = {{"public.utf8-plain-text", text, false}};
    return desktop;
}

Desktop inFront(Desktop desktop, std::optional<std::string> name,
                std::optional<std::string> bundleIdentifier) {
    desktop.applications = {{501, std::move(name), std::move(bundleIdentifier)}};
    return desktop;
}

// Both events of keyboard navigation's first press are refused, once, so that the retyping takes
// over with a working keyboard (and every keyboard event created is one posted).
Desktop navigationRefusedOnce(Desktop desktop) {
    desktop.faults.failingKeyboardEventAttempts = {0, 1};
    return desktop;
}

std::vector<std::string> textArguments(const std::string& command, const std::string& text) {
    return {command, "--text-base64", base64(text)};
}

std::vector<std::string> diffArguments(const std::string& command, const std::string& previous,
                                       const std::string& next,
                                       const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {command, "--previous-text-base64", base64(previous),
                                          "--next-text-base64", base64(next)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

std::vector<std::string> correction(const std::string& previous, const std::string& next,
                                    const std::vector<std::string>& extra = {}) {
    return diffArguments("apply-text-multi-patch", previous, next, extra);
}

std::string modeOf(const std::string& mode) {
    return "\"mode\" : \"" + mode + "\"";
}

bool isAxSkip(const HelperRun& run) {
    return run.standardOutput.find(modeOf("key-event-multi-patch-ax-skip")) != std::string::npos;
}

// ---- Keyboard events failing

// Where the strategy begins that may hand the correction over when its first event cannot be made
// (the accessibility cursor, keyboard navigation): nowhere, at the start of the run, or at the
// diagnostic line that opens it.
struct Declinable {
    enum class Kind { none, all, afterLine } kind = Kind::none;
    std::string line;
};
const Declinable notDeclinable{};
const Declinable allDeclinable{Declinable::Kind::all, ""};
Declinable declinableAfter(std::string line) {
    return {Declinable::Kind::afterLine, std::move(line)};
}

struct KeyboardCase {
    std::string label;
    Desktop desktop;
    std::vector<std::string> arguments;
    std::string mode;   // the clean run's record
    std::string field;  // the field's text after the clean run
    Declinable declinable = notDeclinable;
};

std::vector<KeyboardCase> keyboardCases() {
    const std::string longTail = " there, and enough words to leave fifty after the change";
    const std::string large(81, 'a');
    const std::string longTailForShiftHome(201, 'a');
    const Declinable axCursor = declinableAfter("[axcursor] enter");
    // Two spans apart: "cat" and "the", with "sat on" unchanged between them.
    const std::string spans = "the cat sat on the mat";
    const std::string spansCorrected = "the bat sat on a mat";
    return {
        {"type-text", fieldAfter("", "Note: "),
         textArguments("type-text", "ab" + thumbsUpMedium + eCombiningAcute), "key-event-type",
         "Note: ab" + thumbsUpMedium + eCombiningAcute},
        {"paste-text", fieldAfter("", "Note: "), textArguments("paste-text", "hello"),
         "key-event-paste-text", "Note: hello"},
        {"paste-clipboard",
         withPasteboard(fieldAfter("", "Note: "), "clip"),
         {"paste-clipboard"},
         "key-event-paste",
         "Note: clip"},
        {"apply-text-diff", fieldAfter("hello world", "Note: "),
         diffArguments("apply-text-diff", "hello world", "hello there"), "key-event-diff",
         "Note: hello there"},
        {"apply-paste-diff", fieldAfter("hello world", "Note: "),
         diffArguments("apply-paste-diff", "hello world", "hello there"), "key-event-paste-diff",
         "Note: hello there"},
        {"apply-text-diff in a terminal", inFront(fieldAfter("ls -l"), "kitty", std::nullopt),
         diffArguments("apply-text-diff", "ls -l", "ls -a"), "key-event-paste-diff", "ls -a"},
        {"multi-patch in a terminal",
         inFront(fieldAfter("git comit -m 'fix' --amnd"), std::nullopt, "com.googlecode.iterm2"),
         correction("git comit -m 'fix' --amnd", "git commit -m 'fix' --amend"),
         "key-event-paste-diff", "git commit -m 'fix' --amend"},
        {"multi-patch selecting through accessibility", fieldAfter("I saw a cat", "Note: "),
         correction("I saw a cat", "I saw the cats"), "key-event-multi-patch-ax",
         "Note: I saw the cats", axCursor},
        {"multi-patch selecting through accessibility, nothing destructive",
         fieldAfter("I saw a cat", "Note: "),
         correction("I saw a cat", "I saw the cats", {"--no-destructive-fallback"}),
         "key-event-multi-patch-ax", "Note: I saw the cats", axCursor},
        {"multi-patch deleting through accessibility", fieldAfter("hello big world", "Note: "),
         correction("hello big world", "hello world"), "key-event-multi-patch-ax",
         "Note: hello world", axCursor},
        {"multi-patch clicking", clickOnly(fieldAfter("the cat sat", "Note: ")),
         correction("the cat sat", "the bat sat"), "key-event-multi-patch-ax-click",
         "Note: the bat sat", axCursor},
        {"multi-patch navigating from a selection",
         selecting(plain(fieldAfter("the cat sat")), Range{8, 3}),
         correction("the cat sat", "the bat sat"), "key-event-multi-patch-keynav", "the bat sat",
         allDeclinable},
        {"multi-patch navigating and pasting", plain(fieldAfter("the cat sat")),
         correction("the cat sat", "the hippopotamus sat"), "key-event-multi-patch-keynav",
         "the hippopotamus sat", allDeclinable},
        {"multi-patch navigating and deleting", plain(fieldAfter("hello big world")),
         correction("hello big world", "hello world"), "key-event-multi-patch-keynav",
         "hello world", allDeclinable},
        {"multi-patch with no common start", plain(fieldAfter("abc")), correction("abc", "xbc"),
         "key-event-paste-diff", "xbc"},
        {"multi-patch with a large window", plain(fieldAfter("<" + large + ">")),
         correction("<" + large + ">", "<" + std::string(81, 'b') + ">"), "key-event-paste-diff",
         "<" + std::string(81, 'b') + ">"},
        {"multi-patch selecting to the start", plain(fieldAfter("x" + longTailForShiftHome)),
         correction("x" + longTailForShiftHome, "x" + std::string(201, 'b')),
         "key-event-ax-shift-home", "x" + std::string(201, 'b')},
        {"multi-patch retyping patch by patch",
         navigationRefusedOnce(plain(fieldAfter("hello world"))),
         correction("hello world", "hello there"), "key-event-multi-patch", "hello there"},
        {"multi-patch retyping everything after the common start",
         navigationRefusedOnce(plain(fieldAfter("Helo" + longTail))),
         correction("Helo" + longTail, "Hello" + longTail), "key-event-multi-patch-single",
         "Hello" + longTail},
        // Several spans, in every kind of field.
        {"two spans selected through accessibility", fieldAfter(spans, "Note: "),
         correction(spans, spansCorrected), "key-event-multi-patch-ax", "Note: " + spansCorrected,
         axCursor},
        {"two spans selected through accessibility, nothing destructive",
         fieldAfter(spans, "Note: "),
         correction(spans, spansCorrected, {"--no-destructive-fallback"}),
         "key-event-multi-patch-ax", "Note: " + spansCorrected, axCursor},
        {"two spans clicked", clickOnly(fieldAfter(spans, "Note: ")),
         correction(spans, spansCorrected), "key-event-multi-patch-ax-click",
         "Note: " + spansCorrected, axCursor},
        {"two spans navigated", plain(fieldAfter(spans, "Note: ")),
         correction(spans, spansCorrected), "key-event-multi-patch-keynav",
         "Note: " + spansCorrected, allDeclinable},
        {"two spans navigated, nothing destructive", plain(fieldAfter(spans, "Note: ")),
         correction(spans, spansCorrected, {"--no-destructive-fallback"}),
         "key-event-multi-patch-keynav", "Note: " + spansCorrected, allDeclinable},
        {"two spans navigated in a field whose text is selected",
         selecting(plain(fieldAfter(spans)), Range{0, text::utf16Length(spans)}),
         correction(spans, spansCorrected), "key-event-multi-patch-keynav", spansCorrected,
         allDeclinable},
        {"two spans navigated, the window pasted", plain(fieldAfter(spans, "Note: ")),
         correction(spans, "the elephant sat on a " + thumbsUpMedium + " mat"),
         "key-event-multi-patch-keynav", "Note: the elephant sat on a " + thumbsUpMedium + " mat",
         allDeclinable},
        {"two spans retyped", navigationRefusedOnce(plain(fieldAfter(spans, "Note: "))),
         correction(spans, spansCorrected), "key-event-multi-patch", "Note: " + spansCorrected},
    };
}

// One keystroke as the desktop sees it: a press (down and up), or the four events of Command+V.
// Its events are created together and posted together, so a failure in any of them posts none.
struct Keystroke {
    std::size_t firstKey = 0;  // among the run's keyboard events
    std::size_t size = 0;
    std::size_t entry = 0;  // timeline index of its first event
    // The first event a declinable strategy posts: when it cannot be made, the strategy hands
    // the correction over with the field untouched.
    bool opensStrategy = false;
};

std::vector<Keystroke> keystrokesOf(const Timeline& timeline, const Declinable& declinable,
                                    const std::string& label) {
    std::size_t opening = timeline.size();
    if (declinable.kind == Declinable::Kind::all) {
        opening = 0;
    } else if (declinable.kind == Declinable::Kind::afterLine) {
        for (std::size_t i = 0; i < timeline.size() && opening == timeline.size(); ++i) {
            const auto* output = std::get_if<Output>(&timeline[i].event);
            if (output != nullptr && output->bytes.starts_with(declinable.line)) {
                opening = i;
            }
        }
        EXPECT_LT(opening, timeline.size()) << label << ": no line " << declinable.line;
    }
    const auto firstPosted = std::find_if(
        timeline.begin() + static_cast<std::ptrdiff_t>(std::min(opening, timeline.size())),
        timeline.end(), isPosted);
    const auto firstPostedEntry = static_cast<std::size_t>(firstPosted - timeline.begin());
    std::vector<std::pair<std::size_t, KeyPosted>> keys;
    for (std::size_t i = 0; i < timeline.size(); ++i) {
        if (const auto* key = std::get_if<KeyPosted>(&timeline[i].event)) {
            keys.emplace_back(i, *key);
        }
    }
    std::vector<Keystroke> keystrokes;
    for (std::size_t k = 0; k < keys.size();) {
        const KeyPosted& key = keys[k].second;
        Keystroke stroke{k, key.keyCode == 55 ? 4u : 2u, keys[k].first};
        stroke.opensStrategy = stroke.entry == firstPostedEntry;
        EXPECT_TRUE(key.down && k + stroke.size <= keys.size()) << label << ": keystroke " << k;
        k += stroke.size;
        keystrokes.push_back(stroke);
    }
    return keystrokes;
}

// A case run once with a working keyboard: what the failing runs are measured against.
struct CleanRun {
    Desktop desktop;
    HelperRun run;
    Lines lines;
    std::vector<Keystroke> keystrokes;
    std::size_t created = 0;  // keyboard events, all of them posted
};

void runClean(Route route, const KeyboardCase& c, CleanRun& clean) {
    clean.desktop = c.desktop;
    clean.run = testing::runHelperBy(route, clean.desktop, c.arguments);
    ASSERT_EQ(clean.run.status, 0) << c.label << ": " << clean.run.standardError;
    ASSERT_NE(clean.run.standardOutput.find(modeOf(c.mode)), std::string::npos)
        << c.label << ":\n"
        << clean.run.standardOutput;
    ASSERT_EQ(clean.desktop.focus->value, c.field) << c.label;
    // The replay that the failing runs are judged by reproduces the whole clean run.
    ASSERT_EQ(replay(c.desktop, clean.run.timeline), *clean.desktop.focus) << c.label;
    clean.lines = testing::describe(clean.run.timeline);
    clean.keystrokes = keystrokesOf(clean.run.timeline, c.declinable, c.label);
    ASSERT_FALSE(clean.keystrokes.empty()) << c.label;
    clean.created = clean.keystrokes.back().firstKey + clean.keystrokes.back().size;
}

// The keystroke that the creation of keyboard event `n` belongs to.
std::vector<Keystroke>::const_iterator keystrokeMaking(const CleanRun& clean, std::size_t n) {
    return std::find_if(clean.keystrokes.begin(), clean.keystrokes.end(),
                        [n](const Keystroke& k) { return n < k.firstKey + k.size; });
}

// Up to the failing keystroke (timeline entry `failure` of the clean run) a failing run is the
// clean one.
void expectCleanUpTo(const Lines& lines, const CleanRun& clean, std::size_t failure,
                     const std::string& label) {
    ASSERT_GE(lines.size(), failure) << label;
    const auto end = static_cast<std::ptrdiff_t>(failure);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + end),
              Lines(clean.lines.begin(), clean.lines.begin() + end))
        << label;
}

bool isPlainRightArrow(const platform::sim::TimelineEntry& entry) {
    const auto* key = std::get_if<KeyPosted>(&entry.event);
    return key != nullptr && key->keyCode == platform::keyRightArrow && !key->flags;
}

// Where the caret of `focus` stands from the end of its text, in UTF-16 units.
std::int64_t unitsFromTheEnd(const platform::sim::Focus& focus) {
    const Range selection = focus.selection.value_or(Range{});
    return static_cast<std::int64_t>(text::utf16Length(focus.value.value_or(""))) -
           (selection.location + selection.length);
}

// The run failed at the keystroke at timeline entry `failure` of the clean run: the field holds
// what the keystrokes before it made of it, nothing else, and nothing is posted from there on,
// except that an arrow-key correction walks its caret back with plain Right Arrows, where the
// keyboard still works, to stand collapsed as far from the end of the text as it began, and one
// through the accessibility cursor puts it there with a selection write; a run that posted
// nothing leaves the selection as it found it.
enum class KeyboardAfter { broken, working };
void expectStoppedAt(const HelperRun& run, const Desktop& desktop, const KeyboardCase& c,
                     const CleanRun& clean, std::size_t failure, const std::string& label,
                     KeyboardAfter keyboard,
                     const std::string& reason = "keyboard_event_unavailable") {
    EXPECT_EQ(run.status, 1) << label;
    EXPECT_EQ(lastLine(run.standardError), errorLine(reason)) << label;
    expectCleanUpTo(testing::describe(run.timeline), clean, failure, label);
    const auto rest = run.timeline.begin() + static_cast<std::ptrdiff_t>(failure);
    const bool walksBack =
        c.mode == "key-event-multi-patch-keynav" && keyboard == KeyboardAfter::working;
    const bool selectsBack = c.mode == "key-event-multi-patch-ax";
    EXPECT_TRUE(std::none_of(rest, run.timeline.end(), [walksBack](const auto& entry) {
        return isPosted(entry) && !(walksBack && isPlainRightArrow(entry));
    })) << label;
    auto expected = replay(c.desktop, firstEntries(clean.run.timeline, failure));
    if (std::none_of(run.timeline.begin(), run.timeline.end(), isPosted)) {
        // A selection moved through accessibility is put back when no key went out.
        expected.selection = c.desktop.focus->selection;
    } else if ((walksBack || selectsBack) && std::any_of(run.timeline.begin(), rest, isPosted)) {
        const std::int64_t end = static_cast<std::int64_t>(text::utf16Length(*expected.value));
        expected.selection = Range{end - unitsFromTheEnd(*c.desktop.focus), 0};
    }
    EXPECT_EQ(desktop.focus->value, expected.value) << label;
    EXPECT_EQ(desktop.focus->selection, expected.selection) << label;
}

// What every run owes the host, whatever failed: a success leaves the next text in the field (or,
// when the correction was skipped, the field untouched); a failure leaves the field either
// untouched or as its posted keystrokes made it, never corrected by guesswork.
void expectCorrectIfSucceeded(const HelperRun& run, const Desktop& desktop, const KeyboardCase& c,
                              const std::string& label) {
    if (run.status != 0) {
        return;
    }
    ASSERT_TRUE(desktop.focus->value) << label;
    const std::string expected = isAxSkip(run) ? *c.desktop.focus->value : c.field;
    EXPECT_TRUE(text::canonicallyEqual(*desktop.focus->value, expected))
        << label << ": the field holds \"" << *desktop.focus->value << "\", not \"" << expected
        << "\"\n"
        << run.standardError;
}

void expectCorrectOrFailed(const HelperRun& run, const Desktop& desktop, const KeyboardCase& c,
                           const std::string& label) {
    expectWellFormed(run, label);
    if (run.status != 0) {
        EXPECT_EQ(lastLine(run.standardError), errorLine("keyboard_event_unavailable")) << label;
    }
    expectCorrectIfSucceeded(run, desktop, c, label);
}

// Runs `check` on every keyboard case once its clean run is known; `check` answers how many runs
// it made, and the test records their total as its "runs" property.
template <typename Check>
void forEachKeyboardCase(Route route, Check check) {
    std::size_t runs = 0;
    for (const KeyboardCase& c : keyboardCases()) {
        CleanRun clean;
        runClean(route, c, clean);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        runs += check(c, clean);
    }
    ::testing::Test::RecordProperty("runs", static_cast<int>(runs));
}

TEST_P(FaultMatrix, KeyboardEventsFailingFromEveryCreationOn) {
    const Route route = GetParam();
    forEachKeyboardCase(route, [route](const KeyboardCase& c, const CleanRun& clean) {
        for (std::size_t n = 0; n <= clean.created; ++n) {
            const std::string label = c.label + ", keyboard events failing after " +
                                      std::to_string(n) + " of " + std::to_string(clean.created);
            Desktop desktop = c.desktop;
            desktop.faults.keyboardEventsBeforeFailure = static_cast<std::int64_t>(n);
            const HelperRun run = testing::runHelperBy(route, desktop, c.arguments);
            expectCorrectOrFailed(run, desktop, c, label);
            if (n == clean.created) {
                EXPECT_EQ(testing::describe(run.timeline), clean.lines) << label;
                EXPECT_EQ(run.standardOutput, clean.run.standardOutput) << label;
                EXPECT_EQ(desktop.focus, clean.desktop.focus) << label;
                continue;
            }
            const auto failing = keystrokeMaking(clean, n);
            if (!failing->opensStrategy) {
                expectStoppedAt(run, desktop, c, clean, failing->entry, label,
                                KeyboardAfter::broken);
            } else if (run.status == 1) {
                // Every strategy after the one that handed over finds the keyboard gone too.
                EXPECT_EQ(desktop.focus->value, c.desktop.focus->value) << label;
            }
        }
        return clean.created + 1;
    });
}

// A passing refusal: the keyboard works again right after. A strategy refused its first event
// hands over to the next, which corrects the text; any other refused keystroke ends the run there.
TEST_P(FaultMatrix, AKeyboardEventRefusedOnceAtEveryCreation) {
    const Route route = GetParam();
    forEachKeyboardCase(route, [route](const KeyboardCase& c, const CleanRun& clean) {
        // A case's own refusals come before any event is created.
        const std::size_t refusedBefore = c.desktop.faults.failingKeyboardEventAttempts.size();
        for (std::size_t n = 0; n < clean.created; ++n) {
            const std::string label = c.label + ", keyboard event " + std::to_string(n) + " of " +
                                      std::to_string(clean.created) + " refused once";
            Desktop desktop = c.desktop;
            desktop.faults.failingKeyboardEventAttempts.push_back(
                static_cast<std::int64_t>(refusedBefore + n));
            const HelperRun run = testing::runHelperBy(route, desktop, c.arguments);
            expectCorrectOrFailed(run, desktop, c, label);
            const auto failing = keystrokeMaking(clean, n);
            if (failing->opensStrategy) {
                EXPECT_EQ(run.status, 0) << label << ": " << run.standardError;
            } else {
                expectStoppedAt(run, desktop, c, clean, failing->entry, label,
                                KeyboardAfter::working);
            }
        }
        return clean.created;
    });
}

// The host asks the run to stop just before a keystroke, whichever it is: the run ends there,
// answering "interrupted", as it would had that keystroke failed (an arrow-key correction walks
// its caret back), and no other strategy takes over.
TEST_P(FaultMatrix, AStopRequestedBeforeEveryKeystroke) {
    const Route route = GetParam();
    forEachKeyboardCase(route, [route](const KeyboardCase& c, const CleanRun& clean) {
        for (const Keystroke& stroke : clean.keystrokes) {
            const auto before =
                clean.run.timeline.begin() + static_cast<std::ptrdiff_t>(stroke.entry);
            const auto posted = std::count_if(clean.run.timeline.begin(), before, isPosted);
            const std::string label =
                c.label + ", stop requested after " + std::to_string(posted) + " posts";
            Desktop desktop = c.desktop;
            desktop.faults.stopRequestedAfterPosts = posted;
            const HelperRun run = testing::runHelperBy(route, desktop, c.arguments);
            expectWellFormed(run, label);
            expectStoppedAt(run, desktop, c, clean, stroke.entry, label, KeyboardAfter::working,
                            "interrupted");
        }
        return clean.keystrokes.size();
    });
}

// A keystroke the desktop does not take, though it could be made, is no keystroke either.
//
// Through the macOS backend the refusal cannot be told, since CGEventPost answers nothing: the
// program posts on as if the keystroke went out, and only its read-back of the field can tell.
// That route cannot agree with the direct one and is held to its own promise: a success leaves
// the next text, and a failure is the read-back's. Where the program reads nothing back after
// posting (the clipboard pasted as it is, a terminal's paste, whose text it does not trust), a
// lost keystroke goes unseen on a Mac: those runs are held only to leaving the field as the
// keystrokes that arrived made it.
const std::vector<std::string> unreadAfterPosting = {
    "paste-clipboard", "apply-text-diff in a terminal", "multi-patch in a terminal"};

TEST_P(FaultMatrix, APostRefusedAtEveryKeystroke) {
    const Route route = GetParam();
    const auto agreement =
        route == Route::direct ? testing::Agreement::required : testing::Agreement::notRequired;
    forEachKeyboardCase(route, [route, agreement](const KeyboardCase& c, const CleanRun& clean) {
        const auto postedEvents = static_cast<std::size_t>(
            std::count_if(clean.run.timeline.begin(), clean.run.timeline.end(), isPosted));
        const bool unread =
            route == Route::throughMacos &&
            std::ranges::find(unreadAfterPosting, c.label) != unreadAfterPosting.end();
        for (std::size_t n = 0; n < postedEvents; ++n) {
            const std::string label = c.label + ", post " + std::to_string(n) + " refused";
            Desktop desktop = c.desktop;
            desktop.faults.refusedPosts = {static_cast<std::int64_t>(n)};
            const HelperRun run = testing::runHelperBy(route, desktop, c.arguments, agreement);
            expectWellFormed(run, label);
            if (unread) {
                EXPECT_EQ(desktop.focus->value, replay(c.desktop, run.timeline).value) << label;
                continue;
            }
            expectCorrectIfSucceeded(run, desktop, c, label);
            if (route == Route::throughMacos && run.status != 0) {
                EXPECT_EQ(lastLine(run.standardError), errorLine("text_verification_failed"))
                    << label;
            }
        }
        return postedEvents;
    });
}

// A field that silently drops one typed character, whichever it is: the read-back turns what
// would be a success with the wrong text into its error.
TEST_P(FaultMatrix, ATypedCharacterDroppedAtEveryPosition) {
    const Route route = GetParam();
    forEachKeyboardCase(route, [route](const KeyboardCase& c, const CleanRun& clean) {
        const auto typed = static_cast<std::size_t>(
            std::count_if(clean.run.timeline.begin(), clean.run.timeline.end(), [](auto& entry) {
                const auto* key = std::get_if<KeyPosted>(&entry.event);
                return key != nullptr && key->down && key->text.has_value();
            }));
        for (std::size_t n = 0; n < typed; ++n) {
            const std::string label =
                c.label + ", typed character " + std::to_string(n) + " dropped";
            Desktop desktop = c.desktop;
            desktop.faults.droppedCharacters = {static_cast<std::int64_t>(n)};
            const HelperRun run = testing::runHelperBy(route, desktop, c.arguments);
            expectWellFormed(run, label);
            EXPECT_EQ(run.status, 1)
                << label << ": the field holds \"" << *desktop.focus->value << "\"";
            EXPECT_EQ(lastLine(run.standardError), errorLine("text_verification_failed")) << label;
        }
        return typed;
    });
}

// ---- Mouse events failing

TEST_P(FaultMatrix, MouseEventsFailing) {
    const Route route = GetParam();
    struct Case {
        std::string label;
        Desktop desktop;
        std::vector<std::string> arguments;
        std::string error;  // the error, or the mode of the strategy that corrects the text instead
    };
    const std::vector<Case> cases = {
        {"click-point",
         Desktop{},
         {"click-point", "--x", "640.5", "--y", "400"},
         "mouse_event_unavailable"},
        {"multi-patch clicking", clickOnly(fieldAfter("the cat sat", "Note: ")),
         correction("the cat sat", "the bat sat"), "key-event-multi-patch-keynav"},
    };
    for (const Case& c : cases) {
        Desktop cleanDesktop = c.desktop;
        const HelperRun clean = testing::runHelperBy(route, cleanDesktop, c.arguments);
        ASSERT_EQ(clean.status, 0) << c.label;
        ASSERT_TRUE(std::any_of(clean.timeline.begin(), clean.timeline.end(), [](auto& entry) {
            return std::holds_alternative<MousePosted>(entry.event);
        })) << c.label;

        Desktop desktop = c.desktop;
        desktop.faults.mouseEventsFail = true;
        const HelperRun run = testing::runHelperBy(route, desktop, c.arguments);
        expectWellFormed(run, c.label);
        if (c.error.starts_with("key-event-")) {
            // Click mode declines before touching the field when it cannot click, and the next
            // strategy makes the correction.
            EXPECT_EQ(run.status, 0) << c.label;
            EXPECT_NE(run.standardOutput.find(modeOf(c.error)), std::string::npos) << c.label;
            EXPECT_TRUE(std::none_of(run.timeline.begin(), run.timeline.end(), [](auto& entry) {
                return std::holds_alternative<MousePosted>(entry.event);
            })) << c.label;
            EXPECT_EQ(desktop.focus->value, cleanDesktop.focus->value) << c.label;
        } else {
            EXPECT_EQ(run.status, 1) << c.label;
            EXPECT_EQ(run.standardError, errorLine(c.error) + "\n") << c.label;
            EXPECT_TRUE(std::none_of(run.timeline.begin(), run.timeline.end(), isPosted))
                << c.label;
            EXPECT_EQ(desktop.focus, c.desktop.focus) << c.label;
        }
    }
}

// ---- Event taps refused

TEST_P(FaultMatrix, RefusedEventTaps) {
    const Route route = GetParam();
    const std::map<std::string, std::string> monitors = {
        {"any-key-monitor", "any_key_monitor_unavailable"},
        {"fn-monitor", "fn_monitor_unavailable"}};
    for (const auto& [command, message] : monitors) {
        Desktop desktop;
        desktop.faults.tapRefused = true;
        platform::sim::InputEvent fnDown;
        fnDown.kind = platform::sim::InputEvent::Kind::flagsChanged;
        fnDown.flags = 0x800000;
        desktop.input = {platform::sim::InputEvent{}, fnDown};
        const HelperRun run = testing::runHelperBy(route, desktop, {command});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.standardOutput, "") << command;
        EXPECT_EQ(run.standardError, errorLine(message) + "\n") << command;
        EXPECT_EQ(desktop.input.size(), 2u) << command << ": input was delivered";
    }
}

// ---- Accessibility failing

// What a run answers under a fault: an error, or a record (its distinguishing parts, which may also
// be diagnostics); and the field's text afterwards. An empty expectation means "as the clean run".
struct Expected {
    std::string error;
    Lines has{};
    std::optional<std::string> field{};
};

void expectOutcome(const HelperRun& run, const Desktop& desktop, const Expected& expected,
                   const std::string& label) {
    expectWellFormed(run, label);
    if (!expected.error.empty()) {
        EXPECT_EQ(run.status, 1) << label;
        EXPECT_EQ(lastLine(run.standardError), errorLine(expected.error)) << label;
    } else {
        EXPECT_EQ(run.status, 0) << label << ": " << run.standardError;
    }
    for (const std::string& part : expected.has) {
        EXPECT_NE((run.standardOutput + run.standardError).find(part), std::string::npos)
            << label << ": no " << part << " in\n"
            << run.standardOutput << run.standardError;
    }
    if (expected.field) {
        EXPECT_EQ(desktop.focus->value, expected.field) << label;
    }
}

struct AccessibilityCase {
    std::string label;
    Desktop desktop;
    std::vector<std::string> arguments;
    std::map<std::string, Expected> failing;  // by attribute; the others change nothing
};

TEST_P(FaultMatrix, EachAccessibilityAttributeFailing) {
    const Route route = GetParam();
    const Lines attributes = {"AXFocusedUIElement", "AXValue", "AXSelectedTextRange",
                              "AXBoundsForRange",   "AXRole",  "AXSubrole",
                              "AXPosition",         "AXSize",  "AXWindow"};
    const std::string keynav = modeOf("key-event-multi-patch-keynav");
    const std::string retyped = modeOf("key-event-multi-patch");
    const std::vector<AccessibilityCase> cases = {
        {"insert-text over a selection",
         selecting(fieldAfter("hello"), Range{1, 3}),
         textArguments("insert-text", "EY"),
         {{"AXFocusedUIElement", {"focused_element_unavailable", {}, "hello"}},
          {"AXValue", {"set_value_failed", {}, "hello"}},
          // No selection to replace: the text goes at the end, and the caret write is ignored.
          {"AXSelectedTextRange", {"", {"\"selectedRangeStart\" : 5"}, "helloEY"}}}},
        {"focus-point",
         Desktop{},
         {"focus-point"},
         {{"AXFocusedUIElement", {"", {"\"reason\" : \"focused-window-frame\""}}},
          {"AXPosition", {"", {"\"reason\" : \"mouse-fallback\""}}},
          {"AXSize", {"", {"\"reason\" : \"mouse-fallback\""}}},
          // The element stands for its window.
          {"AXWindow", {"", {"\"reason\" : \"focused-window-frame\"", "\"x\" : 300"}}}}},
        {"focused-element-point",
         Desktop{},
         {"focused-element-point"},
         {{"AXFocusedUIElement", {"focused_element_unavailable", {}}},
          {"AXSelectedTextRange", {"", {"\"reason\" : \"text-control-frame\""}}},
          {"AXBoundsForRange", {"", {"\"reason\" : \"text-control-frame\""}}}}},
        {"multi-patch selecting through accessibility",
         fieldAfter("I saw a cat", "Note: "),
         correction("I saw a cat", "I saw the cats"),
         // With neither a caret nor a text to read, the end is retyped instead of walked to.
         {{"AXFocusedUIElement",
           {"", {retyped, "[keynav] no readable caret or text"}, "Note: I saw the cats"}},
          {"AXSelectedTextRange", {"", {keynav, "selLen=-1"}, "Note: I saw the cats"}}}},
        {"multi-patch clicking",
         clickOnly(fieldAfter("the cat sat", "Note: ")),
         correction("the cat sat", "the bat sat"),
         {{"AXFocusedUIElement", {"", {retyped}, "Note: the bat sat"}},
          {"AXSelectedTextRange", {"", {keynav}, "Note: the bat sat"}},
          {"AXBoundsForRange", {"", {keynav}, "Note: the bat sat"}}}},
    };
    for (const AccessibilityCase& c : cases) {
        Desktop cleanDesktop = c.desktop;
        const HelperRun clean = testing::runHelperBy(route, cleanDesktop, c.arguments);
        ASSERT_EQ(clean.status, 0) << c.label;
        for (const std::string& attribute : attributes) {
            const std::string label = c.label + ", " + attribute + " failing";
            Desktop desktop = c.desktop;
            desktop.focus->errors[attribute] = platform::axCannotComplete;
            const HelperRun run = testing::runHelperBy(route, desktop, c.arguments);
            const auto failing = c.failing.find(attribute);
            if (failing != c.failing.end()) {
                expectOutcome(run, desktop, failing->second, label);
            } else {
                expectWellFormed(run, label);
                EXPECT_EQ(run.status, 0) << label;
                EXPECT_EQ(run.standardOutput, clean.standardOutput) << label;
                EXPECT_EQ(desktop.focus->value, cleanDesktop.focus->value) << label;
            }
        }
    }
}

// Writes refused from the Nth on, reads still answering: the field takes the value but not the
// caret, or the probe of the selection but not the span.
TEST_P(FaultMatrix, AccessibilityWritesFailingFromEveryWriteOn) {
    const Route route = GetParam();
    struct Case {
        std::string label;
        Desktop desktop;
        std::vector<std::string> arguments;
        std::vector<Expected> afterWrites;  // one per write the clean run makes
    };
    const std::vector<Case> cases = {
        {"insert-text over a selection",
         selecting(fieldAfter("hello"), Range{1, 3}),
         textArguments("insert-text", "EY"),
         {{"set_value_failed", {}, "hello"},
          // The caret write is ignored; the record still names the replaced range.
          {"", {"\"selectedRangeLength\" : 3", "\"selectedRangeStart\" : 1"}, "hEYo"}}},
        {"multi-patch selecting through accessibility",
         fieldAfter("I saw a cat", "Note: "),
         correction("I saw a cat", "I saw the cats"),
         {// The probe refused: the field reports bounds, so the cursor clicks instead.
          {"", {modeOf("key-event-multi-patch-ax-click")}, "Note: I saw the cats"},
          // The span refused after the probe: the cursor declines and navigation corrects.
          {"",
           {"[axcursor] tier1a setAttributeRange failed absStart=12 oldNSLen=5",
            modeOf("key-event-multi-patch-keynav")},
           "Note: I saw the cats"},
          // Putting the caret back refused: the correction stands.
          {"", {modeOf("key-event-multi-patch-ax")}, "Note: I saw the cats"}}},
    };
    for (const Case& c : cases) {
        Desktop cleanDesktop = c.desktop;
        const HelperRun clean = testing::runHelperBy(route, cleanDesktop, c.arguments);
        ASSERT_EQ(clean.status, 0) << c.label;
        const auto writes = static_cast<std::size_t>(
            std::count_if(clean.timeline.begin(), clean.timeline.end(), [](auto& entry) {
                return std::holds_alternative<platform::sim::AttributeSet>(entry.event);
            }));
        ASSERT_EQ(writes, c.afterWrites.size()) << c.label;
        for (std::size_t n = 0; n <= writes; ++n) {
            const std::string label =
                c.label + ", attribute writes failing after " + std::to_string(n);
            Desktop desktop = c.desktop;
            desktop.faults.attributeWritesBeforeFailure = static_cast<std::int64_t>(n);
            const HelperRun run = testing::runHelperBy(route, desktop, c.arguments);
            if (n < writes) {
                expectOutcome(run, desktop, c.afterWrites[n], label);
            } else {
                expectWellFormed(run, label);
                EXPECT_EQ(run.standardOutput, clean.standardOutput) << label;
                EXPECT_EQ(desktop.focus, cleanDesktop.focus) << label;
            }
        }
    }
}

std::string routeOf(const ::testing::TestParamInfo<Route>& param) {
    return testing::routeName(param.param);
}

INSTANTIATE_TEST_SUITE_P(, FaultMatrix, ::testing::ValuesIn(testing::bothRoutes), routeOf);

}  // namespace
}  // namespace kiv
