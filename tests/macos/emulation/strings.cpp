// CFString: UTF-16 units, made from UTF-8 and converted back range by range.

#include <string_view>

#include "KivMacHelper/text/utf16.h"
#include "KivMacHelper/text/utf8.h"
#include "tests/macos/emulation/framework_session.h"

using kiv::emulation::FrameworkSession;
using kiv::emulation::Kind;
using kiv::emulation::ObjectRegistry;
using kiv::emulation::registry;

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The UTF-8 of the character that starts at `units[at]` inside `units[at, end)`: one unit, or a
// surrogate pair whose two halves both lie in the range; nothing for a surrogate alone, which
// has no UTF-8.
struct Converted {
    std::size_t units = 1;
    std::string bytes;
    bool convertible = true;
};

Converted convertAt(std::u16string_view units, std::size_t at, std::size_t end) {
    const char16_t unit = units[at];
    std::u16string_view character = units.substr(at, 1);
    if (kiv::text::isHighSurrogate(unit) && at + 1 < end &&
        kiv::text::isLowSurrogate(units[at + 1])) {
        character = units.substr(at, 2);
    }
    const auto bytes = kiv::text::fromUtf16(character);
    if (!bytes) {
        return {1, "", false};
    }
    return {character.size(), *bytes, true};
}

}  // namespace

std::string KivCFString::describe() const {
    const auto text = kiv::text::fromUtf16(units);
    return "CFString \"" + text.value_or("(unpaired surrogates)") + "\"";
}

extern "C" {

CFTypeID CFStringGetTypeID(void) {
    return kiv::emulation::typeIdOf(Kind::string);
}

// Bytes that are not UTF-8 make no string, as with the framework; and as the framework does, a
// leading byte-order mark is taken for one and dropped, whatever the caller says of the bytes.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex byteCount,
                                    CFStringEncoding encoding, Boolean) {
    if (encoding != kCFStringEncodingUTF8) {
        registry().misuse("CFStringCreateWithBytes: an encoding the emulation does not read");
        return nullptr;
    }
    if (byteCount < 0 || (byteCount > 0 && bytes == nullptr)) {
        registry().misuse("CFStringCreateWithBytes: no bytes for the count given");
        return nullptr;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes),
                          static_cast<std::size_t>(byteCount));
    if (text.starts_with(byteOrderMark)) {
        text.remove_prefix(byteOrderMark.size());
    }
    if (!kiv::text::isValidUtf8(text)) {
        return nullptr;
    }
    return registry().adopt(std::make_unique<KivCFString>(kiv::text::toUtf16(text)),
                            "CFStringCreateWithBytes");
}

CFIndex CFStringGetLength(CFStringRef string) {
    const auto* live = registry().live<KivCFString>(string, "CFStringGetLength");
    return live == nullptr ? 0 : static_cast<CFIndex>(live->units.size());
}

// Converts character by character while the buffer has room for the whole character; a
// surrogate that the range parts from its other half cannot be converted, and stops the
// conversion unless a loss byte stands in for it. A null buffer measures the whole range.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen) {
    const auto* live = registry().live<KivCFString>(string, "CFStringGetBytes");
    if (live == nullptr) {
        return 0;
    }
    if (encoding != kCFStringEncodingUTF8) {
        registry().misuse("CFStringGetBytes: an encoding the emulation does not write");
        return 0;
    }
    const auto length = static_cast<CFIndex>(live->units.size());
    if (range.location < 0 || range.length < 0 || range.location > length - range.length) {
        registry().misuse("CFStringGetBytes: range " + std::to_string(range.location) + "+" +
                          std::to_string(range.length) + " outside " + live->describe());
        return 0;
    }
    const auto end = static_cast<std::size_t>(range.location + range.length);
    std::size_t at = static_cast<std::size_t>(range.location);
    CFIndex used = 0;
    while (at < end) {
        Converted converted = convertAt(live->units, at, end);
        if (!converted.convertible) {
            if (lossByte == 0) {
                break;
            }
            converted.bytes = std::string(1, static_cast<char>(lossByte));
        }
        const auto size = static_cast<CFIndex>(converted.bytes.size());
        if (buffer != nullptr) {
            if (used + size > maxBufLen) {
                break;
            }
            converted.bytes.copy(reinterpret_cast<char*>(buffer) + used, converted.bytes.size());
        }
        used += size;
        at += converted.units;
    }
    if (usedBufLen != nullptr) {
        *usedBufLen = used;
    }
    return static_cast<CFIndex>(at) - range.location;
}

}  // extern "C"
