// The private Wayland desktop (a headless sway) and what the end-to-end tests stand on there: our
// GTK 3 test app shown and focused natively, its fields read through AT-SPI, keys typed on the
// seat with their modifiers, and real Qt, GTK 4 and GTK 3 editors on the accessibility bus.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KivMacHelper/text/base64.h"
#include "tests/x11/support/atspi_probe.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

class SwayDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = std::make_unique<PrivateDesktop>(DesktopKind::sway);
        std::cout << "sway desktop started in " << desktop_->startupTime().count() << " ms\n";
    }
    static void TearDownTestSuite() { desktop_.reset(); }
    static PrivateDesktop& desktop() { return *desktop_; }

private:
    static std::unique_ptr<PrivateDesktop> desktop_;
};

std::unique_ptr<PrivateDesktop> SwayDesktopTest::desktop_;

// Polls `done` every 50 ms until it holds or `limitMs` have passed; a safety net for things that
// come in their own time (an application starting), not a measurement.
bool eventually(const std::function<bool()>& done, int limitMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        result.push_back(text.substr(from, end - from));
    }
    return result;
}

bool contains(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

TEST_F(SwayDesktopTest, ProgramsSeeOnlyThisWaylandDesktop) {
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        ::setenv(name, "outer-session-value", 1);
    }
    const ProcessResult env = desktop().run({"env"});
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) {
            ::setenv(names[i], saved[i]->c_str(), 1);
        } else {
            ::unsetenv(names[i]);
        }
    }
    const std::vector<std::string> entries = lines(env.standardOutput);
    EXPECT_EQ(env.standardOutput.find("outer-session-value"), std::string::npos)
        << env.standardOutput;
    EXPECT_EQ(env.standardOutput.find("DISPLAY=:"), std::string::npos) << env.standardOutput;
    EXPECT_TRUE(desktop().display().empty());
    for (const std::string& expected :
         {"WAYLAND_DISPLAY=" + desktop().waylandDisplay(), "SWAYSOCK=" + desktop().swaySocket(),
          "DBUS_SESSION_BUS_ADDRESS=" + desktop().sessionBus(), std::string("GDK_BACKEND=wayland"),
          std::string("QT_QPA_PLATFORM=wayland")}) {
        EXPECT_TRUE(contains(entries, expected)) << expected << " in\n" << env.standardOutput;
    }

    // Two runtime directories, each private to its user: sway's, whose sockets are in it, and
    // the one of the programs run here as root.
    const auto owner = [](const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return std::pair<uid_t, mode_t>(status.st_uid, status.st_mode & 07777);
    };
    using OwnerAndMode = std::pair<uid_t, mode_t>;
    const std::filesystem::path swayDirectory =
        std::filesystem::path(desktop().waylandDisplay()).parent_path();
    EXPECT_EQ(std::filesystem::path(desktop().swaySocket()).parent_path(), swayDirectory);
    // sway refuses root: under root it runs as nobody.
    const uid_t swayUser = ::geteuid() == 0 ? 65534 : ::geteuid();
    EXPECT_EQ(owner(swayDirectory), OwnerAndMode(swayUser, 0700));
    const ProcessResult runtime = desktop().run({"sh", "-c", "echo $XDG_RUNTIME_DIR"});
    ASSERT_FALSE(runtime.standardOutput.empty());
    const std::string ours = runtime.standardOutput.substr(0, runtime.standardOutput.size() - 1);
    EXPECT_NE(std::filesystem::path(ours), swayDirectory);
    EXPECT_EQ(owner(ours), OwnerAndMode(::geteuid(), 0700));

    // The compositor answers its IPC from here, and runs as nobody on one 1280x800 output.
    const ProcessResult outputs = desktop().run({"swaymsg", "--raw", "--type", "get_outputs"});
    EXPECT_EQ(outputs.exitStatus, 0) << outputs.standardError;
    EXPECT_NE(outputs.standardOutput.find("\"HEADLESS-1\""), std::string::npos)
        << outputs.standardOutput;
    EXPECT_NE(outputs.standardOutput.find("\"width\": 1280"), std::string::npos);
    EXPECT_NE(outputs.standardOutput.find("\"height\": 800"), std::string::npos);
}

TEST_F(SwayDesktopTest, TestAppIsShownFocusedAndAccessibilityReadsItsFields) {
    const auto app = desktop().startApp();  // answers once its window is mapped and active
    EXPECT_EQ(app->command("ping"), "pong");
    EXPECT_EQ(desktop().activeWindowProcess(), app->pid());
    // Alone on the output, tiled without borders: the whole of it.
    EXPECT_EQ(desktop().activeWindowFrame(), (std::array<int, 4>{0, 0, 1280, 800}));

    AtspiProbe probe(desktop().accessibilityBus());
    struct Case {
        std::string widget;
        std::string text;
        int caret;
        bool multiLine;
    };
    const std::vector<Case> cases = {
        {"entry", "caf\u00e9 au lait", 4, false},
        {"textview", "one\ntwo \U0001F44D", 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget);
        app->focus(c.widget);
        app->setText(c.text, c.caret);
        // The focus reaches the accessibility bus in its own time, as in any application.
        std::optional<AccessibleRef> field;
        ASSERT_TRUE(eventually([&] {
            field = probe.focused(app->pid(), true, c.multiLine);
            return field.has_value();
        })) << app->log();
        EXPECT_EQ(probe.text(*field), c.text);
        EXPECT_EQ(probe.caret(*field), c.caret);
        const std::optional<ScreenRect> extents = probe.extents(*field);
        ASSERT_TRUE(extents.has_value());
        EXPECT_GT(extents->width, 0);
        EXPECT_GT(extents->height, 0);
    }
}

