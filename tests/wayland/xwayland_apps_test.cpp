// X clients inside a sway session, through Xwayland: xterm running `cat > file`, read back from
// the file, and a GTK application on its X11 backend, read back through AT-SPI. An X client
// receives only the keys X numbers up to 255, far fewer spare keys than the keymap has, and xterm
// has no key that pastes the CLIPBOARD (its Control+Shift+V quotes the next key): every run here
// must end exact, however many times over it needs the spares.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/text/characters.h"
#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/app_session.h"
#include "tests/x11/support/private_desktop.h"
#include "tests/x11/support/simulated_result.h"

#ifndef KIV_HELPER_PATH
#error "KIV_HELPER_PATH must name the built helper"
#endif

namespace kiv::testing {
namespace {

// Short texts, and one with far more distinct characters (64) than an X client has spare keys.
const std::string longMixedText =
    "Ça va? Élan, naïve façade — ß ø å æ œ ñ ü ö ä ł ž č ř ğ ş İ "
    "日本語のテキストと文章 한국어 Ελληνικά русский "
    "👍🏽 👋🏿 🇫🇷 🇯🇵 e\u0301 a\u0300 ½ € ™ ✓ → ∞";
const std::vector<std::string> insertionTexts = {"héllo wörld", "ok 👍🏽 done",
                                                 "日本語のテキスト", longMixedText};

struct Correction {
    std::string previous;
    std::string next;
};
const std::vector<Correction> corrections = {
    {"I saw a cat", "I saw the cat"},
    {"thumbs 👍🏽 up", "thumbs 👎🏽 down"},
    // Its replacement needs the spares several times over.
    {"Grüße aus Köln", "Grüße aus " + longMixedText},
    // Two words apart, whose new characters together need more spares than an X client has.
    {"alpha and omega", "ÀÁÂÃÄÅÆÇÈÉ and ĀĂĄĆĈĊČĎĐĒ"},
};

AppProfile xtermAsXClient() {
    AppProfile profile = xterm();
    // Sway names an X client by the class of its WM_CLASS.
    profile.waylandAppId = "XTerm";
    return profile;
}

AppProfile mousepadAsXClient() {
    AppProfile profile = mousepad();
    profile.environment.push_back("GDK_BACKEND=x11");
    profile.waylandAppId = "Mousepad";
    return profile;
}

// One fixture per application, so that each suite starts its desktop and application once.
template <AppProfile (*profile)()>
class UnderSway : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            session_ = std::make_unique<AppSession>(profile(), DesktopKind::sway,
                                                    XClients::xwayland, KIV_HELPER_PATH);
        } catch (const std::exception& error) {
            setUpError_ = error.what();
        }
    }
    static void TearDownTestSuite() { session_.reset(); }
    void SetUp() override { ASSERT_TRUE(session_) << setUpError_; }

    static AppSession& session() { return *session_; }

private:
    static inline std::unique_ptr<AppSession> session_;
    static inline std::string setUpError_;
};

using XTermUnderSway = UnderSway<xtermAsXClient>;
using MousepadUnderSway = UnderSway<mousepadAsXClient>;

void expectInsertions(AppSession& session, const std::string& command) {
    const std::string before = "start: ";
    for (const std::string& text : insertionTexts) {
        session.prepare(before);
        const ProcessResult run = session.helper(
            {command, "--text-base64", base64(text), "--require-frontmost-app", session.name()});
        EXPECT_EQ(run.exitStatus, 0) << command << ": " << text << "\n" << run.standardError;
        EXPECT_NE(run.standardOutput.find("\"inserted\" : true"), std::string::npos)
            << run.standardOutput;
        EXPECT_EQ(session.settledText(before + text), before + text) << command << ": " << text;
    }
}

void expectCorrections(AppSession& session, const std::string& command) {
    for (const Correction& c : corrections) {
        session.prepare(c.previous);
        const Arguments arguments = {
            command,        "--previous-text-base64",  base64(c.previous), "--next-text-base64",
            base64(c.next), "--require-frontmost-app", session.name()};
        const ProcessResult run = session.helper(arguments);
        EXPECT_EQ(run.exitStatus, 0) << command << ": " << c.next << "\n" << run.standardError;
        const std::string expected =
            simulatedResult(c.previous, arguments, session.name(), session.profile().identifier);
        EXPECT_TRUE(text::canonicallyEqual(expected, c.next)) << expected;
        EXPECT_EQ(session.settledText(expected), expected)
            << command << ": " << c.previous << " -> " << c.next << "\n"
            << run.standardOutput << run.standardError;
    }
}

// The view in front is an X client as sway tells it, and the helper names it.
TEST_F(XTermUnderSway, TheHelperNamesTheXClientInFront) {
    const ProcessResult run = session().helper({"frontmost-app"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardOutput.find("\"XTerm\""), std::string::npos) << run.standardOutput;
}

TEST_F(XTermUnderSway, TypeText) {
    expectInsertions(session(), "type-text");
}
// The pasted text is typed: xterm's own chord would leave nothing pasted, and the Return that
// ends the line would be quoted instead of ending it.
TEST_F(XTermUnderSway, PasteText) {
    expectInsertions(session(), "paste-text");
}
TEST_F(XTermUnderSway, ApplyTextDiff) {
    expectCorrections(session(), "apply-text-diff");
}
TEST_F(XTermUnderSway, ApplyPasteDiff) {
    expectCorrections(session(), "apply-paste-diff");
}
TEST_F(XTermUnderSway, ApplyTextMultiPatch) {
    expectCorrections(session(), "apply-text-multi-patch");
}

TEST_F(MousepadUnderSway, TypeText) {
    expectInsertions(session(), "type-text");
}
// Its paste chord pastes: sway hands the CLIPBOARD over to Xwayland.
TEST_F(MousepadUnderSway, PasteText) {
    expectInsertions(session(), "paste-text");
}
TEST_F(MousepadUnderSway, ApplyTextDiff) {
    expectCorrections(session(), "apply-text-diff");
}
// Spans typed one after another in a run: the spares one span typed with are read before the
// next span's keymap replaces them.
TEST_F(MousepadUnderSway, ApplyTextMultiPatch) {
    expectCorrections(session(), "apply-text-multi-patch");
}

}  // namespace
}  // namespace kiv::testing
