// The private desktop's GNOME compositor: mutter, headless, natively on Wayland only, with one
// virtual monitor the size of the other desktops' screen.
//
// Mutter refuses nothing as root, but runs as nobody under root like sway, in a runtime folder of
// its own; and it needs the session bus at start (its remote desktop service is there). A session
// bus admits only the user that started it, so this one admits every user: mutter as nobody, and
// the tests, the helper and the applications as root. The accessibility bus stays root's: only
// the applications and their readers use it.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

constexpr uid_t kNobody = 65534;
constexpr int kStartLimitSeconds = 15;

}  // namespace

void PrivateDesktop::startSharedSessionBus() {
    const std::string config = directory_ + "/session-bus.conf";
    {
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <include>/usr/share/dbus-1/session.conf</include>\n"
               "  <policy context=\"default\"><allow user=\"*\"/></policy>\n"
               "</busconfig>\n";
        if (!out.flush()) {
            throw std::runtime_error("private desktop: cannot write " + config);
        }
    }
    // The bus's socket lies in our runtime folder, which nobody must be able to enter.
    ::chmod(directory_.c_str(), 0755);
    sessionBus_ = launchForLine(
        "dbus-daemon",
        {detail::findProgram("dbus-daemon", environment()), "--config-file=" + config, "--nofork",
         "--nopidfile", "--address=unix:dir=" + directory_, "--print-address=3"},
        "the D-Bus session bus");
}

void PrivateDesktop::startMutter() {
    const bool asNobody = ::geteuid() == 0;
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv-mutter-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("private desktop: cannot create mutter's directory");
    }
    mutterDirectory_ = pattern;
    if (asNobody && ::chown(mutterDirectory_.c_str(), kNobody, kNobody) != 0) {
        throw std::runtime_error("private desktop: cannot hand " + mutterDirectory_ +
                                 " to user nobody");
    }
    const std::string socketName = "wayland-kiv";
    std::vector<std::string> argv = {detail::findProgram("mutter", environment()),
                                     "--headless",
                                     "--wayland",
                                     "--no-x11",
                                     "--virtual-monitor",
                                     "1280x800",
                                     "--wayland-display",
                                     socketName};
    if (asNobody) {
        const std::string uid = std::to_string(kNobody);
        argv.insert(argv.begin(), {detail::findProgram("setpriv", environment()), "--reuid=" + uid,
                                   "--regid=" + uid, "--clear-groups"});
    }
    const char* path = std::getenv("PATH");
    launch("mutter", argv,
           {std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"),
            "HOME=" + mutterDirectory_, "XDG_RUNTIME_DIR=" + mutterDirectory_,
            "DBUS_SESSION_BUS_ADDRESS=" + sessionBus_, "GSETTINGS_BACKEND=memory", "LANG=C.UTF-8"},
           -1, -1, -1);
    // Up once its remote desktop service answers; its socket is there by then.
    const ProcessResult waited =
        run({"gdbus", "wait", "--session", "--timeout", std::to_string(kStartLimitSeconds),
             "org.gnome.Mutter.RemoteDesktop"});
    waylandDisplay_ = mutterDirectory_ + "/" + socketName;
    if (waited.exitStatus != 0 || !std::filesystem::exists(waylandDisplay_)) {
        throw std::runtime_error("private desktop: mutter did not start:\n" +
                                 detail::fileTail(directory_ + "/mutter.log"));
    }
}

// The keyboard's remote desktop session ends with its program, at the end of its input; mutter
// then drops the session's object.
void PrivateDesktop::takeRemoteKeyboardAway(const std::function<void()>& dropKeyboard) {
    const auto sessions = [this] {
        const ProcessResult listed =
            run({"gdbus", "introspect", "--session", "--dest", "org.gnome.Mutter.RemoteDesktop",
                 "--object-path", "/org/gnome/Mutter/RemoteDesktop/Session"});
        int count = 0;
        for (auto at = listed.standardOutput.find("node "); at != std::string::npos;
             at = listed.standardOutput.find("node ", at + 1)) {
            ++count;
        }
        return count;
    };
    const int before = sessions();
    dropKeyboard();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kStartLimitSeconds);
    while (sessions() >= before) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("private desktop: the remote desktop keyboard stays");
        }
        ::usleep(20000);
    }
}

}  // namespace kiv::testing
