#include "KivMacHelper/cli/flags.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/text/base64.h"
#include "KivMacHelper/text/utf8.h"

namespace kiv::cli {
namespace {

using report::HelperFailure;

[[noreturn]] void failMissing(std::string_view flag) {
    throw HelperFailure("missing " + std::string(flag));
}

[[noreturn]] void failInvalid(std::string_view flag) {
    throw HelperFailure("invalid " + std::string(flag));
}

// strtod skips leading white space itself, so " 5" would otherwise parse completely. The value
// must not be empty, because front() needs a character; the caller checks that first.
bool startsWithSpaceOrNul(std::string_view value) {
    switch (value.front()) {
        case '\0':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case ' ':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<std::string> flagValue(const Arguments& arguments, std::string_view flag) {
    const auto found = std::find(arguments.begin(), arguments.end(), flag);
    // For {"helper", "click-point", "--x"} the flag is found but nothing follows it, so the result
    // is empty.
    if (found == arguments.end() || found + 1 == arguments.end()) {
        return std::nullopt;
    }
    return *(found + 1);
}

bool hasFlag(const Arguments& arguments, std::string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

std::string decodeTextArgument(const Arguments& arguments, std::string_view flag) {
    const auto value = flagValue(arguments, flag);
    if (!value) {
        failMissing(flag);
    }
    auto decoded = text::decodeBase64(*value);
    if (!decoded || !text::isValidUtf8(*decoded)) {
        failInvalid(flag);
    }
    return std::move(*decoded);
}

double decodeDoubleArgument(const Arguments& arguments, std::string_view flag) {
    const auto value = flagValue(arguments, flag);
    if (!value) {
        failMissing(flag);
    }
    if (value->empty() || startsWithSpaceOrNul(*value)) {
        failInvalid(flag);
    }
    // The program never changes its locale, so strtod reads the "C" locale's decimal point. A NUL
    // inside the value stops the parse early and so counts as trailing characters.
    const char* begin = value->c_str();
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(begin, &end);
    // "12px" stops after two of its four characters and is rejected. "1e999" and "nan" are read to
    // the end, but give infinity and NaN, which the second test refuses.
    if (end != begin + value->size() || !std::isfinite(number)) {
        failInvalid(flag);
    }
    return number;
}

void blankTextValues(std::span<char*> argv) {
    constexpr std::string_view textFlags[] = {"--text-base64", "--previous-text-base64",
                                              "--next-text-base64"};
    // Told apart before any is blanked, so that a flag standing as another's value still counts.
    std::vector<char*> values;
    for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
        const std::string_view argument = argv[i];
        if (std::find(std::begin(textFlags), std::end(textFlags), argument) !=
            std::end(textFlags)) {
            values.push_back(argv[i + 1]);
        }
    }
    for (char* value : values) {
        std::memset(value, 0, std::strlen(value));
    }
}

}  // namespace kiv::cli
