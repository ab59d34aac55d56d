#include "KivMacHelper/platform/macos/cf_values.h"

#include <string>
#include <type_traits>
#include <variant>

#include "KivMacHelper/platform/macos/macos_element.h"
#include "KivMacHelper/text/utf16.h"
#include "KivMacHelper/text/utf8.h"

namespace kiv::platform::macos {
namespace {

// The boundary numbers the kinds of boxes as the framework does, so the framework's kind is the
// boundary's, cast; its own names are compared only here, whatever form its headers give them.
template <typename Theirs>
constexpr bool sameKind(AXValueType ours, Theirs theirs) {
    return static_cast<std::int64_t>(ours) == static_cast<std::int64_t>(theirs);
}
static_assert(sameKind(AXValueType::point, kAXValueTypeCGPoint));
static_assert(sameKind(AXValueType::size, kAXValueTypeCGSize));
static_assert(sameKind(AXValueType::rect, kAXValueTypeCGRect));
static_assert(sameKind(AXValueType::range, kAXValueTypeCFRange));

::AXValueType frameworkKind(AXValueType kind) {
    return static_cast<::AXValueType>(kind);
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

CFRef<CFStringRef> stringFromBytes(std::string_view utf8) {
    return adoptCF(
        CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                                static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false));
}

bool hasLength(const CFRef<CFStringRef>& string, std::int64_t units) {
    return string && CFStringGetLength(string.get()) == units;
}

template <typename Box>
CFRef<AXValueRef> boxOf(AXValueType kind, const Box& value) {
    return adoptCF(AXValueCreate(frameworkKind(kind), &value));
}

// The box's value of `kind`, unboxed into a zeroed local.
template <typename Framework>
std::optional<Framework> unbox(AXValueRef box, AXValueType kind) {
    Framework value{};
    if (AXValueGetValue(box, frameworkKind(kind), &value) == 0) {
        return std::nullopt;
    }
    return value;
}

AttributeResult boxResultOf(AXValueRef box) {
    switch (static_cast<AXValueType>(AXValueGetType(box))) {
        case AXValueType::point:
            if (const auto point = unbox<CGPoint>(box, AXValueType::point)) {
                return AttributeResult::boxed(Point{point->x, point->y});
            }
            break;
        case AXValueType::size:
            if (const auto size = unbox<CGSize>(box, AXValueType::size)) {
                return AttributeResult::boxed(Size{size->width, size->height});
            }
            break;
        case AXValueType::rect:
            if (const auto rect = unbox<CGRect>(box, AXValueType::rect)) {
                return AttributeResult::boxed(
                    Rect{{rect->origin.x, rect->origin.y}, {rect->size.width, rect->size.height}});
            }
            break;
        case AXValueType::range:
            if (const auto range = unbox<CFRange>(box, AXValueType::range)) {
                return AttributeResult::boxed(Range{range->location, range->length});
            }
            break;
        default:
            break;
    }
    return AttributeResult::failure(axFailure);
}

AttributeResult numberResultOf(CFNumberRef number) {
    double value = 0;
    // False for a value a double holds only approximately: not the number the object holds.
    if (CFNumberGetValue(number, kCFNumberDoubleType, &value) == 0) {
        return AttributeResult::failure(axFailure);
    }
    return AttributeResult::success(AttributeValue(std::in_place_type<double>, value));
}

template <typename Ref>
CFRef<CFTypeRef> asType(CFRef<Ref> object) {
    return adoptCF<CFTypeRef>(object.release());
}

}  // namespace

CFRef<CFStringRef> createString(std::string_view utf8) {
    if (!text::isValidUtf8(utf8)) {
        return {};
    }
    const std::int64_t units = text::utf16Length(utf8);
    CFRef<CFStringRef> string = stringFromBytes(utf8);
    if (hasLength(string, units)) {
        return string;
    }
    // A conversion that reads a leading U+FEFF as a byte-order mark drops it; a second mark in
    // front is then the one dropped, and the text's own is kept.
    if (utf8.starts_with(byteOrderMark)) {
        string = stringFromBytes(std::string(byteOrderMark) + std::string(utf8));
        if (hasLength(string, units)) {
            return string;
        }
    }
    return {};
}

std::optional<std::string> stringValue(CFStringRef string) {
    const CFIndex length = CFStringGetLength(string);
    const CFRange whole{0, length};
    CFIndex byteCount = 0;
    // With no loss byte the conversion stops at a unit UTF-8 cannot carry: fewer units converted.
    if (CFStringGetBytes(string, whole, kCFStringEncodingUTF8, 0, false, nullptr, 0, &byteCount) !=
        length) {
        return std::nullopt;
    }
    std::string utf8(static_cast<std::size_t>(byteCount), '\0');
    CFIndex written = 0;
    if (CFStringGetBytes(string, whole, kCFStringEncodingUTF8, 0, false,
                         reinterpret_cast<UInt8*>(utf8.data()), byteCount, &written) != length ||
        written != byteCount) {
        return std::nullopt;
    }
    return utf8;
}

CFRef<AXValueRef> createAXValue(const AXValueBox& box) {
    return std::visit(
        [](const auto& value) -> CFRef<AXValueRef> {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Point>) {
                return boxOf(AXValueType::point, CGPoint{value.x, value.y});
            } else if constexpr (std::is_same_v<Value, Size>) {
                return boxOf(AXValueType::size, CGSize{value.width, value.height});
            } else if constexpr (std::is_same_v<Value, Rect>) {
                return boxOf(AXValueType::rect, CGRect{{value.origin.x, value.origin.y},
                                                       {value.size.width, value.size.height}});
            } else {
                return boxOf(AXValueType::range, CFRange{static_cast<CFIndex>(value.location),
                                                         static_cast<CFIndex>(value.length)});
            }
        },
        box);
}

CFRef<CFTypeRef> createCFValue(const AttributeValue& value) {
    return std::visit(
        [](const auto& held) -> CFRef<CFTypeRef> {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>) {
                return asType(createString(held));
            } else if constexpr (std::is_same_v<Held, double>) {
                return asType(
                    adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &held)));
            } else if constexpr (std::is_same_v<Held, bool>) {
                return retainCF<CFTypeRef>(held ? kCFBooleanTrue : kCFBooleanFalse);
            } else if constexpr (std::is_same_v<Held, Element>) {
                return retainCF<CFTypeRef>(axElementOf(held));
            } else if constexpr (std::is_same_v<Held, AXValueBox>) {
                return asType(createAXValue(held));
            } else {
                return {};
            }
        },
        value);
}

AttributeResult resultOf(CFTypeRef value) {
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID()) {
        if (auto text = stringValue(static_cast<CFStringRef>(value))) {
            return AttributeResult::success(std::move(*text));
        }
        return AttributeResult::failure(axFailure);
    }
    if (type == AXValueGetTypeID()) {
        return boxResultOf(static_cast<AXValueRef>(value));
    }
    if (type == AXUIElementGetTypeID()) {
        return AttributeResult::success(elementOf(retainCF(static_cast<AXUIElementRef>(value))));
    }
    if (type == CFBooleanGetTypeID()) {
        const bool truth = CFBooleanGetValue(static_cast<CFBooleanRef>(value)) != 0;
        return AttributeResult::success(AttributeValue(std::in_place_type<bool>, truth));
    }
    if (type == CFNumberGetTypeID()) {
        return numberResultOf(static_cast<CFNumberRef>(value));
    }
    return AttributeResult::failure(axFailure);
}

}  // namespace kiv::platform::macos
