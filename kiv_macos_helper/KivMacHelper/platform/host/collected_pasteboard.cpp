/*
 * Writes gather in one pending item and mark it dirty; publishing passes the whole item to the
 * publisher and remembers the answer until something changes again.
 */
#include "KivMacHelper/platform/host/collected_pasteboard.h"

namespace kiv::platform::host {
namespace {

constexpr std::string_view transientType = "org.nspasteboard.TransientType";

}  // namespace

CollectedPasteboard::CollectedPasteboard(std::vector<std::string> textFormats, Publisher publisher)
    : textFormats_(std::move(textFormats)), publisher_(std::move(publisher)) {}

std::int64_t CollectedPasteboard::clearContents() {
    pending_ = {};
    // An empty item counts as a change too, so a clear with no write after it is still published.
    dirty_ = true;
    return ++changeCount_;
}

bool CollectedPasteboard::setString(std::string_view string, std::string_view type) {
    return add(string, type);
}

bool CollectedPasteboard::setData(std::string_view bytes, std::string_view type) {
    return add(bytes, type);
}

bool CollectedPasteboard::add(std::string_view bytes, std::string_view type) {
    if (type == pasteboardTypeString) {
        for (const std::string& format : textFormats_) {
            pending_.formats.emplace_back(format, bytes);
        }
    } else if (type == transientType) {
        // The caller's bytes are dropped here; only the type matters.
        pending_.formats.emplace_back("x-kde-passwordManagerHint", "secret");
    } else {
        return false;
    }
    dirty_ = true;
    return true;
}

std::optional<std::string> CollectedPasteboard::writtenText() const {
    if (textFormats_.empty()) {
        return std::nullopt;
    }
    for (const auto& [format, bytes] : pending_.formats) {
        // The first format is enough, since add stores the same bytes under each.
        if (format == textFormats_.front()) {
            return bytes;
        }
    }
    return std::nullopt;
}

bool CollectedPasteboard::publish() {
    if (dirty_) {
        // Reset before the handover, so a failure is not retried: later calls return the same
        // false until the next clear or accepted write.
        dirty_ = false;
        held_ = publisher_ && publisher_(pending_);
    }
    return held_;
}

}  // namespace kiv::platform::host
