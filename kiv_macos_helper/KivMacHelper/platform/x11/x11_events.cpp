#include "KivMacHelper/platform/x11/x11_events.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <variant>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::x11 {
namespace {

// How long an application gets to answer a ping: one that takes longer is hung or ignores pings,
// and waiting on for it would only stall the helper.
constexpr double pingTimeout = 1.0;
// How often the wait for the answer looks at the clock while nothing arrives.
constexpr int pingPollMs = 10;
// A window that does not answer pings gets this long to read the keys sent before; nothing tells
// when it has.
constexpr double unpingableSettle = 0.05;
// LibreOffice's writer keeps the characters it gets as keys in a buffer while more keys wait, and
// inserts those beyond the Basic Multilingual Plane, which come to it as input-method text, at
// once: such a character overtakes the ones typed before it unless they have left the buffer.
// The toolkit answers a ping as soon as it reads it, but hands the events it read on one per pass
// of its main loop, and each ping answered is one more pass: so before such a character there are
// as many pings as events were sent since the last time, and a few more.
constexpr int extraDrainingPings = 2;
constexpr int mostDrainingPings = 256;
// And the writer empties its buffer on a timer as well, once no more keys wait.
constexpr double bufferFlush = 0.05;

bool isBeyondBmp(std::u16string_view text) {
    return std::ranges::any_of(text, [](char16_t unit) { return unit >= 0xD800 && unit < 0xE000; });
}

// The keysym of an Fn key that the keyboard reports (evdev's KEY_FN in the XF86 range).
constexpr KeySym fnKeysym = 0x10081000 + 0x1D0;

bool isModifierKeysym(KeySym keysym) {
    return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || keysym == XK_ISO_Level3_Shift ||
           keysym == XK_Mode_switch;
}

// A key going down or up; a press of a key that is already down is the key repeating, and a
// modifier that repeats changes nothing.
std::optional<TappedInput> tappedKey(KeySym keysym, bool press, bool wasDown) {
    const bool repeat = press && wasDown;
    if (keysym == fnKeysym || isModifierKeysym(keysym)) {
        return repeat ? std::nullopt : std::optional(TappedInput{EventType::flagsChanged});
    }
    return TappedInput{press ? EventType::keyDown : EventType::keyUp, 0, repeat};
}

// Buttons 4 to 7 are the scroll wheel's steps, not presses.
std::optional<TappedInput> tappedButton(int button) {
    switch (button) {
        case Button1:
            return TappedInput{EventType::leftMouseDown};
        case Button3:
            return TappedInput{EventType::rightMouseDown, 1};
        case Button2:
            return TappedInput{EventType::otherMouseDown, 2};
        default:
            if (button > 7) {
                return TappedInput{EventType::otherMouseDown, button - 5};
            }
            return std::nullopt;
    }
}

// The data of an XInput event, fetched from the connection and freed when done.
class RawEventData {
public:
    RawEventData(Display* display, const XEvent& event, int inputOpcode)
        : display_(display), cookie_(event.xcookie) {
        fetched_ = cookie_.type == GenericEvent && cookie_.extension == inputOpcode &&
                   XGetEventData(display_, &cookie_);
    }
    RawEventData(const RawEventData&) = delete;
    RawEventData& operator=(const RawEventData&) = delete;
    ~RawEventData() {
        if (fetched_) {
            XFreeEventData(display_, &cookie_);
        }
    }
    // Nothing when the event is not one of XInput's.
    const XIRawEvent* get() const {
        return fetched_ ? static_cast<const XIRawEvent*>(cookie_.data) : nullptr;
    }
    int type() const { return cookie_.evtype; }

private:
    Display* display_;
    XGenericEventCookie cookie_;
    bool fetched_ = false;
};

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

std::optional<KeyPlan> planFor(const KeyAction& key, const KeyboardMap& keyboard,
                               const X11EventHooks& hooks) {
    if (!key.text.empty() || key.key == keyUnicodeText) {
        // The press types the whole text; its release has nothing left to do.
        return key.down ? planText(keyboard.layout(), keyboard.loans(), key.text) : KeyPlan{};
    }
    // Asking which application is in front takes a round trip: only the paste shortcut needs it.
    const bool paste = isPasteShortcut(key.key, key.flags);
    if (paste && hooks.frontmostTypesPastes && hooks.frontmostTypesPastes()) {
        if (!key.down) {
            return KeyPlan{};
        }
        // Text from another program cannot be typed: the paste fails rather than do nothing.
        const auto text = hooks.pastedText ? hooks.pastedText() : std::nullopt;
        return text ? planText(keyboard.layout(), keyboard.loans(), text::toUtf16(*text))
                    : std::nullopt;
    }
    const bool terminalKeys =
        paste && hooks.frontmostUsesTerminalKeys && hooks.frontmostUsesTerminalKeys();
    return planKey(keyboard.layout(), key.key, key.down, key.flags, terminalKeys);
}

bool postMouse(Display* display, const MouseAction& mouse) {
    TrappedErrors errors(display);
    bool sent =
        XTestFakeMotionEvent(display, DefaultScreen(display), static_cast<int>(mouse.location.x),
                             static_cast<int>(mouse.location.y), CurrentTime) != 0;
    if (sent && mouse.type != MouseEventType::mouseMoved) {
        sent = XTestFakeButtonEvent(display, Button1, mouse.type == MouseEventType::leftMouseDown,
                                    CurrentTime) != 0;
    }
    return !errors.failed() && sent;
}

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
    : display_(display), clock_(clock), hooks_(std::move(hooks)) {}

// Read from the server on first use: most commands that post nothing never need it.
KeyboardMap& X11Events::keyboard() {
    if (!keyboard_) {
        keyboard_ = std::make_unique<KeyboardMap>(display_.get(), [this] { waitUntilHandled(); });
    }
    return *keyboard_;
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
    if (const auto* key = std::get_if<KeyAction>(&ours->action())) {
        if (key->down && isBeyondBmp(key->text) && hooks_.frontmostProcessToolkit &&
            hooks_.frontmostProcessToolkit() == "LibreOffice") {
            const int pings = std::min(eventsSincePings_ + extraDrainingPings, mostDrainingPings);
            for (int ping = 0; ping < pings; ++ping) {
                waitUntilHandled();
            }
            eventsSincePings_ = 0;
            clock_.sleep(bufferFlush);
        }
        // A text with a character that cannot be typed is refused whole, before any of it is sent.
        const auto plan = planFor(*key, keyboard(), hooks_);
        return plan && carryOut(*plan);
    }
    return postMouse(display_.get(), std::get<MouseAction>(ours->action()));
}

// Sends the steps in order and stops at the first that XTest refuses. Keys the plan pressed are
// released again when it fails, so that none stays held.
bool X11Events::carryOut(const KeyPlan& plan) {
    if (plan.empty()) {
        return true;
    }
    // Without the trap, a request the server rejects would end the process in Xlib's handler.
    TrappedErrors errors(display_.get());
    std::vector<KeyCode> held;
    bool sent = true;
    for (const KeyStep& step : plan) {
        sent = perform(step, held);
        if (!sent) {
            break;
        }
    }
    const bool delivered = !errors.failed() && sent;
    if (!delivered) {
        for (auto keycode = held.rbegin(); keycode != held.rend(); ++keycode) {
            XTestFakeKeyEvent(display_.get(), *keycode, False, CurrentTime);
        }
    }
    return delivered;
}

bool X11Events::perform(const KeyStep& step, std::vector<KeyCode>& held) {
    switch (step.action) {
        case KeyStep::Action::press:
            if (XTestFakeKeyEvent(display_.get(), step.keycode, True, CurrentTime) == 0) {
                return false;
            }
            ++eventsSincePings_;
            held.push_back(step.keycode);
            return true;
        case KeyStep::Action::release:
            std::erase(held, step.keycode);
            ++eventsSincePings_;
            return XTestFakeKeyEvent(display_.get(), step.keycode, False, CurrentTime) != 0;
        case KeyStep::Action::lend:
        case KeyStep::Action::reclaim:
        case KeyStep::Action::acknowledge:
            // A new map reaches the application as an event too.
            eventsSincePings_ += step.action == KeyStep::Action::acknowledge ? 0 : 1;
            keyboard().apply(step);
            return true;
    }
    return false;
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
    XSync(display_.get(), False);
    const auto window = hooks_.activeWindow ? hooks_.activeWindow() : std::nullopt;
    if (!window) {
        return;
    }
    // A ping to a window that does not list it among its protocols is a message it does not
    // expect: xterm, for one, reads any WM_PROTOCOLS message as a request to close.
    if (!answersPings(*window)) {
        clock_.sleep(unpingableSettle);
        return;
    }
    if (const auto token = sendPing(*window)) {
        awaitPong(*token);
    }
}

bool X11Events::answersPings(Window window) {
    Display* display = display_.get();
    TrappedErrors errors(display);
    Atom* protocols = nullptr;
    int count = 0;
    const bool read = XGetWMProtocols(display, window, &protocols, &count) != 0;
    const std::unique_ptr<Atom, int (*)(void*)> owned(protocols, XFree);
    if (errors.failed() || !read) {
        return false;
    }
    const Atom ping = display_.atom("_NET_WM_PING");
    return std::find(protocols, protocols + count, ping) != protocols + count;
}

// Asks `window` for a _NET_WM_PING answer; the ping's token, nothing when the window is gone.
std::optional<long> X11Events::sendPing(Window window) {
    Display* display = display_.get();
    // The answer goes to the root window with one of two event masks, depending on the toolkit
    // (Qt's is seen only by structure listeners), so listen for both.
    XSelectInput(display, display_.root(), SubstructureNotifyMask | StructureNotifyMask);
    const long token = ++pings_;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = display_.atom("WM_PROTOCOLS");
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(display_.atom("_NET_WM_PING"));
    request.xclient.data.l[1] = token;
    request.xclient.data.l[2] = static_cast<long>(window);
    TrappedErrors errors(display);
    XSendEvent(display, window, False, NoEventMask, &request);
    if (errors.failed()) {
        return std::nullopt;
    }
    return token;
}

void X11Events::awaitPong(long token) {
    Display* display = display_.get();
    const Atom protocols = display_.atom("WM_PROTOCOLS");
    const Atom ping = display_.atom("_NET_WM_PING");
    const double deadline = clock_.now() + pingTimeout;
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
        poll(&connection, 1, pingPollMs);
    }
}

