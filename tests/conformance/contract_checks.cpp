#include "tests/conformance/contract_checks.h"

#include <gtest/gtest.h>

#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::conformance {
namespace {

using platform::AttributeResult;
using platform::AXValueBox;
using platform::Element;
using platform::Platform;
using platform::Range;
namespace ax = platform::ax;

// The one backend a check runs on: connected for the check, gone with it.
class Run {
public:
    explicit Run(ConformanceDesktop& desktop) : backend_(desktop.connect()) {
        if (!backend_) {
            throw std::runtime_error("the row's backend does not connect to its desktop");
        }
        platform_.emplace(backend_->platform());
    }
    Platform& operator*() { return *platform_; }
    Platform* operator->() { return &*platform_; }

private:
    std::unique_ptr<platform::Backend> backend_;
    std::optional<Platform> platform_;
};

std::string describe(const AttributeResult& result) {
    static const char* const kinds[] = {"nothing",   "a string",   "a number",
                                        "a boolean", "an element", "a box"};
    return "error " + std::to_string(result.error) + " with " + kinds[result.value.index()];
}

Element elementOf(const AttributeResult& result) {
    const auto* element = std::get_if<Element>(&result.value);
    return result.error == platform::axSuccess && element != nullptr ? *element : nullptr;
}

Element focusedElement(Platform& p) {
    return elementOf(p.accessibility.copyAttributeValue(p.accessibility.createSystemWideElement(),
                                                        ax::focusedUIElement));
}

std::optional<std::string> valueOf(Platform& p, const Element& element) {
    const AttributeResult result = p.accessibility.copyAttributeValue(element, ax::value);
    const auto* text = std::get_if<std::string>(&result.value);
    if (result.error != platform::axSuccess || text == nullptr) {
        return std::nullopt;
    }
    return *text;
}

template <typename Box>
std::optional<Box> boxOf(const AttributeResult& result) {
    const auto* box = std::get_if<AXValueBox>(&result.value);
    if (result.error != platform::axSuccess || box == nullptr ||
        !std::holds_alternative<Box>(*box)) {
        return std::nullopt;
    }
    return std::get<Box>(*box);
}

std::optional<Range> selectionOf(Platform& p, const Element& element) {
    return boxOf<Range>(p.accessibility.copyAttributeValue(element, ax::selectedTextRange));
}

// One press of `key`, down and up, from a private source, typing `units` when it carries text
// (keyUnicodeText); whether the desktop took both.
bool postPress(Platform& p, platform::VirtualKey key, std::u16string_view units = {}) {
    const auto source = p.events.createEventSource(platform::EventSourceState::privateState);
    bool taken = true;
    for (const bool down : {true, false}) {
        const auto event = p.events.createKeyboardEvent(source.get(), key, down);
        if (!event) {
            return false;
        }
        if (key == platform::keyUnicodeText) {
            event->setUnicodeString(units);
        }
        taken = p.events.post(platform::EventTapLocation::hid, *event) && taken;
    }
    return taken;
}

bool postTyped(Platform& p, std::u16string_view units) {
    return postPress(p, platform::keyUnicodeText, units);
}

// Command+V from a private source, as the program pastes.
bool postPaste(Platform& p) {
    const auto source = p.events.createEventSource(platform::EventSourceState::privateState);
    bool taken = true;
    for (const auto& [key, down] : {std::pair{platform::keyCommand, true},
                                    {platform::keyV, true},
                                    {platform::keyV, false},
                                    {platform::keyCommand, false}}) {
        const auto event = p.events.createKeyboardEvent(source.get(), key, down);
        if (!event) {
            return false;
        }
        if (key == platform::keyV || down) {
            event->setFlags(platform::flagCommand);
        }
        taken = p.events.post(platform::EventTapLocation::hid, *event) && taken;
    }
    return taken;
}

// Asks the backend for the application in front until it is `pid`, for at most five seconds of
// the backend's own clock; the last answer.
std::optional<platform::ProcessId> frontmostOnceItIs(Platform& p, platform::ProcessId pid) {
    const double deadline = p.clock.now() + 5;
    for (;;) {
        const auto front = p.workspace.frontmostApplication();
        if ((front && front->pid == pid) || p.clock.now() > deadline) {
            return front ? std::optional(front->pid) : std::nullopt;
        }
        p.clock.sleep(0.05);
    }
}

// ---- Attributes: the table's value types, and failure as an answer with nothing in it.

enum class Held { string, element, point, size, range };

bool holds(const AttributeResult& result, Held held) {
    const auto* box = std::get_if<AXValueBox>(&result.value);
    switch (held) {
        case Held::string:
            return std::holds_alternative<std::string>(result.value);
        case Held::element:
            return std::holds_alternative<Element>(result.value) &&
                   std::get<Element>(result.value) != nullptr;
        case Held::point:
            return box != nullptr && std::holds_alternative<platform::Point>(*box);
        case Held::size:
            return box != nullptr && std::holds_alternative<platform::Size>(*box);
        case Held::range:
            return box != nullptr && std::holds_alternative<Range>(*box);
    }
    return false;
}

// Every attribute of the table, asked of what the table asks it of, either fails with no value
// or holds the table's type; the ones every check stands on succeed.
void expectAttributesOfTheirTypes(ConformanceDesktop& desktop, const RowPromises& promises) {
    desktop.showField("typed \U0001F44D\U0001F3FD here");
    Run run(desktop);
    auto& accessibility = run->accessibility;
    const Element systemWide = accessibility.createSystemWideElement();
    ASSERT_NE(systemWide, nullptr);
    const Element field = focusedElement(*run);
    ASSERT_NE(field, nullptr);
    const Element application =
        elementOf(accessibility.copyAttributeValue(systemWide, ax::focusedApplication));
    ASSERT_EQ(application != nullptr, promises.answersFocusedApplication);
    const Element window = elementOf(accessibility.copyAttributeValue(field, ax::window));

    struct Asked {
        const char* of;
        Element element;
        std::string_view attribute;
        Held held;
        bool required;
    };
    const std::vector<Asked> table = {
        {"the system-wide element", systemWide, ax::focusedUIElement, Held::element, true},
        {"the system-wide element", systemWide, ax::focusedApplication, Held::element,
         promises.answersFocusedApplication},
        {"the application", application, ax::focusedWindow, Held::element, false},
        {"the application", application, ax::role, Held::string, false},
        {"the field", field, ax::role, Held::string, true},
        {"the field", field, ax::subrole, Held::string, false},
        {"the field", field, ax::value, Held::string, true},
        {"the field", field, ax::selectedTextRange, Held::range, true},
        {"the field", field, ax::position, Held::point, false},
        {"the field", field, ax::size, Held::size, false},
        {"the field", field, ax::window, Held::element, false},
        {"its window", window, ax::position, Held::point, false},
        {"its window", window, ax::size, Held::size, false},
    };
    for (const Asked& asked : table) {
        if (asked.element == nullptr) {
            continue;  // the read of the application or window failed, as it may
        }
        const AttributeResult result =
            accessibility.copyAttributeValue(asked.element, asked.attribute);
        const std::string what =
            std::string(asked.attribute) + " of " + asked.of + ": " + describe(result);
        if (result.error == platform::axSuccess) {
            EXPECT_TRUE(holds(result, asked.held)) << what;
        } else {
            EXPECT_FALSE(asked.required) << what;
            EXPECT_TRUE(std::holds_alternative<std::monostate>(result.value)) << what;
        }
    }
    EXPECT_EQ(valueOf(*run, field), "typed \U0001F44D\U0001F3FD here");
    // 6 + 4 + 5 units: the emoji and its skin tone are two units each.
    EXPECT_EQ(selectionOf(*run, field), (Range{15, 0}));
}

// An element from elsewhere (another backend's, or none of any) and an attribute the element
// does not have fail, with nothing in the answer.
class ForeignElement final : public platform::ElementRef {};

void expectMissingAttributesToFailEmpty(ConformanceDesktop& desktop, const RowPromises&) {
    desktop.showField("some text");
    Run run(desktop);
    auto& accessibility = run->accessibility;
    const Element field = focusedElement(*run);
    ASSERT_NE(field, nullptr);
    const Element systemWide = accessibility.createSystemWideElement();
    const Element foreign = std::make_shared<ForeignElement>();

    struct Asked {
        const char* what;
        Element element;
        std::string_view attribute;
    };
    for (const Asked& asked : std::vector<Asked>{
             {"an attribute no element has, of the field", field, "AXNoSuchAttribute"},
             {"the system-wide element's text", systemWide, ax::value},
             {"a foreign element's text", foreign, ax::value},
             {"a foreign element's role", foreign, ax::role},
         }) {
        const AttributeResult result =
            accessibility.copyAttributeValue(asked.element, asked.attribute);
        EXPECT_NE(result.error, platform::axSuccess) << asked.what;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(result.value))
            << asked.what << ": " << describe(result);
    }
    const AttributeResult bounds = accessibility.copyParameterizedAttributeValue(
        foreign, ax::boundsForRange, AttributeResult::boxed(Range{0, 1}).value);
    EXPECT_NE(bounds.error, platform::axSuccess);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(bounds.value)) << describe(bounds);
    EXPECT_NE(accessibility.setAttributeValue(foreign, ax::value, std::string("lost")),
              platform::axSuccess);
    EXPECT_NE(accessibility.isAttributeSettable(foreign, ax::value).error, platform::axSuccess);
    EXPECT_EQ(accessibility.processIdentifier(foreign), std::nullopt);
    EXPECT_EQ(desktop.fieldText(), "some text");
}

