#include "KivMacHelper/platform/atspi/accessibility_bus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <string_view>

#include "KivMacHelper/platform/atspi/protocol.h"

namespace kiv::platform::atspi {
namespace {

// Waits up to `us` for the connection to have something to read; false when it is broken. A
// signal that cuts the wait short (the host asking the run to stop) is no fault of the bus: the
// caller looks at its deadline and waits again.
bool waitForTraffic(sd_bus* bus, std::uint64_t us) {
    const int waited = sd_bus_wait(bus, us);
    return waited >= 0 || waited == -EINTR;
}

constexpr const char* busService = "org.a11y.Bus";
constexpr const char* busPath = "/org/a11y/bus";
constexpr const char* busInterface = "org.a11y.Bus";
constexpr const char* statusInterface = "org.a11y.Status";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
// An application that has not answered by then is hung: waiting on would hang the helper too.
constexpr std::uint64_t callTimeoutUs = 2'000'000;
// Calls of a batch on their way at once: a bus limits the replies a connection may be owed (the
// reference daemon's default is 128), and past a few dozen the applications' main loops, not the
// round trips, set the pace.
constexpr std::size_t callsInFlight = 64;

using Deadline = std::chrono::steady_clock::time_point;

Deadline deadlineIn(std::uint64_t timeoutUs) {
    return std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
}

// Where an asynchronous call's reply goes, and the count of those still owed.
struct PendingReply {
    Reply* reply = nullptr;
    std::size_t* owed = nullptr;
    Slot slot;
};

int keepReply(sd_bus_message* message, void* pending, sd_bus_error*) {
    auto* target = static_cast<PendingReply*>(pending);
    if (sd_bus_message_is_method_error(message, nullptr) == 0) {
        *target->reply = Reply(sd_bus_message_ref(message));
    }
    --*target->owed;
    return 0;
}

// Sends `call` with its reply kept in `pending`; false when it could not be sent.
// A timeout of 0: the connection's own, two seconds from the sending.
bool sendCall(sd_bus* bus, sd_bus_message* call, PendingReply& pending) {
    sd_bus_slot* created = nullptr;
    if (sd_bus_call_async(bus, &created, call, keepReply, &pending, 0) < 0) {
        return false;
    }
    pending.slot.reset(created);
    ++*pending.owed;
    return true;
}

// A connection whose handshake took the whole call timeout is given up, so that the calls after
// fail at once rather than each waiting as long again.
void closeUnready(sd_bus* bus) {
    if (sd_bus_is_ready(bus) <= 0) {
        sd_bus_close(bus);
    }
}

// Calls a method and waits for its reply, within the bus's limit, as a batch of one: on a
// connection whose handshake is still on its way the call goes out right behind it and the wait
// bounds the handshake too, and a signal that cuts the wait short does not end it.
Reply callMethod(sd_bus* bus, const char* destination, const char* path, const char* interface,
                 const char* method, const char* types, va_list arguments) {
    CallBatch batch(bus);
    batch.addCall(destination, path, interface, method, types, arguments);
    return std::move(batch.run().front());
}

Reply callMethod(sd_bus* bus, const char* destination, const char* path, const char* interface,
                 const char* method, const char* types, ...) {
    va_list arguments;
    va_start(arguments, types);
    Reply reply = callMethod(bus, destination, path, interface, method, types, arguments);
    va_end(arguments);
    return reply;
}

// Until the bus has authenticated the connection and answered its Hello, within the call timeout: a
// connection that cannot be made is no connection. Left alone, sd-bus would finish the handshake in
// the first call, and wait for a bus that accepts connections but never answers them as long as
// its own limit for the authentication.
bool awaitReady(sd_bus* bus) {
    const Deadline deadline = deadlineIn(callTimeoutUs);
    while (sd_bus_is_ready(bus) <= 0) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) {
            return false;
        }
        if (processed > 0) {
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitForTraffic(bus, static_cast<std::uint64_t>(left.count()))) {
            return false;
        }
    }
    return true;
}

// A connection of its own (never one shared within the process) to the message bus at `address`,
// its handshake started and not waited for. A bus that goes away fails the calls and does not end
// the helper, and a write to it never raises SIGPIPE (both sd-bus's way). The call timeout is set
// here, so that no $SYSTEMD_BUS_TIMEOUT changes it.
BusConnection startBusAt(const char* address) {
    sd_bus* created = nullptr;
    if (sd_bus_new(&created) < 0) {
        return nullptr;
    }
    BusConnection bus(created);
    if (sd_bus_set_address(bus.get(), address) < 0 || sd_bus_set_bus_client(bus.get(), 1) < 0 ||
        sd_bus_set_method_call_timeout(bus.get(), callTimeoutUs) < 0 ||
        sd_bus_start(bus.get()) < 0) {
        return nullptr;
    }
    return bus;
}

