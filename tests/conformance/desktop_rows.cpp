// The boundary's conformance rows of the real desktops: X11, sway, mutter and KWin, each on a
// private desktop of its own with FeatherPad (Qt 5, the one editor that runs natively on all
// four) as the application with the field and our GTK test app as the second application. The
// checks read the field back through our own AT-SPI probe, the clipboard with a client of their
// own, and the window in front as the display server itself tells it.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "KivMacHelper/context/terminal_apps.h"
#include "KivMacHelper/platform/host/module_loader.h"
#include "KivMacHelper/platform/wayland/wayland_module.h"
#include "KivMacHelper/platform/x11/x11_module.h"
#include "tests/conformance/contract_checks.h"
#include "tests/conformance/x11_clipboard.h"
#include "tests/x11/support/app_session.h"

#ifndef KIV_MODULE_FOLDER
#error "KIV_MODULE_FOLDER must name the folder of the built backend modules"
#endif

namespace kiv::conformance {
namespace {

using testing::DesktopKind;

bool usesTerminalKeys(const platform::RunningApplication& application) {
    return context::appUsesTerminalKeyBindings(application.localizedName,
                                               application.bundleIdentifier);
}

// The backend the helper itself loads for the desktop: its module, as the executable finds it.
std::unique_ptr<platform::Backend> connectModule(DesktopKind kind) {
    const bool x11 = kind == DesktopKind::x11;
    const auto module = platform::host::loadModule<platform::host::BackendModuleEntry>(
        {KIV_MODULE_FOLDER},
        x11 ? platform::x11::moduleFileName : platform::wayland::moduleFileName,
        x11 ? platform::x11::moduleEntrySymbol : platform::wayland::moduleEntrySymbol);
    if (module.entry == nullptr) {
        throw std::runtime_error("the backend's module is not in " KIV_MODULE_FOLDER);
    }
    return module.entry->connect(usesTerminalKeys, module.folder.c_str());
}

// This process takes the desktop's environment, as a program started on it would: the backend
// finds its display, compositor and buses there.
void enterDesktop(const testing::PrivateDesktop& desktop) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"}) {
        ::unsetenv(name);
    }
    for (const std::string& entry : desktop.environment()) {
        const auto equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

class RealConformanceDesktop final : public ConformanceDesktop {
public:
    explicit RealConformanceDesktop(DesktopKind kind)
        : profile_(testing::featherpad()),
          desktop_(kind),
          second_(desktop_.startApp()),
          probe_(desktop_.accessibilityBus()) {
        // Started last, the editor is in front.
        program_ = desktop_.startProgram(profile_.label, profile_.argv, profile_.environment);
        field_ = testing::waitFor([this] { return probe_.focused(program_->pid(), true, true); },
                                  [](const auto& found) { return found.has_value(); },
                                  testing::startLimitMs);
        if (!field_) {
            throw std::runtime_error("FeatherPad shows no focused text field; its log:\n" +
                                     program_->log());
        }
        const int front = testing::waitFor([this] { return desktop_.activeWindowProcess(); },
                                           [this](int pid) { return pid == program_->pid(); },
                                           testing::settleLimitMs);
        if (front != program_->pid()) {
            throw std::runtime_error("FeatherPad is not in front: process " +
                                     std::to_string(front) + " is");
        }
        enterDesktop(desktop_);
    }

    std::unique_ptr<platform::Backend> connect() override { return connectModule(desktop_.kind()); }

    void showField(const std::string& text) override {
        if (frontApplication() != fieldApplication()) {
            throw std::runtime_error("FeatherPad is no longer in front");
        }
        probe_.setText(*field_, text);
        const auto shown =
            testing::waitFor([this] { return probe_.text(*field_); },
                             [&](const auto& now) { return now == text; }, testing::settleLimitMs);
        if (shown != text) {
            throw std::runtime_error("the field does not take its start text: it holds \"" +
                                     shown.value_or("(nothing)") + "\"");
        }
    }

    std::optional<std::string> fieldText() override { return probe_.text(*field_); }

    std::optional<ClipboardItem> clipboard() override {
        switch (desktop_.kind()) {
            case DesktopKind::x11:
                return x11Clipboard();
            case DesktopKind::sway:
            case DesktopKind::kwin:
                return dataControlClipboard();
            case DesktopKind::mutter:
                break;
        }
        // GNOME's compositor lets no client read the selection without the keyboard focus,
        // which the field's application holds: the paste into the field is the read-back.
        return std::nullopt;
    }

    platform::ProcessId fieldApplication() override { return program_->pid(); }
    platform::ProcessId secondApplication() override { return second_->pid(); }
    std::optional<platform::ProcessId> frontApplication() override {
        const int pid = desktop_.activeWindowProcess();
        return pid > 0 ? std::optional(pid) : std::nullopt;
    }
    bool scriptKeyPress(platform::VirtualKey) override { return false; }

private:
    std::optional<ClipboardItem> x11Clipboard() {
        const auto selection = readX11Clipboard(desktop_.display());
        if (!selection) {
            return ClipboardItem{};
        }
        return ClipboardItem{selection->utf8Text, selection->passwordHint.has_value()};
    }

    // wl-paste, a client of the compositor's data control, as clipboard managers read it.
    std::optional<ClipboardItem> dataControlClipboard() {
        const testing::ProcessResult types = desktop_.run({"wl-paste", "--list-types"});
        const testing::ProcessResult text =
            desktop_.run({"wl-paste", "--no-newline", "--type", "text/plain;charset=utf-8"});
        ClipboardItem item;
        if (text.exitStatus == 0) {
            item.text = text.standardOutput;
        }
        item.transient =
            types.exitStatus == 0 &&
            types.standardOutput.find("x-kde-passwordManagerHint\n") != std::string::npos;
        return item;
    }

    testing::AppProfile profile_;
    testing::PrivateDesktop desktop_;
    std::unique_ptr<testing::PrivateDesktop::App> second_;
    testing::AtspiProbe probe_;
    std::unique_ptr<testing::PrivateDesktop::Program> program_;
    std::optional<testing::AccessibleRef> field_;
};

template <DesktopKind kind>
std::unique_ptr<ConformanceDesktop> bringUpReal() {
    return std::make_unique<RealConformanceDesktop>(kind);
}

// Where the boundary leaves a desktop the choice, or a desktop cannot do otherwise: Wayland offers
// no client the user's input to listen to; GNOME's compositor activates no other client's window
// and never tells where a window stands; GNOME's and KDE's compositors type only what their keymap
// carries. The Wayland backend does not answer AXFocusedApplication (the compositors do tell the
// application in front: it could). A row a few lines, as a table reads.
// clang-format off
const std::vector<ConformanceRow> rows = {
    {"X11", bringUpReal<DesktopKind::x11>,
     {.activates = true, .listenOnlyTap = TapAnswer::created,
      .typedText = TypedText::anyCharacter, .knowsItsScreens = true, .placesElements = true,
      .answersFocusedApplication = true}},
    {"Sway", bringUpReal<DesktopKind::sway>,
     {.activates = true, .listenOnlyTap = TapAnswer::refused,
      .typedText = TypedText::anyCharacter, .knowsItsScreens = true, .placesElements = true,
      .answersFocusedApplication = false}},
    {"Mutter", bringUpReal<DesktopKind::mutter>,
     {.activates = false, .listenOnlyTap = TapAnswer::refused,
      .typedText = TypedText::keymapOnly, .knowsItsScreens = true, .placesElements = false,
      .answersFocusedApplication = false}},
    {"KWin", bringUpReal<DesktopKind::kwin>,
     {.activates = true, .listenOnlyTap = TapAnswer::refused,
      .typedText = TypedText::keymapOnly, .knowsItsScreens = true, .placesElements = true,
      .answersFocusedApplication = false}},
};
// clang-format on

// KWin gives its keyboard and window list only to a program of its own user that a desktop
// entry names (tests/wayland/support/kwin_session.cpp): under root, the KWin row runs as that
// user, the test desktop's programs with it.
void runKwinRowAsDesktopUser(int argc, char** argv) {
    if (::geteuid() != 0 || argc != 3 || std::string_view(argv[1]) != "--row" ||
        std::string_view(argv[2]) != "KWin") {
        return;
    }
    const std::string nobody = "65534";
    const std::string uid = "--reuid=" + nobody;
    const std::string gid = "--regid=" + nobody;
    std::vector<std::string> arguments = {"setpriv", uid, gid, "--clear-groups",
                                          std::filesystem::canonical("/proc/self/exe")};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    ::execvp("setpriv", pointers.data());
    throw std::runtime_error("cannot run the KWin row as the desktop's user");
}

}  // namespace
}  // namespace kiv::conformance

int main(int argc, char** argv) {
    kiv::conformance::runKwinRowAsDesktopUser(argc, argv);
    return kiv::conformance::conformanceMain(argc, argv, "conformance", kiv::conformance::rows);
}
