#include "KivMacHelper/multipatch/retype.h"

#include <algorithm>

#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/insert/text_diff.h"
#include "KivMacHelper/multipatch/field_selection.h"
#include "KivMacHelper/report/records.h"
#include "KivMacHelper/text/character_index.h"
#include "KivMacHelper/text/characters.h"

namespace kiv::multipatch {
namespace {

// Past this many characters of next after a patch, one retype of the whole tail is cheaper than
// retyping the tail once per patch.
constexpr std::int64_t longestRetypedTail = 50;

std::int64_t characterCountOf(std::string_view text) {
    return static_cast<std::int64_t>(text::characterCount(text));
}

// Erases `deleted`, which ends at the caret, with as many Backspaces as the application needs;
// a field that can be read must then show exactly that gone.
void deleteBackwards(platform::Platform& platform, const insert::FieldCheck& field,
                     std::string_view deleted) {
    const std::int64_t presses =
        input::pressesOver(deleted, platform.events.editingUnits().backspace);
    if (presses >= 1) {
        // A field read before the correction that reads no more fails the run here.
        const auto before = field.textNow(platform);
        if (before) {
            input::postBackspaces(platform, presses);
        } else {
            input::postPacedBackspaces(platform, presses);
        }
        platform.clock.sleep(input::backspaceSettleDelay(presses));
        if (before) {
            insert::pressMissingBackspaces(platform, field, *before, deleted);
        }
    }
}

void typeText(platform::Platform& platform, const std::string& text) {
    if (!text.empty()) {
        input::postUnicodeText(platform, text);
        platform.clock.sleep(input::typeSettleDelay(characterCountOf(text)));
    }
}

report::KeyEventPayload retypeEverythingAfterThePrefix(platform::Platform& platform,
                                                       const insert::FieldCheck& field,
                                                       const std::string& previous,
                                                       const std::string& next) {
    const std::int64_t prefix = text::commonPrefixCharacters(previous, next);
    const std::string oldTail = insert::suffix(previous, prefix);
    const std::string newTail = insert::suffix(next, prefix);
    deleteBackwards(platform, field, oldTail);
    typeText(platform, newTail);
    return {true, report::modes::keyEventMultiPatchSingle, characterCountOf(oldTail),
            characterCountOf(newTail), std::nullopt};
}

report::KeyEventPayload retypePatchByPatch(platform::Platform& platform,
                                           const insert::FieldCheck& field,
                                           const text::CharacterIndex& previous,
                                           const std::vector<std::string_view>& next,
                                           const std::vector<MultiPatch>& patches) {
    const auto nextCount = static_cast<std::int64_t>(next.size());
    std::int64_t totalDeleted = 0;
    std::int64_t totalInserted = 0;
    for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
        // After the patches to the right are done, the text from this patch's old span to the
        // caret is its old span followed by next's characters after the patch: its tail.
        std::string tail;
        const std::int64_t tailStart = std::clamp<std::int64_t>(patch->nextEndPos, 0, nextCount);
        for (std::int64_t i = tailStart; i < nextCount; ++i) {
            tail += next[static_cast<std::size_t>(i)];
        }
        deleteBackwards(
            platform, field,
            std::string(previous.characters(patch->prevEndPos - patch->oldLen, patch->prevEndPos)) +
                tail);
        const std::string retyped = patch->newText + tail;
        typeText(platform, retyped);
        totalDeleted += patch->oldLen;
        totalInserted += characterCountOf(patch->newText);
    }
    return {true, report::modes::keyEventMultiPatch, totalDeleted, totalInserted, std::nullopt};
}

}  // namespace

void applyMultiPatchWithRetyping(platform::Platform& platform, report::Answer& answer,
                                 const std::string& previous, const std::string& next,
                                 const std::vector<MultiPatch>& patches,
                                 const insert::FieldCheck& field,
                                 const std::function<void()>& checkBeforeAnswer,
                                 std::optional<std::int64_t> modifierWaitMs) {
    const std::int64_t prefix = text::commonPrefixCharacters(previous, next);
    insert::requireSureErasure(platform, field, insert::suffix(previous, prefix));
    input::requireTakesTyped(platform, insert::suffix(next, prefix));
    // The Backspaces assume a caret, not a selection, at the end of the previous text.
    if (fieldSelectionLength(platform).value_or(0) >= 1) {
        collapseSelectionToItsEnd(platform);
    }
    const auto nextCharacters = text::splitCharacters(next);
    const auto nextCount = static_cast<std::int64_t>(nextCharacters.size());
    const bool farFromTheEnd = std::any_of(patches.begin(), patches.end(), [&](const auto& patch) {
        return patch.nextEndPos < nextCount && nextCount - patch.nextEndPos > longestRetypedTail;
    });
    report::KeyEventPayload record =
        farFromTheEnd ? retypeEverythingAfterThePrefix(platform, field, previous, next)
                      : retypePatchByPatch(platform, field, text::CharacterIndex(previous),
                                           nextCharacters, patches);
    if (checkBeforeAnswer) {
        checkBeforeAnswer();
    }
    record.modifierWaitMs = modifierWaitMs;
    answer.send(record);
}

}  // namespace kiv::multipatch
