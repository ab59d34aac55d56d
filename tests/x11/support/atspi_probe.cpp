/*
 * Asks applications what they show and which widget has the focus, by blocking D-Bus calls on the
 * accessibility bus, and can put a new text into a field. A probe holds one bus connection, and
 * its queries go through the few helpers of Connection, which turn a failed call into a null or
 * empty result or -1. Searches start at the registry's root, whose children are the applications,
 * and match an application by the process behind its bus name. The reference that a search returns
 * is what the text, caret, extents and editing calls take. Nothing is cached, so each answer is as
 * fresh as its call.
 */
#include "tests/x11/support/atspi_probe.h"

#include <gio/gio.h>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kiv::testing {
namespace {

// Bounds one D-Bus call, not a whole query: a walk over many objects, or a text read character by
// character, can take many times this long.
constexpr int callTimeoutMs = 5000;
// These are AT-SPI state numbers, used as bit positions in the value that states() puts together.
constexpr int activeState = 1;
constexpr int focusedState = 12;
constexpr int editableState = 7;
constexpr int multiLineState = 17;
// Far beyond any tree the tests bring up; only guards against a loop.
constexpr int maxWalk = 50000;

// unique_ptr skips its deleter for null, so a Variant can hold the null of a failed call and be
// tested like a pointer.
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

std::vector<AccessibleRef> references(GVariant* reply) {
    std::vector<AccessibleRef> found;
    GVariantIter* items = nullptr;
    // The iterator is allocated here and must be freed below. The "&" formats in the loop lend
    // strings that belong to the reply, so those are not freed.
    g_variant_get(reply, "(a(so))", &items);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(items, "(&s&o)", &name, &path)) {
        found.push_back({name, path});
    }
    g_variant_iter_free(items);
    return found;
}

}  // namespace

struct AtspiProbe::Connection {
    GDBusConnection* bus = nullptr;

