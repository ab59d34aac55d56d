/*
 * Tests reading a simulated desktop from JSON, writing it back, and printing a timeline as JSON
 * lines. parseDesktop gives either a desktop or an error text, so the tests of good input check
 * `desktop` before using it and show `error` when it is absent. The desktop is tested in both
 * directions with whole-value comparisons; the timeline is only written, and its text is compared
 * byte for byte.
 */
#include "KivMacHelper/platform/sim/desktop_file.h"

#include <gtest/gtest.h>

namespace kiv::platform::sim {
namespace {

TEST(DesktopFile, EmptyObjectIsTheDefaultDesktop) {
    const auto parsed = parseDesktop("{}");
    ASSERT_TRUE(parsed.desktop) << parsed.error;
    EXPECT_EQ(*parsed.desktop, Desktop{});
}

// An absent key keeps its default, while an explicit null clears an optional value. The helper's
// bundle identifier, the application's name and the release time are all cleared that way here.
TEST(DesktopFile, KeysOverrideTheDefaultsAndNestedKeysKeepTheirSiblings) {
    const auto parsed = parseDesktop(R"({
        "trusted": false, "promptGrants": true, "helperBundleIdentifier": null,
        "applications": [ {"pid": 7, "name": null, "bundleIdentifier": "com.example.x"} ],
        "frontmostPid": null,
        "mouse": {"x": 1.5, "y": -2},
        "modifiers": {"flags": 1048576, "releasedAtMs": null},
        "pasteboard": [ {"type": "public.utf8-plain-text", "string": "hi"},
                        {"type": "org.nspasteboard.TransientType", "data": ""} ],
        "focus": {"value": "Note: hello", "selection": {"location": 11, "length": 0},
                  "errors": {"AXValue": -25204}, "layout": {"charWidth": 10}},
        "faults": {"keyboardEventsBeforeFailure": 3, "mouseEventsFail": true}
    })");
    ASSERT_TRUE(parsed.desktop) << parsed.error;
    const Desktop& d = *parsed.desktop;
    EXPECT_FALSE(d.trusted);
    EXPECT_TRUE(d.promptGrants);
    EXPECT_EQ(d.helperBundleIdentifier, std::nullopt);
    EXPECT_EQ(d.applications, (std::vector<Application>{{7, std::nullopt, "com.example.x"}}));
    EXPECT_EQ(d.frontmostPid, std::nullopt);
    EXPECT_EQ(d.mouse, (Point{1.5, -2}));
    EXPECT_EQ(d.modifiers, (Modifiers{1048576, std::nullopt}));
    // The last member tells how the entry was given: false for "string", true for "data". Empty
    // base64 still makes a data entry, with no bytes.
    EXPECT_EQ(d.pasteboard,
              (std::vector<PasteboardEntry>{{"public.utf8-plain-text", "hi", false},
                                            {"org.nspasteboard.TransientType", "", true}}));
    // Fatal on failure, because the lines below dereference the focus.
    ASSERT_TRUE(d.focus);
    EXPECT_EQ(d.focus->value, "Note: hello");
    EXPECT_EQ(d.focus->selection, (Range{11, 0}));
    EXPECT_EQ(d.focus->role, Focus{}.role);  // untouched keys keep the default
    EXPECT_EQ(d.focus->errors.at("AXValue"), -25204);
    // Only charWidth was given; 100, 200 and 18 are the defaults of its sibling keys.
    EXPECT_EQ(d.focus->layout, (TextLayout{100, 200, 10, 18}));
    EXPECT_EQ(d.faults, (Faults{{3, true, false}}));
}

TEST(DesktopFile, WrittenStateReadsBackTheSame) {
    // A field the writer dropped would read back as its default, so the test moves many fields
    // away from their defaults before the round trip.
    Desktop desktop;
    // Mixes a two-byte and a four-byte UTF-8 character with a slash and quotes, so both encoding
    // and escaping have to survive.
    desktop.focus->value = "caf\xc3\xa9 \xf0\x9f\x91\x8d / \"quoted\"";
    desktop.focus->subrole = "AXSearchField";
    desktop.focus->frame.reset();
    desktop.focus->errors["AXBoundsForRange"] = -25200;
    // The second entry holds a NUL and the byte 0xff, which no UTF-8 string can contain, so it has
    // to travel as data. The explicit length 3 keeps the NUL from ending the string at once.
    desktop.pasteboard = {{"public.utf8-plain-text", "x", false},
                          {"com.example.binary", std::string("\0\xff\x01", 3), true}};
    desktop.modifiers = {0x20000, 120};
    desktop.faults.tapRefused = true;
    desktop.faults.failingKeyboardEventAttempts = {0, 4};
    desktop.faults.attributeWritesBeforeFailure = 1;
    desktop.faults.valueWritesIgnored = true;
    desktop.faults.droppedCharacters = {2};
    desktop.faults.reportedUnits =
        EditingUnits{TextUnit::codePoint, TextUnit::character, TextUnit::codePoint};
    const auto parsed = parseDesktop(serializeDesktop(desktop));
    ASSERT_TRUE(parsed.desktop) << parsed.error;
    EXPECT_EQ(*parsed.desktop, desktop);

    // A default desktop has a focus, and a missing key means the default. The writer therefore has
    // to state the absence, or the focus would come back.
    desktop.focus.reset();
    EXPECT_EQ(*parseDesktop(serializeDesktop(desktop)).desktop, desktop);
}

// Messages are compared whole, including the path to the key: dots join nested keys and brackets
// give the array index. In the applications case the first pid is fine and the second, 4294967296,
// is 2^32, so the error names applications[1].pid. A misspelt key is an error too, not ignored.
TEST(DesktopFile, BadInputIsAnErrorNamingTheKey) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "is not valid JSON"},
        {"{", "is not valid JSON"},
        {"[]", "must hold a JSON object"},
        {R"({"trusted": "yes"})", "trusted must be true or false"},
        {R"({"focs": {}})", "focs is not a known key"},
        {R"({"focus": {"selection": {"location": 1.5}}})",
         "focus.selection.location must be an integer in range"},
        {R"({"applications": [{"pid": 1}, {"pid": 4294967296}]})",
         "applications[1].pid must be an integer in range"},
        {R"({"pasteboard": [{"type": "t"}]})", "pasteboard[0] must have \"string\" or \"data\""},
        {R"({"pasteboard": [{"type": "t", "data": "!!"}]})", "pasteboard[0].data must be base64"},
        {R"({"pasteboard": [{"type": "t", "string": "a", "data": ""}]})",
         "pasteboard[0] must have either \"string\" or \"data\", not both"},
        {R"({"mouse": {"x": "1"}})", "mouse.x must be a number"},
        {R"({"modifiers": {"flags": -1}})", "modifiers.flags must be an integer in range"},
    };
    for (const auto& [json, error] : cases) {
        const auto parsed = parseDesktop(json);
        // A failed parse must leave no desktop behind, not even a partly filled one.
        EXPECT_FALSE(parsed.desktop) << json;
        EXPECT_EQ(parsed.error, error) << json;
    }
}

