#pragma once
// Correcting the end of a text inserted earlier: keep the longest common beginning of the previous
// and the next text, erase the rest of the previous one with Backspaces, and type or paste the rest
// of the next one. Counts are characters (grapheme clusters, compared by canonical equivalence).
// The caret is expected right after the previous text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KivMacHelper/insert/field_check.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::insert {

// `text` after its first `count` characters: all of it for counts below 1, nothing past its end.
std::string suffix(std::string_view text, std::int64_t count);

// Backspaces over `deleted` erase it exactly only when the application's units are known or the
// field shows what they erased; otherwise, where a character of several code points is to be
// erased, the run fails ("keyboard_event_unavailable") before anything is posted rather than
// leave part of a character behind.
void requireSureErasure(platform::Platform& platform, const FieldCheck& check,
                        std::string_view deleted);

// After Backspaces meant to erase `deleted`, which ended at the caret of a field that read
// `before`: presses one more Backspace each time the field, read through `check`, steadily shows
// only an end of `deleted` gone, and more of it than at the last such press (some applications
// erase a code point where the helper counted a character). Returns when the field shows all of
// `deleted` gone or is not checked; fails with "text_verification_failed" when it shows anything
// else.
void pressMissingBackspaces(platform::Platform& platform, const FieldCheck& check,
                            std::string_view before, std::string_view deleted);

// "apply-text-diff": Backspaces, then typing; in a terminal-style application, hands the whole
// correction to applyPasteTextDiff after one "[text-diff] " line on standard error.
void applyTextDiff(platform::Platform& platform, report::Answer& answer,
                   const std::string& previous, const std::string& next,
                   const std::optional<std::string>& requireFrontmostApp);

// "apply-paste-diff": Backspaces, then a paste of the new end through a transient pasteboard item.
void applyPasteTextDiff(platform::Platform& platform, report::Answer& answer,
                        const std::string& previous, const std::string& next,
                        const std::optional<std::string>& requireFrontmostApp);
// The same for a correction that read its field before it tried other ways: `check` is that
// reading, so that a field gone since is not taken for one that never could be read, and
// `waitedBeforeMs` the milliseconds it already waited for modifiers, which the record includes.
void applyPasteTextDiff(platform::Platform& platform, report::Answer& answer,
                        const std::string& previous, const std::string& next,
                        const std::optional<std::string>& requireFrontmostApp,
                        const FieldCheck& check, std::int64_t waitedBeforeMs);

}  // namespace kiv::insert
