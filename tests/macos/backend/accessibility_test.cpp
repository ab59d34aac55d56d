// The accessibility service over the emulated frameworks, with a desktop whose answers each test
// sets: what the backend passes on, refuses and carries exactly. Every test ends with the
// frameworks' references balanced.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/macos/cf_values.h"
#include "KivMacHelper/platform/macos/macos_accessibility.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "tests/macos/emulation/framework_session.h"

namespace kiv::platform::macos {
namespace {

// Holds nothing, because the scripted accessibility never looks at the element it is asked about.
class ScriptedElement final : public ElementRef {};

// An accessibility that answers every element alike, from `answers`, and records what reaches it.
// A write it accepts shows at the read `readsUntilShown` after it (1: the next one), or never.
class ScriptedAccessibility final : public Accessibility {
public:
    // The transparent comparison lets a string_view be looked up without building a string. A name
    // that is not in the map answers axAttributeUnsupported.
    std::map<std::string, AttributeResult, std::less<>> answers;
    std::optional<int> readsUntilShown = 1;
    std::vector<std::pair<std::string, AttributeValue>> writes;
    std::vector<AttributeValue> parameters;
    // Counts reads, writes and other questions about an element, but not the trust checks or the
    // making of the system-wide element. An unchanged count therefore shows that a call was
    // stopped in the backend.
    int calls = 0;
    int prompts = 0;
    // The frameworks answer an untrusted process's questions to elements with nothing.
    bool trusted = true;

    bool isProcessTrusted() override { return trusted; }
    bool isProcessTrustedWithPrompt() override {
        ++prompts;
        return false;
    }
    Element createSystemWideElement() override { return std::make_shared<ScriptedElement>(); }
    AttributeResult copyAttributeValue(const Element&, std::string_view attribute) override {
        ++calls;
        return answer(attribute);
    }
    AttributeResult copyParameterizedAttributeValue(const Element&, std::string_view attribute,
                                                    const AttributeValue& parameter) override {
        ++calls;
        parameters.push_back(parameter);
        return answer(attribute);
    }
    AXError setAttributeValue(const Element&, std::string_view attribute,
                              const AttributeValue& value) override {
        ++calls;
        writes.emplace_back(std::string(attribute), value);
        // The write is accepted at once, but reads keep giving the old answer until the pending
        // value falls due. Without a count nothing is scheduled, though `writes` still records the
        // attempt.
        if (readsUntilShown) {
            pending_[std::string(attribute)] = {value, *readsUntilShown};
        }
        return axSuccess;
    }
    SettableResult isAttributeSettable(const Element&, std::string_view) override {
        ++calls;
        return {axSuccess, true};
    }
    std::optional<ProcessId> processIdentifier(const Element&) override {
        ++calls;
        return 4242;
    }

private:
    struct Pending {
        AttributeValue value;
        int readsLeft = 0;
    };

    // Each read of an attribute with a pending write counts down. With 4 left, three reads give
    // the old answer and the fourth moves the written value into `answers`, where it stays for
    // later reads.
    AttributeResult answer(std::string_view attribute) {
        const auto pending = pending_.find(attribute);
        if (pending != pending_.end() && --pending->second.readsLeft <= 0) {
            answers[std::string(attribute)] = AttributeResult::success(pending->second.value);
            pending_.erase(pending);
        }
        const auto found = answers.find(attribute);
        return found != answers.end() ? found->second
                                      : AttributeResult::failure(axAttributeUnsupported);
    }

    std::map<std::string, Pending, std::less<>> pending_;
};

class MacosAccessibilityTest : public ::testing::Test {
protected:
    MacosAccessibilityTest() {
        const Platform simulatedServices = simulated.platform();
        // The emulated frameworks put their accessibility questions to `scripted`, so a test
        // decides what an application answers. The other services come from the simulated desktop.
        session.emplace(Platform{scripted, simulatedServices.workspace,
                                 simulatedServices.pasteboard, simulatedServices.events,
                                 simulatedServices.clock, simulatedServices.console,
                                 simulatedServices.runControl});
    }

    // Runs after the test body, when its local elements are gone, so a reference still held by
    // then is out of balance.
    void TearDown() override {
        const emulation::ReferenceVerdict verdict = session->finish();
        EXPECT_TRUE(verdict.clean()) << emulation::describe(verdict);
    }

