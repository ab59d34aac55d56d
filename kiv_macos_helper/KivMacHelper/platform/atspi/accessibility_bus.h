#pragma once
// The accessibility bus, spoken to with sd-bus (libsystemd): a call's arguments are written into
// the message and its reply read out of it with the D-Bus types the caller names, so no value layer
// stands between the caller and the message.
//
// sd-bus rather than libdbus with GLib's GVariant: libdbus builds a spare timeout error for every
// blocking call, and the GVariants that carried the arguments and rebuilt each reply cost as much
// again. In instructions per helper run in the test app's entry on our private desktop
// (callgrind), making the same calls on the accessibility bus: focused-element-point 5.38 M with
// libdbus and GVariant, 2.46 M with sd-bus; insert-text 6.79 M, 2.69 M; permission-status 3.16 M,
// 2.11 M. GIO was never in the running: its type system and the threads every call hops through
// cost milliseconds more per run.
//
// The desktop's switch for accessibility is the org.a11y.Bus service on the session bus: it tells
// whether the accessibility bus runs and whether assistive technologies are switched on, and gives
// the bus's address. Applications publish their accessible objects on that bus; a call names the
// application's bus name, the object's path, an interface and a method.
//
// Applications are only ever called over the bus, never over the private connection an
// application offers its long-lived clients: an application keeps state for every such client,
// and a helper that starts thousands of times a day would leave it behind each time.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// sd-bus's connection and message, which only accessibility_bus.cpp opens.
struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace kiv::platform::atspi {

struct AccessibilityBusStatus {
    bool reachable = false;  // the service answers on the session bus
    bool enabled = false;    // its IsEnabled property
};

// One accessible object: the application's name on the bus and the object's path.
struct ObjectReference {
    std::string busName;
    std::string path;
    bool operator==(const ObjectReference&) const = default;
};

struct CloseBus {
    void operator()(sd_bus* bus) const;
};
using BusConnection = std::unique_ptr<sd_bus, CloseBus>;

struct UnrefMessage {
    void operator()(sd_bus_message* message) const;
};
using Message = std::unique_ptr<sd_bus_message, UnrefMessage>;

// A method's reply, its values read in order; empty when none came (an error, or nothing in time).
class Reply {
public:
    Reply() = default;
    // Takes over `message`.
    explicit Reply(sd_bus_message* message) : message_(message) {}
    explicit operator bool() const { return message_ != nullptr; }

    // The reply when its values are of the types `signature` lists ("a(so)", "" for none), else an
    // empty one: a reply of other types is no answer to the question asked.
    Reply ofType(const char* signature) &&;
    // Reads the next values with sd_bus_message_read's types and pointers (a boolean into an int;
    // strings point into the reply); false when the reply has no such values there.
    bool read(const char* types, ...);
    // Enters the array of `contents` at the current place: each `read` then takes its next element,
    // false after the last.
    bool enterArray(const char* contents);
    // In a dictionary of options (a{sv}) at the current place: the boolean under `key`; nothing
    // when it has none such.
    std::optional<bool> booleanOption(const char* key);
    // The same for a string under `key`.
    std::optional<std::string> stringOption(const char* key);

private:
    Message message_;
};

// Appends the references of a reply of the type "a(so)" to `found`.
void appendReferences(Reply& reply, std::vector<ObjectReference>& found);
// A property's value (a reply to Properties.Get, in a variant) as a string or an int32, and the
// bus's answer to GetConnectionUnixProcessID; nothing for a reply of another type.
std::optional<std::string> stringIn(Reply reply);
std::optional<std::int32_t> intIn(Reply reply);
std::optional<int> processIn(Reply reply);

class CallBatch;

class AccessibilityBus {
public:
    // Nothing when the session bus or the accessibility bus cannot be reached. Asks a session bus
    // connection of its own for the address.
    static std::unique_ptr<AccessibilityBus> connect();
    // The bus at `address`; nothing when it cannot be reached. Its handshake is not waited for:
    // it goes out with the first calls, and a bus that never finishes it fails them within their
    // time.
    static std::unique_ptr<AccessibilityBus> at(const char* address);
    explicit AccessibilityBus(BusConnection connection) : connection_(std::move(connection)) {}

    // Calls `method` of `interface` ("Text" stands for "org.a11y.atspi.Text") on `object` with the
    // arguments after `types`, in sd_bus_message_append's types ("" for none; an array is its
    // count, then its elements; a boolean is an int); the reply when it comes within the bus's
    // limit of two seconds.
    Reply call(const ObjectReference& object, const char* interface, const char* method,
               const char* types, ...);
    // Properties of `interface` of `object`; nothing when it has none such, or of another type.
    std::optional<std::string> stringProperty(const ObjectReference& object, const char* interface,
                                              const char* name);
    std::optional<std::int32_t> intProperty(const ObjectReference& object, const char* interface,
                                            const char* name);
    std::optional<ObjectReference> referenceProperty(const ObjectReference& object,
                                                     const char* interface, const char* name);
    // The process behind a bus name.
    std::optional<int> processOf(const std::string& busName);

private:
    friend class CallBatch;
    Reply property(const ObjectReference& object, const char* interface, const char* name);

    BusConnection connection_;
};

struct UnrefSlot {
    void operator()(sd_bus_slot* slot) const;
};
using Slot = std::unique_ptr<sd_bus_slot, UnrefSlot>;

// Calls sent together and waited for once: each call to an application costs a round trip through
// the bus and the application's main loop, and the calls a step needs do not depend on each
// other's answers. The bus keeps the order of one connection's messages to each destination, so
// an application still serves them in the order they were added.
class CallBatch {
public:
    explicit CallBatch(AccessibilityBus& bus) : connection_(bus.connection_.get()) {}
    // The same on another connection (the session bus's).
    explicit CallBatch(sd_bus* connection) : connection_(connection) {}

    // The calls as AccessibilityBus::call takes them; each returns the index of its reply.
    std::size_t add(const ObjectReference& object, const char* interface, const char* method,
                    const char* types, ...);
    // A property of `interface` of `object`, its value in a variant ("v").
    std::size_t addProperty(const ObjectReference& object, const char* interface, const char* name);
    // The process behind `busName`, asked of the bus ("u").
    std::size_t addProcessOf(const std::string& busName);
    // A call of any service, `interface` named in full.
    std::size_t addTo(const char* destination, const char* path, const char* interface,
                      const char* method, const char* types, ...);
    // The same with the arguments in `arguments`.
    std::size_t addCall(const char* destination, const char* path, const char* interface,
                        const char* method, const char* types, va_list arguments);
    // A call built whole by the caller.
    std::size_t addMessage(Message call);
    std::size_t size() const { return calls_.size(); }
    // The reply to call `index` is not waited for: it is kept when it came before the last of the
    // others' (an application that answers its calls in order has answered it by then), and is
    // empty otherwise. For a call that some applications carry out but never answer.
    void awaitNot(std::size_t index);

    // Sends the calls and waits until each has its reply or the bus's limit of two seconds for it
    // passed; the replies in the order the calls were added, an empty one for a call that failed
    // or got an error. Empties the batch.
    std::vector<Reply> run();

private:
    sd_bus* connection_;
    // Empty where the message could not be built.
    std::vector<Message> calls_;
    std::vector<std::size_t> unawaited_;
};

// A signal that came in: its name and its values, read like a reply's.
struct Signal {
    std::string member;
    Reply values;
};

// One session bus connection for everything a run asks of it: the desktop's accessibility switch
// and the accessibility bus's address, and the desktop's own services (the compositor's). Each
// connection costs the bus's handshake.
class SessionBus {
public:
    // Never starts a session bus: nothing without DBUS_SESSION_BUS_ADDRESS, or when it does not
    // answer.
    static std::unique_ptr<SessionBus> connect();
    // The same, the accessibility switch and the accessibility bus's address asked with the bus's
    // Hello: one round trip for the three where one after another took three. The first
    // accessibilityStatus answers what came then; accessibilityBus connects to that address.
    static std::unique_ptr<SessionBus> connectForAccessibility();
    explicit SessionBus(BusConnection connection) : connection_(std::move(connection)) {}
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    ~SessionBus();

    AccessibilityBusStatus accessibilityStatus();
    // Switches IsEnabled on; what the service says afterwards.
    AccessibilityBusStatus enableAccessibility();
    // Nothing when the service does not say where the bus is or it cannot be reached.
    std::unique_ptr<AccessibilityBus> accessibilityBus();

    // Calls `method` of `interface` on `path` of the service `destination`, the arguments as
    // AccessibilityBus::call takes them; the reply within the bus's limit of two seconds.
    Reply call(const char* destination, const char* path, const char* interface, const char* method,
               const char* types, ...);
    // The same call sent without a reply asked for or waited for: the bus keeps the order of a
    // connection's messages, so a later call's reply tells that the service has handled it.
    // False when it could not be sent.
    bool send(const char* destination, const char* path, const char* interface, const char* method,
              const char* types, ...);
    // Calls `method` with one argument of options (a{sv}), each a list of strings (as), e.g.
    // {"mime-types": ["text/plain"]}.
    Reply callWithOptions(
        const char* destination, const char* path, const char* interface, const char* method,
        const std::vector<std::pair<std::string, std::vector<std::string>>>& options);
    // Keeps the signals of `interface` that `sender` emits from `path` for nextSignal; false
    // when the bus does not take the match.
    bool watchSignals(const char* sender, const char* path, const char* interface);
    // The next watched signal, in the order they came; nothing when none comes within
    // `timeoutMs` (-1: no limit) or the connection breaks.
    std::optional<Signal> nextSignal(int timeoutMs);
    // Drops the watched signals that came before the last reply: they tell of a state that the
    // call changed.
    void dropSignals();

private:
    BusConnection connection_;
    std::optional<AccessibilityBusStatus> firstStatus_;
    std::optional<std::string> accessibilityAddress_;
    // Filled by sd-bus as it reads the watched signals, emptied by nextSignal.
    std::deque<Signal> signals_;
};

}  // namespace kiv::platform::atspi
