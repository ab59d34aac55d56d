#pragma once
// The general pasteboard, shared with every other application.

#include <cstdint>
#include <string_view>

namespace kiv::platform {

inline constexpr std::string_view pasteboardTypeString = "public.utf8-plain-text";

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Empties the pasteboard and starts a new item; returns its change count.
    virtual std::int64_t clearContents() = 0;
    // Add a representation of the current item; whether the pasteboard accepted it.
    virtual bool setString(std::string_view string, std::string_view type) = 0;
    virtual bool setData(std::string_view bytes, std::string_view type) = 0;
};

}  // namespace kiv::platform
