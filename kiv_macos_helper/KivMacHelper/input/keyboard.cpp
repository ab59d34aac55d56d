#include "KivMacHelper/input/keyboard.h"

#include <array>
#include <memory>
#include <optional>

#include "KivMacHelper/cli/helper_failure.h"
#include "KivMacHelper/input/key_codes.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::input {
namespace {

using platform::Event;
using platform::EventFlags;
using platform::EventSource;
using platform::VirtualKey;

constexpr double backspacePause = 0.004;
constexpr double arrowPause = 0.003;
constexpr std::int64_t unpacedPresses = 4;

struct KeyPress {
    std::unique_ptr<Event> down;
    std::unique_ptr<Event> up;
};

// Both events of one press, or nothing when the desktop cannot make either.
std::optional<KeyPress> createPress(platform::Platform& platform, const EventSource* source,
                                    VirtualKey key) {
    KeyPress press{platform.events.createKeyboardEvent(source, key, true),
                   platform.events.createKeyboardEvent(source, key, false)};
    if (!press.down || !press.up) {
        return std::nullopt;
    }
    return press;
}

KeyPress requirePress(platform::Platform& platform, const EventSource* source, VirtualKey key) {
    auto press = createPress(platform, source, key);
    if (!press) {
        throw cli::HelperFailure("keyboard_event_unavailable");
    }
    return std::move(*press);
}

void postPress(platform::Platform& platform, const KeyPress& press) {
    platform.events.post(platform::EventTapLocation::hid, *press.down);
    platform.events.post(platform::EventTapLocation::hid, *press.up);
}

enum class SourcePerPress { none, privateState };

void postRepeatedPresses(platform::Platform& platform, std::int64_t count, VirtualKey key,
                         std::optional<EventFlags> flags, SourcePerPress sourcing, double pause) {
    for (std::int64_t i = 0; i < count; ++i) {
        const auto source =
            sourcing == SourcePerPress::privateState
                ? platform.events.createEventSource(platform::EventSourceState::privateState)
                : nullptr;
        const KeyPress press = requirePress(platform, source.get(), key);
        if (flags) {
            press.down->setFlags(*flags);
            press.up->setFlags(*flags);
        }
        postPress(platform, press);
        if (count > unpacedPresses) {
            platform.clock.sleep(pause);
        }
    }
}

}  // namespace

void postUnicodeText(platform::Platform& platform, std::string_view text) {
    for (const std::string_view character : text::splitCharacters(text)) {
        const std::u16string units = text::toUtf16(character);
        const KeyPress press = requirePress(platform, nullptr, keyUnicodeText);
        press.down->setUnicodeString(units);
        press.up->setUnicodeString(units);
        postPress(platform, press);
    }
}

void postBackspaces(platform::Platform& platform, std::int64_t count) {
    postRepeatedPresses(platform, count, keyBackspace, std::nullopt, SourcePerPress::none,
                        backspacePause);
}

void postLeftArrows(platform::Platform& platform, std::int64_t count) {
    postRepeatedPresses(platform, count, keyLeftArrow, std::nullopt, SourcePerPress::privateState,
                        arrowPause);
}

void postShiftLeftArrows(platform::Platform& platform, std::int64_t count) {
    postRepeatedPresses(platform, count, keyLeftArrow, flagShift, SourcePerPress::privateState,
                        arrowPause);
}

void postShiftCmdHomeKey(platform::Platform& platform) {
    const auto source = platform.events.createEventSource(platform::EventSourceState::privateState);
    const KeyPress press = requirePress(platform, source.get(), keyHome);
    press.down->setFlags(flagShift | flagCommand);
    press.up->setFlags(flagShift | flagCommand);
    postPress(platform, press);
}

bool postCmdVEvent(platform::Platform& platform) {
    const auto source = platform.events.createEventSource(platform::EventSourceState::privateState);
    auto& events = platform.events;
    const std::array<std::unique_ptr<Event>, 4> chord = {
        events.createKeyboardEvent(source.get(), keyCommand, true),
        events.createKeyboardEvent(source.get(), keyV, true),
        events.createKeyboardEvent(source.get(), keyV, false),
        events.createKeyboardEvent(source.get(), keyCommand, false)};
    for (const auto& event : chord) {
        if (!event) {
            return false;
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        chord[i]->setFlags(flagCommand);
    }
    for (const auto& event : chord) {
        events.post(platform::EventTapLocation::hid, *event);
    }
    return true;
}

namespace {

void postOptionalPress(platform::Platform& platform, VirtualKey key,
                       std::optional<EventFlags> flags) {
    const auto source = platform.events.createEventSource(platform::EventSourceState::privateState);
    const auto press = createPress(platform, source.get(), key);
    if (!press) {
        return;
    }
    if (flags) {
        press->down->setFlags(*flags);
        press->up->setFlags(*flags);
    }
    postPress(platform, *press);
}

}  // namespace

void postRightArrowPress(platform::Platform& platform) {
    postOptionalPress(platform, keyRightArrow, std::nullopt);
}

void postForwardDeletePress(platform::Platform& platform) {
    const auto source = platform.events.createEventSource(platform::EventSourceState::privateState);
    postPress(platform, requirePress(platform, source.get(), keyForwardDelete));
}

void postRightArrowPresses(platform::Platform& platform, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        postOptionalPress(platform, keyRightArrow, std::nullopt);
        if (count > unpacedPresses) {
            platform.clock.sleep(arrowPause);
        }
    }
}

void postShiftRightArrowPresses(platform::Platform& platform, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        postOptionalPress(platform, keyRightArrow, flagShift);
    }
}

}  // namespace kiv::input
