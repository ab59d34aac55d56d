/*
 * Talks D-Bus synchronously in two steps: the session bus is asked for the accessibility switch
 * and for the address of the accessibility bus, and a second connection to that address then
 * carries the requests to applications. Failures come back as an empty Variant, a null pointer or
 * a default status, since no GError is collected. Every call blocks its caller until the answer or
 * a timeout.
 */
#include "KivMacHelper/platform/x11/accessibility_bus.h"

#include <cstdlib>
#include <string>

namespace kiv::platform::x11 {
namespace {

constexpr const char* busService = "org.a11y.Bus";
constexpr const char* busPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
// An application that has not answered by then is hung: waiting on would hang the helper too.
constexpr int callTimeoutMs = 2000;

// Lets unique_ptr give back the GObject reference, so each early return drops its connection.
struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

Connection busAt(const char* address) {
    // An address can name a plain peer or a message bus; the second flag makes GLib register with
    // the bus (the Hello call), without which the bus would not route calls to named services.
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return Connection(
        g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr));
}

Connection sessionBus() {
    // A variable that is set but empty counts as unset.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        return nullptr;
    }
    return busAt(address);
}

// A floating `parameters` is taken over by the call, so callers do not free what g_variant_new
// made. With a `replyType`, a reply of another type counts as a failure; nullptr accepts whatever
// comes.
Variant callService(GDBusConnection* bus, const char* interface, const char* method,
                    GVariant* parameters, const char* replyType) {
    return Variant(
        g_dbus_connection_call_sync(bus, busService, busPath, interface, method, parameters,
                                    replyType != nullptr ? G_VARIANT_TYPE(replyType) : nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
}

AccessibilityBusStatus readStatus(GDBusConnection* bus) {
    const Variant reply = callService(bus, "org.freedesktop.DBus.Properties", "Get",
                                      g_variant_new("(ss)", statusInterface, "IsEnabled"), "(v)");
    if (!reply) {
        return {};
    }
    // Get wraps the property in a variant of its own. Unpacking "(v)" gives a new reference, which
    // `value` takes over. A property that is not a boolean reads as reachable but not enabled.
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    const Variant value(boxed);
    const bool enabled = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
                         g_variant_get_boolean(value.get());
    return {true, enabled};
}

}  // namespace

AccessibilityBusStatus readAccessibilityBusStatus() {
    const Connection bus = sessionBus();
    return bus ? readStatus(bus.get()) : AccessibilityBusStatus{};
}

AccessibilityBusStatus enableAccessibility() {
    const Connection bus = sessionBus();
    if (!bus) {
        return {};
    }
    callService(bus.get(), "org.freedesktop.DBus.Properties", "Set",
                g_variant_new("(ssv)", statusInterface, "IsEnabled", g_variant_new_boolean(TRUE)),
                nullptr);
    // The reply to Set is dropped on purpose: the property read afterwards decides, so a refused
    // Set shows as enabled being false.
    return readStatus(bus.get());
}

std::unique_ptr<AccessibilityBus> AccessibilityBus::connect() {
    const Connection session = sessionBus();
    if (!session) {
        return nullptr;
    }
    const Variant reply = callService(session.get(), "org.a11y.Bus", "GetAddress", nullptr, "(s)");
    if (!reply) {
        return nullptr;
    }
    // "&s" lends a pointer into `reply`, so the reply must live until busAt has used the address.
    // The session connection is needed only up to here and closes on return.
    const char* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    Connection bus = busAt(address);
    if (!bus) {
        return nullptr;
    }
    // The reference moves from the smart pointer to the new object, whose destructor gives it
    // back.
    return std::make_unique<AccessibilityBus>(bus.release());
}

AccessibilityBus::~AccessibilityBus() {
    g_object_unref(connection_);
}

Variant AccessibilityBus::call(const ObjectReference& object, const char* interface,
                               const char* method, GVariant* parameters, const char* replyType) {
    // Callers pass the short name: "Text" becomes "org.a11y.atspi.Text".
    const std::string fullInterface = std::string("org.a11y.atspi.") + interface;
    return Variant(g_dbus_connection_call_sync(
        connection_, object.busName.c_str(), object.path.c_str(), fullInterface.c_str(), method,
        parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
        nullptr));
}

Variant AccessibilityBus::property(const ObjectReference& object, const char* interface,
                                   const char* name) {
    const std::string fullInterface = std::string("org.a11y.atspi.") + interface;
    const Variant reply(g_dbus_connection_call_sync(
        connection_, object.busName.c_str(), object.path.c_str(), "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", fullInterface.c_str(), name), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
    if (!reply) {
        return nullptr;
    }
    // The inner value is handed out with its own reference and outlives the reply. Its type is
    // whatever the application sent, so callers must check it before reading.
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return Variant(value);
}

// The bus daemon answers this, not the application, so the process is found even when the
// application itself is hung. A pid of 0 counts as unknown.
std::optional<int> AccessibilityBus::processOf(const std::string& busName) {
    const Variant reply(g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
    if (!reply) {
        return std::nullopt;
    }
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    return pid != 0 ? std::optional<int>(static_cast<int>(pid)) : std::nullopt;
}

}  // namespace kiv::platform::x11
