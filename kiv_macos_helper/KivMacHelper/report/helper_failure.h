#pragma once
// The one error type of the program: a failure that ends the request. Its message is the whole text
// of the error line after "error: ". The reasons a host may see are named here, once.

#include <exception>
#include <string>
#include <utility>

namespace kiv::report {

class HelperFailure : public std::exception {
public:
    explicit HelperFailure(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The failure reasons of the operations, as the host reads them.
namespace reasons {
inline constexpr const char* accessibilityNotTrusted = "accessibility_not_trusted";
inline constexpr const char* focusedElementUnavailable = "focused_element_unavailable";
inline constexpr const char* setValueFailed = "set_value_failed";
inline constexpr const char* keyboardEventUnavailable = "keyboard_event_unavailable";
inline constexpr const char* mouseEventUnavailable = "mouse_event_unavailable";
inline constexpr const char* anyKeyMonitorUnavailable = "any_key_monitor_unavailable";
inline constexpr const char* fnMonitorUnavailable = "fn_monitor_unavailable";
// A correction stopped part way for another reason than an event that could not be made.
inline constexpr const char* correctionIncomplete = "correction_incomplete";
// The field, read back after the edit, does not hold the text the edit asked for.
inline constexpr const char* textVerificationFailed = "text_verification_failed";
// The host asked the run to stop (SIGTERM, SIGINT, SIGHUP) before it was done.
inline constexpr const char* interrupted = "interrupted";
// Another run kept the desktop for longer than a run waits for it.
inline constexpr const char* desktopBusy = "desktop_busy";
}  // namespace reasons

}  // namespace kiv::report
