#include "KivMacHelper/platform/x11/x11_events.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <variant>

#include "KivMacHelper/platform/key_codes.h"

namespace kiv::platform::x11 {
namespace {


// The keysym of an Fn key that the keyboard reports (evdev's KEY_FN in the XF86 range).
constexpr KeySym fnKeysym = 0x10081000 + 0x1D0;

KeySym keysymForVirtualKey(VirtualKey key) {
    switch (key) {
        case keyV:
            return XK_v;
        case keyBackspace:
            return XK_BackSpace;
        case keyHome:
            return XK_Home;
        case keyForwardDelete:
            return XK_Delete;
        case keyLeftArrow:
            return XK_Left;
        case keyRightArrow:
            return XK_Right;
        default:
            return NoSymbol;
    }
}

bool isModifierKeysym(KeySym keysym) {
    return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || keysym == XK_ISO_Level3_Shift ||
           keysym == XK_Mode_switch;
}

std::u32string codePoints(std::u16string_view units) {
    std::u32string points;
    for (std::size_t index = 0; index < units.size(); ++index) {
        const char16_t unit = units[index];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool lowNext =
            index + 1 < units.size() && units[index + 1] >= 0xDC00 && units[index + 1] <= 0xDFFF;
        if (high && lowNext) {
            points.push_back(0x10000 + ((char32_t{unit} - 0xD800) << 10) +
                             (char32_t{units[index + 1]} - 0xDC00));
            ++index;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            points.push_back(0xFFFD);
        } else {
            points.push_back(unit);
        }
    }
    return points;
}

class X11EventSource final : public EventSource {};

struct KeyAction {
    VirtualKey key = 0;
    bool down = false;
    EventFlags flags = 0;
    std::u16string text;
};

struct MouseAction {
    MouseEventType type = MouseEventType::mouseMoved;
    Point location;
};

class X11Event final : public Event {
public:
    explicit X11Event(std::variant<KeyAction, MouseAction> action) : action_(std::move(action)) {}
    void setFlags(EventFlags flags) override {
        if (auto* key = std::get_if<KeyAction>(&action_)) {
            key->flags = flags;
        }
    }
    void setUnicodeString(std::u16string_view units) override {
        if (auto* key = std::get_if<KeyAction>(&action_)) {
            key->text = units;
        }
    }
    const std::variant<KeyAction, MouseAction>& action() const { return action_; }

private:
    std::variant<KeyAction, MouseAction> action_;
};

class RawTappedEvent final : public TappedEvent {
public:
    RawTappedEvent(std::int64_t keycode, std::int64_t button, bool repeat, EventFlags flags)
        : keycode_(keycode), button_(button), repeat_(repeat), flags_(flags) {}
    std::int64_t integerValueField(EventField field) const override {
        switch (field) {
            case EventField::keyboardKeycode:
                return keycode_;
            case EventField::mouseButtonNumber:
                return button_;
            case EventField::keyboardAutorepeat:
                return repeat_ ? 1 : 0;
        }
        return 0;
    }
    EventFlags flags() const override { return flags_; }

private:
    std::int64_t keycode_;
    std::int64_t button_;
    bool repeat_;
    EventFlags flags_;
};

}  // namespace

class X11Events::Tap final : public EventTap {
public:
    Tap(X11Events& events, EventMask mask, EventTapCallback callback)
        : events_(events), mask_(mask), callback_(std::move(callback)) {
        events_.taps_.push_back(this);
    }
    ~Tap() override { std::erase(events_.taps_, this); }

