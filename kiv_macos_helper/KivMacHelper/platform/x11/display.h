#pragma once
// One connection to the X server, with the few property reads the backend needs. Xlib stays
// behind this file and the other files of this folder; nothing outside it includes an X header.

#include <X11/Xlib.h>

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
    // Takes ownership of an open connection.
    explicit DisplayConnection(Display* display) : display_(display) {}
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    ~DisplayConnection();

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    // The name to reach the same server from another process, e.g. ":5".
    std::string name() const;
    Atom atom(const char* name) const;

    // A window property of format 32 as numbers; nothing when absent or of another type.
    std::optional<std::vector<unsigned long>> cardinals(Window window, const char* property,
                                                        Atom type) const;
    std::optional<Window> windowProperty(Window window, const char* property) const;
    // The raw bytes of a format-8 property of any type.
    std::optional<std::string> bytes(Window window, const char* property) const;

private:
    Display* display_;
};

// Turns X protocol errors into a flag instead of the default handler's exit: a window can vanish
// between two requests. While one lives, errors are counted and the program goes on.
class TrappedErrors {
public:
    explicit TrappedErrors(Display* display);
    TrappedErrors(const TrappedErrors&) = delete;
    TrappedErrors& operator=(const TrappedErrors&) = delete;
    ~TrappedErrors();
    // Waits for the server to answer everything sent so far; whether any of it failed.
    bool failed();

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
    long countBefore_;
};

}  // namespace kiv::platform::x11
