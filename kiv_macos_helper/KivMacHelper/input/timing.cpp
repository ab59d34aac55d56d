#include "KivMacHelper/input/timing.h"

#include <algorithm>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::input {
namespace {

// How long an application takes to handle what was posted: a fixed part and a part per
// character, up to a cap; and what to wait when nothing was posted.
struct SettleRule {
    double whenNothing;
    double perCharacter;
    double base;
    double cap;
};

constexpr SettleRule pasteSettle{0.03, 0.004, 0.05, 0.18};
constexpr SettleRule backspaceSettle{0.0, 0.006, 0.02, 0.12};
constexpr SettleRule typeSettle{0.02, 0.002, 0.015, 0.08};
constexpr double arrowSettlePerPress = 0.003;
constexpr double arrowSettleBase = 0.02;
// How often the held modifier keys are looked at while waiting for the user to let go.
constexpr double modifierPollInterval = 0.01;

bool modifierHeld(platform::Platform& platform) {
    const platform::EventFlags held =
        platform.events.flagsState(platform::EventSourceState::combinedSessionState);
    return (held & platform::modifierHeldMask) != 0;
}

double settleDelay(std::int64_t count, const SettleRule& rule) {
    if (count < 1) {
        return rule.whenNothing;
    }
    return std::min(static_cast<double>(count) * rule.perCharacter + rule.base, rule.cap);
}

}  // namespace

double pasteSettleDelay(std::int64_t count) {
    return settleDelay(count, pasteSettle);
}

double backspaceSettleDelay(std::int64_t count) {
    return settleDelay(count, backspaceSettle);
}

double typeSettleDelay(std::int64_t count) {
    return settleDelay(count, typeSettle);
}

double arrowRunSettleDelay(std::int64_t count) {
    return static_cast<double>(count) * arrowSettlePerPress + arrowSettleBase;
}

std::int64_t waitForModifierKeysToRelease(platform::Platform& platform, std::int64_t maxWaitMs) {
    const double start = platform.clock.now();
    for (;;) {
        const auto waitedMs = static_cast<std::int64_t>((platform.clock.now() - start) * 1000);
        if (!modifierHeld(platform) || waitedMs >= maxWaitMs) {
            return waitedMs;
        }
        platform.clock.sleep(modifierPollInterval);
    }
}

std::int64_t awaitModifierKeysReleased(platform::Platform& platform, std::int64_t maxWaitMs) {
    const std::int64_t waitedMs = waitForModifierKeysToRelease(platform, maxWaitMs);
    if (waitedMs >= maxWaitMs && modifierHeld(platform)) {
        throw report::HelperFailure(report::reasons::keyboardEventUnavailable);
    }
    return waitedMs;
}

std::optional<std::int64_t> waitWhenMade(std::int64_t waitedMs) {
    return waitedMs > 0 ? std::optional(waitedMs) : std::nullopt;
}

}  // namespace kiv::input