// Each read may hand out a new handle for the same object: two reads of the focus both reach the
// field, and the first still does after the second was made.
void expectElementsReadAfresh(ConformanceDesktop& desktop, const RowPromises&) {
    desktop.showField("same field");
    Run run(desktop);
    const Element first = focusedElement(*run);
    const Element second = focusedElement(*run);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(valueOf(*run, second), "same field");
    EXPECT_EQ(valueOf(*run, first), "same field");
    EXPECT_EQ(run->accessibility.processIdentifier(first),
              run->accessibility.processIdentifier(second));
}

// ---- Writes show.

void expectValueWriteToShow(ConformanceDesktop& desktop, const RowPromises&) {
    desktop.showField("before");
    Run run(desktop);
    const Element field = focusedElement(*run);
    ASSERT_NE(field, nullptr);
    const platform::SettableResult settable =
        run->accessibility.isAttributeSettable(field, ax::value);
    ASSERT_EQ(settable.error, platform::axSuccess);
    ASSERT_TRUE(settable.settable);
    const std::string written = "after: h\u00e9llo \U0001F44D\U0001F3FD w\u00f6rld";
    ASSERT_EQ(run->accessibility.setAttributeValue(field, ax::value, written), platform::axSuccess);
    // No wait between: the write answered once the field showed it.
    EXPECT_EQ(valueOf(*run, field), written);
    EXPECT_EQ(desktop.fieldText(), written);
}

