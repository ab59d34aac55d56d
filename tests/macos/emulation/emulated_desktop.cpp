/*
 * Makes a CFString from exactly the view's UTF-8 bytes, so the text needs no terminating zero.
 */
#include "tests/macos/emulation/emulated_desktop.h"

namespace kiv::emulation {

CFStringRef makeString(std::string_view utf8) {
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                                   static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
}

}  // namespace kiv::emulation
