// AppKit's answers (appkit.h) from the desktop's workspace and pasteboard.

#include "KivMacHelper/platform/macos/appkit.h"

#include "tests/macos/emulation/framework_session.h"

namespace kiv::platform::macos::appkit {
namespace {

emulation::FrameworkSession& session() {
    return emulation::FrameworkSession::current();
}

}  // namespace

std::optional<RunningApplication> frontmostApplication() {
    return session().workspace().frontmostApplication();
}

std::vector<RunningApplication> runningApplications() {
    return session().workspace().runningApplications();
}

std::optional<RunningApplication> runningApplication(ProcessId pid) {
    return session().workspace().runningApplication(pid);
}

bool activate(ProcessId pid, ActivationOptions options) {
    return session().workspace().activate(pid, options);
}

std::optional<std::string> mainBundleIdentifier() {
    return session().workspace().mainBundleIdentifier();
}

Point mouseLocation() {
    return session().workspace().mouseLocation();
}

std::int64_t clearPasteboard() {
    return session().pasteboard().clearContents();
}

bool setPasteboardString(std::string_view utf8, std::string_view type) {
    return session().pasteboard().setString(utf8, type);
}

bool setPasteboardData(std::string_view bytes, std::string_view type) {
    return session().pasteboard().setData(bytes, type);
}

}  // namespace kiv::platform::macos::appkit