// The selection counts UTF-16 units: a range over the emoji selects the emoji alone, as the
// character typed over it shows in the field.
void expectSelectionInUtf16Units(ConformanceDesktop& desktop, const RowPromises&) {
    desktop.showField("a\U0001F44Db");
    Run run(desktop);
    const Element field = focusedElement(*run);
    ASSERT_NE(field, nullptr);
    for (const Range range : {Range{3, 0}, Range{1, 2}, Range{0, 4}, Range{1, 2}}) {
        ASSERT_EQ(run->accessibility.setAttributeValue(field, ax::selectedTextRange,
                                                       AttributeResult::boxed(range).value),
                  platform::axSuccess)
            << range.location << "+" << range.length;
        EXPECT_EQ(selectionOf(*run, field), range) << range.location << "+" << range.length;
    }
    ASSERT_TRUE(postTyped(*run, u"x"));
    EXPECT_EQ(valueOf(*run, field), "axb");
    EXPECT_EQ(desktop.fieldText(), "axb");
}

// ---- Posted input is read.

// A text typed a character at a time is read through accessibility right after each post, with
// no wait between, and so are the caret moved and a character erased; where the desktop types
// only its keymap's characters, post refuses another and nothing of it arrives.
void expectTypedTextReadRightAfterPost(ConformanceDesktop& desktop, const RowPromises& promises) {
    desktop.showField("start ");
    Run run(desktop);
    const Element field = focusedElement(*run);
    ASSERT_NE(field, nullptr);
    const bool anyCharacter = promises.typedText == TypedText::anyCharacter;
    const std::vector<std::string> pieces =
        anyCharacter ? std::vector<std::string>{"\u00e9", "\U0001F44D\U0001F3FD", "\u65e5", "x"}
                     : std::vector<std::string>{"x", "Y", "7", "?"};
    std::string expected = "start ";
    for (const std::string& piece : pieces) {
        ASSERT_TRUE(postTyped(*run, text::toUtf16(piece))) << piece;
        expected += piece;
        EXPECT_EQ(valueOf(*run, field), expected) << "right after " << piece;
    }
    if (!anyCharacter) {
        EXPECT_FALSE(postTyped(*run, u"\u00e9"));
        EXPECT_EQ(valueOf(*run, field), expected);
    }
    // Keys that move and erase are read as soon: Left passes the last piece, Backspace erases
    // the one before it.
    const std::int64_t end = text::utf16Length(expected);
    ASSERT_TRUE(postPress(*run, platform::keyLeftArrow));
    EXPECT_EQ(selectionOf(*run, field), (Range{end - 1, 0}));
    ASSERT_TRUE(postPress(*run, platform::keyBackspace));
    expected.erase(expected.size() - pieces[3].size() - pieces[2].size(), pieces[2].size());
    EXPECT_EQ(valueOf(*run, field), expected);
    EXPECT_EQ(desktop.fieldText(), expected);
}

