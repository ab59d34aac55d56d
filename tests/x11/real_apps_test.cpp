// The helper in the applications people type into, each on a private desktop of its own (GTK 3
// and 4, Qt 5, KDE's editor, Chromium, Firefox, LibreOffice Writer, geany, Java's Swing, two
// terminals). Every text command is checked by reading the field back ourselves: through AT-SPI,
// or for a terminal from the file that `cat` in it writes. One table, at the end, says which
// checks each application takes and on which desktops; each suite starts its application once,
// and every check puts the field into a known state first.

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "KivMacHelper/platform/atspi/accessibility_bus.h"
#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/platform/atspi/focus_search.h"
#include "KivMacHelper/platform/atspi/process_toolkit.h"
#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/sim/desktop.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/app_session.h"
#include "tests/x11/support/atspi_probe.h"
#include "tests/x11/support/private_desktop.h"
#include "tests/x11/support/simulated_result.h"

#ifndef KIV_HELPER_PATH
#error "KIV_HELPER_PATH must name the built helper"
#endif

namespace kiv::testing {
namespace {

// The desktops the applications run on: X11 (the default), and with KIV_TEST_DESKTOP naming one,
// the same checks natively on Wayland, on a headless sway, GNOME's mutter or a virtual KWin. Each
// has its name there and its CTest entries' prefix.
struct TestDesktop {
    DesktopKind kind;
    const char* name;
    const char* ctestPrefix;
};

const std::vector<TestDesktop> testDesktops = {
    {DesktopKind::x11, "x11", "x11_app_tests"},
    {DesktopKind::sway, "sway", "wayland_app_tests"},
    {DesktopKind::mutter, "mutter", "gnome_app_tests"},
    {DesktopKind::kwin, "kwin", "kde_app_tests"},
};

DesktopKind testDesktop() {
    const char* kind = std::getenv("KIV_TEST_DESKTOP");
    const std::string_view name = kind != nullptr ? kind : "x11";
    const auto named = std::find_if(testDesktops.begin(), testDesktops.end(),
                                    [name](const TestDesktop& d) { return d.name == name; });
    return named != testDesktops.end() ? named->kind : DesktopKind::x11;
}

// Texts that must arrive intact: accents, an emoji with a skin tone, a combining mark, CJK, and
// several lines where the field takes them. On KWin, whose keys type only what its keymap
// carries, a plain text as well: it is the only one there that every command takes.
std::vector<std::string> insertionTexts(bool multiLine, DesktopKind desktop) {
    std::vector<std::string> texts = {"héllo wörld", "ok 👍🏽 done", "e\u0301 combining",
                                      "日本語のテキスト"};
    if (desktop == DesktopKind::kwin) {
        texts.push_back("Plain (ASCII) text: 42 + 7 = 49?");
    }
    if (multiLine) {
        texts.push_back("line one\nline two");
    }
    return texts;
}

struct Correction {
    std::string previous;
    std::string next;
};

std::vector<Correction> corrections(bool multiLine) {
    std::vector<Correction> all = {
        {"hello world", "hello there"},
        // A word in the middle: the caret must be moved there, and the selection made there.
        {"I saw a cat", "I saw the cat"},
        {"the quick brown fox", "a quick brown cat"},
        {"caf\u00e9 au lait", "cafe\u0301 au lait!"},
        {"thumbs 👍 up 🇫🇷", "thumbs 👍🏽 up 🇯🇵"},
        {"thumbs 👍🏽 up", "thumbs 👎🏽 down"},
        {"日本語のテキスト", "日本語の文章です"},
        {"cafe\u0301 noir", "caf\u00e9 cr\u00e8me"},
        {"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E",
         "\u0928\u092E\u0938\u094D\u0924\u0947 \u0938\u0902\u0938\u093E\u0930"},
    };
    if (multiLine) {
        all.push_back({"first line\nsecond line", "first line\nsecond row\nthird"});
    }
    return all;
}

bool beyondBmp(const std::string& text) {
    return text::reachesBeyondBmp(text::toUtf16(text));
}

// Whether the run refused a typing that the application would have lost part of, as it must
// where the application drops typed characters beyond the BMP, or the desktop's keyboard has no
// key for some character; then the field holds `before`.
bool refusedTyping(AppSession& session, const ProcessResult& run, const std::string& command,
                   const std::string& typed, const std::string& before) {
    const bool untypable = (session.profile().dropsTypedBeyondBmp && beyondBmp(typed)) ||
                           !session.keyboardTypes(typed);
    if (!untypable || command.find("paste") != std::string::npos) {
        return false;
    }
    if (run.exitStatus == 0) {
        return false;  // a correction may paste what it cannot type
    }
    EXPECT_EQ(run.standardError, "error: keyboard_event_unavailable\n");
    EXPECT_EQ(session.settledText(before), before) << command << ": " << typed;
    return true;
}

void expectInsertions(AppSession& session, const std::string& command) {
    // An emoji before the caret: a field that misreports its selection after one must not make
    // the read-back fail.
    const std::string before = "start \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd: ";
    for (const std::string& text :
         insertionTexts(session.profile().multiLine, session.desktop().kind())) {
        session.prepare(before);
        const ProcessResult run = session.helper(
            {command, "--text-base64", base64(text), "--require-frontmost-app", session.name()});
        if (refusedTyping(session, run, command, text, before)) {
            continue;
        }
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_NE(run.standardOutput.find("\"inserted\" : true"), std::string::npos)
            << run.standardOutput;
        EXPECT_EQ(session.settledText(before + text), before + text) << command << ": " << text;
    }
}

// A field that takes no accessibility write: insert-text says so and leaves the field as it was.
void expectInsertionRefused(AppSession& session) {
    session.prepare("start: ");
    const ProcessResult run =
        session.helper({"insert-text", "--text-base64", base64("h\u00e9llo \U0001F44D\U0001F3FD")});
    EXPECT_EQ(run.exitStatus, 1) << run.standardOutput;
    EXPECT_EQ(run.standardError, "error: set_value_failed\n");
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(session.settledText("start: "), "start: ");
}

// A word replaced by one that opens with a quote or bracket: editors that close them wrap a
// selection typed over with one, unless the selection is gone first.
const std::vector<Correction> bracketedReplacements = {
    {"I saw a cat today", "I saw a 'dog' today"},
    {"I saw a cat today", "I saw a \"dog\" today"},
    {"I saw a cat today", "I saw a (fox) today"},
    {"I saw a cat today", "I saw a [owl] today"},
};

void expectCorrections(AppSession& session, const std::string& command,
                       const std::vector<Correction>& cases) {
    for (const Correction& c : cases) {
        session.prepare(c.previous);
        const Arguments arguments = {
            command,        "--previous-text-base64",  base64(c.previous), "--next-text-base64",
            base64(c.next), "--require-frontmost-app", session.name()};
        const ProcessResult run = session.helper(arguments);
        if (refusedTyping(session, run, command, c.next, c.previous)) {
            continue;
        }
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        const std::string expected =
            simulatedResult(c.previous, arguments, session.name(), session.profile().identifier);
        EXPECT_TRUE(text::canonicallyEqual(expected, c.next)) << expected;
        EXPECT_EQ(session.settledText(expected), expected)
            << command << ": " << c.previous << " -> " << c.next << "\n"
            << run.standardOutput << run.standardError;
    }
}

void expectCorrections(AppSession& session, const std::string& command) {
    expectCorrections(session, command, corrections(session.profile().multiLine));
}

// GNOME's compositor never tells where a window stands, and toolkits on Wayland measure their
// extents from their window: the helper names the focused field's application but no point on
// the screen, and says so.
void expectFocusPointUnplaced(AppSession& session) {
    session.prepare("some text");
    const ProcessResult run = session.helper({"focused-element-point"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    for (const std::string& expected : std::vector<std::string>{
             "\"hasTextFocus\" : true", "\"textFocusState\" : \"focused\"",
             "\"appName\" : \"" + session.name() + "\"", "\"reliable\" : false",
             "\"focusPointReliable\" : false", "\"reason\" : \"text-focus-window-fallback\"",
             "\"x\" : 0,", "\"y\" : 0\n"}) {
        EXPECT_NE(run.standardOutput.find(expected), std::string::npos) << expected << " in\n"
                                                                        << run.standardOutput;
    }
}

// The caret of `text` (in the field `field`, the caret at its end) was answered at `x`, `y`: with
// the caret moved to the start, a click there brings it back to the end.
void expectClickAtTheCaretPutsItBack(AppSession& session, const AccessibleRef& field,
                                     const std::string& text, double x, double y) {
    session.desktop().pressKeys("Home");
    ASSERT_EQ(waitFor([&] { return session.probe().caret(field); },
                      [](const auto& caret) { return caret == 0; }, settleLimitMs),
              0);
    const ProcessResult click =
        session.helper({"click-point", "--x", std::to_string(x), "--y", std::to_string(y)});
    ASSERT_EQ(click.exitStatus, 0) << click.standardError;
    const int end = static_cast<int>(text::characterCount(text));
    EXPECT_EQ(waitFor([&] { return session.probe().caret(field); },
                      [end](const auto& caret) { return caret == end; }, settleLimitMs),
              end)
        << "a click at (" << x << ", " << y << ") did not reach the caret at the end of \"" << text
        << "\"";
}

// The caret, or the field's frame when the field cannot place it, lies on the field.
void expectFocusPointOnTheField(AppSession& session) {
    if (session.desktop().kind() == DesktopKind::mutter) {
        expectFocusPointUnplaced(session);
        return;
    }
    for (const std::string text : {"", "some text"}) {
        session.prepare(text);
        const ProcessResult run = session.helper({"focused-element-point"});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_NE(run.standardOutput.find("\"hasTextFocus\" : true"), std::string::npos)
            << run.standardOutput;
        EXPECT_NE(run.standardOutput.find("\"textFocusState\" : \"focused\""), std::string::npos)
            << run.standardOutput;
        EXPECT_NE(run.standardOutput.find("\"appName\" : \"" + session.name() + "\""),
                  std::string::npos)
            << run.standardOutput;
        // A terminal's field takes text without being editable text.
        const auto target = session.field()
                                ? session.field()
                                : session.probe().focused(session.program().pid(), false);
        ASSERT_TRUE(target.has_value());
        const double x = recordNumber(run.standardOutput, "x");
        const double y = recordNumber(run.standardOutput, "y");
        if (session.desktop().kind() == DesktopKind::kwin) {
            // KWin tells where the window's frame is, its decorations included, and where the
            // content lies follows from the size the toolkit reports: the proof is a click there.
            if (!text.empty()) {
                expectClickAtTheCaretPutsItBack(session, *target, text, x, y);
            }
            continue;
        }
        auto frame = session.probe().extents(*target);
        ASSERT_TRUE(frame.has_value());
        frame = session.onScreen(*frame);
        EXPECT_TRUE(frame->contains(x, y))
            << "(" << x << ", " << y << ") outside the field at (" << frame->x << ", " << frame->y
            << ") " << frame->width << " x " << frame->height << " with \"" << text << "\"\n"
            << run.standardOutput;
        if (session.profile().kind == Kind::terminal) {
            EXPECT_EQ(session.settledText(text), text);
        }
    }
}

const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
const std::string thumbsUp = "\xf0\x9f\x91\x8d";
const std::string mediumSkinTone = "\xf0\x9f\x8f\xbd";

// Which unit the keys (X key names, one press each) went over, starting from `text` with the
// caret at its end: `character` when the field then reads `byCharacter`, `codePoint` when it
// reads `byCodePoint`; nothing for anything else. A browser may show a step between the two
// texts, so the field is read until it shows either.
std::optional<platform::TextUnit> unitOf(AppSession& session, const std::string& text,
                                         const std::vector<std::string>& keys,
                                         const std::string& byCharacter,
                                         const std::string& byCodePoint) {
    session.prepare(text);
    for (const std::string& key : keys) {
        session.desktop().pressKeys(key);
        // LibreOffice moves its caret later than it inserts a typed character: the next key
        // waits for the last one to take effect.
        ::poll(nullptr, 0, 150);
    }
    const std::string shown =
        waitFor([&session] { return session.probe().text(*session.field()); },
                [&](const auto& now) { return now == byCharacter || now == byCodePoint; },
                settleLimitMs)
            .value_or("(unreadable)");
    if (shown == byCharacter) {
        return platform::TextUnit::character;
    }
    if (shown == byCodePoint) {
        return platform::TextUnit::codePoint;
    }
    std::cout << "[ units     ] the field shows \"" << shown << "\", neither \"" << byCharacter
              << "\" nor \"" << byCodePoint << "\"\n";
    return std::nullopt;
}

std::string unitName(const std::optional<platform::TextUnit>& unit) {
    return !unit ? "neither" : *unit == platform::TextUnit::character ? "character" : "code point";
}

// What one Backspace, Forward Delete, Left and Right Arrow go over next to a thumbs up with a
// skin tone (two code points, one character), measured by what the field then shows (a "z"
// typed after an arrow marks where the caret went), must be what the helper's table says for the
// toolkit the application publishes. Backspace after a combining mark or a Devanagari vowel sign
// may erase only a code point where the table says a character (Chromium, GTK): the helper then
// reads the field and presses again, but a Backspace must never erase more than the table says.
void expectEditingUnitsOfTheTable(AppSession& session) {
    const std::string x = "x";
    const auto backspace = unitOf(session, x + thumbsUpMedium, {"BackSpace"}, x, x + thumbsUp);
    const auto backspaceAfterMark = unitOf(session, x + "e\u0301", {"BackSpace"}, x, x + "e");
    const auto backspaceAfterSign =
        unitOf(session, x + "\u0915\u093F", {"BackSpace"}, x, x + "\u0915");
    const auto forwardDelete =
        unitOf(session, thumbsUpMedium + x, {"Home", "Delete"}, x, mediumSkinTone + x);
    const auto left = unitOf(session, x + thumbsUpMedium, {"Left", "z"}, x + "z" + thumbsUpMedium,
                             x + thumbsUp + "z" + mediumSkinTone);
    const auto right = unitOf(session, thumbsUpMedium + x, {"Home", "Right", "z"},
                              thumbsUpMedium + "z" + x, thumbsUp + "z" + mediumSkinTone + x);
    std::cout << "[ units     ] " << session.profile().label << " (" << session.profile().toolkit
              << "): Backspace " << unitName(backspace) << " (after a combining mark "
              << unitName(backspaceAfterMark) << ", after a vowel sign "
              << unitName(backspaceAfterSign) << "), Forward Delete " << unitName(forwardDelete)
              << ", Left " << unitName(left) << ", Right " << unitName(right) << "\n";
    const platform::EditingUnits table = platform::atspi::editingUnitsFor(
        session.profile().toolkit, platform::atspi::processToolkit(session.program().pid()), false);
    EXPECT_EQ(backspace, table.backspace);
    for (const auto& measured : {backspaceAfterMark, backspaceAfterSign}) {
        ASSERT_TRUE(measured.has_value());
        EXPECT_TRUE(*measured == table.backspace || *measured == platform::TextUnit::codePoint);
    }
    EXPECT_EQ(forwardDelete, table.forwardDelete);
    if (table.leftPassesBeyondBmp) {
        EXPECT_EQ(left, table.arrows);
    } else {
        // Left over the emoji goes past the "x" before it too, as the table warns.
        EXPECT_EQ(left, std::nullopt);
        const auto overshot = unitOf(session, x + thumbsUpMedium, {"Left", "z"},
                                     "z" + x + thumbsUpMedium, x + "z" + thumbsUpMedium);
        EXPECT_EQ(overshot, platform::TextUnit::character) << "Left went one character";
    }
    EXPECT_EQ(right, table.arrows);
}

// Chromium may read a key code's earlier meaning when it is given a new one too soon, which once
// replaced characters typed late in a run with ones typed earlier. The same long text, with far
// more characters than the keyboard has spare key codes, is typed again and again, into an empty
// field and after text, and must arrive whole every time.
void expectALongMixedTextIntactEveryTime(AppSession& s) {
    const std::string text =
        "Ça va? Élan, naïve façade — ß ø å æ œ ñ ü ö ä ł ž č ř ğ ş İ "
        "日本語のテキストと文章 한국어 Ελληνικά русский "
        "👍🏽 👋🏿 🇫🇷 🇯🇵 e\u0301 a\u0300 ½ € ™ ✓ → ∞";
    constexpr int repetitions = 12;
    int intact = 0;
    for (int run = 0; run < repetitions; ++run) {
        const std::string before = run % 2 == 0 ? "" : "start: ";
        s.prepare(before);
        const ProcessResult typed = s.helper({"type-text", "--text-base64", base64(text)});
        EXPECT_EQ(typed.exitStatus, 0) << "run " << run << ": " << typed.standardError;
        const std::string shown = s.settledText(before + text);
        EXPECT_EQ(shown, before + text) << "run " << run;
        intact += shown == before + text ? 1 : 0;
    }
    std::cout << "[ chromium  ] " << intact << " of " << repetitions << " runs of "
              << text::characterCount(text) << " characters intact\n";
}

// The same short mixed text typed five times and 200 mixed characters three times, alternately
// into an empty field and after text, must arrive whole every time (an editor that drops typed
// characters beyond the BMP is given the texts without them). Where the desktop's keys type only
// what the compositor's keymap carries (GNOME, KDE), what it lacks arrives pasted, whole as well.
// What it took is printed.
void expectRepeatedTypingIntact(AppSession& s) {
    std::string mixed;
    for (int i = 0; i < 20; ++i) {
        // A flag, and every other time a joined emoji instead: LibreOffice once put its joiner
        // after the emoji it joins.
        const std::string flagOrJoined =
            i % 2 == 0 ? "\U0001F1EB\U0001F1F7" : "\U0001F469\U0001F3FD\u200D\U0001F4BB";
        mixed += "a\u00e9\u65e5\U0001F44D\U0001F3FDb\u0301\u00f1" + flagOrJoined + "z\u8a9e ";
    }
    std::vector<std::string> texts(5, "Gr\u00fc\u00dfe \U0001F44B\U0001F3FD \u65e5\u672c");
    texts.insert(texts.end(), 3, mixed);
    int intact = 0;
    double slowest = 0;
    for (std::size_t run = 0; run < texts.size(); ++run) {
        std::string text = texts[run];
        std::string kept;
        for (const std::string_view character : text::splitCharacters(text)) {
            const std::string one(character);
            if (!s.profile().dropsTypedBeyondBmp || !beyondBmp(one)) {
                kept += one;
            }
        }
        text = kept;
        const std::string before = run % 2 == 0 ? "" : "start: ";
        s.prepare(before);
        const auto started = std::chrono::steady_clock::now();
        const ProcessResult typed = s.helper({"type-text", "--text-base64", base64(text)});
        slowest = std::max(
            slowest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        EXPECT_EQ(typed.exitStatus, 0) << "run " << run << ": " << typed.standardError;
        const std::string shown = s.settledText(before + text);
        EXPECT_EQ(shown, before + text) << "run " << run;
        intact += shown == before + text ? 1 : 0;
    }
    std::cout << "[ typing    ] " << s.profile().label << ": " << intact << " of " << texts.size()
              << " runs intact; the slowest run took " << slowest << " s\n";
}

// A dictation session as a recognizer shows it: each step revises what the last one showed (a
// word rewritten, case and punctuation, quotes and brackets, an accent, emoji, a word dropped, the
// start rewritten), not only appending.
const std::vector<std::string> dictationSteps = {
    "I think",
    "I think we should",
    "I think we should meet on tuesday",
    "I think we should meet on Tuesday.",
    "I think we should meet at the cafe on Tuesday.",
    "I think we should meet at the caf\u00e9 on Thursday.",
    "I think we should meet at the \"caf\u00e9\" on Thursday.",
    "I think we should meet at the \"caf\u00e9\" on Thursday \U0001F44D\U0001F3FD",
    "I think we should meet at the caf\u00e9 (on Thursday) \U0001F44D\U0001F3FD",
    "I think we should meet at the caf\u00e9 (on Thursday) \U0001F44D\U0001F3FD okay",
    "I think we'll meet at the caf\u00e9 (on Thursday) \U0001F44D\U0001F3FD okay",
    "I think we'll meet at the caf\u00e9 (on Thursday), OK? \U0001F44D",
    "So I think we'll meet at the Caf\u00e9 [on Thursday], OK? \U0001F44D",
    // A sequence of emoji joined into one character, which must not come apart or reorder.
    "So I think we'll meet at the Caf\u00e9 [on Thursday], OK? \U0001F44D "
    "\U0001F469\U0001F3FD\u200D\U0001F4BB",
};

std::string desktopName() {
    const char* kind = std::getenv("KIV_TEST_DESKTOP");
    return kind != nullptr ? kind : "x11";
}

// The stream replayed step by step, each into the field that holds the last step with the caret
// where the last step left it, and read back: exact, or an error with the field as it was, the
// stream then going on from what the field holds. A terminal's line is read only once it ends, so
// there each step starts a fresh line with the last step's text. How many steps arrived exact is
// printed.
void expectDictationStream(AppSession& s) {
    const bool terminal = s.profile().kind == Kind::terminal;
    std::string last;
    s.prepare(last);
    int exact = 0;
    int refused = 0;
    for (std::size_t step = 0; step < dictationSteps.size(); ++step) {
        const std::string& next = dictationSteps[step];
        if (terminal) {
            s.prepare(last);
        }
        const Arguments arguments = {"apply-text-multi-patch",
                                     "--previous-text-base64",
                                     base64(last),
                                     "--next-text-base64",
                                     base64(next),
                                     "--require-frontmost-app",
                                     s.name()};
        const ProcessResult run = s.helper(arguments);
        const bool succeeded = run.exitStatus == 0;
        const std::string expected =
            succeeded ? simulatedResult(last, arguments, s.name(), s.profile().identifier) : last;
        if (succeeded) {
            EXPECT_TRUE(text::canonicallyEqual(expected, next)) << expected;
        }
        const std::string shown = s.settledText(expected);
        EXPECT_EQ(shown, expected)
            << "step " << step << ": \"" << last << "\" -> \"" << next << "\"\n"
            << run.standardOutput << run.standardError;
        exact += succeeded && shown == expected ? 1 : 0;
        refused += !succeeded && shown == expected ? 1 : 0;
        last = shown;
    }
    std::cout << "[ dictation ] " << s.profile().label << " on " << desktopName() << ": " << exact
              << " of " << dictationSteps.size() << " steps exact, " << refused
              << " refused with the field as it was\n";
}

// The walk that finds the focused object where no Collection query can, measured on a page with a
// thousand controls ahead of the focused field. Chromium answers the query too; the walk is made
// here on purpose, without its usual limits, over the whole application (as the helper walks an
// application that marks no window active, which Chromium does here), and what it cost is printed.
void expectFocusWalkFindsTheFieldAfterAThousandControls(AppSession& s) {
    const auto application = s.probe().application(s.program().pid());
    ASSERT_TRUE(application.has_value());
    // The helper's own connection to the desktop's accessibility bus.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", s.desktop().sessionBus().c_str(), 1);
    const auto bus = platform::atspi::AccessibilityBus::connect();
    ASSERT_TRUE(bus != nullptr);
    platform::host::SystemClock clock;
    const double started = clock.now();
    const auto found = platform::atspi::searchFocusedObject(
        platform::atspi::BusTree(*bus), {application->busName, application->path}, clock,
        {64, 1000000, 600});
    const double seconds = clock.now() - started;
    std::cout << "focus walk: " << found.visits << " objects in " << seconds << " s\n";
    ::testing::Test::RecordProperty("visits", found.visits);
    ::testing::Test::RecordProperty("milliseconds", static_cast<int>(seconds * 1000));
    ASSERT_TRUE(found.focused.has_value());
    EXPECT_EQ(found.focused->busName, s.field()->busName);
    EXPECT_EQ(found.focused->path, s.field()->path);
    // Within the helper's own limit of objects (its time limit is not checked here).
    EXPECT_LT(found.visits, platform::atspi::FocusSearchLimits{}.maxVisits);
    // And the helper finds the field on that page.
    const ProcessResult point = s.helper({"focused-element-point"});
    EXPECT_EQ(point.exitStatus, 0) << point.standardError;
    EXPECT_NE(point.standardOutput.find("\"textFocusState\" : \"focused\""), std::string::npos)
        << point.standardOutput;
}

// xterm publishes nothing on the accessibility bus: the commands that need its field say so, and
// type nothing; focus-point still finds its window, through the window manager.
void expectNoFocusedElementForAccessibilityCommands(AppSession& s) {
    s.prepare("start: ");
    for (const Arguments& arguments : {Arguments{"focused-element-point"},
                                       Arguments{"insert-text", "--text-base64", base64("lost")}}) {
        const ProcessResult run = s.helper(arguments);
        EXPECT_EQ(run.exitStatus, 1) << run.standardOutput;
        EXPECT_EQ(run.standardError, "error: focused_element_unavailable\n");
    }
    const ProcessResult point = s.helper({"focus-point"});
    ASSERT_EQ(point.exitStatus, 0) << point.standardError;
    EXPECT_NE(point.standardOutput.find("\"reason\" : \"focused-window-frame\""), std::string::npos)
        << point.standardOutput;
    EXPECT_NE(point.standardOutput.find("\"appName\" : \"XTerm\""), std::string::npos)
        << point.standardOutput;
    const auto frame = s.desktop().activeWindowFrame();
    ASSERT_TRUE(frame.has_value());
    const auto [x, y, width, height] = *frame;
    EXPECT_EQ(recordNumber(point.standardOutput, "x"), x + width * 0.5);
    EXPECT_EQ(recordNumber(point.standardOutput, "y"), y + height * 0.5);
    EXPECT_EQ(s.settledText("start: "), "start: ");
    EXPECT_TRUE(s.program().running()) << s.program().log();
}

// Only a window that lists _NET_WM_PING among its protocols may be pinged: xterm does not, and
// closes on any client message it does not know.
void expectTypingLeavesTheTerminalOpen(AppSession& s) {
    const ProcessResult run = s.helper({"type-text", "--text-base64", base64("é")});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(s.program().running()) << s.program().log();
    // Ending the input (the line, then the file) lets cat write the text and end.
    s.desktop().pressKeys("Control_L+d");
    s.desktop().pressKeys("Control_L+d");
    const auto written = waitFor(
        [&s] {
            std::ifstream in(s.outputPath(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        },
        [](const std::string& text) { return text == "é"; }, settleLimitMs);
    EXPECT_EQ(written, "é");
}

// GNOME Terminal asks each new holder of the clipboard for its targets as it takes over, and a
// paste key that comes while that question is open is lost; Backspaces just before, as in a
// correction, make that likely. Every paste of a run of them must land once, or the run must say
// it did not.
void expectPastesInARowEachArriveOnce(AppSession& s) {
    for (int paste = 0; paste < 20; ++paste) {
        const std::string previous = std::to_string(paste) + ": a cat";
        const std::string next = std::to_string(paste) + ": a d\u00f6g \U0001F44D";
        s.prepare(previous);
        const ProcessResult run =
            s.helper({"apply-paste-diff", "--previous-text-base64", base64(previous),
                      "--next-text-base64", base64(next), "--require-frontmost-app", s.name()});
        const std::string arrived = s.settledText(next);
        if (run.exitStatus == 0) {
            EXPECT_EQ(arrived, next) << run.standardOutput << run.standardError;
        } else {
            EXPECT_EQ(arrived, previous) << run.standardError;
        }
    }
}

// Java's bridge tells no frame for the window that holds the field, so its scale cannot be
// known: the caret is not answered as reliable, and the window stands for it.
void expectFocusedElementPointNotCalledReliable(AppSession& s) {
    s.prepare("some text");
    const ProcessResult run = s.helper({"focused-element-point"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    for (const std::string& expected :
         std::vector<std::string>{"\"hasTextFocus\" : true", "\"appName\" : \"" + s.name() + "\"",
                                  "\"reliable\" : false", "\"focusPointReliable\" : false"}) {
        EXPECT_NE(run.standardOutput.find(expected), std::string::npos) << expected << " in\n"
                                                                        << run.standardOutput;
    }
}

// One check of an application: its test's name and what it does in the application's session.
struct Check {
    const char* name;
    void (*run)(AppSession&);
};

const Check typeText{"TypeText", [](AppSession& s) { expectInsertions(s, "type-text"); }};
// Where the application has no key that pastes the CLIPBOARD (xterm), the helper types it.
const Check pasteText{"PasteText", [](AppSession& s) { expectInsertions(s, "paste-text"); }};
const Check insertText{"InsertText", [](AppSession& s) { expectInsertions(s, "insert-text"); }};
const Check insertTextRefused{"InsertTextSaysTheFieldTakesNoWrite", expectInsertionRefused};
// A terminal gets a paste diff, which xterm takes typed; Qt's Backspace removes one code point,
// where a flag takes two.
const Check applyTextDiff{"ApplyTextDiff",
                          [](AppSession& s) { expectCorrections(s, "apply-text-diff"); }};
const Check applyPasteDiff{"ApplyPasteDiff",
                           [](AppSession& s) { expectCorrections(s, "apply-paste-diff"); }};
const Check applyTextMultiPatch{
    "ApplyTextMultiPatch", [](AppSession& s) { expectCorrections(s, "apply-text-multi-patch"); }};
const Check bracketedReplacement{
    "ReplacementsOpeningWithABracketOrQuote",
    [](AppSession& s) { expectCorrections(s, "apply-text-multi-patch", bracketedReplacements); }};
const Check editingUnits{"EditingKeysCountWhatTheTableSays", expectEditingUnitsOfTheTable};
const Check focusedElementPoint{"FocusedElementPoint", expectFocusPointOnTheField};
const Check repeatedTyping{"RepeatedTypingArrivesIntact", expectRepeatedTypingIntact};
const Check dictationStream{"DictationStreamArrivesStepByStep", expectDictationStream};

constexpr auto x11 = DesktopKind::x11;
constexpr auto sway = DesktopKind::sway;
constexpr auto mutter = DesktopKind::mutter;
constexpr auto kwin = DesktopKind::kwin;

// One application: its suite, how it is started, the desktops it is checked on and its checks.
struct AppRow {
    const char* suite;
    AppProfile (*profile)();
    std::vector<DesktopKind> desktops;
    std::vector<Check> checks;
};

// Chromium's, VTE's, KDE's editor's fields and Java's bridge take no accessibility write (the
// bridge garbles one): insert-text says so. Wayland natively: GTK 3, GTK 4, Qt and Chromium (on
// Ozone's Wayland platform) on sway; GTK 3 and Qt on GNOME's compositor; GTK 4, Qt and Chromium on
// KWin, whose compositor types through its own keymap.
// A row a line or two, as a table reads.
// clang-format off
const std::vector<AppRow> appTable = {
    {"Mousepad", mousepad, {x11, sway, mutter},
     {typeText, pasteText, insertText, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      bracketedReplacement, editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"GnomeTextEditor", gnomeTextEditor, {x11},
     {typeText, pasteText, insertText, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"FeatherPad", featherpad, {x11, sway, mutter, kwin},
     {typeText, pasteText, insertText, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      bracketedReplacement, editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"Chromium", chromium, {x11, sway, kwin},
     {typeText, pasteText, insertTextRefused, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      bracketedReplacement, editingUnits, focusedElementPoint,
      {"ALongMixedTextTypedManyTimesArrivesIntactEveryTime", expectALongMixedTextIntactEveryTime},
      repeatedTyping, dictationStream}},
    {"ChromiumManyElements", chromiumManyElements, {x11},
     {{"FocusWalkFindsTheFieldAfterAThousandControls",
       expectFocusWalkFindsTheFieldAfterAThousandControls}}},
    // insert-text writes what changes when the whole text is not taken.
    {"EditsOnlyEntry", editsOnlyEntry, {x11}, {insertText, dictationStream}},
    // xterm, running `cat > file`
    {"XTerm", xterm, {x11},
     {typeText, pasteText, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      {"AccessibilityCommandsFindNoFocusedElement", expectNoFocusedElementForAccessibilityCommands},
      dictationStream}},
    {"XTermAlone", xtermAlone, {x11},
     {{"TypingLeavesTheTerminalOpen", expectTypingLeavesTheTerminalOpen}}},
    // VTE's terminals, running `cat > file`
    {"LXTerminal", lxterminal, {x11},
     {typeText, pasteText, insertTextRefused, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      focusedElementPoint, dictationStream}},
    {"GnomeTerminal", gnomeTerminal, {x11},
     {typeText, pasteText, {"PastesInARowEachArriveOnce", expectPastesInARowEachArriveOnce},
      applyTextDiff, applyPasteDiff, applyTextMultiPatch, insertTextRefused, focusedElementPoint,
      dictationStream}},
    {"FirefoxTextArea", firefoxTextArea, {x11},
     {typeText, pasteText, insertTextRefused, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      bracketedReplacement, editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"FirefoxInput", firefoxInput, {x11},
     {typeText, pasteText, insertTextRefused, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"FirefoxRichText", firefoxRichText, {x11},
     {typeText, pasteText, insertTextRefused, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"Gtk4Entry", gtk4Entry, {x11, sway, kwin},
     {typeText, pasteText, insertText, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"Gedit", gedit, {x11},
     {typeText, pasteText, insertText, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"Geany", geany, {x11},
     {typeText, pasteText, insertText, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"KWrite", kwrite, {x11},
     {typeText, pasteText, insertTextRefused, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      bracketedReplacement, editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
    {"LibreOfficeWriter", libreofficeWriter, {x11},
     {typeText, pasteText, insertText, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      editingUnits, focusedElementPoint, repeatedTyping, dictationStream}},
#if KIV_WITH_SWING
    // Java (Swing), through the ATK bridge, which counts its offsets in UTF-16 units and cuts a
    // typed character's keysym to 16 bits: what lies beyond the BMP must arrive pasted.
    {"SwingTextArea", swingTextArea, {x11},
     {typeText, pasteText, insertTextRefused, applyTextDiff, applyPasteDiff, applyTextMultiPatch,
      bracketedReplacement, editingUnits,
      {"FocusedElementPointIsNotCalledReliable", expectFocusedElementPointNotCalledReliable},
      repeatedTyping, dictationStream}},
#endif
};
// clang-format on

// The session of the suite that runs now: its application starts with the suite's first check
// and ends with the suite, so that every check of an application shares one start.
class InApp : public ::testing::Test {
public:
    InApp(const AppRow& row, const Check& check) : row_(row), check_(check) {}

    static void TearDownTestSuite() {
        session_.reset();
        started_ = nullptr;
        setUpError_.clear();
    }

protected:
    void SetUp() override {
        if (started_ != &row_) {
            started_ = &row_;
            try {
                session_ =
                    std::make_unique<AppSession>(row_.profile(), testDesktop(), KIV_HELPER_PATH);
            } catch (const std::exception& error) {
                setUpError_ = error.what();
            }
        }
        // An application that did not come up fails every check instead of skipping it.
        ASSERT_TRUE(session_) << setUpError_;
    }
    void TestBody() override { check_.run(*session_); }

private:
    const AppRow& row_;
    const Check& check_;
    static inline std::unique_ptr<AppSession> session_;
    static inline const AppRow* started_ = nullptr;
    static inline std::string setUpError_;
};

bool checkedOn(const AppRow& row, DesktopKind desktop) {
    return std::find(row.desktops.begin(), row.desktops.end(), desktop) != row.desktops.end();
}

// The checks of every application the desktop under test is in the table for.
void registerAppTests(DesktopKind desktop) {
    for (const AppRow& row : appTable) {
        if (!checkedOn(row, desktop)) {
            continue;
        }
        for (const Check& check : row.checks) {
            ::testing::RegisterTest(row.suite, check.name, nullptr, nullptr, __FILE__, __LINE__,
                                    [&row, &check]() -> ::testing::Test* {
                                        // GoogleTest owns the fixture it asks for.
                                        return std::make_unique<InApp>(row, check).release();
                                    });
        }
    }
}

// One CTest entry per application and desktop, so that they run in parallel: its name, desktop
// and suite, a line each.
void printCtestEntries() {
    for (const TestDesktop& desktop : testDesktops) {
        for (const AppRow& row : appTable) {
            if (checkedOn(row, desktop.kind)) {
                std::cout << desktop.ctestPrefix << "." << row.suite << " " << desktop.name << " "
                          << row.suite << "\n";
            }
        }
    }
}

}  // namespace
}  // namespace kiv::testing

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--ctest-entries") {
        kiv::testing::printCtestEntries();
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    kiv::testing::registerAppTests(kiv::testing::testDesktop());
    return RUN_ALL_TESTS();
}
