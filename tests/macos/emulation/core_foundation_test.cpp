// The emulated Core Foundation: reference counts that catch a run's leaks and over-releases,
// identity across types, UTF-16 strings and their conversion, numbers and boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/macos/emulation/emulated_desktop.h"

namespace kiv::emulation {
namespace {

// Drives the emulated C calls as a program would and judges them by the verdict the session gives
// at the end. A test first makes an EmulatedDesktop, then creates, uses and releases objects, and
// calls finish last, since an object still referenced by then counts as a leak. Tests of proper
// use expect a clean verdict; tests of misuse look for part of a report's text with mentions. Most
// variations sit in tables of cases, and where a report must belong to one case, each case gets a
// desktop of its own.
const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";  // two code points
const std::string eAcute = "\xc3\xa9";

// Looks for the part anywhere in a line, so an expectation can leave out the rest of the report.
// An empty list mentions nothing.
bool mentions(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// ---- References

TEST(EmulatedReferences, ARunThatReleasesWhatItGotIsClean) {
    EmulatedDesktop emulated;
    CFStringRef string = makeString("hello");
    // The count goes from 1 to 2 and back to 1, so the string still needs the release near the
    // end.
    CFRetain(string);
    CFRelease(string);
    const std::int64_t one = 1;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &one);
    const void* keys[] = {kAXTrustedCheckOptionPrompt};
    const void* values[] = {number};
    CFDictionaryRef options =
        CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks);
    // The dictionary holds its own reference to the number.
    CFRelease(number);
    // What this tests shows in the verdict: each call looks the dictionary up, and a lookup that
    // failed would be reported there.
    EXPECT_EQ(CFGetTypeID(options), CFGetTypeID(options));
    // The dictionary's last release gives back its reference to the number, whose count went 1, 2,
    // 1 and now 0. Without that the verdict would list the number as a leak.
    CFRelease(options);
    CFRelease(string);
    const ReferenceVerdict verdict = emulated.session.finish();
    EXPECT_TRUE(verdict.clean()) << describe(verdict);
}

TEST(EmulatedReferences, ALeakIsNamedWithTheCallThatMadeIt) {
    EmulatedDesktop emulated;
    CFStringRef kept = makeString("kept");
    // This pair cancels out and leaves the reference from the creation, which is the one leaked.
    CFRetain(kept);
    CFRelease(kept);
    const ReferenceVerdict verdict = emulated.session.finish();
    ASSERT_EQ(verdict.leaks.size(), 1u) << describe(verdict);
    // The report names the call that created the string, not the later CFRetain.
    EXPECT_TRUE(mentions(verdict.leaks, "CFString \"kept\" made by CFStringCreateWithBytes"))
        << describe(verdict);
    // Leaks and misuses are separate lists; forgetting a release is no misuse.
    EXPECT_TRUE(verdict.misuses.empty()) << describe(verdict);
}

// A released object stays a tombstone: whatever is done with it afterwards is reported, and
// answers as a call on nothing would.
TEST(EmulatedReferences, UsesAfterTheLastReleaseAreReported) {
    // The use is made on a string already released, and reported is the part of the text it must
    // leave among the misuses.
    struct Case {
        std::string label;
        std::function<void(CFStringRef)> use;
        std::string reported;
    };
    const std::vector<Case> cases = {
        {"released twice", [](CFStringRef s) { CFRelease(s); }, "CFRelease: given a released"},
        {"retained again", [](CFStringRef s) { CFRetain(s); }, "CFRetain: given a released"},
        {"read", [](CFStringRef s) { EXPECT_EQ(CFStringGetLength(s), 0); },
         "CFStringGetLength: given a released CFString \"gone\""},
        {"compared", [](CFStringRef s) { EXPECT_FALSE(CFEqual(s, s)); }, "CFEqual: given"},
    };
    for (const Case& c : cases) {
        // A fresh desktop for each case, so that a report found at the end can only come from that
        // case's use.
        EmulatedDesktop emulated;
        CFStringRef string = makeString("gone");
        // Takes the count from 1 to 0; from here on the pointer names a released object.
        CFRelease(string);
        c.use(string);
        const ReferenceVerdict verdict = emulated.session.finish();
        // In the case that retains again, this also shows that the retain does not bring the
        // string back, as it would then be left over as a leak.
        EXPECT_TRUE(verdict.leaks.empty()) << c.label << "\n" << describe(verdict);
        EXPECT_TRUE(mentions(verdict.misuses, c.reported)) << c.label << "\n" << describe(verdict);
    }
}

TEST(EmulatedReferences, AnObjectOfAnotherTypeOrNoneIsReported) {
    EmulatedDesktop emulated;
    const double half = 0.5;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &half);
    // A number passed as a string has to be refused by its kind, because the cast gets it past the
    // compiler. The length is 0, as for no string.
    EXPECT_EQ(CFStringGetLength(reinterpret_cast<CFStringRef>(number)), 0);
    // CFTypeRef is a plain void pointer, so the address of a local variable compiles as an
    // argument and only the registry can tell it from an object.
    int notAnObject = 0;
    CFRelease(&notAnObject);
    CFRelease(nullptr);
    // The wrong use above leaves the number's count alone, so this one release is all it needs.
    CFRelease(number);
    const ReferenceVerdict verdict = emulated.session.finish();
    EXPECT_TRUE(verdict.leaks.empty()) << describe(verdict);
    // The number is described as 0.500000, which contains the text looked for.
    EXPECT_TRUE(mentions(verdict.misuses, "CFStringGetLength: given a CFNumber 0.5"))
        << describe(verdict);
    EXPECT_TRUE(mentions(verdict.misuses, "CFRelease: given a pointer that is no object"))
        << describe(verdict);
    EXPECT_TRUE(mentions(verdict.misuses, "CFRelease: given NULL")) << describe(verdict);
}

