#pragma once
// sway's IPC socket ($SWAYSOCK): the layout tree, which tells each view's process, application and
// place on the screen, and commands such as focusing a view. Other wlroots compositors have no
// such socket; everything here then answers nothing.
//
// A message is the magic "i3-ipc", the payload's length and the message type (both 32-bit in the
// machine's byte order), then the JSON payload; the reply has the same shape. Every read and write
// gives up after a time limit, so that a compositor that stops answering cannot hang the helper.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/geometry.h"
#include "KivMacHelper/platform/host/file_descriptor.h"

namespace kiv::platform::wayland {

// One view (a window of a client) of sway's tree, in logical pixels.
struct SwayView {
    std::int64_t id = 0;  // the container's id, for "[con_id=N]" criteria
    ProcessId pid = 0;
    // The view's app id; for an Xwayland view, the class of its WM_CLASS. Empty when it has none.
    std::string appId;
    std::string title;
    bool xwayland = false;
    bool focused = false;
    bool floating = false;
    // "normal", "pixel", "none", or "csd" when the client draws its own decorations.
    std::string border;
    // The container on the screen; the view's content within it (relative to `rect`); and the
    // view's own geometry (sway reports its natural size there, at 0,0).
    Rect rect;
    Rect windowRect;
    Rect geometry;
    bool operator==(const SwayView&) const = default;
};

// The views of a GET_TREE reply, depth first in the tree's order (tiled children before floating
// ones at each level); nothing when the reply is no JSON object.
std::optional<std::vector<SwayView>> parseSwayTree(std::string_view json);

// Whether a RUN_COMMAND reply says every command succeeded.
bool commandSucceeded(std::string_view json);

class SwayIpc {
    struct Connected {};

public:
    enum class MessageType : std::uint32_t { runCommand = 0, getTree = 4 };

    // Nothing when $SWAYSOCK is unset or nobody listens there.
    static std::unique_ptr<SwayIpc> connect();
    // Connects to the socket at `path`; nothing when nobody listens there.
    static std::unique_ptr<SwayIpc> connect(const std::string& path, int timeLimitMs = 2000);
    // Takes `fd`, a connected socket; made by connect() only.
    SwayIpc(Connected, host::FileDescriptor fd, int timeLimitMs)
        : fd_(std::move(fd)), timeLimitMs_(timeLimitMs) {}
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    // Sends one message and returns the reply's payload; nothing when the socket fails, the reply
    // is malformed, or it does not come within the time limit. After a failure every later
    // request fails too (the stream may be out of step).
    std::optional<std::string> request(MessageType type, std::string_view payload);

    // GET_TREE, parsed.
    std::optional<std::vector<SwayView>> views();
    // RUN_COMMAND: whether sway ran `command` (e.g. "[pid=42] focus") successfully.
    bool run(const std::string& command);

private:
    bool sendAll(std::string_view bytes, std::int64_t deadlineMs);
    bool receiveExactly(char* into, std::size_t count, std::int64_t deadlineMs);

    host::FileDescriptor fd_;
    int timeLimitMs_;
    bool broken_ = false;
};

}  // namespace kiv::platform::wayland