// The same, registered with the bus.
BusConnection busAt(const char* address) {
    BusConnection bus = startBusAt(address);
    return bus && awaitReady(bus.get()) ? std::move(bus) : nullptr;
}

AccessibilityBusStatus statusIn(Reply reply) {
    reply = std::move(reply).ofType("v");
    if (!reply) {
        return {};
    }
    int enabled = 0;
    return {true, reply.read("v", "b", &enabled) && enabled != 0};
}

AccessibilityBusStatus readStatus(sd_bus* bus) {
    return statusIn(callMethod(bus, busService, busPath, propertiesInterface, "Get", "ss",
                               statusInterface, "IsEnabled"));
}

// Keeps a watched signal for SessionBus::nextSignal.
int keepSignal(sd_bus_message* message, void* queue, sd_bus_error*) {
    const char* member = sd_bus_message_get_member(message);
    // sd-bus keeps the message just for the duration of this callback, so the queue takes a
    // reference of its own, which the Reply gives back.
    static_cast<std::deque<Signal>*>(queue)->push_back(
        {member != nullptr ? member : "", Reply(sd_bus_message_ref(message))});
    // Zero lets sd-bus offer the message to further handlers.
    return 0;
}

std::string atspiInterface(const char* interface) {
    return std::string(names::interfacePrefix) + interface;
}

}  // namespace

void CloseBus::operator()(sd_bus* bus) const {
    // Closes without flushing: a message that send has queued but sd-bus has not yet written is
    // lost.
    sd_bus_close_unref(bus);
}

void UnrefMessage::operator()(sd_bus_message* message) const {
    sd_bus_message_unref(message);
}

void UnrefSlot::operator()(sd_bus_slot* slot) const {
    sd_bus_slot_unref(slot);
}

// Consumes the reply and hands it on if its whole signature matches; otherwise the result is empty
// and later reads on it fail without a check of their own.
Reply Reply::ofType(const char* signature) && {
    if (message_ && sd_bus_message_has_signature(message_.get(), signature) > 0) {
        return std::move(*this);
    }
    return {};
}

// False at the end of an array, on a type that does not match and on an empty reply alike. Strings
// are returned as pointers into the message, so they must be copied before this Reply goes away.
bool Reply::read(const char* types, ...) {
    if (!message_) {
        return false;
    }
    va_list values;
    va_start(values, types);
    const int read = sd_bus_message_readv(message_.get(), types, values);
    va_end(values);
    return read > 0;
}

bool Reply::enterArray(const char* contents) {
    return message_ && sd_bus_message_enter_container(message_.get(), 'a', contents) > 0;
}

// Walks the dictionary to its end, so a key that occurs twice gives its last boolean value, and a
// missing key or one of another type gives nothing. The walk uses the array up: a second call on
// the same reply does not start over.
std::optional<bool> Reply::booleanOption(const char* key) {
    if (!enterArray("{sv}")) {
        return std::nullopt;
    }
    sd_bus_message* message = message_.get();
    std::optional<bool> found;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        int value = 0;
        if (sd_bus_message_read(message, "s", &name) > 0 && std::string_view(name) == key &&
            sd_bus_message_read(message, "v", "b", &value) > 0) {
            found = value != 0;
        } else {
            // The value must be stepped over, because an entry cannot be left while part of it is
            // unread, and the loop would then not reach the next one.
            sd_bus_message_skip(message, nullptr);
        }
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    return found;
}

std::optional<std::string> Reply::stringOption(const char* key) {
    if (!enterArray("{sv}")) {
        return std::nullopt;
    }
    sd_bus_message* message = message_.get();
    std::optional<std::string> found;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (sd_bus_message_read(message, "s", &name) > 0 && std::string_view(name) == key &&
            sd_bus_message_read(message, "v", "s", &value) > 0) {
            found = value;
        } else {
            sd_bus_message_skip(message, nullptr);
        }
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    return found;
}

