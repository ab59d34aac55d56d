#pragma once
// The pasteboard of a desktop whose clipboard is held by a process of its own (X11, Wayland).
//
// An item is collected as it is written and handed over to the process that holds it the first
// time it matters: before the next event is posted (the paste that usually follows) or when the
// program ends. So a clipboard manager never sees the text without the marker that asks it to
// leave the text alone.
//
// The marker is served the way clipboard managers look for it, as x-kde-passwordManagerHint with
// the bytes "secret"; plain text under the names the backend gives.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KivMacHelper/platform/pasteboard.h"

namespace kiv::platform::host {

// One pasteboard item as a desktop clipboard serves it: each format's name there (an X selection
// target, a MIME type) and its bytes, e.g. {"UTF8_STRING", "héllo"}.
struct PasteboardContents {
    std::vector<std::pair<std::string, std::string>> formats;
};

class CollectedPasteboard : public Pasteboard {
public:
    // Hands an item to the process that will hold it; whether it holds it now.
    using Publisher = std::function<bool(const PasteboardContents& contents)>;

    // Plain text is served under each of `textFormats`, the first being the one writtenText reads.
    CollectedPasteboard(std::vector<std::string> textFormats, Publisher publisher);
    CollectedPasteboard(const CollectedPasteboard&) = delete;
    CollectedPasteboard& operator=(const CollectedPasteboard&) = delete;
    ~CollectedPasteboard() override { publish(); }

    std::int64_t clearContents() final;
    bool setString(std::string_view string, std::string_view type) final;
    bool setData(std::string_view bytes, std::string_view type) final;

    // Hands the item written since the last clear to its holder, once. False when the item this
    // run wrote could not be handed over: a paste would then paste whatever the clipboard held
    // before, so it must not be posted.
    bool publish();
    // The plain text this run put on the pasteboard; nothing when it wrote none.
    std::optional<std::string> writtenText() const;

private:
    bool add(std::string_view bytes, std::string_view type);

    std::vector<std::string> textFormats_;
    Publisher publisher_;
    PasteboardContents pending_;
    bool dirty_ = false;
    bool held_ = true;
    std::int64_t changeCount_ = 0;
};

}  // namespace kiv::platform::host
