// The workspace on a real compositor: headless sway with two of our GTK test apps on it, compared
// with what swaymsg reports of sway's tree.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KivMacHelper/platform/wayland/wayland_connection.h"
#include "KivMacHelper/platform/wayland/wayland_workspace.h"
#include "tests/support/process.h"

namespace kiv::platform::wayland {
namespace testing = kiv::testing;
namespace {

using namespace std::chrono_literals;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child process: standard input a pipe held here (so that a program that ends with its input
// stays), output to `logPath`; killed and reaped when this goes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const std::string& logPath) {
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> variables;
        for (const auto& variable : environment) {
            variables.push_back(const_cast<char*>(variable.c_str()));
        }
        variables.push_back(nullptr);
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::setpgid(0, 0);
            ::execve(args[0], args.data(), variables.data());
            ::_exit(127);
        }
        // Here as well as in the child: the group exists whichever runs first.
        ::setpgid(pid_, pid_);
        ::close(input[0]);
        ::close(log);
        input_ = input[1];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        ::close(input_);
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int input_ = -1;
};

// Headless sway on a runtime folder of its own. sway refuses to run as root, so it runs as user
// nobody, and this process (root) connects to its sockets all the same.
struct SwaySession {
    std::string directory;
    std::string waylandSocket;
    std::string swaySocket;
    std::unique_ptr<Child> sway;

    ~SwaySession() {
        sway.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
};

std::unique_ptr<SwaySession> startSway() {
    auto session = std::make_unique<SwaySession>();
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv-sway-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    session->directory = pattern;
    const std::string runtime = session->directory + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    if (::chown(runtime.c_str(), 65534, 65534) != 0) {
        throw std::runtime_error("cannot hand the runtime folder to nobody");
    }
    ::chmod(session->directory.c_str(), 0755);
    const std::string config = session->directory + "/config";
    std::ofstream(config) << "output HEADLESS-1 resolution 1280x800\nxwayland disable\n";
    const std::string log = session->directory + "/sway.log";
    session->sway = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                 "--clear-groups", "/usr/bin/env", "-i", "PATH=/usr/bin:/bin",
                                 "HOME=" + runtime, "XDG_RUNTIME_DIR=" + runtime,
                                 "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                 "WLR_RENDERER=pixman", "sway", "-c", config},
        std::vector<std::string>{"PATH=/usr/bin:/bin"}, log);
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (std::filesystem::exists(runtime + "/wayland-1")) {
            for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("sway-ipc.") && name.ends_with(".sock")) {
                    session->waylandSocket = runtime + "/wayland-1";
                    session->swaySocket = entry.path().string();
                    return session;
                }
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("sway did not start:\n" + fileText(log));
}

// What swaymsg reports of the views: process, app id, focus, rect and window_rect.
struct ReportedView {
    int pid = 0;
    std::string appId;
    bool focused = false;
    Point contentOrigin;
};

void collect(const nlohmann::json& node, std::vector<ReportedView>& views) {
    if (node.contains("pid") && node["pid"].is_number_integer()) {
        ReportedView view;
        view.pid = node["pid"].get<int>();
        view.appId = node.value("app_id", nlohmann::json("")).is_string()
                         ? node["app_id"].get<std::string>()
                         : "";
        view.focused = node["focused"].get<bool>();
        view.contentOrigin = {node["rect"]["x"].get<double>() + node["window_rect"]["x"].get<double>(),
                              node["rect"]["y"].get<double>() + node["window_rect"]["y"].get<double>()};
        views.push_back(view);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const auto& child : node[children]) {
            collect(child, views);
        }
    }
}

