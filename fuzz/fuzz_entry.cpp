// The whole entry point on the simulated desktop, with argument lists and desktops made from the
// input. Every run must end in one of the two ways the host relies on: exit status 0 with exactly
// one JSON record (of a shape the command may answer with) and no error line, or exit status 1
// with nothing on standard output and one "error: ..." line closing standard error. Where the
// desktop gives the command no excuse (trusted, a plain text field in front, no injected faults),
// the field must also end holding what the command should have made of it.
//
// Input: four header bytes, then arguments separated by NUL bytes.
//   byte 0: the sub-command, an index into the command table; past its end, the first argument
//           is the sub-command as given (or there is none).
//   byte 1: desktop switches (see DesktopChoice).
//   byte 2: low 6 bits: how many keyboard events are created before creation fails (when switched
//           on); bit 6: the field reports no bounds for text ranges; bit 7: the event tap is
//           refused.
//   byte 3: the field's selection when it holds the fixed text: location low nibble, length high.
// An argument starting with byte 1 stands for the base64 of the rest, one starting with byte 2
// for a word from a small dictionary of flags and values (chosen by its next byte), anything else
// for itself.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/cli/flags.h"
#include "KivMacHelper/platform/sim/desktop.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/text/base64.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"
#include "KivMacHelper/text/utf8.h"

