// The private desktop's KWin: KDE's compositor on a virtual output, and every program of the
// desktop as its user, nobody under root (tests/x11/support/private_desktop.h).
//
// KWin gives fake input and its window list only to an executable a desktop entry of its user
// names; the entries are written before KWin starts, since KWin reads them into a cache that a
// later one reaches only after a while. They name the helper, the test keyboard (kiv_kwin_seat)
// and the test's own executable, by the paths the kernel shows for them.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/x11/support/private_desktop.h"

#ifndef KIV_TRUSTED_HELPER_PATH
#error "KIV_TRUSTED_HELPER_PATH must name the built helper"
#endif

namespace kiv::testing {
namespace {

constexpr uid_t kDesktopUser = 65534;  // nobody
constexpr int kKwinStartLimitMs = 15000;
// What KWin offers a client it trusts, as its desktop entries list them.
constexpr const char* kTrustedInterfaces =
    "org_kde_kwin_fake_input,org_kde_plasma_window_management";

bool underRoot() {
    return ::geteuid() == 0;
}

void writeEntry(const std::string& folder, const std::string& name, const std::string& program) {
    std::ofstream out(folder + "/" + name + ".desktop");
    out << "[Desktop Entry]\nType=Application\nName=" << name
        << "\nNoDisplay=true\nExec=" << std::filesystem::canonical(program).string()
        << "\nX-KDE-Wayland-Interfaces=" << kTrustedInterfaces << "\n";
    if (!out.flush()) {
        throw std::runtime_error("private desktop: cannot write the desktop entry " + name);
    }
}

// A program for KWin to start once its Xwayland is up (KWin names the display in its
// environment): it lets the desktop user's X clients onto the display, then writes the display's
// name to `displayFile`. Returns its path.
std::string writeDisplayTeller(const std::string& folder, const std::string& displayFile) {
    const std::string script = folder + "/tell-x-display";
    std::ofstream out(script);
    out << "#!/bin/sh\n" KIV_X_ACCESS_PATH " " << (underRoot() ? "nobody" : "\"$(id -un)\"")
        << " && echo \"$DISPLAY\" > " << displayFile << ".part && mv " << displayFile << ".part "
        << displayFile << "\n";
    if (!out.flush() || ::chmod(script.c_str(), 0755) != 0) {
        throw std::runtime_error("private desktop: cannot write " + script);
    }
    return script;
}

}  // namespace

std::vector<std::string> PrivateDesktop::asDesktopUser(std::vector<std::string> argv) const {
    if (kind_ != DesktopKind::kwin || !underRoot()) {
        return argv;
    }
    const std::string user = std::to_string(kDesktopUser);
    argv.insert(argv.begin(), {detail::findProgram("setpriv", environment()), "--reuid=" + user,
                               "--regid=" + user, "--clear-groups"});
    return argv;
}

void PrivateDesktop::handToDesktopUser(const std::string& path) const {
    if (kind_ != DesktopKind::kwin || !underRoot()) {
        return;
    }
    for (const auto& entry : std::filesystem::is_directory(path)
                                 ? std::filesystem::recursive_directory_iterator(path)
                                 : std::filesystem::recursive_directory_iterator()) {
        if (::lchown(entry.path().c_str(), kDesktopUser, kDesktopUser) != 0) {
            throw std::runtime_error("private desktop: cannot hand " + entry.path().string() +
                                     " to the desktop's user");
        }
    }
    if (::chown(path.c_str(), kDesktopUser, kDesktopUser) != 0) {
        throw std::runtime_error("private desktop: cannot hand " + path + " to the desktop's user");
    }
}

void PrivateDesktop::startKwinDesktop() {
    // The user's data folder holds the desktop entries, its cache KWin's cache of them.
    const std::string applications = directory_ + "/data/applications";
    std::filesystem::create_directories(applications);
    writeEntry(applications, "kiv-macos-helper", KIV_TRUSTED_HELPER_PATH);
    writeEntry(applications, "kiv-kwin-seat", KIV_KWIN_SEAT_PATH);
    // And the test itself, for tests that run a backend in their own process as the desktop's
    // user (tests/conformance/).
    writeEntry(applications, "kiv-test-process", "/proc/self/exe");
    // KWin draws title bars and borders around the windows that leave their decorations to it,
    // as in a Plasma session (Breeze there; here the theme KWin itself ships).
    std::filesystem::create_directories(directory_ + "/config");
    std::ofstream settings(directory_ + "/config/kwinrc");
    settings << "[org.kde.kdecoration2]\nlibrary=org.kde.kwin.aurorae\n"
                "theme=kwin4_decoration_qml_plastik\n";
    if (!settings.flush()) {
        throw std::runtime_error("private desktop: cannot write KWin's settings");
    }
    if (!layout_.empty()) {
        std::ofstream keyboard(directory_ + "/config/kxkbrc");
        keyboard << "[Layout]\nLayoutList=" << layout_ << "\nUse=true\n";
        if (!keyboard.flush()) {
            throw std::runtime_error("private desktop: cannot write KWin's keyboard settings");
        }
    }
    handToDesktopUser(directory_);
    startSessionBus();
    startKwin();
}

namespace {

// KWin's virtual backend makes outputs of one size and scale and lays them side by side.
std::vector<std::string> kwinOutputArguments(const std::vector<TestOutput>& outputs) {
    if (outputs.empty()) {
        throw std::invalid_argument("private desktop: KWin needs an output");
    }
    const TestOutput& first = outputs.front();
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        const TestOutput& output = outputs[index];
        if (output.width != first.width || output.height != first.height ||
            output.scale != first.scale || output.y != 0 ||
            output.x != static_cast<int>(index) * first.width) {
            throw std::invalid_argument(
                "private desktop: KWin's outputs are of one size, side by side from 0,0");
        }
    }
    // The size is logical: the mode is that times the scale.
    return {
        "--width", std::to_string(first.width), "--height",       std::to_string(first.height),
        "--scale", std::to_string(first.scale), "--output-count", std::to_string(outputs.size())};
}

}  // namespace

