#include "KivMacHelper/platform/atspi/accessible_object.h"

#include <string_view>

namespace kiv::platform::atspi {
namespace {

// A toolkit that cannot place the characters answers with negative extents.
std::optional<Rect> extentsOf(GVariant* reply) {
    if (reply == nullptr) {
        return std::nullopt;
    }
    gint32 x = 0;
    gint32 y = 0;
    gint32 width = 0;
    gint32 height = 0;
    g_variant_get(reply, "(iiii)", &x, &y, &width, &height);
    if (width < 0 || height < 0) {
        return std::nullopt;
    }
    return Rect{{static_cast<double>(x), static_cast<double>(y)},
                {static_cast<double>(width), static_cast<double>(height)}};
}

}  // namespace

Variant AccessibleObject::call(const char* interface, const char* method, GVariant* parameters,
                               const char* replyType) const {
    return bus_.call(object_, interface, method, parameters, replyType);
}

template <typename T>
std::optional<T> AccessibleObject::single(const char* interface, const char* method,
                                          const char* replyType) const {
    const Variant reply = call(interface, method, nullptr, replyType);
    if (!reply) {
        return std::nullopt;
    }
    T value{};
    g_variant_get(reply.get(), replyType, &value);
    return value;
}

std::vector<ObjectReference> AccessibleObject::children() const {
    std::vector<ObjectReference> found;
    const Variant reply = call(interfaces::accessible, "GetChildren", nullptr, "(a(so))");
    if (reply) {
        appendReferences(reply.get(), found);
    }
    return found;
}

std::optional<std::uint32_t> AccessibleObject::role() const {
    return single<guint32>(interfaces::accessible, "GetRole", "(u)");
}

std::optional<StateBits> AccessibleObject::states() const {
    const Variant reply = call(interfaces::accessible, "GetState", nullptr, "(au)");
    if (!reply) {
        return std::nullopt;
    }
    GVariantIter* words = nullptr;
    g_variant_get(reply.get(), "(au)", &words);
    guint32 word = 0;
    StateBits bits = 0;
    for (unsigned index = 0; index < 2 && g_variant_iter_next(words, "u", &word); ++index) {
        bits |= StateBits{word} << (32 * index);
    }
    g_variant_iter_free(words);
    return bits;
}

bool AccessibleObject::hasState(std::uint32_t state) const {
    const auto bits = states();
    return bits && atspi::hasState(*bits, state);
}

bool AccessibleObject::implements(const char* interface) const {
    const Variant reply = call(interfaces::accessible, "GetInterfaces", nullptr, "(as)");
    if (!reply) {
        return false;
    }
    GVariantIter* names = nullptr;
    g_variant_get(reply.get(), "(as)", &names);
    const std::string wanted = std::string(names::interfacePrefix) + interface;
    bool found = false;
    const gchar* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name)) {
        found = found || wanted == name;
    }
    g_variant_iter_free(names);
    return found;
}

std::optional<std::string> AccessibleObject::attribute(const char* name) const {
    const Variant reply = call(interfaces::accessible, "GetAttributes", nullptr, "(a{ss})");
    if (!reply) {
        return std::nullopt;
    }
    const Variant attributes(g_variant_get_child_value(reply.get(), 0));
    const gchar* value = nullptr;
    if (!g_variant_lookup(attributes.get(), name, "&s", &value)) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<ObjectReference> AccessibleObject::parent() const {
    const Variant value = bus_.property(object_, interfaces::accessible, "Parent");
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(so)"))) {
        return std::nullopt;
    }
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    g_variant_get(value.get(), "(&s&o)", &name, &path);
    if (std::string_view(path) == names::nullPath) {
        return std::nullopt;
    }
    return ObjectReference{name, path};
}

std::string AccessibleObject::stringProperty(const char* interface, const char* name) const {
    const Variant value = bus_.property(object_, interface, name);
    return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)
               ? std::string(g_variant_get_string(value.get(), nullptr))
               : std::string();
}

// GTK 4 answers nothing to the usual "up to the end" (-1), so an empty answer is asked again up to
// the character count.
std::optional<std::string> AccessibleObject::publishedText() const {
    auto whole = textBetween(0, -1);
    if (whole && whole->empty()) {
        if (const auto count = characterCount(); count && *count > 0) {
            return textBetween(0, *count);
        }
    }
    return whole;
}

