#pragma once
// The text a desktop's keyboard was told it will type next (Events::announceText), followed as
// the key presses that type it come, so that a backend can ready its keys for what is still ahead.

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::platform {

class AnnouncedText {
public:
    void announce(std::u16string_view units) {
        units_ = units;
        typed_ = 0;
    }

    bool empty() const { return units_.empty(); }

    // What is still to come after `text`, which a key press types now. A press that does not
    // follow the announcement drops it: readying keys for characters that will not come would
    // only cost the keyboard changes.
    std::u16string_view after(std::u16string_view text) {
        const std::u16string_view rest = std::u16string_view(units_).substr(typed_);
        if (!rest.starts_with(text)) {
            announce({});
            return {};
        }
        typed_ += text.size();
        return rest.substr(text.size());
    }

private:
    std::u16string units_;
    std::size_t typed_ = 0;  // units of `units_` typed so far
};

}  // namespace kiv::platform