// The framework's constants hold no count the program could get wrong.
TEST(EmulatedReferences, ConstantsNeverCount) {
    EmulatedDesktop emulated;
    for (CFTypeRef constant :
         {static_cast<CFTypeRef>(kCFBooleanTrue), static_cast<CFTypeRef>(kCFBooleanFalse),
          static_cast<CFTypeRef>(kAXTrustedCheckOptionPrompt),
          static_cast<CFTypeRef>(kCFRunLoopCommonModes)}) {
        // Two retains against one release would leave each constant one reference over, a leak if
        // constants were counted.
        CFRetain(constant);
        CFRetain(constant);
        CFRelease(constant);
    }
    // With these two, kCFBooleanTrue has three releases against two retains, which would take a
    // counted object made with one reference down to 0. The reads below show that it still
    // answers.
    CFRelease(kCFBooleanTrue);
    CFRelease(kCFBooleanTrue);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    const ReferenceVerdict verdict = emulated.session.finish();
    EXPECT_TRUE(verdict.clean()) << describe(verdict);
}

// ---- Identity

TEST(EmulatedIdentity, TypesAndEqualityAcrossTheTypes) {
    EmulatedDesktop emulated;
    const std::int64_t two = 2;
    const double twoPointZero = 2.0;
    const double twoAndAHalf = 2.5;
    const CFRange range{3, 1};
    const CFRange otherRange{3, 2};
    // The same numbers as the range {3, 1}, so that only the type of the box can tell them apart.
    const CGPoint point{3, 1};
    CFStringRef hello = makeString("hello");
    CFStringRef helloAgain = makeString("hello");
    CFStringRef composed = makeString(eAcute);
    // An e followed by U+0301, the combining acute accent: two units, against the single unit of
    // the composed letter.
    CFStringRef decomposed = makeString("e\xcc\x81");
    CFNumberRef integer = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &two);
    CFNumberRef real = CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &twoPointZero);
    CFNumberRef other = CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &twoAndAHalf);
    AXValueRef rangeBox = AXValueCreate(kAXValueTypeCFRange, &range);
    AXValueRef sameRangeBox = AXValueCreate(kAXValueTypeCFRange, &range);
    AXValueRef otherRangeBox = AXValueCreate(kAXValueTypeCFRange, &otherRange);
    AXValueRef pointBox = AXValueCreate(kAXValueTypeCGPoint, &point);
    AXUIElementRef systemWide = AXUIElementCreateSystemWide();

    // Holds two references and whether CFEqual should find them equal.
    struct Pair {
        CFTypeRef first;
        CFTypeRef second;
        bool equal;
        std::string label;
    };
    const std::vector<Pair> pairs = {
        {hello, helloAgain, true, "two strings of the same units"},
        // Strings compare by their units, not canonically.
        {composed, decomposed, false, "composed and decomposed"},
        {integer, real, true, "2 and 2.0"},
        {real, other, false, "2.0 and 2.5"},
        {hello, integer, false, "a string and a number"},
        {rangeBox, sameRangeBox, true, "two boxes of one range"},
        {rangeBox, otherRangeBox, false, "two ranges"},
        // A point and a range of the same numbers are different values.
        {rangeBox, pointBox, false, "a range and a point"},
        {kCFBooleanTrue, kCFBooleanFalse, false, "true and false"},
        {kCFBooleanTrue, kCFBooleanTrue, true, "true and itself"},
        {systemWide, systemWide, true, "an element and itself"},
    };
    for (const Pair& pair : pairs) {
        // CFEqual answers a Boolean, which is an integer type, so it is turned into a bool before
        // the comparison.
        EXPECT_EQ(CFEqual(pair.first, pair.second) != 0, pair.equal) << pair.label;
        // Equality must not depend on the order, for instance when the integer stands on the left
        // or on the right of the double.
        EXPECT_EQ(CFEqual(pair.second, pair.first) != 0, pair.equal) << pair.label;
    }

    // Pairs an object with the number its type's own function gives, which CFGetTypeID must match.
    const std::vector<std::pair<CFTypeRef, CFTypeID>> types = {
        {hello, CFStringGetTypeID()},           {integer, CFNumberGetTypeID()},
        {kCFBooleanTrue, CFBooleanGetTypeID()}, {rangeBox, AXValueGetTypeID()},
        {systemWide, AXUIElementGetTypeID()},
    };
    for (const auto& [object, type] : types) {
        EXPECT_EQ(CFGetTypeID(object), type);
    }
    EXPECT_EQ(AXValueGetType(pointBox), kAXValueTypeCGPoint);

    // Everything created above is listed once; the boolean constants are absent because they need
    // no release.
    for (CFTypeRef object :
         {CFTypeRef(hello), CFTypeRef(helloAgain), CFTypeRef(composed), CFTypeRef(decomposed),
          CFTypeRef(integer), CFTypeRef(real), CFTypeRef(other), CFTypeRef(rangeBox),
          CFTypeRef(sameRangeBox), CFTypeRef(otherRangeBox), CFTypeRef(pointBox),
          CFTypeRef(systemWide)}) {
        CFRelease(object);
    }
    const ReferenceVerdict verdict = emulated.session.finish();
    EXPECT_TRUE(verdict.clean()) << describe(verdict);
}

