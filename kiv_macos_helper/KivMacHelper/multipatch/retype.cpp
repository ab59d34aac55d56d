#include "KivMacHelper/multipatch/retype.h"

#include <algorithm>

#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/insert/text_diff.h"
#include "KivMacHelper/multipatch/field_selection.h"
#include "KivMacHelper/text/characters.h"

namespace kiv::multipatch {
namespace {

// Past this many characters of next after a patch, one retype of the whole tail is cheaper than
// retyping the tail once per patch.
constexpr std::int64_t longestRetypedTail = 50;

std::int64_t characterCountOf(std::string_view text) {
    return static_cast<std::int64_t>(text::characterCount(text));
}

void deleteBackwards(platform::Platform& platform, std::int64_t count) {
    if (count >= 1) {
        input::postBackspaces(platform, count);
        platform.clock.sleep(input::backspaceSettleDelay(count));
    }
}

void typeText(platform::Platform& platform, const std::string& text) {
    if (!text.empty()) {
        input::postUnicodeText(platform, text);
        platform.clock.sleep(input::typeSettleDelay(characterCountOf(text)));
    }
}

void retypeEverythingAfterThePrefix(platform::Platform& platform, report::Answer& answer,
                                    const std::string& previous, const std::string& next) {
    const std::int64_t prefix = insert::commonPrefixCount(previous, next);
    const std::string oldTail = insert::suffix(previous, prefix);
    const std::string newTail = insert::suffix(next, prefix);
    deleteBackwards(platform, characterCountOf(oldTail));
    typeText(platform, newTail);
    answer.send(report::KeyEventPayload{true, "key-event-multi-patch-single",
                                        characterCountOf(oldTail), characterCountOf(newTail),
                                        std::nullopt});
}

void retypePatchByPatch(platform::Platform& platform, report::Answer& answer,
                        const std::vector<std::string_view>& next,
                        const std::vector<MultiPatch>& patches) {
    const auto nextCount = static_cast<std::int64_t>(next.size());
    std::int64_t totalDeleted = 0;
    std::int64_t totalInserted = 0;
    for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
        // After the patches to the right are done, the text from this patch's old span to the
        // caret is its old span followed by next's characters after the patch: its tail.
        std::string retyped = patch->newText;
        const std::int64_t tailStart = std::clamp<std::int64_t>(patch->nextEndPos, 0, nextCount);
        for (std::int64_t i = tailStart; i < nextCount; ++i) {
            retyped += next[static_cast<std::size_t>(i)];
        }
        deleteBackwards(platform, patch->oldLen + (nextCount - tailStart));
        typeText(platform, retyped);
        totalDeleted += patch->oldLen;
        totalInserted += characterCountOf(patch->newText);
    }
    answer.send(report::KeyEventPayload{true, "key-event-multi-patch", totalDeleted, totalInserted,
                                        std::nullopt});
}

}  // namespace

void applyMultiPatchWithRetyping(platform::Platform& platform, report::Answer& answer,
                                 const std::string& previous, const std::string& next,
                                 const std::vector<MultiPatch>& patches) {
    // The Backspaces assume a caret, not a selection, at the end of the previous text.
    if (fieldSelectionLength(platform).value_or(0) >= 1) {
        collapseSelectionToItsEnd(platform);
    }
    const auto nextCharacters = text::splitCharacters(next);
    const auto nextCount = static_cast<std::int64_t>(nextCharacters.size());
    const bool farFromTheEnd = std::any_of(patches.begin(), patches.end(), [&](const auto& patch) {
        return patch.nextEndPos < nextCount && nextCount - patch.nextEndPos > longestRetypedTail;
    });
    if (farFromTheEnd) {
        retypeEverythingAfterThePrefix(platform, answer, previous, next);
    } else {
        retypePatchByPatch(platform, answer, nextCharacters, patches);
    }
}

}  // namespace kiv::multipatch