// Adds to what found already holds and leaves it alone when the reply is empty or of another type.
void appendReferences(Reply& reply, std::vector<ObjectReference>& found) {
    if (!reply.enterArray("(so)")) {
        return;
    }
    const char* name = nullptr;
    const char* path = nullptr;
    while (reply.read("(so)", &name, &path)) {
        // Copied into the reference here, as both pointers belong to the reply.
        found.push_back({name, path});
    }
}

std::optional<std::string> stringIn(Reply reply) {
    reply = std::move(reply).ofType("v");
    const char* value = nullptr;
    if (!reply.read("v", "s", &value)) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::int32_t> intIn(Reply reply) {
    reply = std::move(reply).ofType("v");
    std::int32_t value = 0;
    if (!reply.read("v", "i", &value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> processIn(Reply reply) {
    reply = std::move(reply).ofType("u");
    std::uint32_t pid = 0;
    if (!reply.read("u", &pid) || pid == 0) {
        return std::nullopt;
    }
    return static_cast<int>(pid);
}

std::unique_ptr<SessionBus> SessionBus::connect() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty variable counts as unset, and no default address is tried.
    if (address == nullptr || *address == '\0') {
        return nullptr;
    }
    BusConnection bus = busAt(address);
    return bus ? std::make_unique<SessionBus>(std::move(bus)) : nullptr;
}

std::unique_ptr<SessionBus> SessionBus::connectForAccessibility() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        return nullptr;
    }
    BusConnection bus = startBusAt(address);
    if (!bus) {
        return nullptr;
    }
    CallBatch batch(bus.get());
    const std::size_t status = batch.addTo(busService, busPath, propertiesInterface, "Get", "ss",
                                           statusInterface, "IsEnabled");
    const std::size_t busAddress = batch.addTo(busService, busPath, busInterface, "GetAddress", "");
    std::vector<Reply> replies = batch.run();
    // Both replies come only after the bus's answer to Hello; without one the handshake is
    // finished here or never.
    if (!awaitReady(bus.get())) {
        return nullptr;
    }
    auto session = std::make_unique<SessionBus>(std::move(bus));
    session->firstStatus_ = statusIn(std::move(replies[status]));
    Reply addressReply = std::move(replies[busAddress]).ofType("s");
    const char* found = nullptr;
    if (addressReply.read("s", &found)) {
        session->accessibilityAddress_ = found;
    }
    return session;
}

AccessibilityBusStatus SessionBus::accessibilityStatus() {
    if (firstStatus_) {
        const AccessibilityBusStatus status = *firstStatus_;
        firstStatus_.reset();
        return status;
    }
    return readStatus(connection_.get());
}

AccessibilityBusStatus SessionBus::enableAccessibility() {
    firstStatus_.reset();
    callMethod(connection_.get(), busService, busPath, propertiesInterface, "Set", "ssv",
               statusInterface, "IsEnabled", "b", 1);
    return readStatus(connection_.get());
}

std::unique_ptr<AccessibilityBus> SessionBus::accessibilityBus() {
    if (accessibilityAddress_) {
        return AccessibilityBus::at(accessibilityAddress_->c_str());
    }
    Reply reply = callMethod(connection_.get(), busService, busPath, busInterface, "GetAddress", "")
                      .ofType("s");
    const char* address = nullptr;
    if (!reply.read("s", &address)) {
        return nullptr;
    }
    return AccessibilityBus::at(address);
}

// The bus first: the watches it holds point into signals_.
SessionBus::~SessionBus() {
    connection_.reset();
}

Reply SessionBus::call(const char* destination, const char* path, const char* interface,
                       const char* method, const char* types, ...) {
    va_list arguments;
    va_start(arguments, types);
    Reply reply =
        callMethod(connection_.get(), destination, path, interface, method, types, arguments);
    va_end(arguments);
    return reply;
}

// True means that sd-bus accepted the message for sending, not that the receiver got it or acted
// on it.
bool SessionBus::send(const char* destination, const char* path, const char* interface,
                      const char* method, const char* types, ...) {
    sd_bus_message* created = nullptr;
    if (sd_bus_message_new_method_call(connection_.get(), &created, destination, path, interface,
                                       method) < 0) {
        return false;
    }
    const Message call(created);
    va_list arguments;
    va_start(arguments, types);
    const bool built = *types == '\0' || sd_bus_message_appendv(call.get(), types, arguments) >= 0;
    va_end(arguments);
    // Marks the call as needing no answer, so the receiver need not send one and nothing here
    // waits for it.
    return built && sd_bus_message_set_expect_reply(call.get(), 0) >= 0 &&
           sd_bus_send(connection_.get(), call.get(), nullptr) >= 0;
}

Reply SessionBus::callWithOptions(
    const char* destination, const char* path, const char* interface, const char* method,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& options) {
    sd_bus_message* created = nullptr;
    if (sd_bus_message_new_method_call(connection_.get(), &created, destination, path, interface,
                                       method) < 0) {
        return {};
    }
    Message call(created);
    bool built = sd_bus_message_open_container(call.get(), 'a', "{sv}") >= 0;
    for (const auto& [key, values] : options) {
        std::vector<char*> list;
        for (const std::string& value : values) {
            list.push_back(const_cast<char*>(value.c_str()));
        }
        list.push_back(nullptr);
        built = built && sd_bus_message_open_container(call.get(), 'e', "sv") >= 0 &&
                sd_bus_message_append(call.get(), "s", key.c_str()) >= 0 &&
                sd_bus_message_open_container(call.get(), 'v', "as") >= 0 &&
                sd_bus_message_append_strv(call.get(), list.data()) >= 0 &&
                sd_bus_message_close_container(call.get()) >= 0 &&
                sd_bus_message_close_container(call.get()) >= 0;
    }
    if (!built || sd_bus_message_close_container(call.get()) < 0) {
        return {};
    }
    CallBatch batch(connection_.get());
    batch.addMessage(std::move(call));
    return std::move(batch.run().front());
}

// The null member matches each signal of the interface, and keepSignal notes its name. sd-bus
// keeps the address of signals_, so this object must stay where it is while the connection lives.
bool SessionBus::watchSignals(const char* sender, const char* path, const char* interface) {
    // The watch lives as long as the connection (no slot of its own).
    return sd_bus_match_signal(connection_.get(), nullptr, sender, path, interface, nullptr,
                               keepSignal, &signals_) >= 0;
}

std::optional<Signal> SessionBus::nextSignal(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (signals_.empty()) {
        const int processed = sd_bus_process(connection_.get(), nullptr);
        if (processed < 0) {
            return std::nullopt;
        }
        if (processed > 0) {
            continue;
        }
        std::uint64_t waitUs = UINT64_MAX;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            waitUs = static_cast<std::uint64_t>(left.count());
        }
        if (!waitForTraffic(connection_.get(), waitUs)) {
            return std::nullopt;
        }
    }
    Signal next = std::move(signals_.front());
    signals_.pop_front();
    return next;
}

