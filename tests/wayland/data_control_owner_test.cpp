/*
 * Publishes clipboard contents on a private sway desktop and reads them back with the wl-clipboard
 * tools. The contents are served by a detached owner process, whose pid startPasteboardOwner
 * returns and whose end ProcessWatch observes. The WaylandClipboard tests share one desktop and
 * this process's WAYLAND_DISPLAY, and each publishes its own contents before reading. The last two
 * tests set that variable themselves, for a compositor that is shut down and for displays where
 * none answers.
 */
#include "KivMacHelper/platform/wayland/data_control_owner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KivMacHelper/platform/host/file_descriptor.h"
#include "KivMacHelper/platform/wayland/wayland_pasteboard.h"
#include "support/process.h"
#include "x11/support/private_desktop.h"

namespace kiv::platform::wayland {
namespace {

using Clock = std::chrono::steady_clock;
using kiv::testing::ProcessResult;
using kiv::testing::RunningProcess;
using kiv::testing::runProcess;
using kiv::testing::DesktopKind;
using kiv::testing::PrivateDesktop;

// How long a wait may take before the test gives up on it; only a hung owner or compositor gets
// there.
constexpr std::chrono::seconds patience{20};

// Used both to build contents and as the expected offer, so it has to match the types
// WaylandPasteboard offers for a string.
const std::vector<std::string> textTypes = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                            "TEXT", "STRING"};

// Rounding up keeps a remainder of 0.3 ms from becoming 0, which would end the wait early. The
// lower bound of 0 matters because poll takes a negative timeout as "wait for ever".
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// A signal may interrupt poll; the wait then resumes with the time that is left, not with the full
// span again. Any event counts, a hang-up or error included.
bool becomesReadable(int fd, Clock::time_point deadline) {
    while (true) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// The owner is not our child (it is detached), so its end is watched through a pidfd.
class ProcessWatch {
public:
    // A pidfd stays bound to this one process even if its number is reused later. Opening it fails
    // with -1 once the process is gone and reaped, so tests check valid() first.
    explicit ProcessWatch(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    bool valid() const { return fd_.get() >= 0; }
    // A pidfd turns readable when its process ends, and the zero timeout only asks without
    // waiting. With a negative descriptor poll ignores the entry and this would report "still
    // running".
    bool exited() const {
        pollfd entry{fd_.get(), POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }
    bool exits() const { return becomesReadable(fd_.get(), Clock::now() + patience); }

private:
    host::FileDescriptor fd_;
};

// Appends whole units, so no character is cut and the result may exceed `size` by less than one
// unit. The unit must not be empty, or the loop would not end.
std::string repeatedTo(const std::string& unit, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += unit;
    }
    return text;
}

PasteboardContents textContents(const std::string& text) {
    PasteboardContents contents;
    for (const std::string& type : textTypes) {
        contents.formats.emplace_back(type, text);
    }
    return contents;
}

class WaylandClipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The desktop comes first, since its display name is known only once it exists.
        sway = std::make_unique<PrivateDesktop>(DesktopKind::sway);
        ::setenv("WAYLAND_DISPLAY", sway->waylandDisplay().c_str(), 1);
    }
    static void TearDownTestSuite() {
        sway.reset();
        ::unsetenv("WAYLAND_DISPLAY");
    }

    // Reads the display from the shared desktop, so it works only between the suite's setup and
    // teardown.
    static std::vector<std::string> clientEnvironment() {
        return {"PATH=/usr/bin:/bin", "WAYLAND_DISPLAY=" + sway->waylandDisplay()};
    }
    static ProcessResult paste(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"/usr/bin/wl-paste"};
        argv.insert(argv.end(), options.begin(), options.end());
        return runProcess(argv, clientEnvironment());
    }

    static inline std::unique_ptr<PrivateDesktop> sway;
};

