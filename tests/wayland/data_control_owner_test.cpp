#include "KivMacHelper/platform/wayland/data_control_owner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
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

#include "KivMacHelper/platform/wayland/wayland_pasteboard.h"
#include "support/process.h"

namespace kiv::platform::wayland {
namespace {

using Clock = std::chrono::steady_clock;
using kiv::testing::ProcessResult;
using kiv::testing::RunningProcess;
using kiv::testing::runProcess;

// How long a wait may take before the test gives up on it; only a hung owner or compositor gets
// there.
constexpr std::chrono::seconds patience{20};
constexpr uid_t nobody = 65534;

const std::vector<std::string> textTypes = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                            "TEXT", "STRING"};

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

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
    explicit ProcessWatch(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    bool valid() const { return fd_.get() >= 0; }
    bool exited() const {
        pollfd entry{fd_.get(), POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }
    bool exits() const { return becomesReadable(fd_.get(), Clock::now() + patience); }

private:
    UniqueFd fd_;
};

bool accepts(const std::string& socketPath) {
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd.get() < 0 || socketPath.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A headless sway of its own, on one output and without any input device. sway refuses to run as
// root, so it runs as nobody in a private runtime directory that root can still reach.
class HeadlessSway {
public:
    HeadlessSway() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kiv-sway-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        directory_ = pattern;
        const std::string config = directory_ + "/config";
        std::ofstream(config) << "output HEADLESS-1 resolution 1280x800\nxwayland disable\n";
        if (::chmod(directory_.c_str(), 0700) != 0 ||
            ::chown(directory_.c_str(), nobody, nobody) != 0 ||
            ::chown(config.c_str(), nobody, nobody) != 0) {
            return;
        }
        // Watching before sway starts, so that the socket's creation cannot be missed.
        const UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        ::inotify_add_watch(watch.get(), directory_.c_str(), IN_CREATE);
        sway_ = std::make_unique<RunningProcess>(
            std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", "/usr/bin/sway", "-c", config},
            std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + directory_,
                                     "XDG_RUNTIME_DIR=" + directory_, "WLR_BACKENDS=headless",
                                     "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
        const std::string candidate = directory_ + "/wayland-1";
        const auto deadline = Clock::now() + patience;
        while (!std::filesystem::exists(candidate) && becomesReadable(watch.get(), deadline)) {
            char events[4096];
            while (::read(watch.get(), events, sizeof events) > 0) {
            }
        }
        // The socket is bound an instant before it listens.
        while (!accepts(candidate) && Clock::now() < deadline) {
        }
        if (accepts(candidate)) {
            socket_ = candidate;
        }
    }
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;
    ~HeadlessSway() {
        stop();
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }

    // An absolute path, which WAYLAND_DISPLAY accepts as it is; empty when sway did not come up.
    const std::string& socket() const { return socket_; }

    void stop() { sway_.reset(); }

private:
    std::string directory_;
    std::string socket_;
    std::unique_ptr<RunningProcess> sway_;
};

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
        sway = std::make_unique<HeadlessSway>();
        ::setenv("WAYLAND_DISPLAY", sway->socket().c_str(), 1);
    }
    static void TearDownTestSuite() {
        sway.reset();
        ::unsetenv("WAYLAND_DISPLAY");
    }

    void SetUp() override { ASSERT_FALSE(sway->socket().empty()) << "sway did not start"; }

    static std::vector<std::string> clientEnvironment() {
        return {"PATH=/usr/bin:/bin", "WAYLAND_DISPLAY=" + sway->socket()};
    }
    static ProcessResult paste(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"/usr/bin/wl-paste"};
        argv.insert(argv.end(), options.begin(), options.end());
        return runProcess(argv, clientEnvironment());
    }

    static inline std::unique_ptr<HeadlessSway> sway;
};

TEST_F(WaylandClipboard, EveryTextTypeReadsBackExactlyAfterTheHelperHasExited) {
    struct Case {
        const char* label;
        std::string text;
    };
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
                WaylandPasteboard pasteboard;
                pasteboard.clearContents();
                pasteboard.setString(c.text, pasteboardTypeString);
                pasteboard.setData("", "org.nspasteboard.TransientType");
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(helper, &status, 0), helper);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        for (const std::string& type : textTypes) {
            SCOPED_TRACE(type);
            const ProcessResult read = paste({"--no-newline", "--type", type});
            EXPECT_EQ(read.exitStatus, 0) << read.standardError;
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
    const std::string text = repeatedTo("stalled é漢👋🏽\n", 4 << 20);
    const pid_t owner = detail::startPasteboardOwner(textContents(text));
    ASSERT_GT(owner, 0);
    const ProcessWatch watch(owner);
    ASSERT_TRUE(watch.valid());

    {
        // Its output is not read past the first line, so it soon stops reading the owner's pipe.
        RunningProcess stalled({"/usr/bin/wl-paste", "--no-newline"}, clientEnvironment());
        ASSERT_NE(stalled.readOutputLines(1).find('\n'), std::string::npos);

        const ProcessResult other = paste({"--no-newline", "--type", "UTF8_STRING"});
        EXPECT_EQ(other.exitStatus, 0);
        EXPECT_TRUE(other.standardOutput == text);
    }

    // The stalled reader has gone, its pipe with it; the owner serves on.
    const ProcessResult again = paste({"--no-newline"});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_TRUE(again.standardOutput == text);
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
    EXPECT_TRUE(firstWatch.exits());
    EXPECT_EQ(paste({"--no-newline"}).standardOutput, "second");
    EXPECT_FALSE(secondWatch.exited());

    RunningProcess copy({"/usr/bin/wl-copy", "--foreground", "other"}, clientEnvironment());
    EXPECT_TRUE(secondWatch.exits());
    EXPECT_EQ(paste({"--no-newline"}).standardOutput, "other");
}

TEST(WaylandPasteboardOwner, ExitsWhenTheCompositorGoesAway) {
    HeadlessSway own;
    ASSERT_FALSE(own.socket().empty()) << "sway did not start";
    ::setenv("WAYLAND_DISPLAY", own.socket().c_str(), 1);
    const pid_t owner = detail::startPasteboardOwner(textContents("gone"));
    ::unsetenv("WAYLAND_DISPLAY");
    ASSERT_GT(owner, 0);
    const ProcessWatch watch(owner);
    ASSERT_TRUE(watch.valid());
    own.stop();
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
    const std::string nowhere =
        (std::filesystem::temp_directory_path() / "kiv-no-compositor" / "wayland-0").string();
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
            const bool exits = watch.exits();
            EXPECT_TRUE(exits) << "process " << child << " lives on";
            if (!exits) {
                ::kill(child, SIGKILL);
            }
            ::waitpid(child, nullptr, 0);
        }
        EXPECT_TRUE(ownChildren().empty());
    }
    ::unsetenv("WAYLAND_DISPLAY");
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace kiv::platform::wayland