// ---- Strings

TEST(EmulatedStrings, LengthsCountUtf16Units) {
    EmulatedDesktop emulated;
    // The expected lengths are UTF-16 units, not bytes or characters: the thumbs-up with its skin
    // tone is two code points beyond U+FFFF, each a surrogate pair, hence 4.
    const std::vector<std::pair<std::string, CFIndex>> cases = {
        {"", 0},
        {"hello", 5},
        {eAcute, 1},
        {"e\xcc\x81", 2},
        {thumbsUpMedium, 4},
        // A leading U+FEFF is read as a byte-order mark and dropped; one after it stays.
        {"\xef\xbb\xbfhi", 2},
        {"\xef\xbb\xbf\xef\xbb\xbfhi", 3}};
    for (const auto& [text, units] : cases) {
        CFStringRef string = makeString(text);
        // Stops the test on a null string, since the calls below would only add reports about
        // NULL.
        ASSERT_NE(string, nullptr) << text;
        EXPECT_EQ(CFStringGetLength(string), units) << text;
        CFRelease(string);
    }
    // Bytes that are not UTF-8 make no string.
    EXPECT_EQ(makeString("\xff"), nullptr);
    EXPECT_EQ(makeString("\xed\xa0\x80"), nullptr);  // a surrogate's code point
    // The clean verdict also says that a refused string is neither a misuse nor a leak.
    EXPECT_TRUE(emulated.session.finish().clean());
}