TEST_F(WaylandClipboard, EveryTextTypeReadsBackExactlyAfterTheHelperHasExited) {
    struct Case {
        const char* label;
        std::string text;
    };
    // The 4 MiB row is far larger than a pipe's buffer, so the owner has to deliver it in many
    // writes.
    const std::vector<Case> cases = {
        {"ascii", "The quick brown fox, 42 times!"},
        {"accented", "héllo wörld — café Ångström"},
        {"cjk", "漢字かなカナ한국어 中文"},
        {"emoji with skin tone", "👋🏽 hi 👍🏿 👩🏻‍💻"},
        {"lines", "first\nsecond\r\nthird\n"},
        {"empty", ""},
        {"four MiB", repeatedTo("héllo 漢字 👋🏽 text\n", 4 << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The helper's side: write the item, publish it on the way out, exit.
        const pid_t helper = ::fork();
        ASSERT_GE(helper, 0);
        if (helper == 0) {
            {
                // The inner block ends the pasteboard's life before _exit, which runs no
                // destructors. The destructor is what publishes here, as nothing calls publish().
                WaylandPasteboard pasteboard;
                pasteboard.clearContents();
                pasteboard.setString(c.text, pasteboardTypeString);
                pasteboard.setData("", "org.nspasteboard.TransientType");
            }
            ::_exit(0);
        }
        int status = 0;
        // The helper is gone before the first read, so whatever wl-paste receives comes from
        // another process.
        ASSERT_EQ(::waitpid(helper, &status, 0), helper);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        for (const std::string& type : textTypes) {
            SCOPED_TRACE(type);
            const ProcessResult read = paste({"--no-newline", "--type", type});
            EXPECT_EQ(read.exitStatus, 0) << read.standardError;
            // Comparing the sizes first gives a short, useful message; the contents go through
            // EXPECT_TRUE so that a mismatch does not print megabytes.
            EXPECT_EQ(read.standardOutput.size(), c.text.size());
            EXPECT_TRUE(read.standardOutput == c.text);
        }
    }
}

TEST_F(WaylandClipboard, OffersTheTextTypesAndTheMarkerAndNothingElse) {
    WaylandPasteboard pasteboard;
    pasteboard.clearContents();
    pasteboard.setString("marked", pasteboardTypeString);
    pasteboard.setData("", "org.nspasteboard.TransientType");
    pasteboard.publish();

    const ProcessResult types = paste({"--list-types"});
    ASSERT_EQ(types.exitStatus, 0) << types.standardError;
    std::vector<std::string> offered;
    std::istringstream lines(types.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        offered.push_back(line);
    }
    // The order of the offer is not under test, so both lists are sorted. The marker written with
    // setData shows up as the password manager hint.
    std::sort(offered.begin(), offered.end());
    std::vector<std::string> expected = textTypes;
    expected.push_back("x-kde-passwordManagerHint");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered, expected);

    const ProcessResult hint = paste({"--no-newline", "--type", "x-kde-passwordManagerHint"});
    EXPECT_EQ(hint.exitStatus, 0);
    EXPECT_EQ(hint.standardOutput, "secret");
}

TEST_F(WaylandClipboard, AReaderThatStopsReadingHoldsUpNoOther) {
    // Large enough that the stalled client and the pipes cannot take it all in, so the owner
    // really meets a reader that is not reading.
    const std::string text = repeatedTo("stalled é漢👋🏽\n", 4 << 20);
    const pid_t owner = detail::startPasteboardOwner(textContents(text));
    ASSERT_GT(owner, 0);
    const ProcessWatch watch(owner);
    ASSERT_TRUE(watch.valid());

    {
        // Its output is not read past the first line, so it soon stops reading the owner's pipe.
        RunningProcess stalled({"/usr/bin/wl-paste", "--no-newline"}, clientEnvironment());
        // The first line proves that the transfer has begun, so the next reader overlaps with it.
        ASSERT_NE(stalled.readOutputLines(1).find('\n'), std::string::npos);

        const ProcessResult other = paste({"--no-newline", "--type", "UTF8_STRING"});
        EXPECT_EQ(other.exitStatus, 0);
        EXPECT_TRUE(other.standardOutput == text);
    }

    // The stalled reader has gone, its pipe with it; the owner serves on.
    const ProcessResult again = paste({"--no-newline"});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_TRUE(again.standardOutput == text);
    // Writing to the vanished reader's pipe fails and can raise SIGPIPE, which would kill an owner
    // that did not handle it.
    EXPECT_FALSE(watch.exited());
}

TEST_F(WaylandClipboard, OwnerExitsOnceAnotherClientCopies) {
    const pid_t first = detail::startPasteboardOwner(textContents("first"));
    ASSERT_GT(first, 0);
    const ProcessWatch firstWatch(first);
    ASSERT_TRUE(firstWatch.valid());

    // Publishing again replaces the previous owner.
    const pid_t second = detail::startPasteboardOwner(textContents("second"));
    ASSERT_GT(second, 0);
    const ProcessWatch secondWatch(second);
    ASSERT_TRUE(secondWatch.valid());
    // The wait also makes sure the takeover is complete before the paste below reads the
    // clipboard.
    EXPECT_TRUE(firstWatch.exits());
    EXPECT_EQ(paste({"--no-newline"}).standardOutput, "second");
    EXPECT_FALSE(secondWatch.exited());

    // In the foreground wl-copy itself serves the text, so `copy` has to stay in scope until the
    // last paste.
    RunningProcess copy({"/usr/bin/wl-copy", "--foreground", "other"}, clientEnvironment());
    EXPECT_TRUE(secondWatch.exits());
    EXPECT_EQ(paste({"--no-newline"}).standardOutput, "other");
}

TEST(WaylandPasteboardOwner, ExitsWhenTheCompositorGoesAway) {
    // A desktop of its own, because taking down the shared one would break the other tests.
    auto own = std::make_unique<PrivateDesktop>(DesktopKind::sway);
    ::setenv("WAYLAND_DISPLAY", own->waylandDisplay().c_str(), 1);
    const pid_t owner = detail::startPasteboardOwner(textContents("gone"));
    ::unsetenv("WAYLAND_DISPLAY");
    ASSERT_GT(owner, 0);
    // Opened while the compositor still runs; after its end the owner might be gone before it
    // could be watched.
    const ProcessWatch watch(owner);
    ASSERT_TRUE(watch.valid());
    own.reset();
    EXPECT_TRUE(watch.exits());
}

// This process's children, as the kernel lists them for each of its threads.
std::vector<pid_t> ownChildren() {
    std::vector<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid = 0; list >> pid;) {
            children.push_back(pid);
        }
    }
    return children;
}

