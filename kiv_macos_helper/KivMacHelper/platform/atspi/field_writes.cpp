#include "KivMacHelper/platform/atspi/field_writes.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::atspi {
namespace {

// A change made through accessibility may show a little later than it is answered (a browser hands
// it to its renderer), so what the field shows is read for up to half a second.
constexpr double readBackInterval = 0.01;
constexpr int maxReadBacks = 50;

template <typename Shows>
bool readsBack(Clock& clock, Shows shows) {
    for (int check = 0;; ++check) {
        if (shows()) {
            return true;
        }
        if (check == maxReadBacks) {
            return false;
        }
        clock.sleep(readBackInterval);
    }
}

enum class Selects { yes, no, caretElsewhere };

Selects selects(const AccessibleObject::TextState& state, TextSpan span) {
    const auto& selection = state.selection;
    if (span.start == span.end) {
        return (!selection || selection->first == selection->second) && state.caret == span.start
                   ? Selects::yes
                   : Selects::no;
    }
    if (!selection) {
        return Selects::no;
    }
    // Chromium misreports the offsets of a selection that follows a character beyond the Basic
    // Multilingual Plane, though it made the selection and puts its caret right: a selection
    // whose caret ends where asked is taken as made.
    if (state.caret == span.end) {
        return Selects::yes;
    }
    if (std::min(selection->first, selection->second) != span.start ||
        std::max(selection->first, selection->second) != span.end) {
        return Selects::no;
    }
    // KDE's editor selects the span but leaves its caret where it was, and typing then replaces
    // the selection with nothing and inserts at the caret: a selection counts only with the caret
    // at one of its ends.
    return !state.caret || state.caret == span.start ? Selects::yes : Selects::caretElsewhere;
}

// How `object` shows `span`, read back until it shows it selected (with its caret anywhere, unless
// `caretAtAnEnd`); `first` is the state read with the write, taken as the first read.
Selects readsBackSelection(Clock& clock, const AccessibleObject& object, TextSpan span,
                           AccessibleObject::TextState first, bool caretAtAnEnd) {
    std::optional<AccessibleObject::TextState> written = std::move(first);
    Selects shown = Selects::no;
    readsBack(clock, [&] {
        const auto state = written ? std::move(*written) : object.textState(false);
        written.reset();
        shown = selects(state, span);
        return caretAtAnEnd ? shown == Selects::yes : shown != Selects::no;
    });
    return shown;
}

// The field's text, `first` or read again until it reaches `end` (UTF-16 units); nothing when it
// never does. A range past the end may be one that typed keys have not yet reached in what the
// field publishes (Firefox publishes a page's text behind the keys it handles), and a caret put
// at the end of the text shown so far would land inside the text once the keys arrive.
std::optional<std::string> textReaching(const AccessibleObject& object, std::string first,
                                        std::int64_t end, const TextConvention& convention,
                                        Clock& clock) {
    std::optional<std::string> shown = std::move(first);
    if (readsBack(clock, [&] {
            if (!shown) {
                shown = object.text(convention);
            }
            if (shown && text::utf16Length(*shown) >= end) {
                return true;
            }
            shown.reset();
            return false;
        })) {
        return shown;
    }
    return std::nullopt;
}

}  // namespace

AXError setSelectedRange(const AccessibleObject& object, Range range,
                         const TextConvention& convention, Clock& clock) {
    if (!object.implements(interfaces::text)) {
        return axAttributeUnsupported;
    }
    auto state = object.textState(true);
    if (!state.published || range.location < 0 || range.length < 0) {
        return axIllegalArgument;
    }
    const auto text = textReaching(object, fieldText(std::move(*state.published), convention),
                                   range.location + range.length, convention, clock);
    if (!text) {
        return axIllegalArgument;
    }
    const TextSpan span = spanOfRange(*text, range, convention.unit);
    std::optional<bool> done;
    AccessibleObject::TextState written;
    if (span.end == span.start) {
        // A caret: no selection left, the caret at the offset.
        for (bool selected = state.selection.has_value();
             selected && object.perform(interfaces::text, "RemoveSelection", "i", 0);
             selected = object.firstSelection().has_value()) {
        }
        std::tie(done, written) =
            object.answerThenTextState(interfaces::text, "SetCaretOffset", "i", span.start);
    } else {
        std::tie(done, written) = object.answerThenTextState(interfaces::text, "SetSelection",
                                                             "iii", 0, span.start, span.end);
        if (done == false) {
            std::tie(done, written) = object.promptAnswerThenTextState(
                interfaces::text, "AddSelection", "ii", span.start, span.end);
        }
    }
    // A field that refuses is taken at its word. One that agrees, or does not answer at all (GTK 4
    // makes the selection it is asked for without answering AddSelection), must then show it.
    if (done == false) {
        return axCannotComplete;
    }
    // A selection whose caret stays elsewhere is not waited on: the caret will not come.
    const Selects shown = readsBackSelection(clock, object, span, std::move(written), false);
    if (shown != Selects::caretElsewhere) {
        return shown == Selects::yes ? axSuccess : axCannotComplete;
    }
    // The caret is put at the span's end first, and the span selected again from there.
    if (!object.perform(interfaces::text, "SetCaretOffset", "i", span.end)) {
        return axCannotComplete;
    }
    std::tie(done, written) = object.answerThenTextState(interfaces::text, "SetSelection", "iii", 0,
                                                         span.start, span.end);
    if (done != true) {
        return axCannotComplete;
    }
    return readsBackSelection(clock, object, span, std::move(written), true) == Selects::yes
               ? axSuccess
               : axCannotComplete;
}

// Replaces the whole text when the field lets it. A field that refuses a whole new text, or
// takes it without effect (ATK's toolkits answer yes whatever happens), may still take edits:
// then only the span that changes is edited. Either way the text must then read back as written.
AXError writeText(const AccessibleObject& object, const std::string& wanted,
                  const TextConvention& convention, Clock& clock) {
    if (!object.implements(interfaces::editableText) || !convention.takesTextWrites) {
        return axAttributeUnsupported;
    }
    const auto shows = [&] { return object.text(convention) == wanted; };
    // The first read-back goes with the write.
    auto [taken, published] = object.answerThenPublishedText(
        interfaces::editableText, "SetTextContents", "s", wanted.c_str());
    if (taken == true) {
        const bool shown = published && fieldText(std::move(*published), convention) == wanted;
        if (shown || readsBack(clock, shows)) {
            return axSuccess;
        }
    }
    const auto current = object.text(convention);
    if (!current) {
        return axCannotComplete;
    }
    const TextEdit edit = editBetween(*current, wanted, convention.unit);
    if (edit.span.end > edit.span.start && !object.perform(interfaces::editableText, "DeleteText",
                                                           "ii", edit.span.start, edit.span.end)) {
        return axCannotComplete;
    }
    if (!edit.insertion.empty() &&
        !object.perform(interfaces::editableText, "InsertText", "isi", edit.span.start,
                        edit.insertion.c_str(), insertionLength(edit.insertion, convention.unit))) {
        return axCannotComplete;
    }
    return readsBack(clock, shows) ? axSuccess : axCannotComplete;
}

}  // namespace kiv::platform::atspi
