#pragma once
// A simulated desktop behind the platform boundary: deterministic, instant (its clock is virtual),
// and recording every change and wait on its timeline. It works on a Desktop owned by the caller,
// so the state after a run is there to inspect or to save.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/platform/faults/faulty_platform.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/platform/sim/desktop.h"
#include "KivMacHelper/platform/sim/timeline.h"

namespace kiv::platform::sim {

struct InstalledTap;  // simulated_taps.cpp

class SimulatedDesktop final : public Accessibility,
                               public Workspace,
                               public Pasteboard,
                               public Events,
                               public Clock,
                               public Console,
                               public RunControl {
public:
    // `echo`, when given, receives every byte written to standard output and error as it is
    // written, so that a harness can pass the helper's output through unchanged.
    explicit SimulatedDesktop(Desktop& desktop, Console* echo = nullptr);
    SimulatedDesktop(const SimulatedDesktop&) = delete;
    SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

    // The desktop's services, with the boundary faults of its desktop file around them.
    Platform platform() {
        return {faultyAccessibility_, *this, *this, faultyEvents_, *this, *this, faultyRunControl_};
    }

    const Timeline& timeline() const { return timeline_; }
    const std::string& standardOutput() const { return standardOutput_; }
    const std::string& standardError() const { return standardError_; }

    // Accessibility
    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;
    Element createSystemWideElement() override;
    AttributeResult copyAttributeValue(const Element& element, std::string_view attribute) override;
    AttributeResult copyParameterizedAttributeValue(const Element& element,
                                                    std::string_view attribute,
                                                    const AttributeValue& parameter) override;
    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override;
    SettableResult isAttributeSettable(const Element& element, std::string_view attribute) override;
    std::optional<ProcessId> processIdentifier(const Element& element) override;

    // Workspace
    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(ProcessId pid) override;
    bool activate(ProcessId pid, ActivationOptions options) override;
    std::optional<std::string> mainBundleIdentifier() override;
    Point mouseLocation() override;

    // Pasteboard
    std::int64_t clearContents() override;
    bool setString(std::string_view string, std::string_view type) override;
    bool setData(std::string_view bytes, std::string_view type) override;

    // Events
    std::unique_ptr<EventSource> createEventSource(EventSourceState state) override;
    std::unique_ptr<Event> createKeyboardEvent(const EventSource* source, VirtualKey key,
                                               bool keyDown) override;
    // The simulated desktop models no screens: only a point that is not finite gets no event.
    std::unique_ptr<Event> createMouseEvent(const EventSource* source, MouseEventType type,
                                            Point location, MouseButton button) override;
    bool post(EventTapLocation tap, const Event& event) override;
    EventFlags flagsState(EventSourceState state) override;
    EditingUnits editingUnits() override;
    bool takesTypedCharacter(std::u16string_view character) override;
    // The simulated field takes any character as it comes: announceText keeps its default.
    // Taps and the run loop (simulated_taps.cpp): the run loop hands the desktop's input, in
    // order, to the enabled taps that listen for it, then waits for the process to be killed.
    std::unique_ptr<EventTap> createEventTap(EventTapLocation location, EventTapPlacement placement,
                                             EventTapOptions options, EventMask mask,
                                             EventTapCallback callback) override;
    void enableTap(EventTap& tap, bool enable) override;
    void runLoopRun() override;

    // Clock
    double now() override;
    void sleep(double seconds) override;

    // Console
    void writeStandardOutput(std::string_view bytes) override;
    void writeStandardError(std::string_view bytes) override;

    // The run's control: no host signals a simulated run (the faults can), and no other run
    // shares the desktop.
    void holdStopSignals() override {}
    bool takeStopRequest() override { return false; }
    bool claimDesktop(double) override { return true; }

private:
    void record(TimelineEvent event);
    AttributeResult focusedApplication();
    AttributeResult applicationAttribute(std::string_view attribute);
    AttributeResult focusAttribute(const Focus& focus, std::string_view attribute);
    AttributeResult windowAttribute(const Focus& focus, std::string_view attribute);
    AXError setFocusAttribute(Focus& focus, std::string_view attribute,
                              const AttributeValue& value);
    AttributeResult boundsForRange(const Focus& focus, const AttributeValue& parameter);
    void deliverKey(const KeyPosted& key);
    void deliverMouse(const MousePosted& mouse);
    bool focusTakesInput() const;

    Desktop& desktop_;
    Console* echo_;
    Timeline timeline_;
    std::string standardOutput_;
    std::string standardError_;
    std::int64_t nowNanoseconds_ = 0;
    std::int64_t charactersTyped_ = 0;
    std::int64_t eventSourcesCreated_ = 0;
    std::int64_t pasteboardChangeCount_ = 0;
    // In the order they see events; a tap goes when the program drops its handle.
    std::vector<std::weak_ptr<InstalledTap>> taps_;
    // The fixed end of a selection being extended with Shift and the arrow keys.
    std::optional<std::int64_t> selectionAnchor_;
    FaultyEvents faultyEvents_{*this, desktop_.faults};
    FaultyAccessibility faultyAccessibility_{*this, desktop_.faults};
    FaultyRunControl faultyRunControl_{*this, desktop_.faults, faultyEvents_};
};

}  // namespace kiv::platform::sim
