#pragma once
// What the tests ask GNUstep itself, beside the calls of appkit.h: the general pasteboard's item as
// another process reads it back, and the count of live objects per class.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kiv::testing::gnustep {

struct Representation {
    std::string type;
    std::string data;                   // the bytes the pasteboard holds under the type
    std::optional<std::string> string;  // read back as a string, when it reads as one
};

struct PasteboardItem {
    std::int64_t changeCount = 0;
    std::vector<Representation> representations;
};

PasteboardItem readGeneralPasteboard();

// Makes this process a GNUstep application on $DISPLAY, as a Mac application is from its start:
// only then does GNUstep's AppKit have a display server to ask for the mouse. Whether one answered.
bool connectToDisplay();

// The live instances of each class GNUstep has seen allocated, counted from the first call on.
std::map<std::string, int> liveObjectCounts();

}  // namespace kiv::testing::gnustep