std::optional<std::string> AccessibleObject::text(const TextConvention& convention) const {
    auto published = publishedText();
    if (!published) {
        return std::nullopt;
    }
    return fieldText(std::move(*published), convention);
}

std::optional<std::string> AccessibleObject::textBetween(std::int32_t start,
                                                         std::int32_t end) const {
    const Variant reply =
        call(interfaces::text, "GetText", g_variant_new("(ii)", start, end), "(s)");
    if (!reply) {
        return std::nullopt;
    }
    const gchar* contents = nullptr;
    g_variant_get(reply.get(), "(&s)", &contents);
    return std::string(contents);
}

std::optional<std::int32_t> AccessibleObject::textProperty(const char* name) const {
    const Variant value = bus_.property(object_, interfaces::text, name);
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) {
        return std::nullopt;
    }
    return g_variant_get_int32(value.get());
}

std::optional<std::int32_t> AccessibleObject::characterCount() const {
    return textProperty("CharacterCount");
}

std::optional<std::int32_t> AccessibleObject::caretOffset() const {
    return textProperty("CaretOffset");
}

std::optional<std::pair<std::int32_t, std::int32_t>> AccessibleObject::firstSelection() const {
    const auto count = single<gint32>(interfaces::text, "GetNSelections", "(i)");
    if (!count || *count <= 0) {
        return std::nullopt;
    }
    const Variant reply = call(interfaces::text, "GetSelection", g_variant_new("(i)", 0), "(ii)");
    if (!reply) {
        return std::nullopt;
    }
    gint32 start = 0;
    gint32 end = 0;
    g_variant_get(reply.get(), "(ii)", &start, &end);
    return std::pair(start, end);
}

std::optional<Rect> AccessibleObject::characterExtents(std::int32_t offset) const {
    const Variant reply = call(interfaces::text, "GetCharacterExtents",
                               g_variant_new("(iu)", offset, screenCoordinates), "(iiii)");
    return extentsOf(reply.get());
}

std::optional<Rect> AccessibleObject::rangeExtents(std::int32_t start, std::int32_t end) const {
    const Variant reply = call(interfaces::text, "GetRangeExtents",
                               g_variant_new("(iiu)", start, end, screenCoordinates), "(iiii)");
    return extentsOf(reply.get());
}

std::optional<Rect> AccessibleObject::componentExtents() const {
    const Variant reply = call(interfaces::component, "GetExtents",
                               g_variant_new("(u)", screenCoordinates), "((iiii))");
    if (!reply) {
        return std::nullopt;
    }
    const Variant inner(g_variant_get_child_value(reply.get(), 0));
    return extentsOf(inner.get());
}

bool AccessibleObject::perform(const char* interface, const char* method,
                               GVariant* parameters) const {
    return answer(interface, method, parameters).value_or(false);
}

std::optional<bool> AccessibleObject::answer(const char* interface, const char* method,
                                             GVariant* parameters,
                                             std::optional<int> timeoutMs) const {
    const Variant reply = bus_.call(object_, interface, method, parameters, "(b)", timeoutMs);
    if (!reply) {
        return std::nullopt;
    }
    gboolean value = FALSE;
    g_variant_get(reply.get(), "(b)", &value);
    return value != FALSE;
}

std::optional<int> AccessibleObject::process() const {
    return bus_.processOf(object_.busName);
}

AccessibleObject::FocusAnswer AccessibleObject::focusedDescendant() const {
    GVariantBuilder states;
    g_variant_builder_init(&states, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&states, "i", gint32{1} << state::focused);
    g_variant_builder_add(&states, "i", 0);
    GVariant* rule = g_variant_new("(aiia{ss}iaiiasib)", &states, matchAll, nullptr, matchAll,
                                   nullptr, matchAll, nullptr, matchAll, FALSE);
    const Variant reply =
        call(interfaces::collection, "GetMatches",
             g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, sortCanonical, 1, TRUE), "(a(so))");
    if (!reply) {
        return {};
    }
    std::vector<ObjectReference> found;
    appendReferences(reply.get(), found);
    return {true, found.empty() ? std::nullopt : std::optional(found.front())};
}

}  // namespace kiv::platform::atspi
