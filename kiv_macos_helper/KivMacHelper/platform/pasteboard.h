#pragma once
// The general pasteboard, shared with every other application.
//
// One item at a time, made of representations by type: plain text under pasteboardTypeString,
// and marker types whose presence tells clipboard managers that the item is transient, to be left
// out of their history. What the calls write is what a paste key posted after them pastes
// (events.h): a backend whose clipboard another process holds hands the item over before the
// next event is posted. Every call is made on the run's one thread and does not wait for other
// applications.

#include <cstdint>
#include <string_view>

namespace kiv::platform {

inline constexpr std::string_view pasteboardTypeString = "public.utf8-plain-text";

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Empties the pasteboard and starts a new item; returns its change count, which grows with
    // every new item.
    virtual std::int64_t clearContents() = 0;
    // Add a representation of the current item, UTF-8 text or bytes, replacing one of the same
    // type; whether the pasteboard accepted it.
    virtual bool setString(std::string_view string, std::string_view type) = 0;
    virtual bool setData(std::string_view bytes, std::string_view type) = 0;
};

}  // namespace kiv::platform
