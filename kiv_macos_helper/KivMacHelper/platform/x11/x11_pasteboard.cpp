#include "KivMacHelper/platform/x11/x11_pasteboard.h"

namespace kiv::platform::x11 {

std::int64_t X11Pasteboard::clearContents() {
    pending_ = {};
    dirty_ = true;
    return ++changeCount_;
}

bool X11Pasteboard::setString(std::string_view string, std::string_view type) {
    return add(string, type);
}

bool X11Pasteboard::setData(std::string_view bytes, std::string_view type) {
    return add(bytes, type);
}

bool X11Pasteboard::add(std::string_view bytes, std::string_view type) {
    if (type == pasteboardTypeString) {
        pending_.targets.emplace_back("UTF8_STRING", bytes);
        pending_.targets.emplace_back("text/plain;charset=utf-8", bytes);
    } else if (type == "org.nspasteboard.TransientType") {
        pending_.targets.emplace_back("x-kde-passwordManagerHint", "secret");
    } else {
        return false;
    }
    dirty_ = true;
    return true;
}

std::optional<std::string> X11Pasteboard::writtenText() const {
    for (const auto& [target, bytes] : pending_.targets) {
        if (target == "UTF8_STRING") {
            return bytes;
        }
    }
    return std::nullopt;
}

void X11Pasteboard::publish() {
    if (!dirty_) {
        return;
    }
    dirty_ = false;
    publishPasteboard(displayName_, pending_);
}

}  // namespace kiv::platform::x11