void SessionBus::dropSignals() {
    // Messages that have arrived but are not yet processed are first turned into queued signals;
    // clearing before this would let them show up in a later nextSignal.
    while (sd_bus_process(connection_.get(), nullptr) > 0) {
    }
    signals_.clear();
}

std::unique_ptr<AccessibilityBus> AccessibilityBus::connect() {
    const auto session = SessionBus::connect();
    // The session connection closes on return, which does not disturb the accessibility bus with
    // its separate connection.
    return session ? session->accessibilityBus() : nullptr;
}

// The handshake goes out with the first calls: they wait for it within their own time.
std::unique_ptr<AccessibilityBus> AccessibilityBus::at(const char* address) {
    BusConnection bus = startBusAt(address);
    return bus ? std::make_unique<AccessibilityBus>(std::move(bus)) : nullptr;
}

Reply AccessibilityBus::call(const ObjectReference& object, const char* interface,
                             const char* method, const char* types, ...) {
    const std::string fullInterface = atspiInterface(interface);
    va_list arguments;
    va_start(arguments, types);
    Reply reply = callMethod(connection_.get(), object.busName.c_str(), object.path.c_str(),
                             fullInterface.c_str(), method, types, arguments);
    va_end(arguments);
    return reply;
}

// A property comes boxed in a variant, of whatever type the application gave it.
Reply AccessibilityBus::property(const ObjectReference& object, const char* interface,
                                 const char* name) {
    const std::string fullInterface = atspiInterface(interface);
    return callMethod(connection_.get(), object.busName.c_str(), object.path.c_str(),
                      propertiesInterface, "Get", "ss", fullInterface.c_str(), name)
        .ofType("v");
}

std::optional<std::string> AccessibilityBus::stringProperty(const ObjectReference& object,
                                                            const char* interface,
                                                            const char* name) {
    return stringIn(property(object, interface, name));
}

