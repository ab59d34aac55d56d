#include "KivMacHelper/insert/field_check.h"

#include <algorithm>

#include "KivMacHelper/context/applications.h"
#include "KivMacHelper/context/terminal_apps.h"
#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::insert {
namespace {

// U+FFFC OBJECT REPLACEMENT CHARACTER: where a rich text holds an embedded object.
constexpr std::string_view embeddedObject = "\xEF\xBF\xBC";

std::size_t commonPrefixBytes(std::string_view a, std::string_view b) {
    const auto limit = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

std::size_t commonSuffixBytes(std::string_view a, std::string_view b) {
    const auto limit = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) {
        ++n;
    }
    return n;
}

// after == before[0, k) + inserted + before[k + |removed|, end) for some k where before holds
// `removed`. The head must be common to both texts (k <= prefix) and so must the tail (its length
// <= suffix), which bounds the positions worth trying.
bool replacedExactly(std::string_view before, std::string_view after, std::string_view removed,
                     std::string_view inserted) {
    if (removed.size() > before.size() ||
        after.size() != before.size() - removed.size() + inserted.size()) {
        return false;
    }
    const std::size_t prefix = commonPrefixBytes(before, after);
    const std::size_t suffix = commonSuffixBytes(before, after);
    const std::size_t last = std::min(prefix, before.size() - removed.size());
    const std::size_t tailRoom = before.size() - removed.size();
    const std::size_t first = tailRoom > suffix ? tailRoom - suffix : 0;
    for (std::size_t k = first; k <= last; ++k) {
        if (before.compare(k, removed.size(), removed) == 0 &&
            after.compare(k, inserted.size(), inserted) == 0) {
            return true;
        }
    }
    return false;
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos ||
           text.find("\u2028") != std::string_view::npos ||
           text.find("\u2029") != std::string_view::npos;
}

// How many bytes at the end of `deleted` the field shows erased, when that is only part of it
// (whole code points, at least one); nothing when the field shows anything else.
std::optional<std::size_t> partlyErased(std::string_view before, std::string_view now,
                                        std::string_view deleted) {
    if (now.size() >= before.size() || before.size() - now.size() >= deleted.size()) {
        return std::nullopt;
    }
    const std::size_t erased = before.size() - now.size();
    const std::size_t start = deleted.size() - erased;
    // A UTF-8 continuation byte does not start a code point.
    if ((static_cast<unsigned char>(deleted[start]) & 0xC0u) == 0x80u ||
        !readsAsReplacement(before, now, deleted.substr(start), "")) {
        return std::nullopt;
    }
    return erased;
}

bool fieldCannotBeChecked(platform::Platform& platform, const platform::Element& element) {
    const auto role = context::attributeString(platform.accessibility, element, platform::ax::role);
    if (role == platform::ax::secureTextFieldRole) {
        return true;
    }
    const report::FrontmostAppPayload frontmost = context::currentFrontmostApp(platform.workspace);
    return context::appUsesTerminalKeyBindings(frontmost.name, frontmost.bundleIdentifier);
}

// What the user sees of a text, for texts that an editor stores otherwise than they were typed: an
// HTML editor keeps a space that would collapse (at the end of a line, or next to another space)
// as a no-break space, and shows an empty text as one line break (its placeholder of an empty
// line).
std::string asSeen(std::string_view text) {
    if (text == "\n") {
        return {};
    }
    constexpr std::string_view noBreakSpace = "\xC2\xA0";
    std::string seen;
    seen.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, noBreakSpace.size()) == noBreakSpace) {
            seen += ' ';
            at += noBreakSpace.size();
        } else {
            seen += text[at++];
        }
    }
    return seen;
}

}  // namespace

bool readsAsReplacement(std::string_view before, std::string_view after, std::string_view removed,
                        std::string_view inserted) {
    if (replacedExactly(before, after, removed, inserted)) {
        return true;
    }
    const auto canonical = [](std::string_view text) { return text::canonicalForm(asSeen(text)); };
    return replacedExactly(canonical(before), canonical(after), canonical(removed),
                           canonical(inserted));
}

FieldCheck FieldCheck::ofFocusedField(platform::Platform& platform) {
    platform::Element element;
    try {
        element = context::focusedElement(platform.accessibility);
    } catch (const report::HelperFailure&) {
        return {};
    }
    return ofField(platform, std::move(element));
}