// What CFStringGetBytes converts of a range, and how much room it says that takes.
TEST(EmulatedStrings, GetBytesConvertsWholeCharactersOfARange) {
    // The counts are in different measures: range and converted in UTF-16 units, bufferSize in
    // bytes. The whole text is 5 units but 8 bytes, 1 for a, 2 for é, 4 for the emoji and 1 for b.
    // With room for 5 bytes, a and é take 3 and the emoji would need 7, so 2 units are converted.
    struct Case {
        std::string label;
        CFRange range;
        UInt8 lossByte;
        CFIndex bufferSize;  // -1: a null buffer, to measure
        CFIndex converted;
        std::string bytes;
    };
    // "aé" then 👍 (a surrogate pair) then "b": units a, é, high, low, b.
    const std::string text = "a" + eAcute + "\xf0\x9f\x91\x8d" + "b";
    const std::vector<Case> cases = {
        {"measured whole", {0, 5}, 0, -1, 5, "a" + eAcute + "\xf0\x9f\x91\x8d" + "b"},
        {"converted whole", {0, 5}, 0, 64, 5, "a" + eAcute + "\xf0\x9f\x91\x8d" + "b"},
        {"a range inside", {1, 3}, 0, 64, 3, eAcute + "\xf0\x9f\x91\x8d"},
        {"an empty range", {2, 0}, 0, 64, 0, ""},
        // A buffer stops the conversion before a character that does not fit whole.
        {"a buffer too small for the pair", {0, 5}, 0, 5, 2, "a" + eAcute},
        {"a buffer of one byte", {1, 1}, 0, 1, 0, ""},
        // A surrogate without its other half cannot be converted: the conversion stops there,
        // or the loss byte stands in for it.
        {"a range that ends inside the pair", {0, 3}, 0, 64, 2, "a" + eAcute},
        {"a range that starts inside the pair", {3, 2}, 0, 64, 0, ""},
        {"the loss byte for a half", {0, 3}, '?', 64, 3, "a" + eAcute + "?"},
        {"the loss byte, measured", {3, 2}, '?', -1, 2, "?b"},
    };
    EmulatedDesktop emulated;
    CFStringRef string = makeString(text);
    for (const Case& c : cases) {
        // The -1 that stands for measuring is raised to 0, because a negative size would become a
        // huge unsigned one.
        std::vector<UInt8> buffer(static_cast<std::size_t>(std::max<CFIndex>(c.bufferSize, 0)));
        // Starts at a value no conversion gives, so a call that never sets it fails the check
        // below.
        CFIndex used = -1;
        // The null pointer is what asks for measuring: the room is then passed as 0, yet the full
        // size is expected back.
        const CFIndex converted = CFStringGetBytes(
            string, c.range, kCFStringEncodingUTF8, c.lossByte, false,
            c.bufferSize < 0 ? nullptr : buffer.data(), std::max<CFIndex>(c.bufferSize, 0), &used);
        EXPECT_EQ(converted, c.converted) << c.label;
        EXPECT_EQ(used, static_cast<CFIndex>(c.bytes.size())) << c.label;
        // Measuring writes no bytes, so there is nothing more to compare.
        if (c.bufferSize >= 0) {
            // The lower bound keeps the end iterator from falling before the beginning if used
            // were still -1.
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + std::max<CFIndex>(used, 0)),
                      c.bytes)
                << c.label;
        }
    }
    CFRelease(string);
    // Stopping early, for want of room or at half a pair, is an ordinary result and leaves no
    // report.
    EXPECT_TRUE(emulated.session.finish().clean());
}