TEST(WaylandPasteboardOwner, PublishingWithoutACompositorFailsAndLeavesNoProcess) {
    // The detached owner is an orphan; as a subreaper this process becomes its parent and sees
    // whether it is still around.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // A path below a directory not expected to exist, so there is no socket to connect to.
    const std::string nowhere =
        (std::filesystem::temp_directory_path() / "kiv-no-compositor" / "wayland-0").string();
    // The cast gives the list elements one type; a bare nullptr next to the strings would not
    // compile.
    for (const char* display : {static_cast<const char*>(nullptr), "", nowhere.c_str()}) {
        SCOPED_TRACE(display == nullptr ? "unset" : display);
        if (display == nullptr) {
            ::unsetenv("WAYLAND_DISPLAY");
        } else {
            ::setenv("WAYLAND_DISPLAY", display, 1);
        }
        EXPECT_FALSE(publishPasteboard(textContents("nowhere")));
        for (const pid_t child : ownChildren()) {
            const ProcessWatch watch(child);
            // Kept in a variable because it also decides on the kill: waitpid blocks, and a child
            // that never ended would hang the test.
            const bool exits = watch.exits();
            EXPECT_TRUE(exits) << "process " << child << " lives on";
            if (!exits) {
                ::kill(child, SIGKILL);
            }
            ::waitpid(child, nullptr, 0);
        }
        // An ended child stays listed until it is waited for, so this holds only after the loop
        // has reaped each one.
        EXPECT_TRUE(ownChildren().empty());
    }
    ::unsetenv("WAYLAND_DISPLAY");
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace kiv::platform::wayland
