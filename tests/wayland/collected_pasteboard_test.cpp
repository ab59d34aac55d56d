#include "KivMacHelper/platform/host/collected_pasteboard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kiv::platform::host {
namespace {

using Formats = std::vector<std::pair<std::string, std::string>>;

// What the pasteboard handed over, in order.
struct Published {
    std::vector<Formats> items;
};

// Records each item handed over; the holder takes it unless `refuse`.
CollectedPasteboard::Publisher recordInto(Published& published, bool refuse = false) {
    return [&published, refuse](const PasteboardContents& contents) {
        published.items.push_back(contents.formats);
        return !refuse;
    };
}

constexpr std::string_view transient = "org.nspasteboard.TransientType";

TEST(CollectedPasteboard, HandsEachItemOverOnceWithTheMarkerServedAsTheHint) {
    Published published;
    {
        CollectedPasteboard pasteboard({"text/one", "text/two"}, recordInto(published));
        EXPECT_EQ(pasteboard.clearContents(), 1);
        EXPECT_TRUE(pasteboard.setString("héllo", pasteboardTypeString));
        EXPECT_TRUE(pasteboard.setData("", transient));
        EXPECT_FALSE(pasteboard.setData("\x89PNG", "public.png"));
        EXPECT_EQ(pasteboard.writtenText(), "héllo");
        EXPECT_TRUE(published.items.empty());

        // Before an event is posted; a second event changes nothing.
        pasteboard.publish();
        pasteboard.publish();
        ASSERT_EQ(published.items.size(), 1u);
        EXPECT_EQ(published.items[0], (Formats{{"text/one", "héllo"},
                                               {"text/two", "héllo"},
                                               {"x-kde-passwordManagerHint", "secret"}}));

        // A new item, the marker alone: handed over when the run ends.
        EXPECT_EQ(pasteboard.clearContents(), 2);
        EXPECT_TRUE(pasteboard.setData("", transient));
        EXPECT_EQ(pasteboard.writtenText(), std::nullopt);
    }
    ASSERT_EQ(published.items.size(), 2u);
    EXPECT_EQ(published.items[1], (Formats{{"x-kde-passwordManagerHint", "secret"}}));
}

TEST(CollectedPasteboard, ARunThatWritesNothingHandsNothingOver) {
    Published published;
    {
        CollectedPasteboard pasteboard({"text/one"}, recordInto(published));
        EXPECT_TRUE(pasteboard.publish());
        EXPECT_EQ(pasteboard.writtenText(), std::nullopt);
    }
    EXPECT_TRUE(published.items.empty());
}

// A paste after a hand-over that failed would paste what the clipboard held before: the
// pasteboard says so until the next item is handed over.
TEST(CollectedPasteboard, AnItemNotHandedOverIsReportedUntilTheNextOneIs) {
    Published published;
    bool refuse = true;
    CollectedPasteboard pasteboard({"text/one"}, [&](const PasteboardContents& contents) {
        published.items.push_back(contents.formats);
        return !refuse;
    });
    pasteboard.clearContents();
    pasteboard.setString("lost", pasteboardTypeString);
    EXPECT_FALSE(pasteboard.publish());
    EXPECT_FALSE(pasteboard.publish());
    EXPECT_EQ(published.items.size(), 1u);

    refuse = false;
    pasteboard.clearContents();
    pasteboard.setString("held", pasteboardTypeString);
    EXPECT_TRUE(pasteboard.publish());
    EXPECT_EQ(published.items.size(), 2u);
}

}  // namespace
}  // namespace kiv::platform::host
