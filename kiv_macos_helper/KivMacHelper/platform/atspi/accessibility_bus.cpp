#include "KivMacHelper/platform/atspi/accessibility_bus.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <string>

namespace kiv::platform::atspi {
namespace {

constexpr const char* busService = "org.a11y.Bus";
constexpr const char* busPath = "/org/a11y/bus";
constexpr const char* busInterface = "org.a11y.Bus";
constexpr const char* statusInterface = "org.a11y.Status";
// An application that has not answered by then is hung: waiting on would hang the helper too.
constexpr int callTimeoutMs = 2000;

struct ConnectionClose {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct FreeSignature {
    void operator()(char* signature) const { dbus_free(signature); }
};

class Error {
public:
    Error() { dbus_error_init(&error_); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { dbus_error_free(&error_); }
    DBusError* get() { return &error_; }

private:
    DBusError error_;
};

// Appends `value` to the arguments behind `iter`, in D-Bus's encoding of its GVariant type (the
// type strings of the two agree, bar GVariant's maybe type and file descriptors, which no call
// here sends).
bool append(DBusMessageIter* iter, GVariant* value);

template <typename T>
bool appendBasic(DBusMessageIter* iter, int type, T value) {
    return dbus_message_iter_append_basic(iter, type, &value) != 0;
}

bool appendContainer(DBusMessageIter* iter, int type, const char* contained, GVariant* value) {
    DBusMessageIter inner;
    if (dbus_message_iter_open_container(iter, type, contained, &inner) == 0) {
        return false;
    }
    bool appended = true;
    if (type == DBUS_TYPE_VARIANT) {
        const Variant boxed(g_variant_get_variant(value));
        appended = append(&inner, boxed.get());
    } else {
        const gsize count = g_variant_n_children(value);
        for (gsize index = 0; appended && index < count; ++index) {
            const Variant child(g_variant_get_child_value(value, index));
            appended = append(&inner, child.get());
        }
    }
    if (!appended) {
        dbus_message_iter_abandon_container(iter, &inner);
        return false;
    }
    return dbus_message_iter_close_container(iter, &inner) != 0;
}

bool append(DBusMessageIter* iter, GVariant* value) {
    const char* type = g_variant_get_type_string(value);
    switch (type[0]) {
        case 'b':
            return appendBasic<dbus_bool_t>(iter, DBUS_TYPE_BOOLEAN, g_variant_get_boolean(value));
        case 'y':
            return appendBasic<unsigned char>(iter, DBUS_TYPE_BYTE, g_variant_get_byte(value));
        case 'n':
            return appendBasic<dbus_int16_t>(iter, DBUS_TYPE_INT16, g_variant_get_int16(value));
        case 'q':
            return appendBasic<dbus_uint16_t>(iter, DBUS_TYPE_UINT16, g_variant_get_uint16(value));
        case 'i':
            return appendBasic<dbus_int32_t>(iter, DBUS_TYPE_INT32, g_variant_get_int32(value));
        case 'u':
            return appendBasic<dbus_uint32_t>(iter, DBUS_TYPE_UINT32, g_variant_get_uint32(value));
        case 'x':
            return appendBasic<dbus_int64_t>(iter, DBUS_TYPE_INT64, g_variant_get_int64(value));
        case 't':
            return appendBasic<dbus_uint64_t>(iter, DBUS_TYPE_UINT64, g_variant_get_uint64(value));
        case 'd':
            return appendBasic<double>(iter, DBUS_TYPE_DOUBLE, g_variant_get_double(value));
        case 's':
            return appendBasic(iter, DBUS_TYPE_STRING, g_variant_get_string(value, nullptr));
        case 'o':
            return appendBasic(iter, DBUS_TYPE_OBJECT_PATH, g_variant_get_string(value, nullptr));
        case 'g':
            return appendBasic(iter, DBUS_TYPE_SIGNATURE, g_variant_get_string(value, nullptr));
        case 'v': {
            const Variant boxed(g_variant_get_variant(value));
            return appendContainer(iter, DBUS_TYPE_VARIANT, g_variant_get_type_string(boxed.get()),
                                   value);
        }
        case 'a':
            return appendContainer(iter, DBUS_TYPE_ARRAY, type + 1, value);
        case '(':
            return appendContainer(iter, DBUS_TYPE_STRUCT, nullptr, value);
        case '{':
            return appendContainer(iter, DBUS_TYPE_DICT_ENTRY, nullptr, value);
        default:
            return false;
    }
}

// The value at `iter` as a floating GVariant; nothing for a type GVariant cannot hold.
GVariant* read(DBusMessageIter* iter);

template <typename T>
T readBasic(DBusMessageIter* iter) {
    T value{};
    dbus_message_iter_get_basic(iter, &value);
    return value;
}

// An array, structure or dictionary entry: its type is the signature at `iter`, which D-Bus
// writes as GVariant does.
GVariant* readContainer(DBusMessageIter* iter) {
    const std::unique_ptr<char, FreeSignature> signature(dbus_message_iter_get_signature(iter));
    if (!signature || !g_variant_type_string_is_valid(signature.get())) {
        return nullptr;
    }
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE(signature.get()));
    DBusMessageIter inner;
    dbus_message_iter_recurse(iter, &inner);
    while (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID) {
        GVariant* child = read(&inner);
        if (child == nullptr) {
            g_variant_builder_clear(&builder);
            return nullptr;
        }
        g_variant_builder_add_value(&builder, child);
        dbus_message_iter_next(&inner);
    }
    return g_variant_builder_end(&builder);
}

GVariant* read(DBusMessageIter* iter) {
    switch (dbus_message_iter_get_arg_type(iter)) {
        case DBUS_TYPE_BOOLEAN:
            return g_variant_new_boolean(readBasic<dbus_bool_t>(iter) != 0);
        case DBUS_TYPE_BYTE:
            return g_variant_new_byte(readBasic<unsigned char>(iter));
        case DBUS_TYPE_INT16:
            return g_variant_new_int16(readBasic<dbus_int16_t>(iter));
        case DBUS_TYPE_UINT16:
            return g_variant_new_uint16(readBasic<dbus_uint16_t>(iter));
        case DBUS_TYPE_INT32:
            return g_variant_new_int32(readBasic<dbus_int32_t>(iter));
        case DBUS_TYPE_UINT32:
            return g_variant_new_uint32(readBasic<dbus_uint32_t>(iter));
        case DBUS_TYPE_INT64:
            return g_variant_new_int64(readBasic<dbus_int64_t>(iter));
        case DBUS_TYPE_UINT64:
            return g_variant_new_uint64(readBasic<dbus_uint64_t>(iter));
        case DBUS_TYPE_DOUBLE:
            return g_variant_new_double(readBasic<double>(iter));
        // libdbus has checked strings (UTF-8), paths and signatures on receipt.
        case DBUS_TYPE_STRING:
            return g_variant_new_string(readBasic<const char*>(iter));
        case DBUS_TYPE_OBJECT_PATH:
            return g_variant_new_object_path(readBasic<const char*>(iter));
        case DBUS_TYPE_SIGNATURE:
            return g_variant_new_signature(readBasic<const char*>(iter));
        case DBUS_TYPE_VARIANT: {
            DBusMessageIter inner;
            dbus_message_iter_recurse(iter, &inner);
            GVariant* boxed = read(&inner);
            return boxed != nullptr ? g_variant_new_variant(boxed) : nullptr;
        }
        case DBUS_TYPE_ARRAY:
        case DBUS_TYPE_STRUCT:
        case DBUS_TYPE_DICT_ENTRY:
            return readContainer(iter);
        default:
            return nullptr;
    }
}

// A message's arguments as one tuple, the way the callers read replies.
Variant arguments(DBusMessage* message) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_TUPLE);
    DBusMessageIter iter;
    if (dbus_message_iter_init(message, &iter) != 0) {
        do {
            GVariant* value = read(&iter);
            if (value == nullptr) {
                g_variant_builder_clear(&builder);
                return nullptr;
            }
            g_variant_builder_add_value(&builder, value);
        } while (dbus_message_iter_next(&iter) != 0);
    }
    return Variant(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

// Calls a method and waits for its answer; the reply's arguments when it has the type `replyType`
// (any type when null). `parameters` is a tuple of the arguments, or null for none; a floating
// reference is taken.
Variant callMethod(DBusConnection* connection, const char* destination, const char* path,
                   const char* interface, const char* method, GVariant* parameters,
                   const char* replyType, int timeoutMs = callTimeoutMs) {
    const Variant argumentTuple(parameters != nullptr ? g_variant_ref_sink(parameters) : nullptr);
    const Message call(dbus_message_new_method_call(destination, path, interface, method));
    if (!call) {
        return nullptr;
    }
    if (argumentTuple) {
        DBusMessageIter iter;
        dbus_message_iter_init_append(call.get(), &iter);
        const gsize count = g_variant_n_children(argumentTuple.get());
        for (gsize index = 0; index < count; ++index) {
            const Variant argument(g_variant_get_child_value(argumentTuple.get(), index));
            if (!append(&iter, argument.get())) {
                return nullptr;
            }
        }
    }
    Error error;
    const Message reply(
        dbus_connection_send_with_reply_and_block(connection, call.get(), timeoutMs, error.get()));
    if (!reply) {
        return nullptr;
    }
    Variant result = arguments(reply.get());
    if (result && replyType != nullptr &&
        !g_variant_is_of_type(result.get(), G_VARIANT_TYPE(replyType))) {
        return nullptr;
    }
    return result;
}

// A private connection to the message bus at `address` (never the one libdbus would share within
// the process), registered with the bus.
Connection busAt(const char* address) {
    // Left alone, libdbus ignores SIGPIPE for the whole process from its first connection on.
    dbus_connection_set_change_sigpipe(FALSE);
    Error error;
    Connection connection(dbus_connection_open_private(address, error.get()));
    if (!connection) {
        return nullptr;
    }
    // A bus that goes away fails the calls; it must not end the helper.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    // Hello, as dbus_bus_register sends it, but within the call timeout.
    const Variant name = callMethod(connection.get(), DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                    DBUS_INTERFACE_DBUS, "Hello", nullptr, "(s)");
    if (!name) {
        return nullptr;
    }
    const gchar* uniqueName = nullptr;
    g_variant_get(name.get(), "(&s)", &uniqueName);
    dbus_bus_set_unique_name(connection.get(), uniqueName);
    return connection;
}

Variant callService(DBusConnection* bus, const char* interface, const char* method,
                    GVariant* parameters, const char* replyType) {
    return callMethod(bus, busService, busPath, interface, method, parameters, replyType);
}

AccessibilityBusStatus readStatus(DBusConnection* bus) {
    const Variant reply = callService(bus, DBUS_INTERFACE_PROPERTIES, "Get",
                                      g_variant_new("(ss)", statusInterface, "IsEnabled"), "(v)");
    if (!reply) {
        return {};
    }
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    const Variant value(boxed);
    const bool enabled = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
                         g_variant_get_boolean(value.get());
    return {true, enabled};
}

}  // namespace

AccessibilityBusStatus readAccessibilityBusStatus() {
    const auto bus = SessionBus::connect();
    return bus ? bus->accessibilityStatus() : AccessibilityBusStatus{};
}

AccessibilityBusStatus enableAccessibility() {
    const auto bus = SessionBus::connect();
    return bus ? bus->enableAccessibility() : AccessibilityBusStatus{};
}

std::unique_ptr<AccessibilityBus> AccessibilityBus::connect() {
    const auto session = SessionBus::connect();
    return session ? session->accessibilityBus() : nullptr;
}

std::unique_ptr<SessionBus> SessionBus::connect() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        return nullptr;
    }
    Connection bus = busAt(address);
    return bus ? std::make_unique<SessionBus>(bus.release()) : nullptr;
}