TEST(TimelineFile, OneJsonObjectPerLine) {
    // Optional members without a value leave no key in the output: the first event prints neither
    // flags nor source, the second prints both, with 0x20000 as 131072. The one-byte NUL
    // pasteboard value becomes the base64 text AA==.
    const Timeline timeline = {
        {0, KeyPosted{0, true, std::nullopt, u"\U0001F44D", std::nullopt}},
        {0, KeyPosted{123, false, 0x20000, std::nullopt, 2}},
        {0.25, Slept{0.054}},
        {0.25, MousePosted{MouseEventType::leftMouseDown, {640.5, 400}, 1}},
        {0.5, AttributeSet{"AXSelectedTextRange", AXValueBox{Range{1, 2}}, 0}},
        {0.5, PasteboardChanged{PasteboardChanged::Operation::setData, "t", std::string("\0", 1)}},
        {0.5, Activated{7, 3, true}},
        {0.5, PromptShown{}},
        {0.5, Output{Output::Stream::standardError, "error: x\n"}},
    };
    // Pins key order and number format as well as content: whole seconds and coordinates keep a
    // decimal, as in 0.0 and 400.0, and the last line also ends in a newline.
    EXPECT_EQ(
        serializeTimeline(timeline),
        "{\"t\":0.0,\"kind\":\"key\",\"keyCode\":0,\"down\":true,\"text\":\"\xf0\x9f\x91\x8d\"}\n"
        "{\"t\":0.0,\"kind\":\"key\",\"keyCode\":123,\"down\":false,\"flags\":131072,"
        "\"source\":2}\n"
        "{\"t\":0.25,\"kind\":\"sleep\",\"seconds\":0.054}\n"
        "{\"t\":0.25,\"kind\":\"mouse\",\"type\":1,\"x\":640.5,\"y\":400.0,\"source\":1}\n"
        "{\"t\":0.5,\"kind\":\"set-attribute\",\"attribute\":\"AXSelectedTextRange\","
        "\"value\":{\"location\":1,\"length\":2},\"result\":0}\n"
        "{\"t\":0.5,\"kind\":\"pasteboard\",\"operation\":\"set-data\",\"type\":\"t\","
        "\"data\":\"AA==\"}\n"
        "{\"t\":0.5,\"kind\":\"activate\",\"pid\":7,\"options\":3,\"accepted\":true}\n"
        "{\"t\":0.5,\"kind\":\"prompt\"}\n"
        "{\"t\":0.5,\"kind\":\"stderr\",\"text\":\"error: x\\n\"}\n");
}

}  // namespace
}  // namespace kiv::platform::sim
