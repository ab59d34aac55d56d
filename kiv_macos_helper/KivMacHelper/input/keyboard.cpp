/*
 * Turns text and editing requests into key-down/key-up pairs and hands them to the desktop. Single
 * presses are built by makePress and sent by postPress, which checks for a stop request first;
 * Command+V builds and sends its own four events. The counting and typability checks post nothing,
 * and the posting functions do not call them, so a caller has to ask before it posts. A failure or
 * stop partway through a run leaves the earlier presses in effect.
 */
#include "KivMacHelper/input/keyboard.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "KivMacHelper/input/posting.h"
#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::input {
namespace {

using platform::Event;
using platform::EventFlags;
using platform::EventSource;
using platform::VirtualKey;

constexpr double backspacePause = 0.004;
// Measured: an application that dropped Backspaces posted back to back took every one 12 ms apart.
constexpr double pacedBackspacePause = 0.015;
constexpr double arrowPause = 0.003;
// Compared with the length of the whole run, not the position in it: four Backspaces go out with
// no pause, while five sleep after each press, 5 x 4 ms = 20 ms in all.
constexpr std::int64_t unpacedPresses = 4;

struct KeyPress {
    std::unique_ptr<Event> down;
    std::unique_ptr<Event> up;
};

// Both events of one press, with `flags` when given; fails when the desktop cannot make either.
KeyPress makePress(platform::Platform& platform, const EventSource* source, VirtualKey key,
                   std::optional<EventFlags> flags = std::nullopt) {
    KeyPress press{platform.events.createKeyboardEvent(source, key, true),
                   platform.events.createKeyboardEvent(source, key, false)};
    if (!press.down || !press.up) {
        throw report::HelperFailure(report::reasons::keyboardEventUnavailable);
    }
    // Without `flags` the events keep whatever modifier state they were created with, which is not
    // the same as setting the flags to zero.
    if (flags) {
        press.down->setFlags(*flags);
        press.up->setFlags(*flags);
    }
    return press;
}

void postPress(platform::Platform& platform, const KeyPress& press) {
    // Checked ahead of the key-down, so a stop request cannot separate it from its key-up.
    stopIfRequested(platform);
    postKeyboardEvent(platform, *press.down);
    postKeyboardEvent(platform, *press.up);
}

// One press from a private source of its own, so that no modifier state leaks into it.
void postPrivatePress(platform::Platform& platform, VirtualKey key,
                      std::optional<EventFlags> flags = std::nullopt) {
    // Held in a local because makePress gets a bare pointer; the source stays alive until both
    // events are posted.
    const auto source = platform.events.createEventSource(platform::EventSourceState::privateState);
    postPress(platform, makePress(platform, source.get(), key, flags));
}

// With `none` the events are created from a null source; with `privateState` each press gets a new
// source, so nothing carries over from the press before.
enum class SourcePerPress { none, privateState };

void postRepeatedPresses(platform::Platform& platform, std::int64_t count, VirtualKey key,
                         std::optional<EventFlags> flags, SourcePerPress sourcing, double pause) {
    // A zero or negative count posts nothing. The stop request is looked at again on each pass, so
    // a long run can end between two presses.
    for (std::int64_t i = 0; i < count; ++i) {
        if (sourcing == SourcePerPress::privateState) {
            postPrivatePress(platform, key, flags);
        } else {
            postPress(platform, makePress(platform, nullptr, key, flags));
        }
        if (count > unpacedPresses) {
            platform.clock.sleep(pause);
        }
    }
}

// No key types a control character but the tab and the line breaks: a key that carries another
// is dropped by the applications (GTK takes none of them) or taken as a command (Escape in a
// terminal), and U+0000 ends their strings. Controls stand alone, one to a character.
bool typedByAKey(std::string_view character) {
    // Sizes are UTF-8 bytes. Control characters take one or two, so longer characters pass at
    // once, and an empty view returns here before front() is called on it.
    if (character.size() != 1 && character.size() != 2) {
        return true;
    }
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // comparisons below.
    const auto first = static_cast<unsigned char>(character.front());
    if (character.size() == 2) {
        // U+0080 to U+009F, the second set of controls; CR LF is a line break.
        return first != 0xC2 || static_cast<unsigned char>(character.back()) >= 0xA0;
    }
    // Escape (0x1B) and Delete (0x7F) fail here, while a space (0x20) passes.
    return first == '\t' || first == '\n' || first == '\r' || (first >= 0x20 && first != 0x7F);
}

}  // namespace

// An "e" followed by a combining acute accent is two code points but one character, so it takes
// two presses in the first unit and one in the other.
std::int64_t pressesOver(std::string_view text, platform::TextUnit unit) {
    if (unit == platform::TextUnit::codePoint) {
        return static_cast<std::int64_t>(text::codePointsOfUtf16(text::toUtf16(text)).size());
    }
    return static_cast<std::int64_t>(text::characterCount(text));
}

