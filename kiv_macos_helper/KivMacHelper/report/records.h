#pragma once
// The result records. Each run that ends normally writes exactly one of them (see Answer::send);
// field names are the JSON keys, and an absent optional field is left out of the output.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kiv::report {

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
