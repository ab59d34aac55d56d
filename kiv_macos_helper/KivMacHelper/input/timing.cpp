#include "KivMacHelper/input/timing.h"

#include <algorithm>

#include "KivMacHelper/platform/key_codes.h"

namespace kiv::input {
namespace {

// Grows linearly with what was posted, from a floor, up to a cap.
double settleDelay(std::int64_t count, double none, double perCharacter, double base, double cap) {
    if (count < 1) {
        return none;
    }
    return std::min(static_cast<double>(count) * perCharacter + base, cap);
}

}  // namespace

double pasteSettleDelay(std::int64_t count) {
    return settleDelay(count, 0.03, 0.004, 0.05, 0.18);
}

double backspaceSettleDelay(std::int64_t count) {
    return settleDelay(count, 0.0, 0.006, 0.02, 0.12);
}

double typeSettleDelay(std::int64_t count) {
    return settleDelay(count, 0.02, 0.002, 0.015, 0.08);
}

double arrowRunSettleDelay(std::int64_t count) {
    return static_cast<double>(count) * 0.003 + 0.02;
}

std::int64_t waitForModifierKeysToRelease(platform::Platform& platform, std::int64_t maxWaitMs) {
    const double start = platform.clock.now();
    for (;;) {
        const auto waitedMs = static_cast<std::int64_t>((platform.clock.now() - start) * 1000);
        const platform::EventFlags held =
            platform.events.flagsState(platform::EventSourceState::combinedSessionState);
        if ((held & platform::modifierHeldMask) == 0 || waitedMs >= maxWaitMs) {
            return waitedMs;
        }
        platform.clock.sleep(0.01);
    }
}

}  // namespace kiv::input
