#pragma once
// The one writer of result records: pretty-printed JSON with sorted keys, "key" : value members,
// two blanks of indent per level, the slash escaped, other non-ASCII text as raw UTF-8, and floats
// in their shortest round-trip form without a trailing ".0".

#include <string>

#include "KivMacHelper/report/records.h"

namespace kiv::cli {

// The record as JSON text, without the final line feed. Fails with HelperFailure when a float is
// not finite.
std::string encodeJSON(const report::Record& record);

}  // namespace kiv::cli
