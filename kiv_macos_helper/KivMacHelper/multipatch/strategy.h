#pragma once
// What a correction strategy did, as a value. Only a strategy that declined before touching the
// field hands the correction over to the next one: once a keystroke, a click or a selection change
// reached the field, no other strategy can know the text it would start from.

#include <functional>
#include <memory>
#include <string>

#include "KivMacHelper/platform/platform.h"

namespace kiv::multipatch {

struct StrategyOutcome {
    enum class Kind { applied, declined, failed };
    Kind kind = Kind::declined;
    std::string mode;     // applied: the mode of the record
    std::string failure;  // failed: the reason the run ends with

    static StrategyOutcome applied(std::string mode) {
        return {Kind::applied, std::move(mode), {}};
    }
    static StrategyOutcome declined() { return {}; }
    static StrategyOutcome failed(std::string reason) {
        return {Kind::failed, {}, std::move(reason)};
    }
};

// One attempt of a strategy: the platform it posts through, which counts what reached the desktop,
// and what the strategy says it changed in the field besides posting.
class StrategyRun {
public:
    explicit StrategyRun(platform::Platform& platform);
    ~StrategyRun();
    StrategyRun(const StrategyRun&) = delete;
    StrategyRun& operator=(const StrategyRun&) = delete;

    platform::Platform& platform() { return watched_; }

    bool postedAny() const;
    // How many events reached the desktop in this attempt so far.
    std::int64_t posted() const;
    // The strategy moved the field's selection (true), or proved it back where it was (false).
    void setSelectionMoved(bool moved) { selectionMoved_ = moved; }
    bool touchedField() const { return postedAny() || selectionMoved_; }

private:
    class CountingEvents;
    std::unique_ptr<CountingEvents> events_;
    platform::Platform watched_;
    bool selectionMoved_ = false;
};

// Runs `strategy`. A HelperFailure it throws is a decline while the field is untouched, and a
// failure with that reason once it is not (a stop the host asked for is always a failure: the
// next strategy must not start); a decline after touching the field is a failure too
// ("correction_incomplete").
StrategyOutcome attempt(platform::Platform& platform,
                        const std::function<StrategyOutcome(StrategyRun&)>& strategy);

}  // namespace kiv::multipatch