EditingUnits X11Events::editingUnits() {
    const bool terminal = hooks_.frontmostUsesTerminalKeys && hooks_.frontmostUsesTerminalKeys();
    return atspi::editingUnitsFor(hooks_.frontmostToolkit ? hooks_.frontmostToolkit() : "",
                           hooks_.frontmostProcessToolkit ? hooks_.frontmostProcessToolkit() : "",
                           terminal);
}

// KDE's text editor takes a typed character only when its first UTF-16 unit is printable, which
// a high surrogate is not: everything beyond the Basic Multilingual Plane is dropped.
bool X11Events::takesTypedCharacter(std::u16string_view character) {
    return !isBeyondBmp(character) || !hooks_.frontmostProcessToolkit ||
           hooks_.frontmostProcessToolkit() != "KTextEditor";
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
    if ((mask & eventMaskBit(EventType::flagsChanged)) != 0 && !keyboard().hasKeysym(fnKeysym)) {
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
    const RawEventData data(display_.get(), event, inputOpcode_);
    const XIRawEvent* raw = data.get();
    if (raw == nullptr) {
        return;
    }
    const auto keycode = static_cast<KeyCode>(raw->detail);
    std::optional<TappedInput> input;
    switch (data.type()) {
        case XI_RawKeyPress:
        case XI_RawKeyRelease:
            input = noteKey(keycode, data.type() == XI_RawKeyPress);
            break;
        case XI_RawButtonPress:
            input = tappedButton(raw->detail);
            break;
        default:
            break;
    }
    if (input) {
        deliver(*input, keycode);
    }
}

// Keeps track of the keys held down, Fn among them; what the taps are told of the key.
std::optional<TappedInput> X11Events::noteKey(KeyCode keycode, bool press) {
    const KeySym keysym = XkbKeycodeToKeysym(display_.get(), keycode, 0, 0);
    const bool wasDown = std::find(heldKeys_.begin(), heldKeys_.end(), keycode) != heldKeys_.end();
    if (press && !wasDown) {
        heldKeys_.push_back(keycode);
    } else if (!press) {
        std::erase(heldKeys_, keycode);
    }
    if (keysym == fnKeysym) {
        fnDown_ = press;
    }
    return tappedKey(keysym, press, wasDown);
}

void X11Events::deliver(const TappedInput& input, KeyCode keycode) {
    const RawTappedEvent tappedEvent(keycode, input.button, input.repeat, flagsState({}));
    const auto taps = taps_;
    for (const Tap* tap : taps) {
        tap->deliver(input.type, tappedEvent);
    }
}

}  // namespace kiv::platform::x11