    // Null stands for every failure alike: an error reply, a timeout, or a reply whose type is not
    // `replyType`, which GLib rejects. Callers can therefore unpack a non-null reply with that
    // format unchecked. Floating `parameters` are consumed by the call.
    Variant call(const AccessibleRef& object, const char* interface, const char* method,
                 GVariant* parameters, const char* replyType) const {
        const std::string fullInterface = std::string("org.a11y.atspi.") + interface;
        return Variant(g_dbus_connection_call_sync(
            bus, object.busName.c_str(), object.path.c_str(), fullInterface.c_str(), method,
            parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
            nullptr));
    }
    Variant property(const AccessibleRef& object, const char* interface, const char* name) const {
        const std::string fullInterface = std::string("org.a11y.atspi.") + interface;
        const Variant reply(g_dbus_connection_call_sync(
            bus, object.busName.c_str(), object.path.c_str(), "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", fullInterface.c_str(), name), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
        if (!reply) {
            return nullptr;
        }
        // Unpacking "v" gives a reference of its own, so the value outlives the reply. Its type is
        // whatever the application sent, which is why callers check it before reading an integer.
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        return Variant(value);
    }
    std::vector<AccessibleRef> children(const AccessibleRef& object) const {
        const Variant reply = call(object, "Accessible", "GetChildren", nullptr, "(a(so))");
        return reply ? references(reply.get()) : std::vector<AccessibleRef>{};
    }
    // The state set comes as 32-bit words, low word first, and is joined into 64 bits: state 33
    // would be bit 1 of the second word. A failed call gives 0, so the object counts as having no
    // state and matches no search.
    std::uint64_t states(const AccessibleRef& object) const {
        const Variant reply = call(object, "Accessible", "GetState", nullptr, "(au)");
        if (!reply) {
            return 0;
        }
        GVariantIter* words = nullptr;
        g_variant_get(reply.get(), "(au)", &words);
        std::uint64_t bits = 0;
        guint32 word = 0;
        for (unsigned index = 0; index < 2 && g_variant_iter_next(words, "u", &word); ++index) {
            bits |= std::uint64_t{word} << (32 * index);
        }
        g_variant_iter_free(words);
        return bits;
    }
    static bool has(std::uint64_t bits, int state) { return (bits >> state & 1U) != 0; }
    // Asks the bus daemon itself, not the application, so it needs no cooperation from the process
    // that owns the name.
    int processOf(const std::string& busName) const {
        const Variant reply(g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
        if (!reply) {
            return -1;
        }
        guint32 pid = 0;
        g_variant_get(reply.get(), "(u)", &pid);
        return static_cast<int>(pid);
    }
};

AtspiProbe::AtspiProbe(const std::string& address) : connection_(std::make_unique<Connection>()) {
    // Both flags are needed for a message bus: the first makes this side the authenticating
    // client, the second has GLib register with the bus for a name before other calls.
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    connection_->bus =
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    // When this throws, the destructor does not run, so it can count on a connection that is not
    // null.
    if (connection_->bus == nullptr) {
        throw std::runtime_error("atspi probe: cannot reach the accessibility bus at " + address);
    }
}

AtspiProbe::~AtspiProbe() {
    g_object_unref(connection_->bus);
}

// Takes the first top-level window in registry order that has the active state. -1 means that no
// window has it, or that the bus could not name the process.
int AtspiProbe::activeWindowProcess() {
    const AccessibleRef desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
    for (const AccessibleRef& app : connection_->children(desktop)) {
        for (const AccessibleRef& window : connection_->children(app)) {
            if (Connection::has(connection_->states(window), activeState)) {
                return connection_->processOf(app.busName);
            }
        }
    }
    return -1;
}

std::optional<AccessibleRef> AtspiProbe::application(int pid) {
    const AccessibleRef desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
    for (const AccessibleRef& app : connection_->children(desktop)) {
        if (connection_->processOf(app.busName) == pid) {
            return app;
        }
    }
    return std::nullopt;
}

// Walks the application's tree depth first and returns the first focused object that fits. False
// for `editable` or `multiLine` means "don't care", not "must not be".
std::optional<AccessibleRef> AtspiProbe::focused(int pid, bool editable, bool multiLine) {
    const auto app = application(pid);
    if (!app) {
        return std::nullopt;
    }
    std::vector<AccessibleRef> pending = {*app};
    for (int visited = 0; !pending.empty() && visited < maxWalk; ++visited) {
        const AccessibleRef object = std::move(pending.back());
        pending.pop_back();
        const std::uint64_t states = connection_->states(object);
        if (Connection::has(states, focusedState) &&
            (!editable || Connection::has(states, editableState)) &&
            (!multiLine || Connection::has(states, multiLineState))) {
            return object;
        }
        std::vector<AccessibleRef> children = connection_->children(object);
        // Pushed in reverse because the stack is popped from the back: children A, B, C go in as
        // C, B, A, so A and all below it are visited before B.
        pending.insert(pending.end(), std::make_move_iterator(children.rbegin()),
                       std::make_move_iterator(children.rend()));
    }
    return std::nullopt;
}

// What the user sees: the text up to the character count (GTK 4 answers nothing for "up to the
// end"), without the U+FEFF fillers that Gecko puts after characters beyond the BMP (the tests
// never type one), a space for a no-break space and nothing for the lone line break of an empty
// HTML editor (which keeps spaces as no-break spaces where they would collapse).
std::optional<std::string> AtspiProbe::text(const AccessibleRef& object) {
    const Variant count = connection_->property(object, "Text", "CharacterCount");
    if (!count || !g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)) {
        return std::nullopt;
    }
    const Variant reply =
        connection_->call(object, "Text", "GetText",
                          g_variant_new("(ii)", 0, g_variant_get_int32(count.get())), "(s)");
    if (!reply) {
        return std::nullopt;
    }
    const gchar* contents = nullptr;
    g_variant_get(reply.get(), "(&s)", &contents);
    std::string whole = contents;
    const int units = g_variant_get_int32(count.get());
    // An empty answer is believed only when the count is 0 too.
    if (whole.empty() && units > 0) {
        // Java's bridge answers a text beyond the BMP as empty, but each UTF-16 unit as a
        // character.
        std::u16string read;
        // One call per UTF-16 unit: U+1F600 comes as 0xD83D at one offset and 0xDE00 at the next.
        // The units are converted only once all are collected, since half a pair has no UTF-8 form
        // and makes the conversion fail.
        for (int offset = 0; offset < units; ++offset) {
            const Variant unit = connection_->call(object, "Text", "GetCharacterAtOffset",
                                                   g_variant_new("(i)", offset), "(i)");
            if (!unit) {
                return std::nullopt;
            }
            gint32 value = 0;
            g_variant_get(unit.get(), "(i)", &value);
            read.push_back(static_cast<char16_t>(value));
        }
        gchar* converted =
            g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(read.data()),
                            static_cast<glong>(read.size()), nullptr, nullptr, nullptr);
        if (converted == nullptr) {
            return std::nullopt;
        }
        whole = converted;
        g_free(converted);
    }
    const std::string_view published(whole);
    const std::string_view filler = "\xEF\xBB\xBF";
    const std::string_view noBreakSpace = "\xC2\xA0";
    std::string shown;
    // Going byte by byte does not split other characters, since the lead bytes 0xEF and 0xC2 never
    // occur inside a UTF-8 sequence. The bytes "a", C2 A0, "b" come out as "a b". Near the end
    // substr just returns fewer bytes, which match neither pattern.
    for (std::size_t at = 0; at < published.size();) {
        if (published.substr(at, filler.size()) == filler) {
            at += filler.size();
        } else if (published.substr(at, noBreakSpace.size()) == noBreakSpace) {
            shown += ' ';
            at += noBreakSpace.size();
        } else {
            shown += published[at++];
        }
    }
    // Only a text that is nothing but one line break becomes empty; "a\n" keeps its break.
    return shown == "\n" ? std::string() : shown;
}

