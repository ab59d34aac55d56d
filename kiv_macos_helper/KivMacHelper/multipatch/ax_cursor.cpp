#include "KivMacHelper/multipatch/ax_cursor.h"

#include <algorithm>
#include <string>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/input/click.h"
#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/multipatch/keyboard_nav.h"
#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/report/records.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::multipatch {
namespace {

using platform::Range;
using std::to_string;

constexpr double waitAfterSelecting = 0.03;
constexpr double waitAfterClick = 0.05;
constexpr double waitAfterForwardDelete = 0.04;
// How far inside a character's edge the click lands.
constexpr double clickInset = 1.0;
constexpr double shiftRightSettlePerPress = 0.01;
constexpr double shiftRightSettleBase = 0.02;

double waitAfterShiftRightArrows(std::int64_t presses) {
    return static_cast<double>(presses) * shiftRightSettlePerPress + shiftRightSettleBase;
}

// The field as this strategy drives it: its element, and how it places the caret there.
struct Field {
    platform::Platform& platform;
    const platform::Element& element;
    bool selecting;  // the field takes selection writes; else click mode

    bool select(Range range) const {
        return context::setAttributeRange(platform.accessibility, element,
                                          platform::ax::selectedTextRange, range);
    }
    std::optional<platform::Rect> bounds(Range range) const {
        return context::parameterizedRangeBounds(platform.accessibility, element, range);
    }
};

// Just inside the left edge of the span's first character (the caret lands before it), else just
// inside the right edge of the character before the span (the caret lands after it).
std::optional<platform::Point> clickPointForSpan(const Field& field, const AXCursorPlan& plan,
                                                 std::int64_t start) {
    if (start < plan.cursorEnd) {
        if (const auto r = field.bounds({start, 1})) {
            return platform::Point{r->origin.x + clickInset, r->origin.y + r->size.height / 2};
        }
    }
    if (start > plan.base) {
        if (const auto r = field.bounds({start - 1, 1})) {
            return platform::Point{r->origin.x + r->size.width - clickInset,
                                   r->origin.y + r->size.height / 2};
        }
    }
    return std::nullopt;
}

// Puts the span under the caret: selected through accessibility, or clicked and then selected
// with Shift+Right Arrow. False, with its diagnostic line, when the field does not allow it.
bool placeSpan(const Field& field, report::Answer& answer, const AXCursorPlan& plan,
               const SpanEdit& span) {
    platform::Platform& platform = field.platform;
    if (field.selecting) {
        if (!field.select({span.start, span.deletedUnits})) {
            answer.diagnostic("axcursor",
                              "tier1a setAttributeRange failed absStart=" + to_string(span.start) +
                                  " oldNSLen=" + to_string(span.deletedUnits));
            return false;
        }
        platform.clock.sleep(waitAfterSelecting);
        return true;
    }
    const auto point = clickPointForSpan(field, plan, span.start);
    if (!point) {
        answer.diagnostic("axcursor", "tier1b bounds=nil absStart=" + to_string(span.start) +
                                          " cursorEnd=" + to_string(plan.cursorEnd));
        return false;
    }
    // Without the click the caret is not at the span, and whatever followed would edit the wrong
    // text: decline instead, as when no bounds are known.
    if (!input::postLeftClick(platform, *point)) {
        return false;
    }
    platform.clock.sleep(waitAfterClick);
    if (span.selectPresses >= 1) {
        input::postShiftRightArrowPresses(platform, span.selectPresses);
        platform.clock.sleep(waitAfterShiftRightArrows(span.selectPresses));
    }
    return true;
}

bool typedKeyByKey(const SpanEdit& span) {
    return span.newCharacters <= largestKeyedWindow;
}

void replaceSpan(platform::Platform& platform, const SpanEdit& span) {
    // What the application would not take typed is pasted over the selection.
    if (!span.newText.empty() &&
        (!typedKeyByKey(span) || !input::takesTyped(platform, span.newText))) {
        pasteOverSelection(platform, span.newText, span.newCharacters, span.deletedUnits >= 1);
    } else if (!span.newText.empty()) {
        typeOverSelection(platform, span.newText, span.deletedUnits >= 1);
        platform.clock.sleep(input::typeSettleDelay(span.newCharacters));
    } else if (span.deletedUnits >= 1) {
        input::postForwardDeletePress(platform);
        platform.clock.sleep(waitAfterForwardDelete);
    }
}

// A span was selected but nothing was typed into it: put the selection back where it was and read
// it again, so that the next strategy finds the field as it was.
void restoreSelection(StrategyRun& run, const Field& field, Range original) {
    if (run.postedAny() || !field.select(original)) {
        return;
    }
    const auto now = context::attributeRange(field.platform.accessibility, field.element,
                                             platform::ax::selectedTextRange);
    if (now && now->location == original.location && now->length == original.length) {
        run.setSelectionMoved(false);
    }
}

// The UTF-16 units by which a span's replacement, cut short after `posted` of its events reached
// the field, moved the text after it: the selected span gone with the first press (a Forward
// Delete before typing, the first typed character, a paste, a deletion), then one typed character
// per press; nothing while the span still stood selected.
std::int64_t shiftOfReplacement(const SpanEdit& span, std::int64_t posted,
                                bool typingReplacesSelection) {
    if (posted <= 0) {
        return 0;
    }
    std::string_view wentIn = span.newText;
    if (!span.newText.empty() && typedKeyByKey(span)) {
        const bool deletedFirst =
            deletesSelectionFirst(span.newText, span.deletedUnits >= 1, typingReplacesSelection);
        const std::int64_t typingPosted = deletedFirst ? posted - 2 : posted;
        const std::int64_t typed =
            std::clamp<std::int64_t>((typingPosted + 1) / 2, 0, span.newCharacters);
        wentIn = wentIn.substr(0, text::byteOffsetOfCharacter(span.newText, typed));
    }
    return text::utf16Length(wentIn) - span.deletedUnits;
}

// A correction cut short once keys went out (the host stopped the run, a key was refused): in a
// field that takes selection writes the caret goes back, collapsed, to the end of the text as far
// as it was corrected, where the user had it, so that the user's next key neither lands inside
// the text nor replaces a span still selected. `shift` is what the replacements that went in
// moved that end by.
void returnCaretAfterCut(StrategyRun& run, const Field& field, const AXCursorPlan& plan,
                         std::int64_t shift) {
    if (run.postedAny() && field.selecting) {
        field.select({plan.cursorEnd + shift, 0});
    }
}

// The next correction expects the caret at the end of the text it corrects; typing into a span
// left it after that span.
void returnCaretToTheEnd(const Field& field, const AXCursorPlan& plan) {
    if (field.selecting) {
        // A refusal leaves the caret after the span; the text is corrected all the same.
        if (field.select({plan.correctedEnd, 0})) {
            field.platform.clock.sleep(waitAfterSelecting);
        }
    } else if (plan.unchangedTail > 0) {
        input::postRightArrowPresses(field.platform, plan.unchangedTail);
        field.platform.clock.sleep(input::arrowRunSettleDelay(plan.unchangedTail));
    }
}

}  // namespace