    // The focused element as the program finds it: through the system-wide element.
    Element focused() {
        scripted.answers["AXFocusedUIElement"] =
            AttributeResult::success(Element(std::make_shared<ScriptedElement>()));
        // Asking through the backend yields an element that it accepts in later calls. The read
        // also adds to `scripted.calls`.
        const AttributeResult focus = accessibility.copyAttributeValue(
            accessibility.createSystemWideElement(), "AXFocusedUIElement");
        const auto* element = std::get_if<Element>(&focus.value);
        // Null means that the answer held no element, so tests assert on the result before they
        // use it.
        return element != nullptr ? *element : nullptr;
    }

    sim::Desktop desktop;
    sim::SimulatedDesktop simulated{desktop};
    // The backend waits on this clock and the tests read it, so the length of a wait can be
    // checked closely.
    Clock& clock = simulated.platform().clock;
    ScriptedAccessibility scripted;
    // Declared after `scripted` and `simulated` because it works on their services and must be
    // destroyed before them. It stays empty until the constructor body has a platform to give it.
    std::optional<emulation::FrameworkSession> session;
    MacosAccessibility accessibility{clock};
};

// A read that failed answers no value, whatever came.
void expectFailed(const AttributeResult& result) {
    EXPECT_NE(result.error, axSuccess);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(result.value));
}

TEST_F(MacosAccessibilityTest, AValueOfAnotherTypeThanTheTableSaysIsAFailedRead) {
    struct Case {
        std::string attribute;
        AttributeResult answer;
        bool passedOn;
    };
    // Point and Size both hold two numbers, so mixing them up would go unnoticed unless the kind
    // of box is checked. AXWindow needs an element; a text that spells the same name will not do.
    const std::vector<Case> cases = {
        {"AXRole", AttributeResult::success(3.0), false},
        {"AXValue", AttributeResult::success(true), false},
        {"AXValue", AttributeResult::boxed(Range{0, 2}), false},
        {"AXSelectedTextRange", AttributeResult::boxed(Point{1, 2}), false},
        {"AXPosition", AttributeResult::boxed(Size{1, 2}), false},
        {"AXSize", AttributeResult::boxed(Point{1, 2}), false},
        {"AXWindow", AttributeResult::success(std::string("AXWindow")), false},
        {"AXFocusedWindow", AttributeResult::boxed(Rect{}), false},
        // What the table says passes; what it does not name passes as it comes.
        {"AXSelectedTextRange", AttributeResult::boxed(Range{3, 2}), true},
        {"AXNumberOfCharacters", AttributeResult::success(5.0), true},
        {"AXEnabled", AttributeResult::success(false), true},
    };
    const Element element = focused();
    ASSERT_NE(element, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        scripted.answers[c.attribute] = c.answer;
        const AttributeResult read = accessibility.copyAttributeValue(element, c.attribute);
        if (c.passedOn) {
            EXPECT_EQ(read.error, axSuccess);
            // The index gives only the kind of value, so 5.0 and false are checked by kind, while
            // boxes are compared by content as well. A false must arrive as a value, not as a
            // failed read.
            EXPECT_EQ(read.value.index(), c.answer.value.index());
            if (const auto* box = std::get_if<AXValueBox>(&read.value)) {
                EXPECT_EQ(*box, std::get<AXValueBox>(c.answer.value));
            }
        } else {
            expectFailed(read);
        }
    }
}

TEST_F(MacosAccessibilityTest, BoundsForRangeTakesARangeAndAnswersOnlyARectangle) {
    const Element element = focused();
    ASSERT_NE(element, nullptr);
    // The width of zero is deliberate input: a rectangle without extent is still a rectangle and
    // has to pass unchanged.
    const Rect bounds{{10, 20}, {0, 18}};

    scripted.answers["AXBoundsForRange"] = AttributeResult::boxed(bounds);
    const AttributeResult read = accessibility.copyParameterizedAttributeValue(
        element, "AXBoundsForRange", AXValueBox(Range{4, 1}));
    ASSERT_EQ(read.error, axSuccess);
    EXPECT_EQ(std::get<AXValueBox>(read.value), AXValueBox(bounds));
    ASSERT_EQ(scripted.parameters.size(), 1u);
    EXPECT_EQ(std::get<AXValueBox>(scripted.parameters[0]), AXValueBox(Range{4, 1}));

    // The parameter is a proper range this time, so the question reaches the application and it is
    // the answer that gets refused.
    scripted.answers["AXBoundsForRange"] = AttributeResult::boxed(Size{8, 18});
    expectFailed(accessibility.copyParameterizedAttributeValue(element, "AXBoundsForRange",
                                                               AXValueBox(Range{4, 1})));

    // A parameter of another kind is refused before it reaches the application.
    EXPECT_EQ(
        accessibility
            .copyParameterizedAttributeValue(element, "AXBoundsForRange", AXValueBox(Point{4, 1}))
            .error,
        axIllegalArgument);
    // Both entries come from the two range requests above; the Point added none.
    EXPECT_EQ(scripted.parameters.size(), 2u);
}

TEST_F(MacosAccessibilityTest, WritesOfAnotherTypeThanTheTableSaysAreRefused) {
    const Element element = focused();
    ASSERT_NE(element, nullptr);
    // Three different mismatches follow: a box for a text, a text for a box, and no value at all.
    EXPECT_EQ(accessibility.setAttributeValue(element, "AXValue", AXValueBox(Range{0, 1})),
              axIllegalArgument);
    EXPECT_EQ(accessibility.setAttributeValue(element, "AXSelectedTextRange", std::string("0 1")),
              axIllegalArgument);
    EXPECT_EQ(accessibility.setAttributeValue(element, "AXValue", std::monostate{}),
              axIllegalArgument);
    EXPECT_TRUE(scripted.writes.empty());

    EXPECT_EQ(
        accessibility.setAttributeValue(element, "AXSelectedTextRange", AXValueBox(Range{2, 3})),
        axSuccess);
    ASSERT_EQ(scripted.writes.size(), 1u);
    EXPECT_EQ(std::get<AXValueBox>(scripted.writes[0].second), AXValueBox(Range{2, 3}));
}

TEST_F(MacosAccessibilityTest, AWriteAnswersSuccessOnlyOnceItReadsBack) {
    struct Case {
        std::optional<int> readsUntilShown;
        AXError answer;
        double waitedAtLeast;
        double waitedAtMost;
    };
    // After a write the backend reads until the value shows, waiting one interval between reads.
    // Shown at the first read costs no wait, shown at the fourth costs three intervals. A value
    // that never shows ends in axCannotComplete, although the application accepted the write, with
    // 0.05 s of slack over the limit.
    const std::vector<Case> cases = {
        {1, axSuccess, 0, 0},
        {4, axSuccess, 3 * writeReadBackInterval, 3 * writeReadBackInterval},
        {std::nullopt, axCannotComplete, writeShowsWithin, writeShowsWithin + 0.05},
    };
    const Element element = focused();
    ASSERT_NE(element, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readsUntilShown.value_or(-1));
        scripted.readsUntilShown = c.readsUntilShown;
        // The previous case leaves {5, 2} in `answers`. Without this reset the next one would read
        // it back at the first try and not wait at all.
        scripted.answers["AXSelectedTextRange"] = AttributeResult::boxed(Range{0, 0});
        const double start = clock.now();
        EXPECT_EQ(accessibility.setAttributeValue(element, "AXSelectedTextRange",
                                                  AXValueBox(Range{5, 2})),
                  c.answer);
        // The tiny tolerance absorbs rounding when fractions of a second are added up.
        EXPECT_GE(clock.now() - start, c.waitedAtLeast - 1e-9);
        EXPECT_LE(clock.now() - start, c.waitedAtMost + 1e-9);
    }
}

