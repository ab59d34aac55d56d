// What the AT-SPI backend works out without a bus: offsets in the unit of each toolkit, the edit
// that turns one text into another, the placeholder caret, and the walk that finds the focused
// object of a window.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KivMacHelper/platform/atspi/focus_search.h"
#include "KivMacHelper/platform/atspi/text_convention.h"

namespace kiv::platform::atspi {
namespace {

TEST(AtspiOffsets, QtLibreOfficeJavaAndGeckoCountUtf16UnitsAndGeckoFillsItsTextToMatch) {
    EXPECT_EQ(textConventionOf("Qt"), (TextConvention{OffsetUnit::utf16, false}));
    EXPECT_EQ(textConventionOf("Gecko"), (TextConvention{OffsetUnit::utf16, true}));
    EXPECT_EQ(textConventionOf("gtk", "soffice"), (TextConvention{OffsetUnit::utf16, false}));
    EXPECT_EQ(textConventionOf("gtk", "geany"), TextConvention{});
    // Java's bridge counts UTF-16 units and garbles a text written to it.
    EXPECT_EQ(textConventionOf("J2SE-access-bridge"),
              (TextConvention{OffsetUnit::utf16, false, false}));
    for (const char* toolkit : {"GTK", "gtk", "GAIL", "Chromium", "", "qt", "gecko"}) {
        EXPECT_EQ(textConventionOf(toolkit), TextConvention{}) << toolkit;
    }
}

TEST(AtspiOffsets, GeckoFillersAfterAstralCodePointsAreNotTheFieldsText) {
    const std::string filler = "\uFEFF";
    const TextConvention gecko = textConventionOf("Gecko");
    struct Case {
        std::string published, field;
    };
    const std::vector<Case> cases = {
        {"x \U0001F44D" + filler + "\U0001F3FD" + filler + " y", "x \U0001F44D\U0001F3FD y"},
        {"plain caf\u00e9 \u65e5", "plain caf\u00e9 \u65e5"},
        // A U+FEFF that follows no astral code point is the field's own.
        {filler + "a" + filler, filler + "a" + filler},
        {"\U0001F600", "\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fieldText(c.published, gecko), c.field);
        EXPECT_EQ(fieldText(c.published, TextConvention{}), c.published);
    }
}

// In "a👍🏽é日" the UTF-16 units are a 0, 👍 1-2, 🏽 3-4, é 5, 日 6, end 7;
// the code points are a 0, 👍 1, 🏽 2, é 3, 日 4, end 5.
TEST(AtspiOffsets, RangesBecomeSpansOfEachUnitAndBack) {
    const std::string text = "a👍🏽é日";
    struct Case {
        Range range;
        OffsetUnit unit;
        TextSpan span;
    };
    const std::vector<Case> cases = {
        {{0, 0}, OffsetUnit::codePoint, {0, 0}},
        {{1, 4}, OffsetUnit::codePoint, {1, 3}},
        {{5, 2}, OffsetUnit::codePoint, {3, 5}},
        {{7, 0}, OffsetUnit::codePoint, {5, 5}},
        {{1, 4}, OffsetUnit::utf16, {1, 5}},
        {{7, 0}, OffsetUnit::utf16, {7, 7}},
        // Edges inside a surrogate pair take the whole code point in.
        {{2, 0}, OffsetUnit::codePoint, {1, 2}},
        {{2, 2}, OffsetUnit::utf16, {1, 5}},
        // Past the end stays at the end.
        {{9, 3}, OffsetUnit::codePoint, {5, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spanOfRange(text, c.range, c.unit), c.span)
            << c.range.location << "+" << c.range.length;
    }
    struct Back {
        TextSpan span;
        OffsetUnit unit;
        Range range;
    };
    const std::vector<Back> backs = {
        {{1, 3}, OffsetUnit::codePoint, {1, 4}}, {{5, 5}, OffsetUnit::codePoint, {7, 0}},
        {{1, 5}, OffsetUnit::utf16, {1, 4}},     {{7, 7}, OffsetUnit::utf16, {7, 0}},
        {{9, 12}, OffsetUnit::utf16, {7, 0}},    {{-1, 2}, OffsetUnit::utf16, {0, 2}},
    };
    for (const Back& b : backs) {
        EXPECT_EQ(rangeOfSpan(text, b.span.start, b.span.end, b.unit), b.range)
            << b.span.start << ".." << b.span.end;
    }
}

TEST(AtspiTextEdit, OnlyTheChangedSpanIsEditedAndNoCodePointIsSplit) {
    struct Case {
        std::string current;
        std::string wanted;
        OffsetUnit unit;
        TextEdit edit;
    };
    const std::vector<Case> cases = {
        {"same", "same", OffsetUnit::codePoint, {{4, 4}, ""}},
        {"", "new", OffsetUnit::codePoint, {{0, 0}, "new"}},
        {"start: ", "start: héllo", OffsetUnit::codePoint, {{7, 7}, "héllo"}},
        {"hello world", "hello there", OffsetUnit::codePoint, {{6, 11}, "there"}},
        {"remove the end", "remove", OffsetUnit::codePoint, {{6, 14}, ""}},
        // A skin tone added to the thumbs up is an insertion after it.
        {"ok 👍 done", "ok 👍🏽 done", OffsetUnit::codePoint, {{4, 4}, "🏽"}},
        {"ok 👍 done", "ok 👍🏽 done", OffsetUnit::utf16, {{5, 5}, "🏽"}},
        // é and è, 日 and 旦 share their first bytes, é and ĩ their last: whole code points change.
        {"café", "cafè", OffsetUnit::codePoint, {{3, 4}, "è"}},
        {"a日b", "a旦b", OffsetUnit::codePoint, {{1, 2}, "旦"}},
        {"xéy", "xĩy", OffsetUnit::codePoint, {{1, 2}, "ĩ"}},
        {"🇫🇷 and", "🇯🇵 and", OffsetUnit::codePoint, {{0, 2}, "🇯🇵"}},
        {"🇫🇷 and", "🇯🇵 and", OffsetUnit::utf16, {{0, 4}, "🇯🇵"}},
        // Repeats: the common end never overlaps the common start.
        {"aaa", "aaaa", OffsetUnit::codePoint, {{3, 3}, "a"}},
        {"abab", "ab", OffsetUnit::codePoint, {{2, 4}, ""}},
        {"line one\nline two",
         "line one\nline 2\nthree",
         OffsetUnit::codePoint,
         {{14, 17}, "2\nthree"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editBetween(c.current, c.wanted, c.unit), c.edit)
            << c.current << " -> " << c.wanted;
    }
}

TEST(AtspiTextEdit, InsertionLengthIsBytesExceptInQt) {
    EXPECT_EQ(insertionLength("ascii", OffsetUnit::codePoint), 5);
    EXPECT_EQ(insertionLength("é👍🏽日", OffsetUnit::codePoint), 2 + 4 + 4 + 3);
    EXPECT_EQ(insertionLength("é👍🏽日", OffsetUnit::utf16), 1 + 2 + 2 + 1);
}

TEST(AtspiTextEdit, AnEmptyRectangleAtTheOriginIsNoCaret) {
    EXPECT_TRUE(isPlaceholderRect({{0, 0}, {0, 0}}));
    EXPECT_TRUE(isPlaceholderRect({{0, 0}, {1, 1}}));
    for (const Rect& real : {Rect{{0, 0}, {0, 18}}, Rect{{12, 40}, {0, 0}}, Rect{{0, 0}, {8, 0}},
                             Rect{{0, 0}, {1, 18}}, Rect{{100, 200}, {1, 17}}}) {
        EXPECT_FALSE(isPlaceholderRect(real)) << real.origin.x << "," << real.origin.y;
    }
}

// States of AT-SPI.
constexpr StateBits focused = StateBits{1} << 12;
constexpr StateBits editable = StateBits{1} << 7;
constexpr StateBits visible = StateBits{1} << 30;
constexpr StateBits showing = StateBits{1} << 25;
constexpr StateBits managesDescendants = StateBits{1} << 31;

// A tree written as paths: "w" is the window, "w/a" its child, and so on; children in the order
// given. An object without states does not answer.
class FakeTree final : public AccessibleTree {
public:
    void add(const std::string& path, std::optional<StateBits> states) {
        states_[path] = states;
        const auto slash = path.rfind('/');
        if (slash != std::string::npos) {
            children_[path.substr(0, slash)].push_back(path);
        }
    }
    std::vector<std::optional<StateBits>> states(
        const std::vector<ObjectReference>& objects) const override {
        ++stateBatches;
        std::vector<std::optional<StateBits>> found;
        for (const ObjectReference& object : objects) {
            ++stateReads;
            found.push_back(states_.at(object.path));
        }
        return found;
    }
    std::vector<std::vector<ObjectReference>> children(
        const std::vector<ObjectReference>& objects) const override {
        ++childBatches;
        std::vector<std::vector<ObjectReference>> found;
        for (const ObjectReference& object : objects) {
            childReads.push_back(object.path);
            auto& children = found.emplace_back();
            const auto listed = children_.find(object.path);
            if (listed == children_.end()) {
                continue;
            }
            for (const std::string& child : listed->second) {
                children.push_back({":1.5", child});
            }
        }
        return found;
    }
    // What the search read, counted as it reads.
    mutable int stateReads = 0;
    mutable int stateBatches = 0;
    mutable int childBatches = 0;
    mutable std::vector<std::string> childReads;

private:
    std::map<std::string, std::optional<StateBits>> states_;
    std::map<std::string, std::vector<std::string>> children_;
};

// Each reading of the time moves it on by `step`.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(double step) : step_(step) {}
    double now() override { return time_ += step_; }
    void sleep(double seconds) override { time_ += seconds; }

private:
    double step_;
    double time_ = 0;
};

TEST(FocusSearch, FindsTheFocusedFieldAndSkipsWhatCannotHoldIt) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::optional<StateBits>>> tree;
        std::optional<std::string> found;
        int visits;
    };
    const StateBits shown = visible | showing;
    const std::vector<Case> cases = {
        {"deep field",
         {{"w", shown},
          {"w/a", shown},
          {"w/a/b", shown},
          {"w/a/b/text", shown | focused | editable}},
         "w/a/b/text",
         4},
        {"GTK 4 marks objects visible only",
         {{"w", shown}, {"w/panel", visible}, {"w/panel/text", visible | focused | editable}},
         "w/panel/text",
         3},
        {"a focused tab before the focused text (Qt)",
         {{"w", shown},
          {"w/tab", shown | focused},
          {"w/pane", shown},
          {"w/pane/text", shown | focused | editable}},
         "w/pane/text",
         4},
        {"only a button has focus",
         {{"w", shown}, {"w/button", shown | focused}, {"w/other", shown}},
         "w/button",
         3},
        {"a hidden page is skipped whole",
         {{"w", shown},
          {"w/hidden", 0},
          {"w/hidden/text", focused | editable},
          {"w/shown", shown},
          {"w/shown/text", shown | focused | editable}},
         "w/shown/text",
         4},
        {"rows made on demand are not walked",
         {{"w", shown},
          {"w/list", shown | managesDescendants},
          {"w/list/row", shown | focused},
          {"w/text", shown | focused | editable}},
         "w/text",
         3},
        {"an object that does not answer is passed over",
         {{"w", shown}, {"w/dead", std::nullopt}, {"w/text", shown | focused | editable}},
         "w/text",
         3},
        {"nothing focused", {{"w", shown}, {"w/a", shown}, {"w/b", shown}}, std::nullopt, 3},
        // Read a level at a time, the answer is still the walk's first, however deep.
        {"an earlier field deeper than a later one",
         {{"w", shown},
          {"w/a", shown},
          {"w/a/b", shown},
          {"w/a/b/text", shown | focused | editable},
          {"w/later", shown | focused | editable}},
         "w/a/b/text",
         5},
        {"an earlier focused object deeper than a later one",
         {{"w", shown},
          {"w/a", shown},
          {"w/a/button", shown | focused},
          {"w/later", shown | focused}},
         "w/a/button",
         4},
        {"nothing after the field is opened",
         {{"w", shown},
          {"w/text", shown | focused | editable},
          {"w/text/inner", shown},
          {"w/after", shown},
          {"w/after/more", shown | focused | editable}},
         "w/text",
         3},
    };
    for (const Case& c : cases) {
        FakeTree tree;
        for (const auto& [path, states] : c.tree) {
            tree.add(path, states);
        }
        SteppingClock clock(0.001);
        const FocusSearchResult result = searchFocusedObject(tree, {":1.5", "w"}, clock);
        EXPECT_EQ(result.focused ? std::optional(result.focused->path) : std::nullopt, c.found)
            << c.name;
        EXPECT_EQ(result.visits, c.visits) << c.name;
        EXPECT_EQ(tree.stateReads, c.visits) << c.name;
        EXPECT_FALSE(result.stoppedByLimit) << c.name;
    }
}

TEST(FocusSearch, ReadsEachLevelInOneBatchAndOpensOnlyWhatIsShown) {
    // Three levels of fifty, the field the last object of the last level; the first half of each
    // level hidden.
    FakeTree tree;
    const StateBits shown = visible | showing;
    tree.add("w", shown);
    std::string parent = "w";
    for (int level = 1; level <= 3; ++level) {
        for (int i = 0; i < 50; ++i) {
            const bool last = level == 3 && i == 49;
            tree.add(parent + "/" + std::to_string(i),
                     i < 25 ? StateBits{0} : (last ? shown | focused | editable : shown));
        }
        parent += "/49";
    }
    SteppingClock clock(0.001);
    const FocusSearchResult result = searchFocusedObject(tree, {":1.5", "w"}, clock);
    ASSERT_TRUE(result.focused.has_value());
    EXPECT_EQ(result.focused->path, "w/49/49/49");
    EXPECT_EQ(result.visits, 151);
    EXPECT_EQ(tree.stateBatches, 4);
    EXPECT_EQ(tree.childBatches, 4);
    // The shown objects' children were asked for, none of the hidden ones' nor the field's.
    EXPECT_EQ(tree.childReads.size(), 1u + 25u + 25u + 24u);
    for (const std::string& path : tree.childReads) {
        const auto slash = path.rfind('/');
        EXPECT_TRUE(slash == std::string::npos || std::stoi(path.substr(slash + 1)) >= 25) << path;
    }
}

TEST(FocusSearch, AWideLevelIsReadInPartsWithTheTimeCheckedBetweenThem) {
    // Six hundred siblings, the field the last of them.
    FakeTree tree;
    const StateBits shown = visible | showing;
    tree.add("w", shown);
    for (int i = 0; i < 600; ++i) {
        tree.add("w/" + std::to_string(i), i == 599 ? shown | focused | editable : shown);
    }
    struct Case {
        std::string name;
        double secondsPerReading;
        bool found;
        int visits;
        int stateBatches;
    };
    const std::vector<Case> cases = {
        {"in time", 0.001, true, 601, 4},
        // The start, the window's level, the siblings' level and the first part read the time
        // alone; the second part finds the limit passed.
        {"out of time", 0.4, false, 257, 2},
    };
    for (const Case& c : cases) {
        const int batchesBefore = tree.stateBatches;
        SteppingClock clock(c.secondsPerReading);
        const FocusSearchResult result =
            searchFocusedObject(tree, {":1.5", "w"}, clock, {64, 3000, 1.0});
        EXPECT_EQ(result.focused.has_value(), c.found) << c.name;
        EXPECT_EQ(result.visits, c.visits) << c.name;
        EXPECT_EQ(result.stoppedByLimit, !c.found) << c.name;
        EXPECT_EQ(tree.stateBatches - batchesBefore, c.stateBatches) << c.name;
    }
}

TEST(FocusSearch, StopsAtEachOfItsLimits) {
    // A chain 100 deep with the field at its end, beside 100 plain siblings ahead of it.
    FakeTree tree;
    const StateBits shown = visible | showing;
    tree.add("w", shown);
    for (int i = 0; i < 100; ++i) {
        tree.add("w/s" + std::to_string(i), shown);
    }
    std::string path = "w/chain";
    tree.add(path, shown);
    for (int depth = 2; depth < 100; ++depth) {
        path += "/c";
        tree.add(path, shown);
    }
    tree.add(path + "/text", shown | focused | editable);

    struct Case {
        std::string name;
        FocusSearchLimits limits;
        double secondsPerReading;
        bool found;
        int visits;
    };
    const std::vector<Case> cases = {
        {"no limit reached", {200, 100000, 1000}, 0.001, true, 201},
        {"depth", {50, 100000, 1000}, 0.001, false, 151},
        {"visits", {200, 120, 1000}, 0.001, false, 120},
        // The start reads the time, and so does each level before it is read: the fifth finds
        // more than a second gone, after the window, its 101 children and two levels of the chain.
        {"time", {200, 100000, 1.0}, 0.25, false, 104},
    };
    for (const Case& c : cases) {
        SteppingClock clock(c.secondsPerReading);
        const FocusSearchResult result = searchFocusedObject(tree, {":1.5", "w"}, clock, c.limits);
        EXPECT_EQ(result.focused.has_value(), c.found) << c.name;
        EXPECT_EQ(result.visits, c.visits) << c.name;
        EXPECT_EQ(result.stoppedByLimit, !c.found) << c.name;
    }
}

}  // namespace
}  // namespace kiv::platform::atspi
