#include "KivMacHelper/multipatch/strategy.h"

#include "KivMacHelper/report/helper_failure.h"

namespace kiv::multipatch {

// The desktop's events, counting the posts it took.
class StrategyRun::CountingEvents final : public platform::Events {
public:
    explicit CountingEvents(platform::Events& events) : events_(events) {}

    std::int64_t posted() const { return posted_; }

    std::unique_ptr<platform::EventSource> createEventSource(
        platform::EventSourceState state) override {
        return events_.createEventSource(state);
    }
    std::unique_ptr<platform::Event> createKeyboardEvent(const platform::EventSource* source,
                                                         platform::VirtualKey key,
                                                         bool keyDown) override {
        return events_.createKeyboardEvent(source, key, keyDown);
    }
    std::unique_ptr<platform::Event> createMouseEvent(const platform::EventSource* source,
                                                      platform::MouseEventType type,
                                                      platform::Point location,
                                                      platform::MouseButton button) override {
        return events_.createMouseEvent(source, type, location, button);
    }
    bool post(platform::EventTapLocation tap, const platform::Event& event) override {
        const bool taken = events_.post(tap, event);
        posted_ += taken ? 1 : 0;
        return taken;
    }
    platform::EventFlags flagsState(platform::EventSourceState state) override {
        return events_.flagsState(state);
    }
    platform::EditingUnits editingUnits() override { return events_.editingUnits(); }
    bool takesTypedCharacter(std::u16string_view character) override {
        return events_.takesTypedCharacter(character);
    }
    std::unique_ptr<platform::EventTap> createEventTap(
        platform::EventTapLocation location, platform::EventTapPlacement placement,
        platform::EventTapOptions options, platform::EventMask mask,
        platform::EventTapCallback callback) override {
        return events_.createEventTap(location, placement, options, mask, std::move(callback));
    }
    void enableTap(platform::EventTap& tap, bool enable) override {
        events_.enableTap(tap, enable);
    }
    void runLoopRun() override { events_.runLoopRun(); }

private:
    platform::Events& events_;
    std::int64_t posted_ = 0;
};

StrategyRun::StrategyRun(platform::Platform& platform)
    : events_(std::make_unique<CountingEvents>(platform.events)), watched_{platform.accessibility,
                                                                           platform.workspace,
                                                                           platform.pasteboard,
                                                                           *events_,
                                                                           platform.clock,
                                                                           platform.console} {}

StrategyRun::~StrategyRun() = default;

bool StrategyRun::postedAny() const {
    return events_->posted() > 0;
}

StrategyOutcome attempt(platform::Platform& platform,
                        const std::function<StrategyOutcome(StrategyRun&)>& strategy) {
    StrategyRun run(platform);
    try {
        StrategyOutcome outcome = strategy(run);
        if (outcome.kind == StrategyOutcome::Kind::declined && run.touchedField()) {
            return StrategyOutcome::failed(report::reasons::correctionIncomplete);
        }
        return outcome;
    } catch (const report::HelperFailure& failure) {
        if (run.touchedField()) {
            return StrategyOutcome::failed(failure.message());
        }
        return StrategyOutcome::declined();
    }
}

}  // namespace kiv::multipatch