TEST_F(MacosAccessibilityTest, AnElementOfAnotherBackendNeverReachesTheFrameworks) {
    // A real element, but one made by the simulated desktop's accessibility. Together with the
    // null one it covers a wrong type and no element at all.
    const Element foreign = simulated.platform().accessibility.createSystemWideElement();
    const Element nothing;
    const Element own = focused();
    // Taken after `focused`, whose own read already raised the count.
    const int callsBefore = scripted.calls;
    for (const Element& element : {foreign, nothing}) {
        EXPECT_EQ(accessibility.copyAttributeValue(element, "AXRole").error, axIllegalArgument);
        EXPECT_EQ(accessibility
                      .copyParameterizedAttributeValue(element, "AXBoundsForRange",
                                                       AXValueBox(Range{0, 1}))
                      .error,
                  axIllegalArgument);
        EXPECT_EQ(accessibility.setAttributeValue(element, "AXValue", std::string("x")),
                  axIllegalArgument);
        EXPECT_FALSE(accessibility.isAttributeSettable(element, "AXValue").settable);
        EXPECT_EQ(accessibility.processIdentifier(element), std::nullopt);
        // Nor as a value written to an element of ours.
        EXPECT_EQ(accessibility.setAttributeValue(own, "AXTitleUIElement", element),
                  axIllegalArgument);
    }
    EXPECT_EQ(scripted.calls, callsBefore);
    // The same backend still answers for its own element, so the refusals above were due to the
    // elements. This has to follow the count check because it adds a call.
    EXPECT_EQ(accessibility.processIdentifier(own), 4242);
}

