#include "KivMacHelper/platform/x11/x11_events.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <memory>
#include <variant>
#include <vector>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/platform/linux/keysyms.h"
#include "KivMacHelper/platform/linux/recorded_event.h"
#include "KivMacHelper/platform/rect_geometry.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::x11 {
namespace {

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

bool typesText(const KeyAction& key) {
    return !key.text.empty() || key.key == keyUnicodeText;
}

// Asking which application is in front takes a round trip: only the paste shortcut needs it.
bool pasteTyped(const KeyAction& key, atspi::FrontmostApplication& frontmost) {
    return !typesText(key) && keysyms::isPasteShortcut(key.key, key.flags) &&
           frontmost.typesPastes();
}

// LibreOffice inserts a character beyond the BMP at once, so within one character as well (a
// joiner before an emoji) the BMP code points before it must have left the writer's buffer:
// the text is cut before every code point beyond the BMP that follows one within it.
std::vector<std::u16string_view> piecesDrainedApart(std::u16string_view text) {
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    bool afterBmp = false;
    for (std::size_t at = 0; at < text.size();) {
        // A high surrogate with its low one after it.
        const bool beyond = (text[at] & 0xFC00U) == 0xD800U && at + 1 < text.size();
        if (beyond && afterBmp) {
            pieces.push_back(text.substr(start, at - start));
            start = at;
        }
        afterBmp = !beyond;
        at += beyond ? 2 : 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::optional<KeyPlan> planFor(const KeyAction& key, const KeyboardMap& keyboard,
                               atspi::FrontmostApplication& frontmost, X11Pasteboard& pasteboard,
                               std::u16string_view ahead, bool typedPaste) {
    if (typesText(key)) {
        // The press types the whole text; its release has nothing left to do.
        return key.down ? planText(keyboard.layout(), keyboard.loans(), key.text, ahead)
                        : KeyPlan{};
    }
    const bool paste = keysyms::isPasteShortcut(key.key, key.flags);
    if (typedPaste) {
        if (!key.down) {
            return KeyPlan{};
        }
        // Text from another program cannot be typed: the paste fails rather than do nothing.
        const auto text = pasteboard.writtenText();
        return text ? planText(keyboard.layout(), keyboard.loans(), text::toUtf16(*text))
                    : std::nullopt;
    }
    if (!paste) {
        return planKey(keyboard.layout(), keyboard.loans(), key.key, key.down, key.flags, false);
    }
    switch (frontmost.pasteChord()) {
        case atspi::PasteChord::shiftInsert:
            return planKey(keyboard.layout(), keyboard.loans(), keyHelp, key.down, flagShift,
                           false);
        case atspi::PasteChord::controlShiftV:
            return planKey(keyboard.layout(), keyboard.loans(), key.key, key.down, key.flags, true);
        case atspi::PasteChord::controlV:
            break;
    }
    return planKey(keyboard.layout(), keyboard.loans(), key.key, key.down, key.flags, false);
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

X11Events::X11Events(const DisplayConnection& display, Clock& clock, InputTarget& target,
                     HolderSync& holderSync, X11PostedInput& input,
                     atspi::FrontmostApplication& frontmost, X11Pasteboard& pasteboard)
    : display_(display),
      clock_(clock),
      target_(target),
      input_(input),
      frontmost_(frontmost),
      pasteboard_(pasteboard),
      holderSync_(holderSync),
      listener_(display) {}

// Read from the server on first use: most commands that post nothing never need it.
KeyboardMap& X11Events::keyboard() {
    if (!keyboard_) {
        keyboard_ = std::make_unique<KeyboardMap>(display_, input_);
    }
    return *keyboard_;
}

X11Events::~X11Events() {
    // Keys still lent are given back after the application has read what they typed.
    keyboard_.reset();
    // The run ends once the application has taken what it posted last: a click still in its
    // queue would otherwise move the caret under the next run's accessibility writes.
    input_.settle();
}

std::unique_ptr<EventSource> X11Events::createEventSource(EventSourceState) {
    return std::make_unique<PlainEventSource>();
}

std::unique_ptr<Event> X11Events::createKeyboardEvent(const EventSource*, VirtualKey key,
                                                      bool keyDown) {
    return std::make_unique<RecordedEvent>(KeyAction{key, keyDown, 0, {}});
}

// The root window spans every output, and the X server keeps the pointer inside it.
std::unique_ptr<Event> X11Events::createMouseEvent(const EventSource*, MouseEventType type,
                                                   Point location, MouseButton) {
    Display* display = display_.get();
    const Rect root{{0, 0},
                    {static_cast<double>(DisplayWidth(display, DefaultScreen(display))),
                     static_cast<double>(DisplayHeight(display, DefaultScreen(display)))}};
    if (!rectHoldsPoint(root, location)) {
        return nullptr;
    }
    return std::make_unique<RecordedEvent>(MouseAction{type, location});
}

bool X11Events::post(EventTapLocation, const Event& event) {
    const auto* ours = dynamic_cast<const RecordedEvent*>(&event);
    if (ours == nullptr) {
        return false;
    }
    target_.pin();
    if (target_.lost()) {
        return refuse();
    }
    const auto* key = std::get_if<KeyAction>(&ours->action());
    // In a modal editor a key may be a command: none is sent, whatever the mode.
    if (key != nullptr && frontKeysAreCommands()) {
        return false;
    }
    const bool pasteboardHeld = pasteboard_.publish();
    input_.notePosted();
    if (key != nullptr) {
        if (!pasteboardHeld && key->down && keysyms::isPasteShortcut(key->key, key->flags)) {
            return false;
        }
        if (key->down && text::reachesBeyondBmp(key->text) && frontDrainsBeforeBeyondBmp()) {
            // Each piece is drained before as a character of its own would be.
            for (const std::u16string_view piece : piecesDrainedApart(key->text)) {
                if (!postKey(KeyAction{key->key, true, key->flags, std::u16string(piece)})) {
                    return false;
                }
            }
            return true;
        }
        return postKey(*key);
    }
    // A click may rightly make another window active: only keys are held to the run's window.
    input_.noteSent();
    return postMouse(display_.get(), std::get<MouseAction>(ours->action()));
}

bool X11Events::postKey(const KeyAction& key) {
    if (key.down && text::reachesBeyondBmp(key.text) && frontDrainsBeforeBeyondBmp()) {
        const int pings = std::min(eventsSincePings_ + extraDrainingPings, mostDrainingPings);
        for (int ping = 0; ping < pings; ++ping) {
            input_.waitUntilHandled();
        }
        eventsSincePings_ = 0;
        clock_.sleep(bufferFlush);
    }
    // A text with a character that cannot be typed is refused whole, before any of it is sent.
    const bool typing = key.down && typesText(key);
    const std::u16string_view ahead = typing ? textAfter(key.text) : std::u16string_view{};
    const bool typedPaste = pasteTyped(key, frontmost_);
    const auto plan = planFor(key, keyboard(), frontmost_, pasteboard_, ahead, typedPaste);
    if (!plan) {
        return false;
    }
    if (plan->empty()) {
        return true;
    }
    if (key.down && !typedPaste && keysyms::isPasteShortcut(key.key, key.flags) &&
        !holderSync_.awaitQuestionsAnswered()) {
        return refuse();
    }
    // Asked last, after the waits above.
    if (!holdTarget()) {
        input_.letServerGo();
        return refuse();
    }
    keyboard().releaseCapsLock();
    const bool delivered = carryOut(*plan);
    input_.letServerGo();
    return delivered;
}

bool X11Events::holdTarget() {
    if (input_.holdingServer()) {
        return true;
    }
    input_.holdServer();
    return target_.stillInFront();
}

bool X11Events::refuse() {
    releaseHeld();
    return false;
}

void X11Events::releaseHeld() {
    if (held_.empty()) {
        return;
    }
    for (auto keycode = held_.rbegin(); keycode != held_.rend(); ++keycode) {
        XTestFakeKeyEvent(display_.get(), *keycode, False, CurrentTime);
    }
    held_.clear();
    XFlush(display_.get());
}

void X11Events::announceText(std::u16string_view units) {
    announced_.announce(units);
    frontIsLibreOffice_.reset();
}

// Asked once per announced text: the application in front does not change within one typing,
// and the question costs round trips to the X server for every emoji.
bool X11Events::frontDrainsBeforeBeyondBmp() {
    if (!frontIsLibreOffice_ || announced_.empty()) {
        frontIsLibreOffice_ = frontmost_.process() == "LibreOffice";
    }
    return *frontIsLibreOffice_;
}

std::u16string_view X11Events::textAfter(std::u16string_view text) {
    return announced_.after(text);
}

// Sends the steps in order and stops at the first that XTest refuses. Keys held are released again
// when it fails, so that none stays held.
bool X11Events::carryOut(const KeyPlan& plan) {
    if (plan.empty()) {
        return true;
    }
    // Without the trap, a request the server rejects would end the process in Xlib's handler.
    TrappedErrors errors(display_.get());
    bool sent = true;
    for (std::size_t index = 0; index < plan.size() && sent; ++index) {
        if (plan[index].action == KeyStep::Action::lend) {
            // A batch of lends goes out as one change of the map where the keys allow.
            std::size_t end = index;
            while (end < plan.size() && plan[end].action == KeyStep::Action::lend) {
                ++end;
            }
            lend(std::span(plan).subspan(index, end - index));
            index = end - 1;
            continue;
        }
        sent = perform(plan[index]);
    }
    const bool delivered = !errors.failed() && sent;
    if (!delivered) {
        releaseHeld();
    }
    return delivered;
}

void X11Events::lend(std::span<const KeyStep> lends) {
    // A new map reaches the application as an event too, one for each change.
    eventsSincePings_ += keyboard().lend(lends);
    input_.noteSent();
}

bool X11Events::perform(const KeyStep& step) {
    switch (step.action) {
        case KeyStep::Action::press:
            // A wait for the application let the server go: the window is asked for again.
            if (!holdTarget()) {
                return false;
            }
            if (XTestFakeKeyEvent(display_.get(), step.keycode, True, CurrentTime) == 0) {
                return false;
            }
            ++eventsSincePings_;
            input_.noteSent();
            held_.push_back(step.keycode);
            return true;
        case KeyStep::Action::release:
            std::erase(held_, step.keycode);
            ++eventsSincePings_;
            input_.noteSent();
            return XTestFakeKeyEvent(display_.get(), step.keycode, False, CurrentTime) != 0;
        case KeyStep::Action::lend:
            lend({&step, 1});
            return true;
        case KeyStep::Action::reclaim:
        case KeyStep::Action::acknowledge:
            keyboard().apply(step);
            return true;
    }
    return false;
}

bool X11Events::frontKeysAreCommands() {
    if (!frontKeysAreCommands_) {
        frontKeysAreCommands_ = frontmost_.keysAreCommands();
    }
    return *frontKeysAreCommands_;
}

EditingUnits X11Events::editingUnits() {
    return frontmost_.editingUnits();
}

bool X11Events::takesTypedCharacter(std::u16string_view character) {
    return frontmost_.takesTypedCharacter(character);
}

EventFlags X11Events::flagsState(EventSourceState) {
    return listener_.flags();
}

std::unique_ptr<EventTap> X11Events::createEventTap(EventTapLocation, EventTapPlacement,
                                                    EventTapOptions, EventMask mask,
                                                    EventTapCallback callback) {
    // Modifier changes are only worth listening to for Fn, and most X keyboards have no Fn key
    // the server can see.
    if ((mask & eventMaskBit(EventType::flagsChanged)) != 0 && !keyboard().hasKeysym(fnKeysym)) {
        return nullptr;
    }
    return listener_.createTap(mask, std::move(callback));
}

void X11Events::enableTap(EventTap& tap, bool enable) {
    listener_.enableTap(tap, enable);
}

void X11Events::runLoopRun() {
    listener_.run();
}

}  // namespace kiv::platform::x11
