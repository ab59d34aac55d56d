#pragma once
// Standard output and standard error. One call is one unbuffered write of the bytes, carried on
// after a short write; a write the stream refuses is dropped, not reported.

#include <string_view>

namespace kiv::platform {

class Console {
public:
    virtual ~Console() = default;
    virtual void writeStandardOutput(std::string_view bytes) = 0;
    virtual void writeStandardError(std::string_view bytes) = 0;
};

}  // namespace kiv::platform
