#pragma once
// The one place where the boundary's values become framework objects and back: UTF-8 text and
// CFString, the geometry boxes and AXValue, booleans, numbers and elements.
//
// Texts are exact both ways, whatever they hold (NUL, characters beyond the Basic Multilingual
// Plane, a leading U+FEFF); a text that cannot be carried exactly is not carried at all.

#include <optional>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/macos/cf_ref.h"
#include "KivMacHelper/platform/macos/frameworks.h"

namespace kiv::platform::macos {

// A CFString of exactly `utf8`'s characters; null for bytes that are not UTF-8.
CFRef<CFStringRef> createString(std::string_view utf8);
// The string's text as UTF-8; nothing when it holds a lone surrogate, which UTF-8 cannot carry.
std::optional<std::string> stringValue(CFStringRef string);

// A box of the value and its kind; null when the framework makes none.
CFRef<AXValueRef> createAXValue(const AXValueBox& box);

// A framework object for a value the program passes in (an attribute to write, a parameter);
// null for nothing, an element of another backend or a text that is not UTF-8.
CFRef<CFTypeRef> createCFValue(const AttributeValue& value);

// A successful result holding what `value` (a non-null object of the framework) holds; a failure
// for an object of a type the boundary does not carry, or one that does not unbox.
AttributeResult resultOf(CFTypeRef value);

}  // namespace kiv::platform::macos
