#pragma once
// The result records. Each run that ends normally writes exactly one of them (see Answer::send);
// field names are the JSON keys, and an absent optional field is left out of the output.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kiv::report {

// The modes of the records, as the host reads them: how a command applied the text, or what it did
// instead. Named once here, beside the failure reasons (helper_failure.h).
namespace modes {
// InsertPayload: "insert-text" wrote the field's value.
inline constexpr const char* directInsert = "direct-insert";
// KeyEventPayload of the whole-text commands: "paste-clipboard", "paste-text", "type-text".
inline constexpr const char* keyEventPaste = "key-event-paste";
inline constexpr const char* keyEventPasteText = "key-event-paste-text";
inline constexpr const char* keyEventType = "key-event-type";
// KeyEventPayload of the end corrections: Backspaces, then typing or a paste.
inline constexpr const char* keyEventDiff = "key-event-diff";
inline constexpr const char* keyEventPasteDiff = "key-event-paste-diff";
// KeyEventPayload of "apply-text-multi-patch", by the method that made the correction: retyping
// patch by patch (also the answer to nothing to correct), retyping everything after the common
// beginning, the accessibility cursor by selection or by click, arrow keys, and selecting to the
// start to paste the whole text.
inline constexpr const char* keyEventMultiPatch = "key-event-multi-patch";
inline constexpr const char* keyEventMultiPatchSingle = "key-event-multi-patch-single";
inline constexpr const char* keyEventMultiPatchAx = "key-event-multi-patch-ax";
inline constexpr const char* keyEventMultiPatchAxClick = "key-event-multi-patch-ax-click";
inline constexpr const char* keyEventMultiPatchKeynav = "key-event-multi-patch-keynav";
inline constexpr const char* keyEventAxShiftHome = "key-event-ax-shift-home";
// Nothing done: every method left was destructive, and the host forbade those.
inline constexpr const char* keyEventMultiPatchAxSkip = "key-event-multi-patch-ax-skip";
// PointClickPayload.
inline constexpr const char* focusClick = "focus-click";
// ActivationPayload: an application of that name was asked to activate, or none has the name.
inline constexpr const char* nsRunningApplicationName = "nsrunningapplication-name";
inline constexpr const char* appNotFound = "app-not-found";
}  // namespace modes

struct FrontmostAppPayload {
    std::optional<std::string> name;
    std::optional<std::string> bundleIdentifier;
    bool operator==(const FrontmostAppPayload&) const = default;
};

struct PermissionPayload {
    bool accessibilityTrusted = false;
    FrontmostAppPayload frontmostApp;
};

struct AccessRequestPayload {
    bool granted = false;
};

struct InsertPayload {
    bool inserted = false;
    std::string mode;
    std::optional<std::int64_t> selectedRangeStart;   // UTF-16 units
    std::optional<std::int64_t> selectedRangeLength;  // UTF-16 units
};

struct KeyEventPayload {
    bool inserted = false;
    std::string mode;
    std::int64_t deletedCount = 0;
    std::int64_t insertedCount = 0;
    std::optional<std::int64_t> modifierWaitMs;
};

struct FocusSkippedPayload {
    bool inserted = false;
    std::string reason;
};

struct FocusPointPayload {
    double x = 0;
    double y = 0;
    bool reliable = false;
    bool hasTextFocus = false;
    std::string textFocusState;
    std::optional<std::string> appName;
    std::optional<std::string> bundleIdentifier;
    bool focusPointReliable = false;
    std::string anchorKind;
    std::string reason;
};

struct PointClickPayload {
    bool clicked = false;
    std::string mode;
    double x = 0;
    double y = 0;
};

struct ActivationPayload {
    bool activated = false;
    std::string mode;
    FrontmostAppPayload frontmostApp;
};

using Record = std::variant<FrontmostAppPayload, PermissionPayload, AccessRequestPayload,
                            InsertPayload, KeyEventPayload, FocusSkippedPayload, FocusPointPayload,
                            PointClickPayload, ActivationPayload>;

}  // namespace kiv::report