    void deliver(EventType type, const TappedEvent& event) const {
        if (enabled && (mask_ & eventMaskBit(type)) != 0) {
            callback_(type, event);
        }
    }
    bool enabled = false;

private:
    X11Events& events_;
    EventMask mask_;
    EventTapCallback callback_;
};

X11Events::X11Events(const DisplayConnection& display, Clock& clock, X11EventHooks hooks)
    : display_(display), clock_(clock), hooks_(std::move(hooks)) {
    keyboard_ = std::make_unique<KeyboardMap>(display_.get(), [this] { waitUntilHandled(); });
}

X11Events::~X11Events() {
    // Keys still lent are given back after the application has read what they typed.
    keyboard_.reset();
}

std::unique_ptr<EventSource> X11Events::createEventSource(EventSourceState) {
    return std::make_unique<X11EventSource>();
}

std::unique_ptr<Event> X11Events::createKeyboardEvent(const EventSource*, VirtualKey key,
                                                      bool keyDown) {
    return std::make_unique<X11Event>(KeyAction{key, keyDown, 0, {}});
}

std::unique_ptr<Event> X11Events::createMouseEvent(const EventSource*, MouseEventType type,
                                                   Point location, MouseButton) {
    return std::make_unique<X11Event>(MouseAction{type, location});
}

bool X11Events::post(EventTapLocation, const Event& event) {
    const auto* ours = dynamic_cast<const X11Event*>(&event);
    if (ours == nullptr) {
        return false;
    }
    if (hooks_.beforePost) {
        hooks_.beforePost();
    }
    posted_ = true;
    Display* display = display_.get();
    if (const auto* key = std::get_if<KeyAction>(&ours->action())) {
        if (!key->text.empty()) {
            // The press types the whole text; its release has nothing left to do.
            if (key->down) {
                typeText(key->text);
            }
        } else {
            postKey(key->key, key->down, key->flags);
        }
    } else {
        const auto& mouse = std::get<MouseAction>(ours->action());
        XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(mouse.location.x),
                             static_cast<int>(mouse.location.y), CurrentTime);
        if (mouse.type != MouseEventType::mouseMoved) {
            XTestFakeButtonEvent(display, Button1, mouse.type == MouseEventType::leftMouseDown,
                                 CurrentTime);
        }
    }
    XSync(display, False);
    return true;
}

std::vector<KeySym> X11Events::modifierKeysFor(VirtualKey key, EventFlags flags) {
    std::vector<KeySym> modifiers;
    if ((flags & (flagCommand | flagControl)) != 0) {
        modifiers.push_back(XK_Control_L);
    }
    const bool terminalPaste = key == keyV && (flags & flagCommand) != 0 &&
                               hooks_.frontmostUsesTerminalKeys &&
                               hooks_.frontmostUsesTerminalKeys();
    if ((flags & flagShift) != 0 || terminalPaste) {
        modifiers.push_back(XK_Shift_L);
    }
    if ((flags & flagOption) != 0) {
        modifiers.push_back(XK_Alt_L);
    }
    return modifiers;
}

void X11Events::withModifiers(const std::vector<KeySym>& modifiers,
                              const std::function<void()>& body) {
    std::vector<KeyCode> pressed;
    for (const KeySym modifier : modifiers) {
        if (const auto stroke = keyboard_->existingStrokeFor(modifier)) {
            pressKey(stroke->keycode, true);
            pressed.push_back(stroke->keycode);
        }
    }
    body();
    for (auto keycode = pressed.rbegin(); keycode != pressed.rend(); ++keycode) {
        pressKey(*keycode, false);
    }
}

void X11Events::postKey(VirtualKey key, bool keyDown, EventFlags flags) {
    const auto stroke = keyboard_->existingStrokeFor(keysymForVirtualKey(key));
    if (!stroke) {
        return;
    }
    withModifiers(modifierKeysFor(key, flags), [&] { pressKey(stroke->keycode, keyDown); });
}

void X11Events::typeText(std::u16string_view units) {
    for (const char32_t codePoint : codePoints(units)) {
        const auto stroke = keyboard_->strokeFor(keysymForCodePoint(codePoint));
        if (!stroke) {
            continue;
        }
        const std::vector<KeySym> shift =
            stroke->shift ? std::vector<KeySym>{XK_Shift_L} : std::vector<KeySym>{};
        withModifiers(shift, [&] {
            pressKey(stroke->keycode, true);
            pressKey(stroke->keycode, false);
        });
    }
}

void X11Events::pressKey(KeyCode keycode, bool press) {
    XTestFakeKeyEvent(display_.get(), keycode, press ? True : False, CurrentTime);
}

bool X11Events::settlePostedInput() {
    if (!posted_) {
        return false;
    }
    posted_ = false;
    waitUntilHandled();
    return true;
}

void X11Events::waitUntilHandled() {
    Display* display = display_.get();
    XSync(display, False);
    const auto window = hooks_.activeWindow ? hooks_.activeWindow() : std::nullopt;
    if (!window) {
        return;
    }
    XSelectInput(display, display_.root(), SubstructureNotifyMask);
    const Atom protocols = display_.atom("WM_PROTOCOLS");
    const Atom ping = display_.atom("_NET_WM_PING");
    const long token = ++pings_;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = *window;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(ping);
    request.xclient.data.l[1] = token;
    request.xclient.data.l[2] = static_cast<long>(*window);
    {
        TrappedErrors errors(display);
        XSendEvent(display, *window, False, NoEventMask, &request);
        if (errors.failed()) {
            return;
        }
    }
    const double deadline = clock_.now() + 1.0;
    while (clock_.now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                event.xclient.data.l[1] == token) {
                return;
            }
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 10);
    }
}

