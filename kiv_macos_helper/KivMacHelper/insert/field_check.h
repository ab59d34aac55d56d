#pragma once
// Reading back what an edit did to the focused text field. Where the field can be read, its text
// after the edit must be its text before, with exactly the asked-for change; a field that reads
// otherwise fails the run ("text_verification_failed") instead of being reported as edited.
//
// A field that could be read before the edit and can no longer be read after it (it or its
// application went away) never counts as holding the change: the check fails the run.
//
// A field that could not be read before the edit is trusted: no focused element or no text value, a
// secure field (it shows bullets, not its text), a terminal (its text is a screen), and a text
// holding embedded objects (a rich editor, where an edit may reshape the structure around the
// text). A line break typed as a key press is not checked either: Return may send or submit rather
// than insert, and a field that was emptied by sending must not be reported as a failed insertion.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/platform.h"

namespace kiv::insert {

// How long an edit is given to show in the field (a paste lands when the application has fetched
// the pasteboard), and how often the field is read meanwhile. A run that fails an edit that then
// arrives makes the host send it again, and the user gets it twice: on a loaded machine Chromium
// showed 200 typed characters only 0.9 s after the last key, so the wait is long, and a field
// that reads as asked ends it at once.
inline constexpr double verificationLimit = 2.0;
inline constexpr double verificationInterval = 0.02;

// Whether `after` is `before` with one occurrence of `removed` replaced by `inserted`, exactly or
// as the user sees it: canonically (a field may store a composed form of what was typed), a
// no-break space for a space, and a lone line break for nothing (an HTML editor stores a space that
// would collapse as a no-break space, and an empty text as the placeholder of an empty line).
bool readsAsReplacement(std::string_view before, std::string_view after, std::string_view removed,
                        std::string_view inserted);

// What a field shows of Backspaces meant to erase a text at its caret.
struct Erasure {
    // All of the text is gone, or the field can no longer be checked.
    bool complete = true;
    // Otherwise: how many bytes at the end of the text the field steadily shows gone, which is
    // only part of it.
    std::size_t erasedBytes = 0;
};

class FieldCheck {
public:
    // Reads the focused field now, before anything is posted.
    static FieldCheck ofFocusedField(platform::Platform& platform);
    // The same for a focused element already found.
    static FieldCheck ofField(platform::Platform& platform, platform::Element element);
    // What the field's selection covered before the edit: empty for a caret, or when the field
    // reports no selection.
    std::string selectedText() const;

    // Whether the field can be read, and so is checked.
    bool checked() const { return field_.has_value(); }
    // The field's text before the edit, and now; nothing when the field is not checked.
    const std::string& textBefore() const;
    std::optional<std::string> currentText(platform::Platform& platform) const;
    // The same, waiting within verificationLimit for a checked field that does not answer; fails
    // with "text_verification_failed" when it never does. Nothing when the field is not checked.
    std::optional<std::string> textNow(platform::Platform& platform) const;

    // After Backspaces meant to erase `deleted`, which ended at the caret of a field that read
    // `before`: waits, within verificationLimit, until the field reads as `before` with `deleted`
    // gone (complete), or shows only an end of `deleted` gone that is longer than
    // `erasedAtLastPress` bytes and reads the same again after the settle wait of one Backspace
    // (partial: an application that erases less per press than the helper counted, not one still
    // taking the presses in). Complete at once when the field is not checked. Fails with
    // "text_verification_failed" when the field shows anything else or can no longer be read.
    // Posts nothing.
    Erasure awaitErasure(platform::Platform& platform, std::string_view before,
                         std::string_view deleted, std::size_t erasedAtLastPress) const;

    // Fails with "text_verification_failed" unless the field reads, within verificationLimit, as
    // its earlier text with one occurrence of `removed` replaced by `inserted` (a field that can
    // no longer be read does not). Nothing happens
    // when the field is not checked, or when `inserted` was typed and holds a line break.
    void expectReplaced(platform::Platform& platform, std::string_view removed,
                        std::string_view inserted) const;
    void expectTypedReplacement(platform::Platform& platform, std::string_view removed,
                                std::string_view typed) const;

private:
    struct Field {
        platform::Element element;
        std::string text;
        std::string selected;
    };
    std::optional<Field> field_;
};

}  // namespace kiv::insert