std::optional<AXCursorPlan> planAXCursor(const text::CharacterIndex& previous,
                                         const std::vector<MultiPatch>& patches,
                                         platform::Range selection, platform::TextUnit arrowUnit) {
    AXCursorPlan plan;
    plan.previousUnits = previous.utf16Length();
    plan.cursorEnd = selection.location + selection.length;
    plan.base = plan.cursorEnd - plan.previousUnits;
    if (plan.base < 0) {
        return std::nullopt;
    }
    plan.correctedEnd = plan.cursorEnd;
    for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
        const std::int64_t startUnits = previous.utf16Offset(patch->prevEndPos - patch->oldLen);
        const std::int64_t endUnits = previous.utf16Offset(patch->prevEndPos);
        SpanEdit span;
        span.start = plan.base + startUnits;
        span.deletedUnits = patch->oldLen >= 1 ? endUnits - startUnits : 0;
        span.deletedCharacters = patch->oldLen;
        span.selectPresses = input::pressesOver(
            previous.characters(patch->prevEndPos - patch->oldLen, patch->prevEndPos), arrowUnit);
        span.newText = patch->newText;
        span.newCharacters = static_cast<std::int64_t>(text::characterCount(patch->newText));
        plan.correctedEnd += text::utf16Length(patch->newText) - span.deletedUnits;
        plan.spans.push_back(span);
    }
    if (!patches.empty()) {
        plan.unchangedTail = input::pressesOver(
            previous.characters(patches.back().prevEndPos, previous.characterCount()), arrowUnit);
    }
    return plan;
}

StrategyOutcome applyMultiPatchWithAXCursor(StrategyRun& run, report::Answer& answer,
                                            std::string_view previous,
                                            const std::vector<MultiPatch>& patches,
                                            const platform::Element& element) {
    if (patches.empty()) {
        return StrategyOutcome::applied(report::modes::keyEventMultiPatchAx);
    }
    platform::Platform& platform = run.platform();
    const auto selection =
        context::attributeRange(platform.accessibility, element, platform::ax::selectedTextRange);
    if (!selection) {
        return StrategyOutcome::declined();
    }
    const text::CharacterIndex index(previous);
    const platform::EditingUnits units = platform.events.editingUnits();
    const auto plan = planAXCursor(index, patches, *selection, units.arrows);
    if (!plan) {
        return StrategyOutcome::declined();
    }
    // Writing back the selection just read tells whether the field lets us place it. Without
    // that, the selection is made with arrows, whose unit must not be a guess.
    Field field{platform, element, false};
    field.selecting = field.select(*selection);
    // Nor is a span selected with more Shift+Right Arrow presses than a window is walked with.
    const bool spansKeyedQuickly =
        std::all_of(plan->spans.begin(), plan->spans.end(),
                    [](const SpanEdit& span) { return span.selectPresses <= largestKeyedWindow; });
    if (!field.selecting && (!field.bounds({plan->base, 1}) ||
                             !input::arrowsSurelyCount(units, previous) || !spansKeyedQuickly)) {
        return StrategyOutcome::declined();
    }
    const std::string mode = field.selecting ? report::modes::keyEventMultiPatchAx
                                             : report::modes::keyEventMultiPatchAxClick;
    answer.diagnostic("axcursor", "enter mode=" + mode + " patches=" + to_string(patches.size()) +
                                      " prevNSLen=" + to_string(plan->previousUnits) +
                                      " cursorEnd=" + to_string(plan->cursorEnd));
    // The spans go from the last to the first: each moves the end of the text by what it changes.
    std::int64_t shift = 0;
    for (const SpanEdit& span : plan->spans) {
        if (!placeSpan(field, answer, *plan, span)) {
            return StrategyOutcome::declined();
        }
        run.setSelectionMoved(run.touchedField() || field.selecting);
        const std::int64_t postedBefore = run.posted();
        try {
            replaceSpan(platform, span);
        } catch (const report::HelperFailure&) {
            restoreSelection(run, field, *selection);
            returnCaretAfterCut(run, field, *plan,
                                shift + shiftOfReplacement(span, run.posted() - postedBefore,
                                                           units.typingReplacesSelection));
            throw;
        }
        shift += text::utf16Length(span.newText) - span.deletedUnits;
    }
    returnCaretToTheEnd(field, *plan);
    return StrategyOutcome::applied(mode);
}

}  // namespace kiv::multipatch
