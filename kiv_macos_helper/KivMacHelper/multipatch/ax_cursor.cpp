#include "KivMacHelper/multipatch/ax_cursor.h"

#include <optional>

#include "KivMacHelper/context/accessibility.h"
#include "KivMacHelper/input/click.h"
#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::multipatch {
namespace {

using platform::Range;

constexpr const char* selectionMode = "key-event-multi-patch-ax";
constexpr const char* clickMode = "key-event-multi-patch-ax-click";
constexpr double waitAfterSelecting = 0.03;
constexpr double waitAfterClick = 0.05;
constexpr double waitAfterForwardDelete = 0.04;
constexpr double clickInset = 1.0;

double waitAfterShiftRightArrows(std::int64_t presses) {
    return static_cast<double>(presses) * 0.01 + 0.02;
}

// Just inside the left edge of the span's first character (the caret lands before it), else just
// inside the right edge of the character before the span (the caret lands after it).
std::optional<platform::Point> clickPointForSpan(platform::Platform& platform,
                                                 const platform::Element& element,
                                                 std::int64_t absStart, std::int64_t absBase,
                                                 std::int64_t cursorEnd) {
    auto& accessibility = platform.accessibility;
    if (absStart < cursorEnd) {
        if (const auto r =
                context::parameterizedRangeBounds(accessibility, element, {absStart, 1})) {
            return platform::Point{r->origin.x + clickInset, r->origin.y + r->size.height / 2};
        }
    }
    if (absStart > absBase) {
        if (const auto r =
                context::parameterizedRangeBounds(accessibility, element, {absStart - 1, 1})) {
            return platform::Point{r->origin.x + r->size.width - clickInset,
                                   r->origin.y + r->size.height / 2};
        }
    }
    return std::nullopt;
}

// The next correction expects the caret at the end of the text it corrects; typing into a span
// left it after that span. Whether it gets back does not change what was corrected.
void returnCaretToTheEnd(platform::Platform& platform, const platform::Element& element,
                         bool selecting, std::int64_t correctedEnd, std::int64_t unchangedTail) {
    if (selecting) {
        if (context::setAttributeRange(platform.accessibility, element, "AXSelectedTextRange",
                                       Range{correctedEnd, 0})) {
            platform.clock.sleep(waitAfterSelecting);
        }
    } else if (unchangedTail > 0) {
        input::postRightArrowPresses(platform, unchangedTail);
        platform.clock.sleep(input::arrowRunSettleDelay(unchangedTail));
    }
}

}  // namespace

AXCursorResult applyMultiPatchWithAXCursor(platform::Platform& platform, std::string_view previous,
                                           const std::vector<MultiPatch>& patches,
                                           const platform::Element& element) {
    if (patches.empty()) {
        return {true, selectionMode};
    }
    auto& accessibility = platform.accessibility;
    const auto selection = context::attributeRange(accessibility, element, "AXSelectedTextRange");
    if (!selection) {
        return {};
    }
    const std::int64_t prevNSLen = text::utf16Length(previous);
    const std::int64_t cursorEnd = selection->location + selection->length;
    const std::int64_t absBase = cursorEnd - prevNSLen;
    if (absBase < 0) {
        return {};
    }
    // Writing back the selection just read tells whether the field lets us place it.
    const bool selecting =
        context::setAttributeRange(accessibility, element, "AXSelectedTextRange", *selection);
    if (!selecting && !context::parameterizedRangeBounds(accessibility, element, {absBase, 1})) {
        return {};
    }
    const std::string mode = selecting ? selectionMode : clickMode;
    platform.console.writeStandardError("[axcursor] enter mode=" + mode +
                                        " patches=" + std::to_string(patches.size()) +
                                        " prevNSLen=" + std::to_string(prevNSLen) +
                                        " cursorEnd=" + std::to_string(cursorEnd) + "\n");

    // Where the corrected text will end in the field, to put the caret back there at the end.
    std::int64_t correctedEnd = cursorEnd;
    for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
        const std::int64_t startNS =
            text::utf16OffsetOfCharacter(previous, patch->prevEndPos - patch->oldLen);
        const std::int64_t endNS = text::utf16OffsetOfCharacter(previous, patch->prevEndPos);
        const std::int64_t delNS = patch->oldLen >= 1 ? endNS - startNS : 0;
        const std::int64_t absStart = absBase + startNS;
        correctedEnd += text::utf16Length(patch->newText) - delNS;
        if (selecting) {
            if (!context::setAttributeRange(accessibility, element, "AXSelectedTextRange",
                                            Range{absStart, delNS})) {
                platform.console.writeStandardError(
                    "[axcursor] tier1a setAttributeRange failed absStart=" +
                    std::to_string(absStart) + " oldNSLen=" + std::to_string(delNS) + "\n");
                return {};
            }
            platform.clock.sleep(waitAfterSelecting);
        } else {
            const auto point = clickPointForSpan(platform, element, absStart, absBase, cursorEnd);
            if (!point) {
                platform.console.writeStandardError(
                    "[axcursor] tier1b bounds=nil absStart=" + std::to_string(absStart) +
                    " cursorEnd=" + std::to_string(cursorEnd) + "\n");
                return {};
            }
            // Without the click the caret is not at the span, and whatever followed would edit
            // the wrong text: decline instead, as when no bounds are known.
            if (!input::postLeftClick(platform, *point)) {
                return {};
            }
            platform.clock.sleep(waitAfterClick);
            if (patch->oldLen >= 1) {
                input::postShiftRightArrowPresses(platform, patch->oldLen);
                platform.clock.sleep(waitAfterShiftRightArrows(patch->oldLen));
            }
        }
        if (!patch->newText.empty()) {
            input::postUnicodeText(platform, patch->newText);
            platform.clock.sleep(input::typeSettleDelay(
                static_cast<std::int64_t>(text::characterCount(patch->newText))));
        } else if (delNS >= 1) {
            input::postForwardDeletePress(platform);
            platform.clock.sleep(waitAfterForwardDelete);
        }
    }
    returnCaretToTheEnd(
        platform, element, selecting, correctedEnd,
        static_cast<std::int64_t>(text::characterCount(previous)) - patches.back().prevEndPos);
    return {true, mode};
}

}  // namespace kiv::multipatch