bool takesTyped(platform::Platform& platform, std::string_view text) {
    for (const std::string_view character : text::splitCharacters(text)) {
        // The key test comes first, so the desktop is not asked about a control character that is
        // refused anyway. An empty text is accepted.
        if (!typedByAKey(character) ||
            !platform.events.takesTypedCharacter(text::toUtf16(character))) {
            return false;
        }
    }
    return true;
}

bool typedByKeys(std::string_view text) {
    const auto characters = text::splitCharacters(text);
    return std::all_of(characters.begin(), characters.end(), typedByAKey);
}

void requireTakesTyped(platform::Platform& platform, std::string_view text) {
    if (!takesTyped(platform, text)) {
        throw report::HelperFailure(report::reasons::keyboardEventUnavailable);
    }
}

void postUnicodeText(platform::Platform& platform, std::string_view text) {
    // Told once, so that a desktop that lends keys to characters lends them for the whole text.
    platform.events.announceText(text::toUtf16(text));
    for (const std::string_view character : text::splitCharacters(text)) {
        // One character may need several units: U+1F600 is the surrogate pair D83D DE00, and both
        // go into the same press so that the pair is not split.
        const std::u16string units = text::toUtf16(character);
        const KeyPress press = makePress(platform, nullptr, platform::keyUnicodeText);
        press.down->setUnicodeString(units);
        press.up->setUnicodeString(units);
        postPress(platform, press);
    }
}

// Arrows need a second condition: a lone emoji beyond U+FFFF is one code point and one character,
// so its count is sure, yet the left arrow may not pass it in one press unless
// `leftPassesBeyondBmp` says so.
bool arrowsSurelyCount(const platform::EditingUnits& units, std::string_view text) {
    return editingKeysSurelyCount(units, text) &&
           (units.leftPassesBeyondBmp || !text::reachesBeyondBmp(text::toUtf16(text)));
}

bool editingKeysSurelyCount(const platform::EditingUnits& units, std::string_view text) {
    // When the units are unknown, equal totals mean that either unit gives the same number of
    // presses; a decomposed accent gives 2 against 1 and fails.
    return units.known || pressesOver(text, platform::TextUnit::codePoint) ==
                              pressesOver(text, platform::TextUnit::character);
}

void postPacedBackspaces(platform::Platform& platform, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        postPress(platform, makePress(platform, nullptr, platform::keyBackspace));
        // Sleeps whatever the count, unlike postRepeatedPresses: even a single press waits 15 ms.
        platform.clock.sleep(pacedBackspacePause);
    }
}

void postBackspaces(platform::Platform& platform, std::int64_t count) {
    postRepeatedPresses(platform, count, platform::keyBackspace, std::nullopt, SourcePerPress::none,
                        backspacePause);
}

void postLeftArrows(platform::Platform& platform, std::int64_t count) {
    postRepeatedPresses(platform, count, platform::keyLeftArrow, std::nullopt,
                        SourcePerPress::privateState, arrowPause);
}

void postShiftLeftArrows(platform::Platform& platform, std::int64_t count) {
    // Shift travels as a flag on the arrow events; no Shift key event is posted, so none has to be
    // released afterwards.
    postRepeatedPresses(platform, count, platform::keyLeftArrow, platform::flagShift,
                        SourcePerPress::privateState, arrowPause);
}

void postRightArrowPresses(platform::Platform& platform, std::int64_t count) {
    postRepeatedPresses(platform, count, platform::keyRightArrow, std::nullopt,
                        SourcePerPress::privateState, arrowPause);
}

void postShiftRightArrowPresses(platform::Platform& platform, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        postPrivatePress(platform, platform::keyRightArrow, platform::flagShift);
    }
}

void postRightArrowPress(platform::Platform& platform) {
    postPrivatePress(platform, platform::keyRightArrow);
}

void postShiftCmdHomeKey(platform::Platform& platform) {
    postPrivatePress(platform, platform::keyHome, platform::flagShift | platform::flagCommand);
}

void postForwardDeletePress(platform::Platform& platform) {
    postPrivatePress(platform, platform::keyForwardDelete);
}

bool postCmdVEvent(platform::Platform& platform) {
    const auto source = platform.events.createEventSource(platform::EventSourceState::privateState);
    auto& events = platform.events;
    const std::array<std::unique_ptr<Event>, 4> chord = {
        events.createKeyboardEvent(source.get(), platform::keyCommand, true),
        events.createKeyboardEvent(source.get(), platform::keyV, true),
        events.createKeyboardEvent(source.get(), platform::keyV, false),
        events.createKeyboardEvent(source.get(), platform::keyCommand, false)};
    // All four events are tested before the first is posted, since a chord cut short could leave
    // Command down.
    for (const auto& event : chord) {
        if (!event) {
            return false;
        }
    }
    // The last event is Command going up, so it does not get the Command flag.
    for (std::size_t i = 0; i < 3; ++i) {
        chord[i]->setFlags(platform::flagCommand);
    }
    // One check covers the whole chord; checking per event, as separate postPress calls would,
    // could stop with Command still down.
    stopIfRequested(platform);
    for (const auto& event : chord) {
        postKeyboardEvent(platform, *event);
    }
    return true;
}

}  // namespace kiv::input
