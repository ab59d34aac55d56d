/*
 * Checks the typed accessibility readers, the settability query, the setters, the trust checks and
 * the focused-element lookup against a scripted service. A test stores a status and a value under
 * an attribute name, calls the function, and compares the outcome. Readers report an unusable
 * answer as an empty optional, while the trust requirement and the focused-element lookup throw a
 * failure whose message is compared.
 */
#include "KivMacHelper/context/typed_attributes.h"

#include <gtest/gtest.h>

#include <map>

#include "KivMacHelper/report/helper_failure.h"

namespace kiv::context {
namespace {

using platform::AttributeResult;
using platform::AXValueBox;

// An accessibility service that answers each attribute with a scripted result, so that the typed
// readers can be shown values no well-behaved desktop would hand them.
class ScriptedAccessibility : public platform::Accessibility {
public:
    bool trusted = true;
    // The transparent comparator lets find take the string_view it is given without building a
    // std::string first.
    std::map<std::string, AttributeResult, std::less<>> attributes;
    std::map<std::string, platform::SettableResult, std::less<>> settable;
    // Starts as a failure, so a test must script a result before bounds can be read.
    AttributeResult bounds{platform::axFailure, {}};
    // Keeps the argument of the latest bounds query, so a test can check how the range was boxed
    // on its way to the service.
    std::optional<platform::AttributeValue> lastBoundsParameter;
    int prompts = 0;

    bool isProcessTrusted() override { return trusted; }
    // Counts the request and returns the same flag as the silent check, so prompting never grants
    // trust here.
    bool isProcessTrustedWithPrompt() override {
        ++prompts;
        return trusted;
    }
    platform::Element createSystemWideElement() override { return element(); }
    AttributeResult copyAttributeValue(const platform::Element&,
                                       std::string_view attribute) override {
        // An unscripted name answers as unsupported, which is what the "missing" lookup relies on.
        const auto found = attributes.find(attribute);
        return found == attributes.end() ? AttributeResult{platform::axAttributeUnsupported, {}}
                                         : found->second;
    }
    AttributeResult copyParameterizedAttributeValue(const platform::Element&, std::string_view,
                                                    const platform::AttributeValue& p) override {
        lastBoundsParameter = p;
        return bounds;
    }
    platform::AXError setAttributeValue(const platform::Element&, std::string_view,
                                        const platform::AttributeValue&) override {
        // Refuses every write, so the setters can be checked for reporting failure.
        return platform::axAttributeUnsupported;
    }
    platform::SettableResult isAttributeSettable(const platform::Element&,
                                                 std::string_view attribute) override {
        const auto found = settable.find(attribute);
        // An unscripted name is a successful query that answers no, which differs from a query
        // that fails.
        return found == settable.end() ? platform::SettableResult{platform::axSuccess, false}
                                       : found->second;
    }
    std::optional<platform::ProcessId> processIdentifier(const platform::Element&) override {
        return std::nullopt;
    }