std::optional<std::int32_t> AccessibilityBus::intProperty(const ObjectReference& object,
                                                          const char* interface, const char* name) {
    return intIn(property(object, interface, name));
}

std::optional<ObjectReference> AccessibilityBus::referenceProperty(const ObjectReference& object,
                                                                   const char* interface,
                                                                   const char* name) {
    Reply reply = property(object, interface, name);
    const char* busName = nullptr;
    const char* path = nullptr;
    if (!reply.read("v", "(so)", &busName, &path)) {
        return std::nullopt;
    }
    return ObjectReference{busName, path};
}

std::optional<int> AccessibilityBus::processOf(const std::string& busName) {
    return processIn(callMethod(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s",
                                busName.c_str()));
}

std::size_t CallBatch::addCall(const char* destination, const char* path, const char* interface,
                               const char* method, const char* types, va_list arguments) {
    sd_bus_message* created = nullptr;
    Message call;
    if (sd_bus_message_new_method_call(connection_, &created, destination, path, interface,
                                       method) >= 0) {
        call.reset(created);
        if (*types != '\0' && sd_bus_message_appendv(call.get(), types, arguments) < 0) {
            call.reset();
        }
    }
    return addMessage(std::move(call));
}

std::size_t CallBatch::addMessage(Message call) {
    calls_.push_back(std::move(call));
    return calls_.size() - 1;
}

std::size_t CallBatch::add(const ObjectReference& object, const char* interface, const char* method,
                           const char* types, ...) {
    const std::string fullInterface = atspiInterface(interface);
    va_list arguments;
    va_start(arguments, types);
    const std::size_t index = addCall(object.busName.c_str(), object.path.c_str(),
                                      fullInterface.c_str(), method, types, arguments);
    va_end(arguments);
    return index;
}

std::size_t CallBatch::addTo(const char* destination, const char* path, const char* interface,
                             const char* method, const char* types, ...) {
    va_list arguments;
    va_start(arguments, types);
    const std::size_t index = addCall(destination, path, interface, method, types, arguments);
    va_end(arguments);
    return index;
}

std::size_t CallBatch::addProperty(const ObjectReference& object, const char* interface,
                                   const char* name) {
    const std::string fullInterface = atspiInterface(interface);
    return addTo(object.busName.c_str(), object.path.c_str(), propertiesInterface, "Get", "ss",
                 fullInterface.c_str(), name);
}

std::size_t CallBatch::addProcessOf(const std::string& busName) {
    return addTo("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", "s", busName.c_str());
}

void CallBatch::awaitNot(std::size_t index) {
    unawaited_.push_back(index);
}

std::vector<Reply> CallBatch::run() {
    sd_bus* bus = connection_;
    std::vector<Message> calls = std::move(calls_);
    calls_.clear();
    const std::vector<std::size_t> unawaited = std::move(unawaited_);
    unawaited_.clear();
    std::vector<Reply> replies(calls.size());
    std::vector<PendingReply> pending(calls.size());
    std::size_t owed = 0;
    // What the replies not waited for count down, which the wait does not look at.
    std::size_t owedUnawaited = 0;
    std::size_t next = 0;
    // A connection still in its handshake gets the call timeout for it.
    const Deadline handshakeDeadline = deadlineIn(callTimeoutUs);
    while (next < calls.size() || owed > 0) {
        // More calls on their way while fewer than the limit are.
        for (; next < calls.size() && owed < callsInFlight; ++next) {
            if (!calls[next]) {
                continue;
            }
            PendingReply& slot = pending[next];
            slot.reply = &replies[next];
            const bool awaited =
                std::find(unawaited.begin(), unawaited.end(), next) == unawaited.end();
            slot.owed = awaited ? &owed : &owedUnawaited;
            sendCall(bus, calls[next].get(), slot);
        }
        if (owed == 0) {
            continue;
        }
        // sd-bus answers a call whose time ran out with an error of its own, so the wait ends.
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) {
            break;
        }
        if (processed > 0) {
            continue;
        }
        std::uint64_t waitUs = UINT64_MAX;
        if (sd_bus_is_ready(bus) <= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                handshakeDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                closeUnready(bus);
                break;
            }
            waitUs = static_cast<std::uint64_t>(left.count());
        }
        if (!waitForTraffic(bus, waitUs)) {
            break;
        }
    }
    // A broken connection leaves replies owed: their slots go before the count they point to.
    pending.clear();
    return replies;
}

}  // namespace kiv::platform::atspi
