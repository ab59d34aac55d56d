#pragma once
// The accessibility bus, spoken to with libdbus; values go in and out as GLib's GVariant.
//
// libdbus rather than GIO: loading GIO and setting up its first connection (its type system, the
// threads every call hops through) take several milliseconds more per run than libdbus, which
// makes its blocking calls in the calling thread.
//
// The desktop's switch for accessibility is the org.a11y.Bus service on the session bus: it tells
// whether the accessibility bus runs and whether assistive technologies are switched on, and gives
// the bus's address. Applications publish their accessible objects on that bus; a call names the
// application's bus name, the object's path, an interface and a method.
//
// Applications are only ever called over the bus, never over the private connection an
// application offers its long-lived clients: an application keeps state for every such client,
// and a helper that starts thousands of times a day would leave it behind each time.

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// libdbus's connection, which only accessibility_bus.cpp sees.
struct DBusConnection;

namespace kiv::platform::atspi {

struct AccessibilityBusStatus {
    bool reachable = false;  // the service answers on the session bus
    bool enabled = false;    // its IsEnabled property
};

// Never starts a session bus: without DBUS_SESSION_BUS_ADDRESS there is none to ask. Each opens a
// session bus connection of its own; SessionBus below shares one.
AccessibilityBusStatus readAccessibilityBusStatus();

// Switches IsEnabled on; what the service says afterwards.
AccessibilityBusStatus enableAccessibility();

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// One accessible object: the application's name on the bus and the object's path.
struct ObjectReference {
    std::string busName;
    std::string path;
    bool operator==(const ObjectReference&) const = default;
};

// Appends the references of a reply of the form "(a(so))" to `found`.
void appendReferences(GVariant* reply, std::vector<ObjectReference>& found);

class AccessibilityBus {
public:
    // Nothing when the session bus or the accessibility bus cannot be reached. Asks a session bus
    // connection of its own for the address.
    static std::unique_ptr<AccessibilityBus> connect();
    // Takes over an open connection.
    explicit AccessibilityBus(DBusConnection* connection) : connection_(connection) {}
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;
    ~AccessibilityBus();

    // Calls `method` of `interface` ("Text" stands for "org.a11y.atspi.Text") on `object` with
    // `parameters` (floating references are taken); the reply when it has the type `replyType`,
    // and when it comes within `timeoutMs` (else the bus's own limit of two seconds).
    Variant call(const ObjectReference& object, const char* interface, const char* method,
                 GVariant* parameters, const char* replyType,
                 std::optional<int> timeoutMs = std::nullopt);
    // A property of `interface` of `object`, unboxed.
    Variant property(const ObjectReference& object, const char* interface, const char* name);
    // The process behind a bus name.
    std::optional<int> processOf(const std::string& busName);

private:
    DBusConnection* connection_;
};

// One session bus connection for everything a run asks of it: the desktop's accessibility switch
// and the accessibility bus's address. Each connection costs the bus's handshake.
class SessionBus {
public:
    // Never starts a session bus: nothing without DBUS_SESSION_BUS_ADDRESS, or when it does not
    // answer.
    static std::unique_ptr<SessionBus> connect();
    // Takes over an open connection.
    explicit SessionBus(DBusConnection* connection) : connection_(connection) {}
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    ~SessionBus();

    AccessibilityBusStatus accessibilityStatus();
    // Switches IsEnabled on; what the service says afterwards.
    AccessibilityBusStatus enableAccessibility();
    // Nothing when the service does not say where the bus is or it cannot be reached.
    std::unique_ptr<AccessibilityBus> accessibilityBus();

private:
    DBusConnection* connection_;
};

}  // namespace kiv::platform::atspi