TEST_F(MacosAccessibilityTest, TextsCrossTheFrameworksExactlyBothWays) {
    // The second text gives its length because a plain literal would end at the NUL. None of these
    // may be cut short, normalised or lose its leading mark: the e and its accent must stay two
    // code points.
    const std::vector<std::string> texts = {
        "",
        std::string("a\0b", 3),
        "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD",  // a hand with a skin tone: two pairs
        "e\xCC\x81",                         // e and a combining acute accent
        "\xEF\xBB\xBF"
        "after a leading U+FEFF",  // a byte-order mark as text
        "line\r\nbreaks\u2028and\ttabs",
        std::string(5000, 'x') + "\xF0\x9F\x98\x80",  // long, ending beyond the BMP
    };
    const Element element = focused();
    ASSERT_NE(element, nullptr);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        scripted.writes.clear();
        // Success already includes one read back of the same text, since `readsUntilShown` is 1
        // here.
        ASSERT_EQ(accessibility.setAttributeValue(element, "AXValue", text), axSuccess);
        ASSERT_EQ(scripted.writes.size(), 1u);
        EXPECT_EQ(std::get<std::string>(scripted.writes[0].second), text);

        scripted.answers["AXValue"] = AttributeResult::success(text);
        const AttributeResult read = accessibility.copyAttributeValue(element, "AXValue");
        ASSERT_EQ(read.error, axSuccess);
        EXPECT_EQ(std::get<std::string>(read.value), text);
    }
    // Bytes that are not UTF-8 are no text to write.
    scripted.writes.clear();
    // The byte FF never occurs in UTF-8, and ED A0 80 below would encode the surrogate U+D800,
    // which UTF-8 does not allow.
    EXPECT_EQ(accessibility.setAttributeValue(element, "AXValue", std::string("ab\xFF")),
              axIllegalArgument);
    EXPECT_EQ(accessibility.setAttributeValue(element, "AXValue", std::string("\xED\xA0\x80")),
              axIllegalArgument);
    EXPECT_TRUE(scripted.writes.empty());
}

TEST_F(MacosAccessibilityTest, AStringHoldingALoneSurrogateIsNoText) {
    auto& registry = session->registry();
    // Built straight from UTF-16 units, since valid UTF-8 could not carry a lone surrogate this
    // far.
    const CFRef<CFStringRef> lone =
        adoptCF<CFStringRef>(registry.adopt(std::make_unique<KivCFString>(u"ab\xD83D"), "test"));
    const CFRef<CFStringRef> paired = adoptCF<CFStringRef>(
        registry.adopt(std::make_unique<KivCFString>(u"ab\xD83D\xDE00"), "test"));
    // D83D alone has no UTF-8 form, so the whole string gives no value rather than a shortened
    // "ab". Followed by DE00 it makes U+1F600, the four bytes expected below.
    EXPECT_EQ(stringValue(lone.get()), std::nullopt);
    EXPECT_EQ(stringValue(paired.get()), "ab\xF0\x9F\x98\x80");
}

TEST_F(MacosAccessibilityTest, ThePromptIsAskedForOnlyByTheCallThatPromptsAndCallsAreBounded) {
    scripted.trusted = false;
    EXPECT_FALSE(accessibility.isProcessTrusted());
    // The quiet check must leave the user undisturbed even when the process is untrusted; the
    // count rises to 1 with the prompting call alone.
    EXPECT_EQ(scripted.prompts, 0);
    EXPECT_FALSE(accessibility.isProcessTrustedWithPrompt());
    EXPECT_EQ(scripted.prompts, 1);

    // This test does not call `focused`, which would make a system-wide element and so set the
    // timeout before this check.
    EXPECT_EQ(session->messagingTimeout(), std::nullopt);
    const Element systemWide = accessibility.createSystemWideElement();
    EXPECT_EQ(session->messagingTimeout(), accessibilityMessagingTimeout);
}

}  // namespace
}  // namespace kiv::platform::macos
