#include "KivMacHelper/platform/macos/macos_workspace.h"

#include "KivMacHelper/platform/macos/appkit.h"

namespace kiv::platform::macos {

std::optional<RunningApplication> MacosWorkspace::frontmostApplication() {
    return appkit::frontmostApplication();
}

std::vector<RunningApplication> MacosWorkspace::runningApplications() {
    return appkit::runningApplications();
}

std::optional<RunningApplication> MacosWorkspace::runningApplication(ProcessId pid) {
    return appkit::runningApplication(pid);
}

bool MacosWorkspace::activate(ProcessId pid, ActivationOptions options) {
    return appkit::activate(pid, options);
}

std::optional<std::string> MacosWorkspace::mainBundleIdentifier() {
    return appkit::mainBundleIdentifier();
}

Point MacosWorkspace::mouseLocation() {
    return appkit::mouseLocation();
}

std::int64_t MacosPasteboard::clearContents() {
    return appkit::clearPasteboard();
}

bool MacosPasteboard::setString(std::string_view string, std::string_view type) {
    return appkit::setPasteboardString(string, type);
}

bool MacosPasteboard::setData(std::string_view bytes, std::string_view type) {
    return appkit::setPasteboardData(bytes, type);
}

}  // namespace kiv::platform::macos
