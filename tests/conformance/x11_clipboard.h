#pragma once
// The CLIPBOARD selection of an X display as another client reads it, with plain Xlib: the
// targets its holder offers and the text under one of them.

#include <optional>
#include <string>
#include <vector>

namespace kiv::conformance {

struct X11Selection {
    std::vector<std::string> targets;
    std::optional<std::string> utf8Text;      // under UTF8_STRING
    std::optional<std::string> passwordHint;  // under x-kde-passwordManagerHint
};

// Nothing when the display cannot be opened or nobody holds the selection.
std::optional<X11Selection> readX11Clipboard(const std::string& display);

}  // namespace kiv::conformance
