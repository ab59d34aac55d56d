#pragma once
// Reading flags from the argument list. One rule for every flag: the first argument equal to the
// flag (the program path and the sub-command are scanned too) names it, and its value is whatever
// argument follows, even one that starts with "--". A flag that is last has no value.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::cli {

using Arguments = std::vector<std::string>;

// The value after the first occurrence of `flag`; nothing when it is absent or last.
std::optional<std::string> flagValue(const Arguments& arguments, std::string_view flag);

// Whether some argument equals `flag`; a presence flag takes no value.
bool hasFlag(const Arguments& arguments, std::string_view flag);

// The text of a base64 flag: strict base64 of valid UTF-8. Fails with "missing <flag>" or
// "invalid <flag>".
std::string decodeTextArgument(const Arguments& arguments, std::string_view flag = "--text-base64");

// A number flag: the whole value must parse as a decimal, exponent or hexadecimal number without
// leading blanks, and the number must be finite (a point that cannot be reported or posted is not
// accepted). Fails with "missing <flag>" or "invalid <flag>".
double decodeDoubleArgument(const Arguments& arguments, std::string_view flag);

// Overwrites with NULs, in the process's own argument memory, the value after every occurrence of a
// text flag, once the arguments were copied out of it. The command line, which any user of the
// machine can read in /proc, then shows the sub-command and its flags but no text, and so does a
// pasteboard holder forked later, which inherits that memory. The values' lengths stay visible.
void blankTextValues(std::span<char*> argv);

}  // namespace kiv::cli