// ---- Geometry.

AttributeResult boundsOf(Platform& p, const Element& element, Range range) {
    return p.accessibility.copyParameterizedAttributeValue(element, ax::boundsForRange,
                                                           AttributeResult::boxed(range).value);
}

// The bounds of a character lie inside the element that holds it; where the desktop does not
// place elements, neither is answered.
void expectBoundsInsideTheElement(ConformanceDesktop& desktop, const RowPromises& promises) {
    desktop.showField("some text");
    Run run(desktop);
    auto& accessibility = run->accessibility;
    const Element field = focusedElement(*run);
    ASSERT_NE(field, nullptr);
    const AttributeResult position = accessibility.copyAttributeValue(field, ax::position);
    if (!promises.placesElements) {
        for (const AttributeResult& unplaced : {position, boundsOf(*run, field, Range{0, 1})}) {
            EXPECT_NE(unplaced.error, platform::axSuccess);
            EXPECT_TRUE(std::holds_alternative<std::monostate>(unplaced.value))
                << describe(unplaced);
        }
        return;
    }
    const auto origin = boxOf<platform::Point>(position);
    const auto size = boxOf<platform::Size>(accessibility.copyAttributeValue(field, ax::size));
    ASSERT_TRUE(origin && size);
    EXPECT_GT(size->width, 0);
    EXPECT_GT(size->height, 0);
    for (const Range range : {Range{0, 1}, Range{4, 1}, Range{8, 1}}) {
        const auto bounds = boxOf<platform::Rect>(boundsOf(*run, field, range));
        ASSERT_TRUE(bounds) << range.location;
        // A pixel of slack for toolkits that round the field's frame and the glyph's apart.
        EXPECT_GE(bounds->origin.x, origin->x - 1) << range.location;
        EXPECT_GE(bounds->origin.y, origin->y - 1) << range.location;
        EXPECT_LE(bounds->origin.x + bounds->size.width, origin->x + size->width + 1)
            << range.location;
        EXPECT_LE(bounds->origin.y + bounds->size.height, origin->y + size->height + 1)
            << range.location;
        EXPECT_GT(bounds->size.height, 0) << range.location;
    }
}

// ---- Applications.

// The application in front is the same whoever is asked: the workspace, the system-wide
// element's focused application and focused element, and the display server itself.
void expectFocusedApplicationInFront(ConformanceDesktop& desktop, const RowPromises& promises) {
    desktop.showField("x");
    Run run(desktop);
    auto& accessibility = run->accessibility;
    const AttributeResult focusedApplication = accessibility.copyAttributeValue(
        accessibility.createSystemWideElement(), ax::focusedApplication);
    const auto front = run->workspace.frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, desktop.fieldApplication());
    if (promises.answersFocusedApplication) {
        const Element application = elementOf(focusedApplication);
        ASSERT_NE(application, nullptr) << describe(focusedApplication);
        EXPECT_EQ(accessibility.processIdentifier(application), front->pid);
    } else {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(focusedApplication.value))
            << describe(focusedApplication);
    }
    EXPECT_EQ(accessibility.processIdentifier(focusedElement(*run)), front->pid);
    EXPECT_EQ(desktop.frontApplication(), front->pid);
    EXPECT_EQ(run->workspace.runningApplication(front->pid), front);
}