TEST(EmulatedStrings, ARangeBeyondTheStringIsReported) {
    // The string has 5 units: the first range ends one past them, the second starts before them,
    // the third starts right at the end and wants one more, and the last has a negative length.
    for (const CFRange range : {CFRange{0, 6}, CFRange{-1, 2}, CFRange{5, 1}, CFRange{2, -1}}) {
        EmulatedDesktop emulated;
        CFStringRef string = makeString("hello");
        CFIndex used = -1;
        // A bad range converts nothing even when only measuring.
        EXPECT_EQ(
            CFStringGetBytes(string, range, kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 0);
        CFRelease(string);
        const ReferenceVerdict verdict = emulated.session.finish();
        EXPECT_TRUE(mentions(verdict.misuses, "CFStringGetBytes: range"))
            << range.location << "+" << range.length << "\n"
            << describe(verdict);
    }
}

// ---- Numbers and boxes

TEST(EmulatedNumbers, ReadingAnotherTypeSaysWhetherItWasExact) {
    EmulatedDesktop emulated;
    // The value is the number to store; asInteger and integerExact are what reading it as an
    // integer must give.
    struct Case {
        bool fromDouble;
        double value;
        std::int64_t asInteger;
        bool integerExact;
    };
    const std::vector<Case> cases = {
        {true, 3.0, 3, true},  {true, 3.75, 3, false}, {true, -2.5, -2, false},
        {false, 42, 42, true}, {false, -7, -7, true},
    };
    for (const Case& c : cases) {
        // Used to create the number only in the cases that do not start from a double; the two
        // values there are whole, so the cast loses nothing.
        const auto integer = static_cast<std::int64_t>(c.value);
        CFNumberRef number =
            c.fromDouble ? CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &c.value)
                         : CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &integer);
        std::int64_t readInteger = 0;
        double readDouble = 0;
        // An inexact reading answers false but still writes the value cut toward zero: 3.75 gives
        // 3 and -2.5 gives -2.
        EXPECT_EQ(CFNumberGetValue(number, kCFNumberSInt64Type, &readInteger) != 0, c.integerExact)
            << c.value;
        EXPECT_EQ(readInteger, c.asInteger) << c.value;
        // Integers this small fit a double exactly, so this reading succeeds in every case.
        EXPECT_TRUE(CFNumberGetValue(number, kCFNumberDoubleType, &readDouble)) << c.value;
        EXPECT_EQ(readDouble, c.fromDouble ? c.value : static_cast<double>(integer));
        CFRelease(number);
    }
    EXPECT_TRUE(emulated.session.finish().clean());
}

TEST(EmulatedBoxes, EachBoxGivesBackItsValueAndOnlyAsItsType) {
    EmulatedDesktop emulated;
    // The width has a fraction, so a box that stored whole numbers would be noticed.
    const CGRect rect{{10, 20}, {30.5, 40}};
    AXValueRef box = AXValueCreate(kAXValueTypeCGRect, &rect);
    CGRect read{};
    ASSERT_TRUE(AXValueGetValue(box, kAXValueTypeCGRect, &read));
    EXPECT_EQ(read.origin.x, 10);
    EXPECT_EQ(read.origin.y, 20);
    EXPECT_EQ(read.size.width, 30.5);
    EXPECT_EQ(read.size.height, 40);
    // Filled beforehand so that a write by the failing call would show.
    CFRange range{7, 7};
    EXPECT_FALSE(AXValueGetValue(box, kAXValueTypeCFRange, &range));
    EXPECT_EQ(range.location, 7) << "a box of another type writes nothing";
    // An illegal type makes no box, and the clean verdict below shows that this is not counted as
    // a misuse.
    EXPECT_EQ(AXValueCreate(kAXValueTypeIllegal, &rect), nullptr);
    CFRelease(box);
    EXPECT_TRUE(emulated.session.finish().clean());
}

}  // namespace
}  // namespace kiv::emulation