namespace {

using kiv::cli::Arguments;
using kiv::platform::Range;
using kiv::platform::sim::Desktop;

// Long texts only slow the fuzzer down: every typed character costs a pass over the field.
constexpr std::size_t kMaxInputSize = 1024;

constexpr std::array<std::string_view, 17> kCommands = {
    "frontmost-app",   "focus-point",       "focused-element-point",
    "mouse-location",  "permission-status", "request-accessibility",
    "activate-app",    "paste-clipboard",   "paste-text",
    "click-point",     "insert-text",       "type-text",
    "apply-text-diff", "apply-paste-diff",  "apply-text-multi-patch",
    "any-key-monitor", "fn-monitor"};

// The flags, then values for them: names, numbers, base64 ("7aCA" holds a lone surrogate).
constexpr std::array<std::string_view, 28> kWords = {
    "--text-base64",
    "--previous-text-base64",
    "--next-text-base64",
    "--require-frontmost-app",
    "--no-destructive-fallback",
    "--app-name",
    "--x",
    "--y",
    "Notes",
    "notes",
    " Notes ",
    "Terminal",
    "Safari",
    "",
    "1e2",
    "-0.5",
    "0x1p-3",
    "inf",
    "nan",
    "1e400",
    " 1",
    "12px",
    "aGk=",
    "aGk=\n",
    "/w==",
    "7aCA",
    "insert-text",
    "--",
};

const std::string kFixedFieldText = "Hello, world";

[[noreturn]] void fail(const std::string& what, const Arguments& arguments,
                       const std::string& detail) {
    std::fprintf(stderr, "%s\narguments:", what.c_str());
    for (const std::string& argument : arguments) {
        std::fprintf(stderr, " [%s]", argument.c_str());
    }
    std::fprintf(stderr, "\n%s\n", detail.c_str());
    std::abort();
}

struct DesktopChoice {
    bool untrusted = false;
    bool noFocus = false;
    int settable = 0;  // 0 value and selection, 1 value only, 2 selection only, 3 neither
    bool focusInAnotherApp = false;
    bool keyboardFails = false;
    bool fieldHoldsPrevious = false;
    bool terminalInFront = false;
    bool noBounds = false;
    bool tapRefused = false;
    std::int64_t keyboardEventsBeforeFailure = 0;
    Range fixedSelection;
};

DesktopChoice chooseDesktop(std::uint8_t switches, std::uint8_t faults, std::uint8_t selection) {
    DesktopChoice c;
    c.untrusted = (switches & 0x01) != 0;
    c.noFocus = (switches & 0x02) != 0;
    c.settable = (switches >> 2) & 0x03;
    c.focusInAnotherApp = (switches & 0x10) != 0;
    c.keyboardFails = (switches & 0x20) != 0;
    c.fieldHoldsPrevious = (switches & 0x40) != 0;
    c.terminalInFront = (switches & 0x80) != 0;
    c.keyboardEventsBeforeFailure = faults & 0x3F;
    c.noBounds = (faults & 0x40) != 0;
    c.tapRefused = (faults & 0x80) != 0;
    c.fixedSelection = {selection & 0x0F, selection >> 4};
    return c;
}

std::optional<std::string> decodedText(const Arguments& arguments, std::string_view flag) {
    try {
        return kiv::cli::decodeTextArgument(arguments, flag);
    } catch (const kiv::report::HelperFailure&) {
        return std::nullopt;
    }
}

Desktop buildDesktop(const DesktopChoice& c, const Arguments& arguments) {
    Desktop desktop;
    desktop.trusted = !c.untrusted;
    desktop.applications = {{501, c.terminalInFront ? "Terminal" : "Notes",
                             c.terminalInFront ? "com.apple.Terminal" : "com.example.notes"},
                            {502, "Safari", "com.apple.Safari"}};
    desktop.faults.tapRefused = c.tapRefused;
    if (c.keyboardFails) {
        desktop.faults.keyboardEventsBeforeFailure = c.keyboardEventsBeforeFailure;
    }
    if (c.noFocus) {
        desktop.focus.reset();
        return desktop;
    }
    auto& focus = *desktop.focus;
    if (c.focusInAnotherApp) {
        focus.pid = 502;
    }
    const std::array<std::vector<std::string>, 4> settable = {
        std::vector<std::string>{"AXValue", "AXSelectedTextRange"},
        std::vector<std::string>{"AXValue"}, std::vector<std::string>{"AXSelectedTextRange"},
        std::vector<std::string>{}};
    focus.settable = settable[static_cast<std::size_t>(c.settable)];
    focus.boundsForRange = !c.noBounds;
    const auto previous = decodedText(arguments, "--previous-text-base64");
    if (c.fieldHoldsPrevious && previous) {
        focus.value = *previous;
        focus.selection = Range{kiv::text::utf16Length(*previous), 0};
    } else {
        focus.value = kFixedFieldText;
        focus.selection = c.fixedSelection;
    }
    return desktop;
}

Arguments splitArguments(std::string_view rest, std::size_t commandIndex) {
    Arguments arguments = {"kiv_macos_helper"};
    if (commandIndex < kCommands.size()) {
        arguments.emplace_back(kCommands[commandIndex]);
    }
    if (rest.empty()) {
        return arguments;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(rest.find('\0', start), rest.size());
        const std::string_view token = rest.substr(start, end - start);
        if (!token.empty() && token[0] == '\x01') {
            arguments.push_back(kiv::text::encodeBase64(token.substr(1)));
        } else if (!token.empty() && token[0] == '\x02') {
            const auto pick = token.size() > 1 ? static_cast<unsigned char>(token[1]) : 0u;
            arguments.emplace_back(kWords[pick % kWords.size()]);
        } else {
            arguments.emplace_back(token);
        }
        if (end == rest.size()) {
            break;
        }
        start = end + 1;
    }
    return arguments;
}

// ---- What the output must look like

bool isDiagnosticLine(std::string_view line) {
    for (const std::string_view tag :
         {"[text-diff] ", "[multi-patch] ", "[axcursor] ", "[keynav] "}) {
        if (line.starts_with(tag)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Standard error: diagnostic lines, then, after a failure, the one error line.
void checkStandardError(const std::string& errors, int status, const Arguments& arguments) {
    if (!errors.empty() && errors.back() != '\n') {
        fail("standard error does not end with a line feed", arguments, errors);
    }
    const auto lines = linesOf(errors);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        if (status == 1 && last) {
            if (!lines[i].starts_with("error: ") || lines[i].size() == 7) {
                fail("the last line on standard error is not an error line", arguments, errors);
            }
        } else if (!isDiagnosticLine(lines[i])) {
            fail("unexpected line on standard error", arguments, errors);
        }
    }
    if (status == 1 && lines.empty()) {
        fail("exit status 1 without an error line", arguments, errors);
    }
}

struct RecordShape {
    std::set<std::string> required;
    std::set<std::string> optional;
};

const RecordShape kFocusSkipped = {{"inserted", "reason"}, {}};
const RecordShape kKeyEvent = {{"deletedCount", "inserted", "insertedCount", "mode"},
                               {"modifierWaitMs"}};
const RecordShape kFocusPoint = {{"anchorKind", "focusPointReliable", "hasTextFocus", "reason",
                                  "reliable", "textFocusState", "x", "y"},
                                 {"appName", "bundleIdentifier"}};

std::vector<RecordShape> shapesFor(std::string_view command) {
    if (command == "frontmost-app") {
        return {{{}, {"bundleIdentifier", "name"}}};
    }
    if (command == "focus-point" || command == "focused-element-point" ||
        command == "mouse-location") {
        return {kFocusPoint};
    }
    if (command == "permission-status") {
        return {{{"accessibilityTrusted", "frontmostApp"}, {}}};
    }
    if (command == "request-accessibility") {
        return {{{"granted"}, {}}};
    }
    if (command == "activate-app") {
        return {{{"activated", "frontmostApp", "mode"}, {}}};
    }
    if (command == "click-point") {
        return {{{"clicked", "mode", "x", "y"}, {}}};
    }
    if (command == "insert-text") {
        return {{{"inserted", "mode"}, {"selectedRangeLength", "selectedRangeStart"}},
                kFocusSkipped};
    }
    return {kKeyEvent, kFocusSkipped};
}

bool hasShape(const nlohmann::json& record, const RecordShape& shape) {
    for (const std::string& key : shape.required) {
        if (!record.contains(key)) {
            return false;
        }
    }
    for (const auto& member : record.items()) {
        if (!shape.required.contains(member.key()) && !shape.optional.contains(member.key())) {
            return false;
        }
    }
    return true;
}

bool hasRightType(const std::string& key, const nlohmann::json& value) {
    static const std::set<std::string> booleans = {"inserted",
                                                   "activated",
                                                   "clicked",
                                                   "granted",
                                                   "reliable",
                                                   "hasTextFocus",
                                                   "focusPointReliable",
                                                   "accessibilityTrusted"};
    static const std::set<std::string> counts = {"deletedCount", "insertedCount", "modifierWaitMs",
                                                 "selectedRangeStart", "selectedRangeLength"};
    if (booleans.contains(key)) {
        return value.is_boolean();
    }
    if (counts.contains(key)) {
        return value.is_number_integer() && value.get<std::int64_t>() >= 0;
    }
    if (key == "x" || key == "y") {
        return value.is_number();
    }
    if (key == "frontmostApp") {
        return value.is_object() && hasShape(value, {{}, {"bundleIdentifier", "name"}});
    }
    return value.is_string();
}

nlohmann::json checkRecord(const std::string& output, const Arguments& arguments) {
    if (output.size() < 3 || output.substr(output.size() - 2) != "}\n" || output[0] != '{') {
        fail("standard output is not one object and a line feed", arguments, output);
    }
    const auto record = nlohmann::json::parse(output.substr(0, output.size() - 1), nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
        fail("standard output does not parse as one JSON object", arguments, output);
    }
    const auto shapes = shapesFor(arguments[1]);
    if (std::none_of(shapes.begin(), shapes.end(),
                     [&](const RecordShape& shape) { return hasShape(record, shape); })) {
        fail("record of the wrong shape for the command", arguments, output);
    }
    for (const auto& member : record.items()) {
        if (!hasRightType(member.key(), member.value())) {
            fail("record member of the wrong type: " + member.key(), arguments, output);
        }
    }
    return record;
}

// ---- What the field must hold

// Only texts whose characters are single ASCII bytes that never join: then characters, UTF-16
// units and bytes all count alike, and every strategy must land exactly.
bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

std::string replacedSelection(const std::string& value, Range selection, const std::string& text) {
    const auto length = static_cast<std::int64_t>(value.size());
    const std::int64_t start = std::clamp<std::int64_t>(selection.location, 0, length);
    const std::int64_t end = start + std::clamp<std::int64_t>(selection.length, 0, length - start);
    return value.substr(0, static_cast<std::size_t>(start)) + text +
           value.substr(static_cast<std::size_t>(end));
}

void checkField(const DesktopChoice& c, const Desktop& before, const Desktop& after,
                const Arguments& arguments, const nlohmann::json& record) {
    const bool unhindered = !c.untrusted && !c.noFocus && !c.focusInAnotherApp && !c.keyboardFails;
    if (!unhindered || record.value("inserted", false) != true ||
        record.value("mode", "") == "key-event-multi-patch-ax-skip") {
        return;
    }
    const std::string& command = arguments[1];
    const std::string& initial = *before.focus->value;
    const std::string& final = *after.focus->value;
    if (!isPlainAscii(initial)) {
        return;
    }
    std::optional<std::string> expected;
    if (command == "insert-text" || command == "type-text" || command == "paste-text") {
        const auto text = decodedText(arguments, "--text-base64");
        // Typing nothing posts nothing, so a selection stays; a paste of nothing replaces it.
        expected = command == "type-text" && text->empty()
                       ? initial
                       : replacedSelection(initial, *before.focus->selection, text.value());
        if (command != "insert-text" &&
            record.at("insertedCount").get<std::int64_t>() !=
                static_cast<std::int64_t>(kiv::text::characterCount(*text))) {
            fail("insertedCount is not the number of characters", arguments, record.dump());
        }
    } else if (command.starts_with("apply-") && c.fieldHoldsPrevious) {
        const auto previous = decodedText(arguments, "--previous-text-base64");
        const auto next = decodedText(arguments, "--next-text-base64");
        if (previous == initial && next && isPlainAscii(*next)) {
            expected = *next;
        }
    }
    if (expected && final != *expected) {
        fail("the field does not hold what the command should have made", arguments,
             "expected [" + *expected + "]\nfound    [" + final + "]\nrecord " + record.dump());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputSize) {
        return -1;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto header = [&](std::size_t i) {
        return i < input.size() ? static_cast<std::uint8_t>(input[i]) : std::uint8_t{0};
    };
    const std::size_t commandIndex = header(0) % (kCommands.size() + 1);
    const DesktopChoice choice = chooseDesktop(header(1), header(2), header(3));
    const Arguments arguments =
        splitArguments(input.size() > 4 ? input.substr(4) : std::string_view(), commandIndex);

    // The monitors serve until they are killed; only their failures at start can be run here.
    const bool monitor = arguments.size() >= 2 &&
                         (arguments[1] == "any-key-monitor" || arguments[1] == "fn-monitor");
    if (monitor && !choice.untrusted && !choice.tapRefused) {
        return -1;
    }

    Desktop desktop = buildDesktop(choice, arguments);
    const Desktop before = desktop;
    kiv::platform::sim::SimulatedDesktop simulated(desktop);
    kiv::platform::Platform platform = simulated.platform();
    const int status = kiv::cli::run(arguments, platform);

    const std::string& output = simulated.standardOutput();
    if (status != 0 && status != 1) {
        fail("exit status " + std::to_string(status), arguments, output);
    }
    checkStandardError(simulated.standardError(), status, arguments);
    if (status == 1) {
        if (!output.empty()) {
            fail("standard output after a failure", arguments, output);
        }
    } else if (monitor) {
        fail("a monitor returned", arguments, output);
    } else {
        const nlohmann::json record = checkRecord(output, arguments);
        checkField(choice, before, desktop, arguments, record);
    }
    if (desktop.focus && desktop.focus->value && !kiv::text::isValidUtf8(*desktop.focus->value)) {
        fail("the field holds bytes that are not UTF-8", arguments, *desktop.focus->value);
    }
    return 0;
}
