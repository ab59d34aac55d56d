#include "tests/conformance/sim_row.h"

#include <algorithm>

#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::conformance {
namespace {

constexpr std::string_view transientType = "org.nspasteboard.TransientType";

class SimulatedBackend final : public platform::Backend {
public:
    explicit SimulatedBackend(platform::sim::Desktop& desktop) : desktop_(desktop) {}
    platform::Platform platform() override { return desktop_.platform(); }

private:
    platform::sim::SimulatedDesktop desktop_;
};

}  // namespace

std::unique_ptr<platform::Backend> SimulatedDesktopMaker::make(platform::sim::Desktop& desktop) {
    return std::make_unique<SimulatedBackend>(desktop);
}

SimConformanceDesktop::SimConformanceDesktop(std::unique_ptr<SimBackendMaker> maker)
    : maker_(std::move(maker)) {
    desktop_.applications = {{fieldPid, "Notes", "com.example.notes"},
                             {secondPid, "Second", "com.example.second"}};
    // The run loop hands over the scripted input and returns, instead of waiting to be killed.
    desktop_.faults.runLoopReturns = true;
}

std::unique_ptr<platform::Backend> SimConformanceDesktop::connect() {
    return maker_->make(desktop_);
}

void SimConformanceDesktop::showField(const std::string& text) {
    desktop_.frontmostPid = fieldPid;
    desktop_.focus = platform::sim::Focus{};
    desktop_.focus->pid = fieldPid;
    desktop_.focus->value = text;
    const auto end = static_cast<std::int64_t>(text::utf16Length(text));
    desktop_.focus->selection = platform::Range{end, 0};
}

std::optional<std::string> SimConformanceDesktop::fieldText() {
    return desktop_.focus ? desktop_.focus->value : std::nullopt;
}

std::optional<ClipboardItem> SimConformanceDesktop::clipboard() {
    ClipboardItem item;
    for (const platform::sim::PasteboardEntry& entry : desktop_.pasteboard) {
        if (entry.type == platform::pasteboardTypeString && !entry.isData) {
            item.text = entry.content;
        }
        item.transient = item.transient || entry.type == transientType;
    }
    return item;
}

std::optional<platform::ProcessId> SimConformanceDesktop::frontApplication() {
    return desktop_.frontmostPid;
}

bool SimConformanceDesktop::scriptKeyPress(platform::VirtualKey key) {
    using Kind = platform::sim::InputEvent::Kind;
    desktop_.input.push_back({Kind::keyDown, key});
    desktop_.input.push_back({Kind::keyUp, key});
    return true;
}

}  // namespace kiv::conformance
