#pragma once
// The backend for this OS as it stands: a real clock and real standard output and error, and no
// desktop. Accessibility is not trusted, no application runs, the pasteboard refuses writes and no
// event can be made, so every command answers as it must on a machine without a desktop session.

#include "KivMacHelper/platform/host/run_control.h"
#include "KivMacHelper/platform/platform.h"

namespace kiv::platform::host {

class SystemClock final : public Clock {
public:
    double now() override;
    void sleep(double seconds) override;
};

class FileDescriptorConsole final : public Console {
public:
    void writeStandardOutput(std::string_view bytes) override;
    void writeStandardError(std::string_view bytes) override;
};

class NoDesktopAccessibility final : public Accessibility {
public:
    bool isProcessTrusted() override { return false; }
    bool isProcessTrustedWithPrompt() override { return false; }
    Element createSystemWideElement() override;
    AttributeResult copyAttributeValue(const Element&, std::string_view) override;
    AttributeResult copyParameterizedAttributeValue(const Element&, std::string_view,
                                                    const AttributeValue&) override;
    AXError setAttributeValue(const Element&, std::string_view, const AttributeValue&) override;
    SettableResult isAttributeSettable(const Element&, std::string_view) override;
    std::optional<ProcessId> processIdentifier(const Element&) override { return std::nullopt; }
};

class NoDesktopWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    std::vector<RunningApplication> runningApplications() override { return {}; }
    std::optional<RunningApplication> runningApplication(ProcessId) override {
        return std::nullopt;
    }
    bool activate(ProcessId, ActivationOptions) override { return false; }
    std::optional<std::string> mainBundleIdentifier() override { return std::nullopt; }
    Point mouseLocation() override { return {}; }
};

class NoDesktopPasteboard final : public Pasteboard {
public:
    std::int64_t clearContents() override { return 0; }
    bool setString(std::string_view, std::string_view) override { return false; }
    bool setData(std::string_view, std::string_view) override { return false; }
};

class NoDesktopEvents final : public Events {
public:
    std::unique_ptr<EventSource> createEventSource(EventSourceState) override { return nullptr; }
    std::unique_ptr<Event> createKeyboardEvent(const EventSource*, VirtualKey, bool) override {
        return nullptr;
    }
    std::unique_ptr<Event> createMouseEvent(const EventSource*, MouseEventType, Point,
                                            MouseButton) override {
        return nullptr;
    }
    bool post(EventTapLocation, const Event&) override { return false; }
    EventFlags flagsState(EventSourceState) override { return 0; }
    // No input to listen to: taps are refused, and a run loop with nothing to serve returns.
    std::unique_ptr<EventTap> createEventTap(EventTapLocation, EventTapPlacement, EventTapOptions,
                                             EventMask, EventTapCallback) override {
        return nullptr;
    }
    void enableTap(EventTap&, bool) override {}
    void runLoopRun() override {}
};

// All the services of this backend, for the entry point to hand down.
class HostPlatform {
public:
    Platform platform() {
        return {accessibility_, workspace_, pasteboard_, events_, clock_, console_, runControl_};
    }

private:
    NoDesktopAccessibility accessibility_;
    NoDesktopWorkspace workspace_;
    NoDesktopPasteboard pasteboard_;
    NoDesktopEvents events_;
    SystemClock clock_;
    FileDescriptorConsole console_;
    ProcessRunControl runControl_{clock_};
};

}  // namespace kiv::platform::host
