// What a backend without the Linux desktops' quirks answers about the application in front when
// it writes none of those questions: the events of a run without a desktop keep the defaults.

#include <gtest/gtest.h>

#include <string>

#include "KivMacHelper/platform/host/host_platform.h"

namespace kiv::platform::host {
namespace {

TEST(EventsDefaults, TheApplicationInFrontCountsTheCommonUnitsKnown) {
    NoDesktopEvents events;
    const EditingUnits units = events.editingUnits();
    EXPECT_EQ(units.backspace, TextUnit::character);
    EXPECT_EQ(units.forwardDelete, TextUnit::character);
    EXPECT_EQ(units.arrows, TextUnit::character);
    EXPECT_TRUE(units.known);
    EXPECT_TRUE(units.typingReplacesSelection);
    EXPECT_TRUE(units.leftPassesBeyondBmp);
}

TEST(EventsDefaults, EveryCharacterIsTakenAndAnAnnouncementChangesNothing) {
    NoDesktopEvents events;
    events.announceText(u"a\U0001F600");
    // In the Basic Multilingual Plane, beyond it (a surrogate pair), and a cluster of two.
    for (const std::u16string character : {u"a", u"\U0001F600", u"e\u0301"}) {
        EXPECT_TRUE(events.takesTypedCharacter(character));
    }
    EXPECT_EQ(events.editingUnits(), EditingUnits{});
}

}  // namespace
}  // namespace kiv::platform::host