class SwayWorkspace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            session_ = startSway();
            environment_ = {"WAYLAND_DISPLAY=" + session_->waylandSocket, "GDK_BACKEND=wayland",
                            "XDG_RUNTIME_DIR=" + session_->directory, "HOME=" + session_->directory,
                            "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "NO_AT_BRIDGE=1",
                            "GSETTINGS_BACKEND=memory",
                            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
            for (const char* appId : {"org.kiv.WaylandOne", "kiv-wayland-two"}) {
                apps_.push_back(std::make_unique<Child>(
                    std::vector<std::string>{KIV_TEST_APP_PATH, "--class", appId}, environment_,
                    session_->directory + "/" + appId + ".log"));
                // One after the other, so that sway's tree order is known.
                waitForViews(apps_.size());
            }
            ::setenv("WAYLAND_DISPLAY", session_->waylandSocket.c_str(), 1);
            ::setenv("SWAYSOCK", session_->swaySocket.c_str(), 1);
        } catch (const std::exception& error) {
            failure_ = error.what();
        }
    }
    static void TearDownTestSuite() {
        apps_.clear();
        session_.reset();
    }
    void SetUp() override {
        if (!failure_.empty()) {
            FAIL() << failure_;
        }
        ::setenv("SWAYSOCK", session_->swaySocket.c_str(), 1);
        connection_ = WaylandConnection::connect();
        ASSERT_TRUE(connection_);
    }

    static std::vector<ReportedView> reportedViews() {
        const testing::ProcessResult tree =
            testing::runProcess({"/usr/bin/swaymsg", "-s", session_->swaySocket, "-t", "get_tree", "-r"});
        const auto json = nlohmann::json::parse(tree.standardOutput, nullptr, false);
        std::vector<ReportedView> views;
        if (!json.is_discarded()) {
            collect(json, views);
        }
        return views;
    }
    static std::optional<ReportedView> reportedFocus() {
        for (const auto& view : reportedViews()) {
            if (view.focused) {
                return view;
            }
        }
        return std::nullopt;
    }
    static void waitForViews(std::size_t count) {
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (reportedViews().size() >= count) {
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        throw std::runtime_error("the test apps' windows did not show:\n" +
                                 fileText(session_->directory + "/sway.log"));
    }
    static int pidOf(std::size_t app) { return apps_[app]->pid(); }

    static inline std::unique_ptr<SwaySession> session_;
    static inline std::vector<std::unique_ptr<Child>> apps_;
    static inline std::vector<std::string> environment_;
    static inline std::string failure_;
    std::unique_ptr<WaylandConnection> connection_;
};

TEST_F(SwayWorkspace, FrontmostFollowsSwaysFocusAndActivationMovesIt) {
    WaylandWorkspace workspace(*connection_);
    const auto focused = reportedFocus();
    ASSERT_TRUE(focused);
    const auto frontmost = workspace.frontmostApplication();
    ASSERT_TRUE(frontmost);
    EXPECT_EQ(frontmost->pid, focused->pid);
    EXPECT_EQ(frontmost->bundleIdentifier, focused->appId);

    // Back and forth, so that each app is activated once from behind the other.
    for (const int target : {focused->pid == pidOf(0) ? pidOf(1) : pidOf(0), focused->pid}) {
        EXPECT_TRUE(workspace.activate(target, activateIgnoringOtherApps)) << target;
        const auto now = reportedFocus();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->pid, target);
        const auto front = workspace.frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->pid, target);
    }
}

TEST_F(SwayWorkspace, RunningApplicationsAreBothAppsInTreeOrderAndFoundByProcess) {
    WaylandWorkspace workspace(*connection_);
    const std::vector<RunningApplication> expected = {
        {pidOf(0), "WaylandOne", "org.kiv.WaylandOne"},
        {pidOf(1), "kiv-wayland-two", "kiv-wayland-two"}};
    EXPECT_EQ(workspace.runningApplications(), expected);
    EXPECT_EQ(workspace.runningApplication(pidOf(1)), expected[1]);
    EXPECT_EQ(workspace.runningApplication(::getpid()), std::nullopt);
    EXPECT_FALSE(workspace.activate(::getpid(), 0));
    EXPECT_EQ(workspace.mouseLocation(), (Point{0, 0}));
}

TEST_F(SwayWorkspace, ActiveWindowIsTheFocusedViewWithItsContentOrigin) {
    WaylandWorkspace workspace(*connection_);
    const auto focused = reportedFocus();
    ASSERT_TRUE(focused);
    const auto active = workspace.activeWindow();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->pid, focused->pid);
    EXPECT_EQ(active->contentOrigin, focused->contentOrigin);
}

TEST_F(SwayWorkspace, WithoutSwaysIpcOnlyTheFrontmostIsKnownWithoutItsProcess) {
    const auto focused = reportedFocus();
    ASSERT_TRUE(focused);
    ::unsetenv("SWAYSOCK");
    WaylandWorkspace workspace(*connection_);
    const auto frontmost = workspace.frontmostApplication();
    ASSERT_TRUE(frontmost);
    EXPECT_EQ(frontmost->pid, 0);
    EXPECT_EQ(frontmost->bundleIdentifier, focused->appId);
    EXPECT_TRUE(workspace.runningApplications().empty());
    EXPECT_EQ(workspace.runningApplication(focused->pid), std::nullopt);
    EXPECT_FALSE(workspace.activate(focused->pid, 0));
    EXPECT_FALSE(workspace.activeWindow());
}

}  // namespace
}  // namespace kiv::platform::wayland
