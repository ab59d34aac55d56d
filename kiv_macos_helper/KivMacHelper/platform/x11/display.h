#pragma once
// One connection to the X server, with the few property reads the backend needs. Xlib stays
// behind this file and the other files of this folder; nothing outside it includes an X header.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform::x11 {

class DisplayConnection {
public:
    // Nothing when no X server answers at `name` (nullptr: the DISPLAY variable).
    static std::unique_ptr<DisplayConnection> open(const char* name = nullptr);
    // Takes ownership of an open connection. While it lives, an X protocol error is noted for
    // TrappedErrors instead of ending the process, as Xlib's default handler would.
    explicit DisplayConnection(Display* display);
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    ~DisplayConnection();

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    // The name to reach the same server from another process, e.g. ":5".
    std::string name() const;
    // The atoms this backend names are interned together the first time one is asked for: one
    // round trip for all of them. Others take a round trip each, once (Xlib keeps them).
    Atom atom(const char* name) const;

    // A window property of format 32 as numbers; nothing when absent or of another type.
    std::optional<std::vector<unsigned long>> cardinals(Window window, const char* property,
                                                        Atom type) const;
    std::optional<Window> windowProperty(Window window, const char* property) const;
    // The raw bytes of a format-8 property of any type.
    std::optional<std::string> bytes(Window window, const char* property) const;

    // The process of the client that created `window`, as the server knows it (X-Resource);
    // nothing when it cannot tell (a client connected over the network) or lacks the extension.
    std::optional<pid_t> clientProcess(Window window) const;

    // Adds `mask` to the events this connection takes from the root window: its readers each
    // listen for their own, and a selection replaces the one before.
    void listenOnRoot(long mask) const;

private:
    Display* display_;
    mutable long rootMask_ = NoEventMask;
    int (*previousHandler_)(Display*, XErrorEvent*);
    mutable bool atomsInterned_ = false;
};

// Whether a request made since this object was made failed: a window can vanish between two
// requests. Errors are told apart by the requests' serial numbers, so making one costs nothing;
// only asking waits for the server. Needs the handler that a DisplayConnection installs.
class TrappedErrors {
public:
    explicit TrappedErrors(Display* display);
    TrappedErrors(const TrappedErrors&) = delete;
    TrappedErrors& operator=(const TrappedErrors&) = delete;
    // Waits for the server to answer everything sent so far; whether any of it failed.
    bool failed();
    // Whether a failure has come back already, without waiting for the server: for a caller that
    // reads the connection anyway.
    bool failedSoFar() const;

private:
    Display* display_;
    unsigned long firstSerial_;
};

// Holds the server for this object's life: no request of another client (a window closing, the
// window manager giving the focus away) is handled meanwhile. Costs nothing until the connection
// is next flushed; released, and flushed, when this object goes.
class ServerGrab {
public:
    explicit ServerGrab(Display* display) : display_(display) { XGrabServer(display_); }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;
    ~ServerGrab() {
        XUngrabServer(display_);
        XFlush(display_);
    }

private:
    Display* display_;
};

}  // namespace kiv::platform::x11