// The second application comes to the front once activated, and the first once activated back;
// a desktop that declines activation says so and leaves the front alone.
void expectActivationToBringToFront(ConformanceDesktop& desktop, const RowPromises& promises) {
    desktop.showField("x");
    Run run(desktop);
    const platform::ProcessId first = desktop.fieldApplication();
    const platform::ProcessId second = desktop.secondApplication();
    if (!promises.activates) {
        EXPECT_FALSE(run->workspace.activate(second, platform::activateIgnoringOtherApps));
        const auto front = run->workspace.frontmostApplication();
        EXPECT_EQ(front ? front->pid : 0, first);
        EXPECT_EQ(desktop.frontApplication(), first);
        return;
    }
    for (const platform::ProcessId pid : {second, first}) {
        EXPECT_TRUE(run->workspace.activate(pid, platform::activateIgnoringOtherApps)) << pid;
        EXPECT_EQ(frontmostOnceItIs(*run, pid), pid);
        EXPECT_EQ(desktop.frontApplication(), pid);
    }
}

// ---- The pasteboard.

// A new item each clear, its text and marker what another application reads, and what a paste
// key posted after it pastes.
void expectPasteboardItemPasted(ConformanceDesktop& desktop, const RowPromises&) {
    desktop.showField("");
    Run run(desktop);
    auto& pasteboard = run->pasteboard;
    const std::int64_t first = pasteboard.clearContents();
    const std::int64_t second = pasteboard.clearContents();
    EXPECT_GT(second, first);
    const std::string text = "pasted: h\u00e9llo \U0001F44D\U0001F3FD";
    EXPECT_TRUE(pasteboard.setString(text, platform::pasteboardTypeString));
    EXPECT_TRUE(pasteboard.setData("", "org.nspasteboard.TransientType"));
    ASSERT_TRUE(postPaste(*run));
    const Element field = focusedElement(*run);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(valueOf(*run, field), text);
    EXPECT_EQ(desktop.fieldText(), text);
    if (const auto item = desktop.clipboard()) {
        EXPECT_EQ(item->text, text);
        EXPECT_TRUE(item->transient);
    }
}

// ---- Events.

void expectNoModifierHeld(ConformanceDesktop& desktop, const RowPromises&) {
    Run run(desktop);
    EXPECT_EQ(run->events.flagsState(platform::EventSourceState::combinedSessionState), 0u);
}

