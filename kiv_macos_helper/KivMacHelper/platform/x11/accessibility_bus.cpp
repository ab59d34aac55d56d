#include "KivMacHelper/platform/x11/accessibility_bus.h"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>

namespace kiv::platform::x11 {
namespace {

constexpr const char* busService = "org.a11y.Bus";
constexpr const char* busPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
constexpr int callTimeoutMs = 2000;

struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

Connection sessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        return nullptr;
    }
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return Connection(
        g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr));
}

Variant call(GDBusConnection* bus, const char* method, GVariant* parameters) {
    return Variant(g_dbus_connection_call_sync(
        bus, busService, busPath, "org.freedesktop.DBus.Properties", method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
}

AccessibilityBusStatus readStatus(GDBusConnection* bus) {
    const Variant reply = call(bus, "Get", g_variant_new("(ss)", statusInterface, "IsEnabled"));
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
    const Connection bus = sessionBus();
    return bus ? readStatus(bus.get()) : AccessibilityBusStatus{};
}

AccessibilityBusStatus enableAccessibility() {
    const Connection bus = sessionBus();
    if (!bus) {
        return {};
    }
    call(bus.get(), "Set",
         g_variant_new("(ssv)", statusInterface, "IsEnabled", g_variant_new_boolean(TRUE)));
    return readStatus(bus.get());
}

}  // namespace kiv::platform::x11
