/*
 * Speaks sway's IPC protocol over a local socket and turns its JSON replies into views or a yes or
 * no. views() and run() both go through request(), which writes one framed message, reads one
 * framed reply and allows no second exchange in between. An exchange that fails midway leaves the
 * connection marked broken, and request() refuses from then on, so the caller has to connect
 * again. The parsing functions need no connection and work on the reply's text alone.
 */
#include "KivMacHelper/platform/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <nlohmann/json.hpp>

namespace kiv::platform::wayland {
namespace {

using Json = nlohmann::json;

constexpr std::string_view magic = "i3-ipc";
// The magic counts without a terminating zero: 6 bytes, then a 4-byte length and a 4-byte type, 14
// in all.
constexpr std::size_t headerSize = magic.size() + 2 * sizeof(std::uint32_t);
// Far above any tree a desktop has; a length beyond it means the stream is out of step.
constexpr std::uint32_t largestReply = 64U << 20U;

std::int64_t nowMs() {
    // The steady clock does not jump when the system time is set, so deadlines hold.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for `events` on `fd` until `deadlineMs`; false on timeout, error or hang-up alone.
bool waitFor(int fd, short events, std::int64_t deadlineMs) {
    for (;;) {
        // Worked out anew on each turn, so that signals interrupting the poll cannot stretch the
        // wait beyond the deadline.
        const std::int64_t left = deadlineMs - nowMs();
        if (left <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && (entry.revents & events) != 0;
    }
}

// The JSON accessors never throw: a field of the wrong type reads as absent.
const Json* member(const Json& object, const char* name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(name);
    return found != object.end() ? &*found : nullptr;
}

std::string stringMember(const Json& object, const char* name) {
    const Json* value = member(object, name);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::int64_t> integerMember(const Json& object, const char* name) {
    const Json* value = member(object, name);
    // A number written with a fraction, such as 3.0, is not an integer to the parser and reads as
    // absent.
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

bool booleanMember(const Json& object, const char* name) {
    const Json* value = member(object, name);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

double number(const Json& object, const char* name) {
    const Json* value = member(object, name);
    return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

Rect rectMember(const Json& object, const char* name) {
    const Json* value = member(object, name);
    if (value == nullptr) {
        return {};
    }
    // A value that is no object gives zeros here, because number() finds no members in it.
    return {{number(*value, "x"), number(*value, "y")},
            {number(*value, "width"), number(*value, "height")}};
}

// A view is a container that a client shows: only those carry a process.
std::optional<SwayView> viewOf(const Json& node) {
    const auto pid = integerMember(node, "pid");
    const std::string type = stringMember(node, "type");
    if (!pid || *pid <= 0 || (type != "con" && type != "floating_con")) {
        return std::nullopt;
    }
    SwayView view;
    view.id = integerMember(node, "id").value_or(0);
    view.pid = static_cast<ProcessId>(*pid);
    view.xwayland = stringMember(node, "shell") == "xwayland";
    view.appId = stringMember(node, "app_id");
    // sway sends a null app_id for X11 windows, which stringMember() reads as empty; their window
    // class takes its place.
    if (view.appId.empty()) {
        if (const Json* properties = member(node, "window_properties")) {
            view.appId = stringMember(*properties, "class");
        }
    }
    view.title = stringMember(node, "name");
    view.focused = booleanMember(node, "focused");
    view.floating = type == "floating_con";
    view.border = stringMember(node, "border");
    view.rect = rectMember(node, "rect");
    view.windowRect = rectMember(node, "window_rect");
    view.geometry = rectMember(node, "geometry");
    return view;
}

// Adds views in tree order: a node before its children, and tiled children before floating ones.
// The search goes on below a node that is itself a view.
void collectViews(const Json& node, std::vector<SwayView>& views, int depth) {
    // Outputs, workspaces and split containers rarely nest deeper than a few levels; the bound
    // only keeps a hostile reply from exhausting the stack.
    if (depth > 64) {
        return;
    }
    if (auto view = viewOf(node)) {
        views.push_back(std::move(*view));
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const Json* list = member(node, children);
        if (list == nullptr || !list->is_array()) {
            continue;
        }
        for (const Json& child : *list) {
            collectViews(child, views, depth + 1);
        }
    }
}


}  // namespace

std::optional<std::vector<SwayView>> parseSwayTree(std::string_view json) {
    // The last argument turns exceptions off: malformed text gives a discarded value, which is
    // checked next.
    const Json tree = Json::parse(json.begin(), json.end(), nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) {
        return std::nullopt;
    }
    // A well-formed tree without views gives an empty list, which is different from nothing, the
    // answer for a bad reply.
    std::vector<SwayView> views;
    collectViews(tree, views, 0);
    return views;
}

bool commandSucceeded(std::string_view json) {
    const Json reply = Json::parse(json.begin(), json.end(), nullptr, false);
    // sway answers with one outcome for each command in the text. An empty array must be refused
    // here, as the loop below would let it through. With outcomes true and false the result is
    // false, though the first command was carried out.
    if (reply.is_discarded() || !reply.is_array() || reply.empty()) {
        return false;
    }
    for (const Json& outcome : reply) {
        if (!booleanMember(outcome, "success")) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<SwayIpc> SwayIpc::connect() {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    return connect(path);
}

std::unique_ptr<SwayIpc> SwayIpc::connect(const std::string& path, int timeLimitMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the zero byte that the cleared address already holds: with
    // Linux's 108-byte field, 107 characters at most.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return nullptr;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    // Non-blocking, so that a stalled peer shows up as EAGAIN and the wait goes through waitFor()
    // with its deadline.
    host::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) {
        return nullptr;
    }
    // A local stream socket connects at once or not at all (EAGAIN: the backlog is full, which
    // counts as not answering).
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return nullptr;
    }
    return std::make_unique<SwayIpc>(Connected{}, std::move(socket), timeLimitMs);
}

bool SwayIpc::sendAll(std::string_view bytes, std::int64_t deadlineMs) {
    while (!bytes.empty()) {
        // A send may take only part of the bytes, and the loop goes on with the rest. MSG_NOSIGNAL
        // makes a closed peer an error here instead of a SIGPIPE that would end the process.
        const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_.get(), POLLOUT, deadlineMs)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// A stream keeps no message borders, so a reply may come in pieces. A count of zero succeeds
// without reading, which is how an empty reply passes.
bool SwayIpc::receiveExactly(char* into, std::size_t count, std::int64_t deadlineMs) {
    while (count > 0) {
        const ssize_t got = ::recv(fd_.get(), into, count, 0);
        if (got > 0) {
            into += got;
            count -= static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_.get(), POLLIN, deadlineMs)) {
                return false;
            }
        } else {
            return false;  // closed, or an error
        }
    }
    return true;
}

// Once broken_ is set, each early return leaves it set: a late or half-read reply would otherwise
// be taken for the answer to the next request.
std::optional<std::string> SwayIpc::request(MessageType type, std::string_view payload) {
    if (broken_ || payload.size() > largestReply) {
        return std::nullopt;
    }
    broken_ = true;  // until the whole exchange went through
    // One deadline covers sending, header and body together: with a limit of 1000 ms, a send that
    // takes 300 leaves 700 for the reply.
    const std::int64_t deadline = nowMs() + timeLimitMs_;

    std::string message(magic);
    // The size check above keeps this within 32 bits. Both numbers go out in the machine's own
    // byte order, as the protocol has it; the command "focus" makes a message of 6 + 4 + 4 + 5 =
    // 19 bytes.
    const auto length = static_cast<std::uint32_t>(payload.size());
    const auto code = static_cast<std::uint32_t>(type);
    message.append(reinterpret_cast<const char*>(&length), sizeof(length));
    message.append(reinterpret_cast<const char*>(&code), sizeof(code));
    message.append(payload);
    if (!sendAll(message, deadline)) {
        return std::nullopt;
    }

    // sway sends events only to clients that subscribed, so the next message is our reply.
    char header[headerSize];
    if (!receiveExactly(header, sizeof(header), deadline) ||
        std::string_view(header, magic.size()) != magic) {
        return std::nullopt;
    }
    std::uint32_t replyLength = 0;
    std::uint32_t replyType = 0;
    // Copied out rather than read in place, because the length starts at byte 6, which is not
    // aligned for a 32-bit number.
    std::memcpy(&replyLength, header + magic.size(), sizeof(replyLength));
    std::memcpy(&replyType, header + magic.size() + sizeof(replyLength), sizeof(replyType));
    // The reply repeats the request's type. The length is checked before it decides how much
    // memory to allocate.
    if (replyType != code || replyLength > largestReply) {
        return std::nullopt;
    }
    std::string reply(replyLength, '\0');
    if (!receiveExactly(reply.data(), reply.size(), deadline)) {
        return std::nullopt;
    }
    // The stream is in step again, whatever the text says: a reply that fails to parse does not
    // stop further requests.
    broken_ = false;
    return reply;
}

std::optional<std::vector<SwayView>> SwayIpc::views() {
    const auto reply = request(MessageType::getTree, {});
    return reply ? parseSwayTree(*reply) : std::nullopt;
}

// False covers both a command that sway refused, after which the connection still works, and a
// failed exchange, where the command may have been carried out all the same.
bool SwayIpc::run(const std::string& command) {
    const auto reply = request(MessageType::runCommand, command);
    return reply && commandSucceeded(*reply);
}

}  // namespace kiv::platform::wayland