// A mouse event is made for a point on the screen and for none beyond every screen: a desktop
// would click at its edge instead.
void expectNoMouseEventOffEveryScreen(ConformanceDesktop& desktop, const RowPromises& promises) {
    Run run(desktop);
    auto& events = run->events;
    const auto source = events.createEventSource(platform::EventSourceState::privateState);
    const auto mouse = [&](platform::Point at) {
        return events.createMouseEvent(source.get(), platform::MouseEventType::mouseMoved, at,
                                       platform::MouseButton::left);
    };
    EXPECT_NE(mouse({1, 1}), nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<platform::Point> off = {{nan, 10}, {10, infinity}, {-infinity, -infinity}};
    if (promises.knowsItsScreens) {
        off.insert(off.end(), {{-50000, 10}, {10, -50000}, {50000, 50000}});
    }
    for (const platform::Point at : off) {
        EXPECT_EQ(mouse(at), nullptr) << at.x << ", " << at.y;
    }
}

void expectRunLoopToReturnWithNoTap(ConformanceDesktop& desktop, const RowPromises&) {
    Run run(desktop);
    run->events.runLoopRun();  // a row that blocks here ends by CTest's timeout
}

// A listen-only tap of key presses is made or refused as the row says; where the user's input is
// scripted, a disabled tap misses it and an enabled one receives it, key down then up, on the
// thread that runs the run loop.
void expectListenOnlyTap(ConformanceDesktop& desktop, const RowPromises& promises) {
    Run run(desktop);
    auto& events = run->events;
    std::vector<std::pair<platform::EventType, std::int64_t>> seen;
    bool onAnotherThread = false;
    const auto tap = events.createEventTap(
        platform::EventTapLocation::session, platform::EventTapPlacement::headInsert,
        platform::EventTapOptions::listenOnly,
        platform::eventMaskBit(platform::EventType::keyDown) |
            platform::eventMaskBit(platform::EventType::keyUp),
        [&seen, &onAnotherThread, run = std::this_thread::get_id()](
            platform::EventType type, const platform::TappedEvent& event) {
            onAnotherThread = onAnotherThread || std::this_thread::get_id() != run;
            seen.emplace_back(type, event.integerValueField(platform::EventField::keyboardKeycode));
        });
    if (promises.listenOnlyTap == TapAnswer::refused) {
        EXPECT_EQ(tap, nullptr);
        return;
    }
    ASSERT_NE(tap, nullptr);
    if (promises.listenOnlyTap != TapAnswer::createdAndDelivers) {
        return;
    }
    ASSERT_TRUE(desktop.scriptKeyPress(platform::keyHome));
    events.runLoopRun();
    EXPECT_TRUE(seen.empty()) << "a tap that starts disabled received input";
    ASSERT_TRUE(desktop.scriptKeyPress(platform::keyV));
    events.enableTap(*tap, true);
    events.runLoopRun();
    using platform::EventType;
    EXPECT_EQ(seen, (std::vector<std::pair<EventType, std::int64_t>>{
                        {EventType::keyDown, platform::keyV}, {EventType::keyUp, platform::keyV}}));
    EXPECT_FALSE(onAnotherThread) << "a callback ran outside the run loop's thread";
}

// In the order they run: the activation last, as it moves the front and puts it back.
const std::vector<ContractCheck> checks = {
    {"AttributesHoldTheirTablesTypes", expectAttributesOfTheirTypes},
    {"MissingAttributesFailWithNoValue", expectMissingAttributesToFailEmpty},
    {"ElementsAreReadAfresh", expectElementsReadAfresh},
    {"ValueWriteShowsInTheField", expectValueWriteToShow},
    {"SelectionCountsUtf16Units", expectSelectionInUtf16Units},
    {"TypedTextIsReadRightAfterPost", expectTypedTextReadRightAfterPost},
    {"BoundsForRangeLieInsideTheElement", expectBoundsInsideTheElement},
    {"FocusedApplicationIsTheFrontmost", expectFocusedApplicationInFront},
    {"PasteboardItemIsWhatAPasteKeyPastes", expectPasteboardItemPasted},
    {"NoModifierIsHeld", expectNoModifierHeld},
    {"NoMouseEventOffEveryScreen", expectNoMouseEventOffEveryScreen},
    {"RunLoopReturnsWithNoTap", expectRunLoopToReturnWithNoTap},
    {"ListenOnlyTapIsMadeOrRefused", expectListenOnlyTap},
    {"ActivationBringsTheApplicationToFront", expectActivationToBringToFront},
};

// The row whose suite runs now: its desktop comes up with its first check and goes with the
// suite. A desktop that did not come up fails every check instead of skipping it.
class OnRow : public ::testing::Test {
public:
    OnRow(const ConformanceRow& row, const ContractCheck& check) : row_(row), check_(check) {}

    static void TearDownTestSuite() {
        desktop_.reset();
        started_ = nullptr;
        setUpError_.clear();
    }

protected:
    void SetUp() override {
        if (started_ != &row_) {
            started_ = &row_;
            try {
                desktop_ = row_.bringUp();
            } catch (const std::exception& error) {
                setUpError_ = error.what();
            }
        }
        ASSERT_TRUE(desktop_) << setUpError_;
    }
    void TestBody() override {
        try {
            check_.run(*desktop_, row_.promises);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }

private:
    const ConformanceRow& row_;
    const ContractCheck& check_;
    static inline std::unique_ptr<ConformanceDesktop> desktop_;
    static inline const ConformanceRow* started_ = nullptr;
    static inline std::string setUpError_;
};

void registerRow(const ConformanceRow& row) {
    for (const ContractCheck& check : checks) {
        ::testing::RegisterTest(row.name, check.name, nullptr, nullptr, __FILE__, __LINE__,
                                [&row, &check]() -> ::testing::Test* {
                                    // GoogleTest owns the fixture it asks for.
                                    return std::make_unique<OnRow>(row, check).release();
                                });
    }
}

}  // namespace

const std::vector<ContractCheck>& contractChecks() {
    return checks;
}

int conformanceMain(int argc, char** argv, const char* ctestPrefix,
                    const std::vector<ConformanceRow>& rows) {
    if (argc == 2 && std::string_view(argv[1]) == "--ctest-entries") {
        for (const ConformanceRow& row : rows) {
            std::cout << ctestPrefix << "." << row.name << " " << row.name << "\n";
        }
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    std::string_view only;
    if (argc == 3 && std::string_view(argv[1]) == "--row") {
        only = argv[2];
    }
    for (const ConformanceRow& row : rows) {
        if (only.empty() || only == row.name) {
            registerRow(row);
        }
    }
    return RUN_ALL_TESTS();
}

}  // namespace kiv::conformance
