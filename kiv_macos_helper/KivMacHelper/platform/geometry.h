#pragma once
// Plain geometry values as the desktop reports them. No coordinate conversion happens anywhere.

#include <cstdint>

namespace kiv::platform {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
};

// A text range; for text attributes both numbers count UTF-16 code units.
struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const Range&) const = default;
};

}  // namespace kiv::platform