    static platform::Element element() {
        // One instance serves all calls, so an element returned by a reader can be compared for
        // equality with the one that was scripted.
        static const auto shared = std::make_shared<const platform::ElementRef>();
        return shared;
    }
};

TEST(TypedReaders, AcceptOnlyTheirOwnKindOfValue) {
    ScriptedAccessibility ax;
    const auto element = ScriptedAccessibility::element();
    ax.attributes["string"] = {platform::axSuccess, std::string("text")};
    // An empty string is a value, and must come back as "" rather than as absent.
    ax.attributes["empty"] = {platform::axSuccess, std::string()};
    ax.attributes["number"] = {platform::axSuccess, 42.0};
    ax.attributes["range"] = {platform::axSuccess, AXValueBox{platform::Range{3, 4}}};
    ax.attributes["point"] = {platform::axSuccess, AXValueBox{platform::Point{1, 2}}};
    ax.attributes["size"] = {platform::axSuccess, AXValueBox{platform::Size{5, 6}}};
    // Carries a readable string beside an error status, so a reader that looked only at the value
    // would wrongly return "stale".
    ax.attributes["error"] = {platform::axCannotComplete, std::string("stale")};
    ax.attributes["novalue"] = {platform::axSuccess, std::monostate{}};
    ax.attributes["element"] = {platform::axSuccess, element};

    EXPECT_EQ(attributeString(ax, element, "string"), "text");
    EXPECT_EQ(attributeString(ax, element, "empty"), "");
    EXPECT_EQ(attributeString(ax, element, "number"), std::nullopt);
    EXPECT_EQ(attributeString(ax, element, "range"), std::nullopt);
    EXPECT_EQ(attributeString(ax, element, "error"), std::nullopt);
    EXPECT_EQ(attributeString(ax, element, "missing"), std::nullopt);

    EXPECT_EQ(attributeRange(ax, element, "range"), (platform::Range{3, 4}));
    // Range, point and size all arrive in the same box type, so a reader has to check what the box
    // holds and not merely that there is one.
    EXPECT_EQ(attributeRange(ax, element, "point"), std::nullopt);
    EXPECT_EQ(attributeRange(ax, element, "string"), std::nullopt);
    EXPECT_EQ(attributeRange(ax, element, "novalue"), std::nullopt);
    EXPECT_EQ(attributePoint(ax, element, "point"), (platform::Point{1, 2}));
    EXPECT_EQ(attributePoint(ax, element, "size"), std::nullopt);
    EXPECT_EQ(attributeSize(ax, element, "size"), (platform::Size{5, 6}));
    EXPECT_EQ(attributeSize(ax, element, "range"), std::nullopt);

    EXPECT_EQ(attributeElement(ax, element, "element"), element);
    EXPECT_EQ(attributeElement(ax, element, "error"), std::nullopt);
    EXPECT_EQ(attributeElement(ax, element, "novalue"), std::nullopt);
}

TEST(TypedReaders, RangeBoundsAreReturnedUnchangedOrAbsent) {
    ScriptedAccessibility ax;
    const auto element = ScriptedAccessibility::element();
    // A rectangle of zero size is still an answer: it must come back as it is, not be treated as
    // missing.
    const platform::Rect zero{{7, 8}, {0, 0}};
    ax.bounds = {platform::axSuccess, AXValueBox{zero}};
    EXPECT_EQ(parameterizedRangeBounds(ax, element, {2, 0}), zero);
    // The range {2, 0} must reach the service boxed as a range, with its zero length kept.
    EXPECT_EQ(ax.lastBoundsParameter, platform::AttributeValue(AXValueBox{platform::Range{2, 0}}));
    ax.bounds = {platform::axSuccess, AXValueBox{platform::Range{1, 1}}};
    EXPECT_EQ(parameterizedRangeBounds(ax, element, {2, 0}), std::nullopt);
    // The rectangle is valid but the status is not, so the status must win.
    ax.bounds = {platform::axIllegalArgument, AXValueBox{zero}};
    EXPECT_EQ(parameterizedRangeBounds(ax, element, {2, 0}), std::nullopt);
}

TEST(Settability, TrueOnlyWhenTheQuerySucceedsAndSaysSo) {
    ScriptedAccessibility ax;
    const auto element = ScriptedAccessibility::element();
    ax.settable["yes"] = {platform::axSuccess, true};
    ax.settable["no"] = {platform::axSuccess, false};
    // The flag says yes although the query failed; only success together with true counts as
    // settable.
    ax.settable["failed"] = {platform::axCannotComplete, true};
    EXPECT_TRUE(attributeIsSettable(ax, element, "yes"));
    EXPECT_FALSE(attributeIsSettable(ax, element, "no"));
    EXPECT_FALSE(attributeIsSettable(ax, element, "failed"));
    EXPECT_FALSE(setAttributeString(ax, element, "AXValue", "x"));
    EXPECT_FALSE(setAttributeRange(ax, element, "AXSelectedTextRange", {0, 0}));
}

// Returns the message of the HelperFailure that the call throws, or an empty string if it throws
// nothing, so comparing with a non-empty message also proves that it threw. Other exceptions pass
// through to the test framework.
std::string failureOf(auto&& call) {
    try {
        call();
    } catch (const report::HelperFailure& failure) {
        return failure.message();
    }
    return "";
}

TEST(Trust, UntrustedFailsAndThePromptIsOnlyAskedWhenUntrusted) {
    ScriptedAccessibility ax;
    EXPECT_NO_THROW(requireAccessibilityTrust(ax));
    EXPECT_TRUE(requestAccessibilityTrustPrompt(ax));
    // A trusted process gets its answer without a prompt being requested.
    EXPECT_EQ(ax.prompts, 0);

    ax.trusted = false;
    EXPECT_EQ(failureOf([&] { requireAccessibilityTrust(ax); }), "accessibility_not_trusted");
    EXPECT_FALSE(requestAccessibilityTrustPrompt(ax));
    // A count of one covers both calls above: the requirement failed without prompting, and the
    // request prompted once.
    EXPECT_EQ(ax.prompts, 1);
}

TEST(FocusedElement, FailsWithoutAnElementValue) {
    ScriptedAccessibility ax;
    // Three ways to have no usable element: an element beside an error status, success with an
    // empty value, and a status of no value.
    const std::vector<AttributeResult> unusable = {
        {platform::axCannotComplete, ScriptedAccessibility::element()},
        {platform::axSuccess, std::monostate{}},
        {platform::axNoValue, {}},
    };
    for (const auto& result : unusable) {
        ax.attributes["AXFocusedUIElement"] = result;
        EXPECT_EQ(failureOf([&] { focusedElement(ax); }), "focused_element_unavailable");
    }
    ax.attributes["AXFocusedUIElement"] = {platform::axSuccess, ScriptedAccessibility::element()};
    EXPECT_EQ(focusedElement(ax), ScriptedAccessibility::element());
}

}  // namespace
}  // namespace kiv::context