FieldCheck FieldCheck::ofField(platform::Platform& platform, platform::Element element) {
    FieldCheck check;
    auto value = context::attributeString(platform.accessibility, element, platform::ax::value);
    if (!value || value->find(embeddedObject) != std::string::npos ||
        fieldCannotBeChecked(platform, element)) {
        return check;
    }
    std::string selected;
    if (const auto selection = context::attributeRange(platform.accessibility, element,
                                                       platform::ax::selectedTextRange)) {
        const text::ByteSpan span =
            text::byteSpanOfUtf16Range(*value, selection->location, selection->length);
        selected = value->substr(span.start, span.end - span.start);
    }
    check.field_ = Field{std::move(element), std::move(*value), std::move(selected)};
    return check;
}

const std::string& FieldCheck::textBefore() const {
    static const std::string none;
    return field_ ? field_->text : none;
}

std::optional<std::string> FieldCheck::currentText(platform::Platform& platform) const {
    if (!field_) {
        return std::nullopt;
    }
    return context::attributeString(platform.accessibility, field_->element, platform::ax::value);
}

std::optional<std::string> FieldCheck::textNow(platform::Platform& platform) const {
    if (!field_) {
        return std::nullopt;
    }
    const double deadline = platform.clock.now() + verificationLimit;
    for (;;) {
        if (auto text = currentText(platform)) {
            return text;
        }
        if (platform.clock.now() >= deadline) {
            throw report::HelperFailure(report::reasons::textVerificationFailed);
        }
        platform.clock.sleep(verificationInterval);
    }
}

Erasure FieldCheck::awaitErasure(platform::Platform& platform, std::string_view before,
                                 std::string_view deleted, std::size_t erasedAtLastPress) const {
    if (!field_ || deleted.empty()) {
        return {};
    }
    const double deadline = platform.clock.now() + verificationLimit;
    // A partial erasure read once and not yet read again: a slow application may still be taking
    // the presses in, and shows some of them done before the rest.
    std::optional<std::string> unconfirmed;
    for (;;) {
        const auto now = currentText(platform);
        // A field read before the edit that reads no more (it or its application went away)
        // shows nothing erased: it is read again until the time runs out.
        if (now && (now->find(embeddedObject) != std::string::npos ||
                    readsAsReplacement(before, *now, deleted, ""))) {
            return {};
        }
        const auto erased = now ? partlyErased(before, *now, deleted) : std::nullopt;
        if (erased && *erased > erasedAtLastPress) {
            if (unconfirmed == *now) {
                return {false, *erased};
            }
            // One that changed since its last read is read once more, unless the deadline passed.
            if (!unconfirmed || platform.clock.now() < deadline) {
                unconfirmed = *now;
                platform.clock.sleep(input::backspaceSettleDelay(1));
                continue;
            }
        }
        if (platform.clock.now() >= deadline) {
            throw report::HelperFailure(report::reasons::textVerificationFailed);
        }
        unconfirmed.reset();
        platform.clock.sleep(verificationInterval);
    }
}

std::string FieldCheck::selectedText() const {
    return field_ ? field_->selected : std::string();
}

void FieldCheck::expectReplaced(platform::Platform& platform, std::string_view removed,
                                std::string_view inserted) const {
    if (!field_) {
        return;
    }
    const double deadline = platform.clock.now() + verificationLimit;
    for (;;) {
        const auto now = currentText(platform);
        // A field that now holds embedded objects cannot be checked, and is trusted. One that can
        // no longer be read (it or its application went away) does not show the text, and is
        // read again until the time runs out: its keys may have gone to another window.
        if (now && (now->find(embeddedObject) != std::string::npos ||
                    readsAsReplacement(field_->text, *now, removed, inserted))) {
            return;
        }
        if (platform.clock.now() >= deadline) {
            throw report::HelperFailure(report::reasons::textVerificationFailed);
        }
        platform.clock.sleep(verificationInterval);
    }
}

void FieldCheck::expectTypedReplacement(platform::Platform& platform, std::string_view removed,
                                        std::string_view typed) const {
    if (!holdsLineBreak(typed)) {
        expectReplaced(platform, removed, typed);
    }
}

}  // namespace kiv::insert