void PrivateDesktop::startKwin() {
    const std::vector<std::string> outputArguments = kwinOutputArguments(outputs_);
    // The installed KWin carries a file capability that a container may not grant: a plain copy
    // runs without it.
    const std::string kwin = directory_ + "/kwin_wayland";
    std::filesystem::copy_file(detail::findProgram("kwin_wayland", environment()), kwin);
    handToDesktopUser(kwin);
    // KWin picks its own Qt platform; the user's folders are the desktop's.
    std::vector<std::string> env = environment();
    std::erase_if(env, [](const std::string& entry) {
        return entry.starts_with("HOME=") || entry.starts_with("QT_QPA_PLATFORM=");
    });
    env.insert(env.end(), {"HOME=" + directory_, "XDG_DATA_HOME=" + directory_ + "/data",
                           "XDG_CONFIG_HOME=" + directory_ + "/config",
                           "XDG_CACHE_HOME=" + directory_ + "/cache",
                           // Software compositing through QPainter costs the least.
                           "KWIN_COMPOSE=Q"});
    std::vector<std::string> argv = {kwin, "--virtual", "--socket", "wayland-kiv"};
    argv.insert(argv.end(), outputArguments.begin(), outputArguments.end());
    argv.insert(argv.end(), {"--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"});
    const bool xwayland = xClients_ == XClients::xwayland;
    const std::string displayFile = directory_ + "/x-display";
    if (xwayland) {
        argv.insert(argv.end(), {"--xwayland", writeDisplayTeller(directory_, displayFile)});
    }
    launch("kwin", argv, env, -1, -1, -1);
    const std::string socket = directory_ + "/wayland-kiv";
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kKwinStartLimitMs);
    const pid_t pid = groups_.back();
    struct stat status {};
    while (::stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        // Whether KWin ended, leaving it to be reaped when the desktop stops.
        siginfo_t ended{};
        const bool gone =
            ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid;
        if (gone || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("private desktop: KWin did not start:\n" +
                                     detail::fileTail(directory_ + "/kwin.log"));
        }
        ::usleep(5000);
    }
    waylandDisplay_ = socket;
    while (xwayland && display_.empty()) {
        std::ifstream in(displayFile);
        std::getline(in, display_);
        if (!display_.empty()) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("private desktop: KWin's Xwayland did not start:\n" +
                                     detail::fileTail(directory_ + "/kwin.log"));
        }
        ::usleep(5000);
    }
}

}  // namespace kiv::testing