// Modifiers count only when the keyboard says so in its modifier state; these cases fail when
// Shift or Control arrive as bare keys.
TEST_F(SwayDesktopTest, KeysTypedOnTheSeatReachTheAppWithTheirModifiers) {
    const std::string clip = "pasted \u00e9";  // 8 code points
    struct Case {
        std::string widget;
        std::string keys;
        WidgetState after;  // from "abcd" with the caret at 2
    };
    const std::vector<Case> cases = {
        {"entry", "x", {"abxcd", 3, 3, 3}},
        {"entry", "Shift_L+x", {"abXcd", 3, 3, 3}},
        {"entry", "Control_L+a", {"abcd", 4, 0, 4}},
        {"textview", "Shift_R+Home", {"abcd", 0, 0, 2}},
        {"terminal", "Control_L+v", {"abcd", 2, 2, 2}},
        {"terminal", "Control_L+Shift_L+v", {"ab" + clip + "cd", 10, 10, 10}},
    };
    const auto app = desktop().startApp();
    ASSERT_EQ(app->command("copy " + text::encodeBase64(clip)), "ok");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget + " " + c.keys);
        app->focus(c.widget);
        app->setText("abcd", 2);
        const long before = std::stol(app->command("keys"));
        desktop().pressKeys(c.keys);
        ASSERT_EQ(app->command("sync"), "ok");
        EXPECT_EQ(app->state(), c.after);
        const long presses = 1 + std::count(c.keys.begin(), c.keys.end(), '+');
        EXPECT_EQ(std::stol(app->command("keys")) - before, presses);
    }
    EXPECT_THROW(desktop().pressKeys("Control_L+NoSuchKey"), std::runtime_error);
    // The keyboard is still there after a refused combination.
    app->focus("entry");
    app->setText("", 0);
    desktop().pressKeys("z");
    ASSERT_EQ(app->command("sync"), "ok");
    EXPECT_EQ(app->state().text, "z");
}

// Without an X server, a window shown at all is a native Wayland one. One editor at a time: each
// takes the focus when its window opens.
TEST_F(SwayDesktopTest, QtGtk4AndGtk3EditorsComeUpNativelyWithTheirFieldFocused) {
    struct Case {
        std::string label;
        std::vector<std::string> argv;
        std::vector<std::string> environment;
    };
    const std::vector<Case> cases = {
        {"featherpad",
         {"featherpad"},
         {"QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}},
        {"gtk4-demo", {"gtk4-demo", "--run=entry_undo"}, {}},
        {"mousepad", {"mousepad"}, {}},
    };
    AtspiProbe probe(desktop().accessibilityBus());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto program = desktop().startProgram(c.label, c.argv, c.environment);
        const int pid = program->pid();
        EXPECT_TRUE(eventually([&] { return desktop().activeWindowProcess() == pid; }))
            << program->log();
        EXPECT_TRUE(eventually([&] { return probe.application(pid).has_value(); }))
            << program->log();
        // Its text field has the keyboard focus, which needs the seat's keyboard.
        EXPECT_TRUE(eventually([&] { return probe.focused(pid, true).has_value(); }))
            << program->log();
        EXPECT_TRUE(program->running()) << program->log();
    }
}

bool processGroupExists(int group) {
    return ::kill(-group, 0) == 0 || errno != ESRCH;
}

TEST(SwayDesktop, TakingItDownEndsEveryProcessItStartedAndRemovesItsDirectories) {
    std::vector<int> groups;
    std::vector<std::string> directories;
    std::unique_ptr<PrivateDesktop::App> app;
    std::unique_ptr<PrivateDesktop::Program> program;
    {
        PrivateDesktop desktop(DesktopKind::sway);
        std::cout << "sway desktop started in " << desktop.startupTime().count() << " ms\n";
        // Left running on purpose: the desktop stops them, and their handles going later is
        // harmless.
        app = desktop.startApp();
        program = desktop.startProgram("sleeper", {"sleep", "600"});
        groups = desktop.processGroups();
        // sway, session bus, accessibility, seat keyboard, app, program
        ASSERT_EQ(groups.size(), 6U);
        for (const int group : groups) {
            EXPECT_TRUE(processGroupExists(group)) << group;
        }
        directories = {desktop.directory(),
                       std::filesystem::path(desktop.waylandDisplay()).parent_path().string()};
    }
    for (const int group : groups) {
        EXPECT_FALSE(processGroupExists(group)) << group;
    }
    for (const std::string& directory : directories) {
        EXPECT_FALSE(std::filesystem::exists(directory)) << directory;
    }
    EXPECT_THROW(app->command("ping", 1000), std::runtime_error);
    EXPECT_FALSE(program->running());
}

}  // namespace
}  // namespace kiv::testing
