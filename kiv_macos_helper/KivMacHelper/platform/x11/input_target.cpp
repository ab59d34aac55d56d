#include "KivMacHelper/platform/x11/input_target.h"

namespace kiv::platform::x11 {
namespace {

// A window tree deeper than this is not one a toolkit makes: its walk is given up.
constexpr int deepestTopLevelWalk = 64;

Bool isNotice(Display*, XEvent* event, XPointer target) {
    return reinterpret_cast<const InputTarget*>(target)->concerns(*event) ? True : False;
}

}  // namespace

void InputTarget::pin() {
    if (pinned_) {
        return;
    }
    pinned_ = true;
    display_.listenOnRoot(PropertyChangeMask);
    auto active = display_.windowProperty(display_.root(), "_NET_ACTIVE_WINDOW");
    managed_ = active.has_value();
    if (!active) {
        active = focusedTopLevel();
    }
    if (!active) {
        return;
    }
    window_ = *active;
    Display* display = display_.get();
    TrappedErrors errors(display);
    XSelectInput(display, window_,
                 StructureNotifyMask | (managed_ ? NoEventMask : FocusChangeMask));
    // The listening began after the window was read: it is asked once more, so that a change in
    // between is not missed. The reply comes after any error of the selection, which tells a
    // window gone before it could be listened to.
    const bool stillActive = confirmActive();
    lost_ = !stillActive || errors.failedSoFar();
}

bool InputTarget::stillInFront() {
    if (window_ == None || lost_) {
        return !lost_;
    }
    takeNotices();
    if (!lost_ && changeNoticed_) {
        changeNoticed_ = false;
        lost_ = !confirmActive();
    }
    return !lost_;
}

std::optional<Window> InputTarget::window() const {
    if (window_ == None || lost_) {
        return std::nullopt;
    }
    return window_;
}

bool InputTarget::concerns(const XEvent& event) const {
    if (window_ == None) {
        return false;
    }
    switch (event.type) {
        case PropertyNotify:
            return event.xproperty.window == display_.root();
        case FocusIn:
        case FocusOut:
            return event.xfocus.window == window_;
        case DestroyNotify:
        case UnmapNotify:
        case MapNotify:
        case ConfigureNotify:
        case ReparentNotify:
        case GravityNotify:
        case CirculateNotify:
            // What the window's own structure listening brings, addressed to the window itself.
            return event.xany.window == window_;
        default:
            return false;
    }
}

void InputTarget::note(const XEvent& event) {
    if (window_ == None || lost_) {
        return;
    }
    switch (event.type) {
        case DestroyNotify:
            lost_ = event.xdestroywindow.window == window_;
            break;
        case UnmapNotify:
            lost_ = event.xunmap.window == window_;
            break;
        case PropertyNotify:
            changeNoticed_ =
                changeNoticed_ || (managed_ && event.xproperty.window == display_.root() &&
                                   event.xproperty.atom == display_.atom("_NET_ACTIVE_WINDOW"));
            break;
        case FocusOut:
            changeNoticed_ = changeNoticed_ || (!managed_ && event.xfocus.window == window_);
            break;
        default:
            break;
    }
}

std::optional<Window> InputTarget::activeNow() const {
    if (auto active = display_.windowProperty(display_.root(), "_NET_ACTIVE_WINDOW")) {
        return active;
    }
    return focusedTopLevel();
}

// The focus may rest on a child of the top level (Xt, Tk): its ancestors are walked up to the one
// whose parent is the root.
std::optional<Window> InputTarget::focusedTopLevel() const {
    Display* display = display_.get();
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    Window current = focus;
    for (int depth = 0; depth < deepestTopLevelWalk; ++depth) {
        if (current == None || current == PointerRoot || current == display_.root()) {
            return std::nullopt;
        }
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root) {
            return current;
        }
        current = parent;
    }
    return std::nullopt;
}

void InputTarget::takeNotices() {
    Display* display = display_.get();
    XSync(display, False);
    // Takes only its own events: the ping waits' answers and the user's input stay queued for
    // their readers.
    XEvent event;
    while (!lost_ && XCheckIfEvent(display, &event, isNotice, reinterpret_cast<XPointer>(this))) {
        note(event);
    }
}

bool InputTarget::confirmActive() {
    const auto active = managed_ ? display_.windowProperty(display_.root(), "_NET_ACTIVE_WINDOW")
                                 : focusedTopLevel();
    return active == window_;
}

}  // namespace kiv::platform::x11
