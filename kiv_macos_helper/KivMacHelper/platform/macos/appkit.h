#pragma once
// What the macOS backend asks of AppKit, in plain C++ values: the workspace's applications and
// their activation, the general pasteboard, the mouse location and the program's own bundle. The
// one Objective-C++ file (appkit.mm) answers it on a Mac over NSWorkspace, NSRunningApplication,
// NSPasteboard, NSEvent and NSBundle; the tests' emulation of the frameworks answers it elsewhere.
//
// Every call is made on the run's one thread (the main thread, where AppKit wants it) and waits
// for no other application.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/platform/geometry.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::macos::appkit {

// The application with the keyboard focus (NSWorkspace's frontmost application); nothing when
// none is.
std::optional<RunningApplication> frontmostApplication();
// The running applications a user can switch to (the regular activation policy), in the
// workspace's order.
std::vector<RunningApplication> runningApplications();
// The running application of process `pid`, whatever its activation policy; nothing when no
// application runs in that process.
std::optional<RunningApplication> runningApplication(ProcessId pid);
// Asks the application of `pid` to activate with `options` (workspace.h's flags, which are
// NSApplicationActivationOptions' values); whether the request was accepted.
bool activate(ProcessId pid, ActivationOptions options);
// The bundle identifier of the program's own main bundle, when it has one.
std::optional<std::string> mainBundleIdentifier();
// NSEvent's mouse location: origin at the bottom left of the primary display, y going up.
Point mouseLocation();

// The general pasteboard. Starting an item empties it and answers the new change count; each
// representation is added to the current item under its type, replacing one of the same type.
std::int64_t clearPasteboard();
bool setPasteboardString(std::string_view utf8, std::string_view type);
bool setPasteboardData(std::string_view bytes, std::string_view type);

}  // namespace kiv::platform::macos::appkit
