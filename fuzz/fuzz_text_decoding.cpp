// Decoding the texts and numbers of the command line from any bytes: strict base64 has exactly one
// encoding per byte string, the UTF-8 check agrees with a plain decoder written here from the
// encoding's definition, UTF-16 conversion round-trips, and the flag readers accept exactly what
// these accept.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "KivMacHelper/cli/flags.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/text/base64.h"
#include "KivMacHelper/text/utf16.h"
#include "KivMacHelper/text/utf8.h"

namespace {

void failIf(bool failed, const char* what) {
    if (failed) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// UTF-8 by its definition: decode each sequence to its code point, then reject what the
// encoding forbids (a longer form than needed, a surrogate, anything above U+10FFFF).
bool isUtf8ByDefinition(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        if (bytes.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[i + k]);
            if ((byte & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (byte & 0x3Fu);
        }
        constexpr std::uint32_t smallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallestOfLength[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Whether UTF-16 units pair every surrogate.
bool isUtf16ByDefinition(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

std::optional<std::string> flagText(const std::string& value) {
    try {
        return kiv::cli::decodeTextArgument({"kiv_macos_helper", "--text-base64", value});
    } catch (const kiv::report::HelperFailure& failure) {
        failIf(failure.message() != "invalid --text-base64", "unexpected text flag failure");
        return std::nullopt;
    }
}

std::optional<double> flagNumber(const std::string& value) {
    try {
        return kiv::cli::decodeDoubleArgument({"kiv_macos_helper", "click-point", "--x", value},
                                              "--x");
    } catch (const kiv::report::HelperFailure& failure) {
        failIf(failure.message() != "invalid --x", "unexpected number flag failure");
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Base64 both ways: every byte string encodes and decodes back; whatever decodes was the one
    // encoding of its bytes.
    const std::string encoded = kiv::text::encodeBase64(input);
    failIf(kiv::text::decodeBase64(encoded) != input, "decode(encode(bytes)) differs");
    const auto decoded = kiv::text::decodeBase64(input);
    if (decoded) {
        failIf(kiv::text::encodeBase64(*decoded) != input, "encode(decode(text)) differs");
    }

    // UTF-8: the fast check against the definition, and the round trip through UTF-16.
    const bool valid = kiv::text::isValidUtf8(input);
    failIf(valid != isUtf8ByDefinition(input), "isValidUtf8 disagrees with the definition");
    if (valid) {
        const std::u16string units = kiv::text::toUtf16(input);
        failIf(kiv::text::fromUtf16(units) != input, "fromUtf16(toUtf16(text)) differs");
        failIf(kiv::text::utf16Length(input) != static_cast<std::int64_t>(units.size()),
               "utf16Length differs from the converted length");
    }

    // The input as UTF-16 units: converted exactly when every surrogate is paired.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const auto fromUnits = kiv::text::fromUtf16(units);
    failIf(fromUnits.has_value() != isUtf16ByDefinition(units), "fromUtf16 accepts wrongly");
    if (fromUnits) {
        failIf(!kiv::text::isValidUtf8(*fromUnits), "fromUtf16 made invalid UTF-8");
        failIf(kiv::text::toUtf16(*fromUnits) != units, "toUtf16(fromUtf16(units)) differs");
    }

    // The flag readers: a text flag is the base64 decoding when that is UTF-8; a number flag
    // accepts only finite numbers written without leading blanks.
    const auto text = flagText(input);
    failIf(text != (decoded && isUtf8ByDefinition(*decoded) ? decoded : std::nullopt),
           "--text-base64 decodes differently");
    failIf(flagText(encoded) != (valid ? std::optional<std::string>(input) : std::nullopt),
           "--text-base64 of an encoded text differs");
    if (const auto number = flagNumber(input)) {
        failIf(!std::isfinite(*number), "a number flag accepted a non-finite number");
        failIf(input.empty() || input.find_first_of(" \t\n\v\f\r") == 0 ||
                   input.find('\0') != std::string::npos,
               "a number flag accepted a blank or NUL");
    }
    return 0;
}
