#pragma once
// The pasteboard as the X CLIPBOARD selection.
//
// An item is collected as it is written and handed to a process that owns the selection the first
// time it matters: before the next event is posted (the paste that usually follows) or when the
// program ends. So a clipboard manager never sees the text without the marker that asks it to
// leave the text alone.
//
// Types map onto selection targets: plain text is served as UTF8_STRING and
// text/plain;charset=utf-8, the transient marker as x-kde-passwordManagerHint = "secret".

#include <optional>
#include <string>

#include "KivMacHelper/platform/pasteboard.h"
#include "KivMacHelper/platform/x11/pasteboard_owner.h"

namespace kiv::platform::x11 {

class X11Pasteboard final : public Pasteboard {
public:
    explicit X11Pasteboard(std::string displayName) : displayName_(std::move(displayName)) {}
    ~X11Pasteboard() override { publish(); }

    std::int64_t clearContents() override;
    bool setString(std::string_view string, std::string_view type) override;
    bool setData(std::string_view bytes, std::string_view type) override;

    // Hands the item written since the last clear to the selection owner, once.
    void publish();
    // The plain text this run put on the pasteboard; nothing when it wrote none.
    std::optional<std::string> writtenText() const;

private:
    bool add(std::string_view bytes, std::string_view type);

    std::string displayName_;
    PasteboardContents pending_;
    bool dirty_ = false;
    std::int64_t changeCount_ = 0;
};

}  // namespace kiv::platform::x11
