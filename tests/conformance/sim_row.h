#pragma once
// The conformance row of a backend over a simulated desktop: the simulated desktop's own
// services, or any backend made over the same Desktop (the macOS backend over the frameworks
// emulated on it). The row sets the Desktop up and reads it back directly, whatever the backend.

#include <memory>

#include "KivMacHelper/platform/sim/desktop.h"
#include "tests/conformance/conformance_desktop.h"

namespace kiv::conformance {

// What the simulated desktop promises, whatever backend runs over it: it models no screens, and
// its scripted input reaches the taps.
inline constexpr RowPromises simulatedDesktopPromises{
    .activates = true,
    .listenOnlyTap = TapAnswer::createdAndDelivers,
    .typedText = TypedText::anyCharacter,
    .knowsItsScreens = false,
    .placesElements = true,
    .answersFocusedApplication = true,
};

// Makes a backend whose services answer from `desktop`, which outlives it.
class SimBackendMaker {
public:
    virtual ~SimBackendMaker() = default;
    virtual std::unique_ptr<platform::Backend> make(platform::sim::Desktop& desktop) = 0;
};

// The simulated desktop's own services (platform/sim/).
class SimulatedDesktopMaker final : public SimBackendMaker {
public:
    std::unique_ptr<platform::Backend> make(platform::sim::Desktop& desktop) override;
};

// A desktop of two applications, the first in front with a text field focused.
class SimConformanceDesktop final : public ConformanceDesktop {
public:
    explicit SimConformanceDesktop(std::unique_ptr<SimBackendMaker> maker);

    std::unique_ptr<platform::Backend> connect() override;
    void showField(const std::string& text) override;
    std::optional<std::string> fieldText() override;
    std::optional<ClipboardItem> clipboard() override;
    platform::ProcessId fieldApplication() override { return fieldPid; }
    platform::ProcessId secondApplication() override { return secondPid; }
    std::optional<platform::ProcessId> frontApplication() override;
    bool scriptKeyPress(platform::VirtualKey key) override;

    platform::sim::Desktop& desktop() { return desktop_; }

    static constexpr platform::ProcessId fieldPid = 501;
    static constexpr platform::ProcessId secondPid = 502;

private:
    platform::sim::Desktop desktop_;
    std::unique_ptr<SimBackendMaker> maker_;
};

}  // namespace kiv::conformance
