#include "KivMacHelper/insert/whole_text.h"

#include <algorithm>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/input/clipboard.h"
#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/insert/field_check.h"
#include "KivMacHelper/insert/text_change.h"
#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/report/records.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::insert {
namespace {

constexpr double pauseBeforePaste = 0.05;

// The range to replace: the reported selection clamped into the value, or the end of the value.
platform::Range replacementRange(const std::optional<platform::Range>& selection,
                                 std::int64_t valueLength) {
    // Without a reported selection the text is appended: a value of 10 units gives {10, 0}.
    if (!selection) {
        return {valueLength, 0};
    }
    // Location is clamped first because the room left for the length depends on it. With a value
    // of 10 units, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}.
    const std::int64_t location = std::clamp<std::int64_t>(selection->location, 0, valueLength);
    const std::int64_t length =
        std::clamp<std::int64_t>(selection->length, 0, valueLength - location);
    return {location, length};
}

// `value` with the UTF-16 range replaced by `replacement`, never breaking a character's bytes.
std::string replacingUtf16Range(const std::string& value, platform::Range range,
                                const std::string& replacement) {
    // Accessibility ranges count UTF-16 units while the string holds bytes, so the offsets can't
    // be used on it directly. In "aéb" with a precomposed é, range {1, 1} is bytes 1 to 3.
    const text::ByteSpan span = text::byteSpanOfUtf16Range(value, range.location, range.length);
    return value.substr(0, span.start) + replacement + value.substr(span.end);
}

std::int64_t characterCountOf(const std::string& text) {
    return static_cast<std::int64_t>(text::characterCount(text));
}

// The text by the transient clipboard and the paste chord, its record the paste's.
void pasteText(platform::Platform& platform, report::Answer& answer, const std::string& text) {
    requireCarriedText(text, report::reasons::textVerificationFailed);
    const std::int64_t count = characterCountOf(text);
    const FieldCheck check = FieldCheck::ofFocusedField(platform);
    input::writeTransientClipboardText(platform, text);
    platform.clock.sleep(input::pauseAfterClipboardWrite);
    const std::int64_t waitedMs = input::awaitModifierKeysReleased(platform);
    platform.clock.sleep(pauseBeforePaste);
    input::postPasteShortcut(platform, answer, report::modes::keyEventPasteText, 0, count, waitedMs,
                             [&] { check.expectReplaced(platform, check.selectedText(), text); });
    platform.clock.sleep(input::pasteSettleDelay(count));
}

}  // namespace

void insertTextDirectly(platform::Platform& platform, report::Answer& answer,
                        const std::string& text, const RequiredApp& requireFrontmostApp) {
    if (!proceedWithTextChange(platform, answer, requireFrontmostApp)) {
        return;
    }
    requireCarriedText(text, report::reasons::setValueFailed);
    auto& accessibility = platform.accessibility;
    const platform::Element element = context::focusedElement(accessibility);
    const FieldCheck check = FieldCheck::ofField(platform, element);
    const std::string value =
        context::attributeString(accessibility, element, platform::ax::value).value_or("");
    const platform::Range range = replacementRange(
        context::attributeRange(accessibility, element, platform::ax::selectedTextRange),
        text::utf16Length(value));
    if (!context::setAttributeString(accessibility, element, platform::ax::value,
                                     replacingUtf16Range(value, range, text))) {
        throw report::HelperFailure(report::reasons::setValueFailed);
    }
    // Whether the caret moves is up to the field; the text is in either way.
    context::setAttributeRange(accessibility, element, platform::ax::selectedTextRange,
                               {range.location + text::utf16Length(text), 0});
    check.expectReplaced(platform, check.selectedText(), text);
    answer.send(
        report::InsertPayload{true, report::modes::directInsert, range.location, range.length});
}

void pasteClipboardAtCursor(platform::Platform& platform, report::Answer& answer,
                            const RequiredApp& requireFrontmostApp) {
    if (!proceedWithTextChange(platform, answer, requireFrontmostApp)) {
        return;
    }
    const std::int64_t waitedMs = input::awaitModifierKeysReleased(platform);
    platform.clock.sleep(pauseBeforePaste);
    input::postPasteShortcut(platform, answer, report::modes::keyEventPaste, 0, 0, waitedMs);
    platform.clock.sleep(input::pasteSettleDelay(0));
}

void pasteTextAtCursor(platform::Platform& platform, report::Answer& answer,
                       const std::string& text, const RequiredApp& requireFrontmostApp) {
    if (!proceedWithTextChange(platform, answer, requireFrontmostApp)) {
        return;
    }
    pasteText(platform, answer, text);
}

void typeTextAtCursor(platform::Platform& platform, report::Answer& answer, const std::string& text,
                      const RequiredApp& requireFrontmostApp) {
    if (!proceedWithTextChange(platform, answer, requireFrontmostApp)) {
        return;
    }
    // A text the application would not take typed (a character no key of the desktop's keyboard
    // carries, one its toolkit cuts) arrives whole by the transient paste, read back as a paste
    // is, and answers as one.
    if (!input::takesTyped(platform, text) && input::typedByKeys(text)) {
        pasteText(platform, answer, text);
        return;
    }
    const std::int64_t count = characterCountOf(text);
    const FieldCheck check = FieldCheck::ofFocusedField(platform);
    input::requireTakesTyped(platform, text);
    const std::int64_t waitedMs = text.empty() ? 0 : input::awaitModifierKeysReleased(platform);
    input::postUnicodeText(platform, text);
    platform.clock.sleep(input::typeSettleDelay(count));
    check.expectTypedReplacement(platform, check.selectedText(), text);
    answer.send(report::KeyEventPayload{true, report::modes::keyEventType, 0, count,
                                        input::waitWhenMade(waitedMs)});
}

}  // namespace kiv::insert
