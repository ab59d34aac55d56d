#include "KivMacHelper/multipatch/strategy.h"

#include "KivMacHelper/platform/events_wrapper.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::multipatch {

// The desktop's events, counting the posts it took.
class StrategyRun::CountingEvents final : public platform::EventsWrapper {
public:
    using EventsWrapper::EventsWrapper;

    std::int64_t posted() const { return posted_; }

    bool post(platform::EventTapLocation tap, const platform::Event& event) override {
        const bool taken = EventsWrapper::post(tap, event);
        // A refused post does not count, since it never reached the desktop and leaves the
        // strategy free to decline.
        posted_ += taken ? 1 : 0;
        return taken;
    }

private:
    std::int64_t posted_ = 0;
};

StrategyRun::StrategyRun(platform::Platform& platform)
    : events_(std::make_unique<CountingEvents>(platform.events)),
      watched_{platform.accessibility, platform.workspace, platform.pasteboard, *events_,
               platform.clock,         platform.console,   platform.runControl} {}

// Defined here because unique_ptr needs the complete CountingEvents to delete it.
StrategyRun::~StrategyRun() = default;

bool StrategyRun::postedAny() const {
    return posted() > 0;
}

std::int64_t StrategyRun::posted() const {
    return events_->posted();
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
        if (run.touchedField() || failure.message() == report::reasons::interrupted) {
            return StrategyOutcome::failed(failure.message());
        }
        return StrategyOutcome::declined();
    }
}

}  // namespace kiv::multipatch