SessionBus::~SessionBus() {
    ConnectionClose{}(connection_);
}

AccessibilityBusStatus SessionBus::accessibilityStatus() {
    return readStatus(connection_);
}

AccessibilityBusStatus SessionBus::enableAccessibility() {
    callService(connection_, DBUS_INTERFACE_PROPERTIES, "Set",
                g_variant_new("(ssv)", statusInterface, "IsEnabled", g_variant_new_boolean(TRUE)),
                nullptr);
    return readStatus(connection_);
}

std::unique_ptr<AccessibilityBus> SessionBus::accessibilityBus() {
    const Variant reply = callService(connection_, busInterface, "GetAddress", nullptr, "(s)");
    if (!reply) {
        return nullptr;
    }
    const char* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    Connection bus = busAt(address);
    return bus ? std::make_unique<AccessibilityBus>(bus.release()) : nullptr;
}

AccessibilityBus::~AccessibilityBus() {
    ConnectionClose{}(connection_);
}

void appendReferences(GVariant* reply, std::vector<ObjectReference>& found) {
    GVariantIter* items = nullptr;
    g_variant_get(reply, "(a(so))", &items);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(items, "(&s&o)", &name, &path)) {
        found.push_back({name, path});
    }
    g_variant_iter_free(items);
}

Variant AccessibilityBus::call(const ObjectReference& object, const char* interface,
                               const char* method, GVariant* parameters, const char* replyType,
                               std::optional<int> timeoutMs) {
    const std::string fullInterface = std::string("org.a11y.atspi.") + interface;
    return callMethod(connection_, object.busName.c_str(), object.path.c_str(),
                      fullInterface.c_str(), method, parameters, replyType,
                      timeoutMs.value_or(callTimeoutMs));
}

Variant AccessibilityBus::property(const ObjectReference& object, const char* interface,
                                   const char* name) {
    const std::string fullInterface = std::string("org.a11y.atspi.") + interface;
    const Variant reply = callMethod(connection_, object.busName.c_str(), object.path.c_str(),
                                     DBUS_INTERFACE_PROPERTIES, "Get",
                                     g_variant_new("(ss)", fullInterface.c_str(), name), "(v)");
    if (!reply) {
        return nullptr;
    }
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return Variant(value);
}

std::optional<int> AccessibilityBus::processOf(const std::string& busName) {
    const Variant reply =
        callMethod(connection_, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                   "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()), "(u)");
    if (!reply) {
        return std::nullopt;
    }
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    return pid != 0 ? std::optional<int>(static_cast<int>(pid)) : std::nullopt;
}

}  // namespace kiv::platform::atspi
