// Core Foundation's reference counting, identity, booleans, numbers and option dictionaries.

#include <cmath>
#include <cstring>

#include "tests/macos/emulation/framework_session.h"

using kiv::emulation::CfObject;
using kiv::emulation::FrameworkSession;
using kiv::emulation::Kind;
using kiv::emulation::ObjectRegistry;
using kiv::emulation::registry;

namespace {

// Backs the Core Foundation calls on references, types, equality, numbers, booleans and
// dictionaries with the objects of cf_objects.h. Calls that read an object first look it up in the
// session's registry by the calling function's name, and answer 0 or false when the registry finds
// nothing live. Calls that create one fill it in first and then hand it to the registry, whose
// count the program's CFRetain and CFRelease change. The constants are static objects of the
// process instead, marked immortal and recognised by address through constantObject.
KivCFBoolean trueBoolean{true};
KivCFBoolean falseBoolean{false};
KivCFString promptOption{u"AXTrustedCheckOptionPrompt", true};
KivCFString commonModes{u"kCFRunLoopCommonModes", true};

// Integers are compared as integers and everything else as doubles, so 2 equals 2.0.
bool numbersEqual(const KivCFNumber& first, const KivCFNumber& second) {
    // Going through double here would lose digits beyond 53 bits: 9007199254740993 would equal
    // 9007199254740992.
    if (!first.holdsDouble && !second.holdsDouble) {
        return first.integer == second.integer;
    }
    const double a = first.holdsDouble ? first.real : static_cast<double>(first.integer);
    const double b = second.holdsDouble ? second.real : static_cast<double>(second.integer);
    return a == b;
}

// Declared ahead because it and dictionariesEqual call each other, for dictionaries nested as keys
// or values.
bool equalObjects(const CfObject& first, const CfObject& second);

// The order of entries does not matter: each pair of the first is looked for among all pairs of
// the second. With distinct keys on both sides, equal sizes make this one-way search enough.
bool dictionariesEqual(const KivCFDictionary& first, const KivCFDictionary& second) {
    if (first.entries.size() != second.entries.size()) {
        return false;
    }
    for (const auto& [key, value] : first.entries) {
        bool found = false;
        for (const auto& [otherKey, otherValue] : second.entries) {
            // The keys and values need no registry lookup, since the dictionary's own references
            // keep them alive. The casts from void pointers rely on CfObject being the sole base,
            // at the start of each object.
            found = found || (equalObjects(*static_cast<const CfObject*>(key),
                                           *static_cast<const CfObject*>(otherKey)) &&
                              equalObjects(*static_cast<const CfObject*>(value),
                                           *static_cast<const CfObject*>(otherValue)));
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Objects of the same type compare by what they hold; elements by the desktop's handle, since
// the simulated desktop gives its objects no other identity.
bool equalObjects(const CfObject& first, const CfObject& second) {
    // Identity settles the kinds that have no case below, such as booleans and run loops, and
    // makes a number that holds NaN equal to itself.
    if (&first == &second) {
        return true;
    }
    // The downcasts below are valid only because both kinds are known to match here.
    if (first.kind != second.kind) {
        return false;
    }
    switch (first.kind) {
        case Kind::string:
            return static_cast<const KivCFString&>(first).units ==
                   static_cast<const KivCFString&>(second).units;
        case Kind::number:
            return numbersEqual(static_cast<const KivCFNumber&>(first),
                                static_cast<const KivCFNumber&>(second));
        case Kind::dictionary:
            return dictionariesEqual(static_cast<const KivCFDictionary&>(first),
                                     static_cast<const KivCFDictionary&>(second));
        case Kind::element:
            return static_cast<const KivAXUIElement&>(first).element ==
                   static_cast<const KivAXUIElement&>(second).element;
        case Kind::box:
            return static_cast<const KivAXValue&>(first).box ==
                   static_cast<const KivAXValue&>(second).box;
        // Two distinct objects of the remaining kinds are never equal; there is one object each
        // for true and false, so that holds for booleans too.
        default:
            return false;
    }
}

}  // namespace

namespace kiv::emulation {

// There is no default case, so a compiler can warn when a new kind has no name. These names are
// part of the report texts that the tests search for.
const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::string:
            return "CFString";
        case Kind::boolean:
            return "CFBoolean";
        case Kind::number:
            return "CFNumber";
        case Kind::dictionary:
            return "CFDictionary";
        case Kind::element:
            return "AXUIElement";
        case Kind::box:
            return "AXValue";
        case Kind::eventSource:
            return "CGEventSource";
        case Kind::event:
            return "CGEvent";
        case Kind::machPort:
            return "CFMachPort";
        case Kind::runLoopSource:
            return "CFRunLoopSource";
        case Kind::runLoop:
            return "CFRunLoop";
    }
    return "CFType";
}

CFTypeID typeIdOf(Kind kind) {
    // The 1 keeps 0 free for CFGetTypeID's answer on a bad reference: a string is 1, a boolean 2,
    // a number 3.
    return 1 + static_cast<CFTypeID>(kind);
}

// A new constant has to join this list, or it is not found as one.
CfObject* constantObject(const void* reference) {
    for (CfObject* constant : std::initializer_list<CfObject*>{&trueBoolean, &falseBoolean,
                                                               &promptOption, &commonModes}) {
        // Only addresses are compared and nothing is read through the reference, so a pointer to
        // something else can be asked about too.
        if (reference == static_cast<const void*>(constant)) {
            return constant;
        }
    }
    return nullptr;
}

}  // namespace kiv::emulation

// std::to_string writes a double with six decimals, so 0.5 reads "CFNumber 0.500000".
std::string KivCFNumber::describe() const {
    return "CFNumber " + (holdsDouble ? std::to_string(real) : std::to_string(integer));
}

// Gives back the two references CFDictionaryCreate took per entry. Clearing the list afterwards
// keeps a second call from releasing them again.
void KivCFDictionary::dropContents(ObjectRegistry& registry) {
    for (const auto& [key, value] : entries) {
        registry.release(key, "CFDictionary's release of a key");
        registry.release(value, "CFDictionary's release of a value");
    }
    entries.clear();
}

// The callbacks the dictionaries of CF objects are made with; only their addresses count here.
struct CFDictionaryKeyCallBacks {
    int retainsCfObjects;
};
struct CFDictionaryValueCallBacks {
    int retainsCfObjects;
};

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFBooleanRef kCFBooleanTrue = &trueBoolean;
const CFBooleanRef kCFBooleanFalse = &falseBoolean;
const CFStringRef kAXTrustedCheckOptionPrompt = &promptOption;
const CFRunLoopMode kCFRunLoopCommonModes = &commonModes;
// CFDictionaryCreate compares against the addresses of these two objects, so there must be just
// one of each in the program.
const struct CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks { 1 };
const struct CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks { 1 };

// The reference comes back unchanged even when the registry has reported it.
CFTypeRef CFRetain(CFTypeRef object) {
    registry().retain(object, "CFRetain");
    return object;
}

void CFRelease(CFTypeRef object) {
    registry().release(object, "CFRelease");
}

CFTypeID CFGetTypeID(CFTypeRef object) {
    const CfObject* live = registry().live(object, "CFGetTypeID");
    return live == nullptr ? 0 : kiv::emulation::typeIdOf(live->kind);
}

Boolean CFEqual(CFTypeRef first, CFTypeRef second) {
    // Both references are looked up before any comparison, so two bad ones are both reported, and
    // a released object does not even equal itself.
    const CfObject* a = registry().live(first, "CFEqual");
    const CfObject* b = registry().live(second, "CFEqual");
    return a != nullptr && b != nullptr && equalObjects(*a, *b);
}

CFTypeID CFBooleanGetTypeID(void) {
    return kiv::emulation::typeIdOf(Kind::boolean);
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    const auto* live = registry().live<KivCFBoolean>(boolean, "CFBooleanGetValue");
    return live != nullptr && live->value;
}

CFTypeID CFNumberGetTypeID(void) {
    return kiv::emulation::typeIdOf(Kind::number);
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    if (valuePtr == nullptr) {
        registry().misuse("CFNumberCreate: given no value");
        return nullptr;
    }
    std::unique_ptr<KivCFNumber> number;
    if (theType == kCFNumberSInt64Type) {
        std::int64_t value = 0;
        // Copying the bytes makes no demand on the pointer's alignment, but eight readable bytes
        // must be there.
        std::memcpy(&value, valuePtr, sizeof value);
        number = std::make_unique<KivCFNumber>(false, value, 0.0);
    } else if (theType == kCFNumberDoubleType) {
        double value = 0;
        std::memcpy(&value, valuePtr, sizeof value);
        number = std::make_unique<KivCFNumber>(true, 0, value);
    } else {
        registry().misuse("CFNumberCreate: a number type the emulation does not make");
        return nullptr;
    }
    return registry().adopt(std::move(number), "CFNumberCreate");
}

// As the framework: the value is converted, and the answer says whether it was exact.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    const auto* live = registry().live<KivCFNumber>(number, "CFNumberGetValue");
    // The caller's buffer stays untouched here, and a null buffer fails without being reported.
    if (live == nullptr || valuePtr == nullptr) {
        return false;
    }
    if (theType == kCFNumberSInt64Type) {
        std::int64_t value = live->integer;
        bool exact = true;
        if (live->holdsDouble) {
            // Converting a double outside the integer's range is undefined, so NaN, infinities and
            // magnitudes from 9.2e18, just under 2^63, are kept from the cast and read as 0, not
            // exact.
            exact = std::isfinite(live->real) && std::abs(live->real) < 9.2e18;
            value = exact ? static_cast<std::int64_t>(live->real) : 0;
            // The round trip finds a lost fraction: 3.75 becomes 3, and 3.0 is not 3.75. The 3 is
            // still written.
            exact = exact && static_cast<double>(value) == live->real;
        }
        std::memcpy(valuePtr, &value, sizeof value);
        return exact;
    }
    if (theType == kCFNumberDoubleType) {
        const double value = live->holdsDouble ? live->real : static_cast<double>(live->integer);
        std::memcpy(valuePtr, &value, sizeof value);
        // An integer past 53 bits may be rounded: 9007199254740993 becomes 9007199254740992.0,
        // which converts back to another integer, so the answer is false.
        return live->holdsDouble || static_cast<std::int64_t>(value) == live->integer;
    }
    registry().misuse("CFNumberGetValue: a number type the emulation does not read");
    return false;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex numValues,
                                   const struct CFDictionaryKeyCallBacks* keyCallBacks,
                                   const struct CFDictionaryValueCallBacks* valueCallBacks) {
    // Entries here are CF objects that the dictionary retains, so other callbacks, null ones
    // included, are refused.
    if (keyCallBacks != &kCFTypeDictionaryKeyCallBacks ||
        valueCallBacks != &kCFTypeDictionaryValueCallBacks) {
        registry().misuse("CFDictionaryCreate: callbacks other than those for CF objects");
        return nullptr;
    }
    // Null arrays are accepted with a count of 0, which makes an empty dictionary.
    if (numValues < 0 || (numValues > 0 && (keys == nullptr || values == nullptr))) {
        registry().misuse("CFDictionaryCreate: no keys or values for the count given");
        return nullptr;
    }
    auto dictionary = std::make_unique<KivCFDictionary>();
    for (CFIndex i = 0; i < numValues; ++i) {
        // A pair with a bad key or value is reported and left out while the rest are kept, so the
        // dictionary may hold fewer than numValues entries. A bad key leaves its value unchecked.
        if (registry().live(keys[i], "CFDictionaryCreate") == nullptr ||
            registry().live(values[i], "CFDictionaryCreate") == nullptr) {
            continue;
        }
        // These references are the dictionary's own; the caller keeps its own and must still
        // release them.
        registry().retain(keys[i], "CFDictionaryCreate");
        registry().retain(values[i], "CFDictionaryCreate");
        dictionary->entries.emplace_back(keys[i], values[i]);
    }
    return registry().adopt(std::move(dictionary), "CFDictionaryCreate");
}

}  // extern "C"
