#include "KivMacHelper/multipatch/keyboard_nav.h"

#include <algorithm>
#include <optional>
#include <string>

#include "KivMacHelper/cli/helper_failure.h"
#include "KivMacHelper/context/accessibility.h"
#include "KivMacHelper/input/clipboard.h"
#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/multipatch/coalesce_patches.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::multipatch {
namespace {

constexpr double waitAfterCollapse = 0.04;
constexpr double waitAfterForwardDelete = 0.04;
constexpr double waitBeforePaste = 0.06;
constexpr std::int64_t longestTypedText = 8;

// The length of the field's selection, when the field tells it.
std::optional<std::int64_t> selectionLength(platform::Platform& platform) {
    try {
        const auto element = context::focusedElement(platform.accessibility);
        if (const auto range =
                context::attributeRange(platform.accessibility, element, "AXSelectedTextRange")) {
            return range->length;
        }
    } catch (const cli::HelperFailure&) {
        // No focused element: the caret is assumed at the end all the same.
    }
    return std::nullopt;
}

// Where the tracked caret stands, in both units: arrow presses move it by characters, while the
// diagnostics and the moveSteps check speak UTF-16 as the field's ranges do.
struct Caret {
    std::int64_t characters = 0;
    std::int64_t utf16 = 0;
};

}  // namespace

bool applyMultiPatchWithKeyboardNav(platform::Platform& platform, std::string_view previous,
                                    const std::vector<MultiPatch>& patches) {
    if (patches.empty()) {
        return true;
    }
    auto& console = platform.console;
    const std::optional<std::int64_t> selected = selectionLength(platform);
    if (!selected) {
        console.writeStandardError(
            "[keynav] no usable AX selection; assuming cursor at text end\n");
    }
    const std::int64_t selLen = selected.value_or(-1);
    const std::int64_t prevNSLen = text::utf16Length(previous);
    const auto prevChars = static_cast<std::int64_t>(text::characterCount(previous));

    std::vector<MultiPatch> effective = patches;
    if (patches.size() >= 2) {
        effective = {coalescePatchesForKeynav(previous, patches)};
        console.writeStandardError(
            "[keynav] coalesced patches=" + std::to_string(patches.size()) +
            " windowDeleted=" + std::to_string(effective[0].oldLen) +
            " windowInserted=" + std::to_string(text::utf16Length(effective[0].newText)) + "\n");
    }
    if (selected && selLen >= 1) {
        input::postRightArrowPress(platform);
        platform.clock.sleep(waitAfterCollapse);
    }
    console.writeStandardError("[keynav] enter prevNSLen=" + std::to_string(prevNSLen) +
                               " selLen=" + std::to_string(selLen) +
                               " patches=" + std::to_string(patches.size()) +
                               " effective=" + std::to_string(effective.size()) + "\n");

    Caret caret{prevChars, prevNSLen};
    for (auto patch = effective.rbegin(); patch != effective.rend(); ++patch) {
        const std::int64_t startChars =
            std::clamp<std::int64_t>(patch->prevEndPos - patch->oldLen, 0, prevChars);
        const std::int64_t endChars = std::clamp<std::int64_t>(patch->prevEndPos, 0, prevChars);
        const std::int64_t startNS = text::utf16OffsetOfCharacter(previous, startChars);
        const std::int64_t endNS = text::utf16OffsetOfCharacter(previous, endChars);
        const std::int64_t delNS = patch->oldLen >= 1 ? endNS - startNS : 0;
        if (caret.utf16 - endNS < 0) {
            console.writeStandardError(
                "[keynav] moveSteps<0 cursorLocalPos=" + std::to_string(caret.utf16) +
                " patchEnd=" + std::to_string(endNS) + "\n");
            return false;
        }
        // The field moves its caret one character per press, so the presses count characters.
        const std::int64_t moves = caret.characters - endChars;
        if (moves > 0) {
            input::postLeftArrows(platform, moves);
            platform.clock.sleep(input::arrowRunSettleDelay(moves));
        }
        const std::int64_t selections = patch->oldLen >= 1 ? endChars - startChars : 0;
        if (selections >= 1) {
            input::postShiftLeftArrows(platform, selections);
            platform.clock.sleep(input::arrowRunSettleDelay(selections));
        }
        if (!patch->newText.empty()) {
            const auto newChars = static_cast<std::int64_t>(text::characterCount(patch->newText));
            if (newChars <= longestTypedText) {
                input::postUnicodeText(platform, patch->newText);
            } else {
                input::writeTransientClipboardText(platform, patch->newText);
                platform.clock.sleep(waitBeforePaste);
                input::postCmdVEvent(platform);
            }
            platform.clock.sleep(input::pasteSettleDelay(newChars));
            caret = {startChars + newChars, startNS + text::utf16Length(patch->newText)};
        } else if (delNS >= 1) {
            input::postForwardDeletePress(platform);
            platform.clock.sleep(waitAfterForwardDelete);
            caret = {startChars, startNS};
        }
    }
    // Back to the end of the text, where the next correction will expect the caret: past the
    // unchanged characters after the last span.
    const std::int64_t unchangedTail =
        prevChars - std::clamp<std::int64_t>(effective.back().prevEndPos, 0, prevChars);
    if (unchangedTail > 0) {
        input::postRightArrowPresses(platform, unchangedTail);
        platform.clock.sleep(input::arrowRunSettleDelay(unchangedTail));
    }
    return true;
}

}  // namespace kiv::multipatch