EventFlags X11Events::flagsState(EventSourceState) {
    XkbStateRec state{};
    if (XkbGetState(display_.get(), XkbUseCoreKbd, &state) != Success) {
        return 0;
    }
    const unsigned int mods = state.mods;
    EventFlags flags = 0;
    flags |= (mods & ShiftMask) != 0 ? flagShift : 0;
    flags |= (mods & ControlMask) != 0 ? flagControl : 0;
    flags |= (mods & Mod1Mask) != 0 ? flagOption : 0;
    flags |= (mods & Mod4Mask) != 0 ? flagCommand : 0;
    flags |= fnDown_ ? flagFn : 0;
    return flags;
}

std::unique_ptr<EventTap> X11Events::createEventTap(EventTapLocation, EventTapPlacement,
                                                    EventTapOptions, EventMask mask,
                                                    EventTapCallback callback) {
    Display* display = display_.get();
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &inputOpcode_, &event, &error)) {
        return nullptr;
    }
    int major = 2;
    int minor = 0;
    if (XIQueryVersion(display, &major, &minor) != Success) {
        return nullptr;
    }
    // Modifier changes are only worth listening to for Fn, and most X keyboards have no Fn key
    // the server can see.
    if ((mask & eventMaskBit(EventType::flagsChanged)) != 0 && !keyboard_->hasKeysym(fnKeysym)) {
        return nullptr;
    }
    return std::make_unique<Tap>(*this, mask, std::move(callback));
}

void X11Events::enableTap(EventTap& tap, bool enable) {
    if (auto* ours = dynamic_cast<Tap*>(&tap)) {
        ours->enabled = enable;
    }
}

void X11Events::runLoopRun() {
    if (taps_.empty()) {
        return;
    }
    Display* display = display_.get();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, display_.root(), &mask, 1);
    XSync(display, False);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            dispatch(event);
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (poll(&connection, 1, -1) < 0 || (connection.revents & (POLLHUP | POLLERR)) != 0) {
            return;
        }
    }
}

void X11Events::dispatch(const XEvent& event) {
    Display* display = display_.get();
    XGenericEventCookie cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != inputOpcode_ ||
        !XGetEventData(display, &cookie)) {
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    const int type = cookie.evtype;
    const auto keycode = static_cast<KeyCode>(raw->detail);
    std::optional<EventType> tapped;
    std::int64_t button = 0;
    bool repeat = false;
    if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
        const KeySym keysym = XkbKeycodeToKeysym(display, keycode, 0, 0);
        const bool press = type == XI_RawKeyPress;
        const bool wasDown =
            std::find(heldKeys_.begin(), heldKeys_.end(), keycode) != heldKeys_.end();
        // A press of a key that is already down is the key repeating.
        repeat = press && wasDown;
        if (press && !wasDown) {
            heldKeys_.push_back(keycode);
        } else if (!press) {
            std::erase(heldKeys_, keycode);
        }
        if (keysym == fnKeysym) {
            fnDown_ = press;
            tapped = repeat ? std::nullopt : std::optional(EventType::flagsChanged);
        } else if (isModifierKeysym(keysym)) {
            tapped = repeat ? std::nullopt : std::optional(EventType::flagsChanged);
        } else {
            tapped = press ? EventType::keyDown : EventType::keyUp;
        }
    } else if (type == XI_RawButtonPress) {
        // Buttons 4 to 7 are the scroll wheel's steps, not presses.
        switch (raw->detail) {
            case Button1:
                tapped = EventType::leftMouseDown;
                break;
            case Button3:
                tapped = EventType::rightMouseDown;
                button = 1;
                break;
            case Button2:
                tapped = EventType::otherMouseDown;
                button = 2;
                break;
            default:
                if (raw->detail > 7) {
                    tapped = EventType::otherMouseDown;
                    button = raw->detail - 5;
                }
        }
    }
    if (tapped) {
        const RawTappedEvent tappedEvent(keycode, button, repeat, flagsState({}));
        const auto taps = taps_;
        for (const Tap* tap : taps) {
            tap->deliver(*tapped, tappedEvent);
        }
    }
    XFreeEventData(display, &cookie);
}

}  // namespace kiv::platform::x11