std::optional<int> AtspiProbe::caret(const AccessibleRef& object) {
    const Variant value = connection_->property(object, "Text", "CaretOffset");
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) {
        return std::nullopt;
    }
    return g_variant_get_int32(value.get());
}

std::optional<ScreenRect> AtspiProbe::extents(const AccessibleRef& object) {
    // The argument 0 is AT-SPI's coordinate type for positions relative to the screen. The
    // rectangle is a structure inside the reply's tuple, hence the double parentheses.
    const Variant reply =
        connection_->call(object, "Component", "GetExtents", g_variant_new("(u)", 0U), "((iiii))");
    if (!reply) {
        return std::nullopt;
    }
    ScreenRect rect;
    g_variant_get(reply.get(), "((iiii))", &rect.x, &rect.y, &rect.width, &rect.height);
    return rect;
}

bool AtspiProbe::hasInterface(const AccessibleRef& object, const std::string& name) {
    const Variant reply = connection_->call(object, "Accessible", "GetInterfaces", nullptr, "(as)");
    if (!reply) {
        return false;
    }
    GVariantIter* names = nullptr;
    g_variant_get(reply.get(), "(as)", &names);
    bool found = false;
    const gchar* each = nullptr;
    while (g_variant_iter_next(names, "&s", &each)) {
        // Accepts the short or the full form: "Text" matches both "Text" and
        // "org.a11y.atspi.Text".
        found = found || name == each || "org.a11y.atspi." + name == each;
    }
    g_variant_iter_free(names);
    return found;
}

// True means that the calls were answered; the booleans inside the replies are not read. Whether
// the field took the text shows only when it is read back with text().
bool AtspiProbe::setText(const AccessibleRef& object, const std::string& text) {
    const Variant written = connection_->call(object, "EditableText", "SetTextContents",
                                              g_variant_new("(s)", text.c_str()), "(b)");
    // Read after the write, so that the caret goes behind the new text and not to where the old
    // one ended.
    const Variant count = connection_->property(object, "Text", "CharacterCount");
    if (!written || !count || !g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)) {
        return false;
    }
    const Variant moved =
        connection_->call(object, "Text", "SetCaretOffset",
                          g_variant_new("(i)", g_variant_get_int32(count.get())), "(b)");
    return moved != nullptr;
}

}  // namespace kiv::testing
