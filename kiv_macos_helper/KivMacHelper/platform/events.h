#pragma once
// The event service: synthetic keyboard and mouse events, the live modifier state, and event taps
// that listen to the user's input while the run loop runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform {

using EventFlags = std::uint64_t;
using VirtualKey = std::uint16_t;

enum class EventSourceState : std::int32_t { privateState = -1, combinedSessionState = 0 };
enum class EventTapLocation : std::uint32_t { hid = 0, session = 1 };
enum class MouseEventType : std::uint32_t { leftMouseDown = 1, leftMouseUp = 2, mouseMoved = 5 };
enum class MouseButton : std::uint32_t { left = 0 };

// The type of an event as an event tap sees it. The two disabled notices are not input: the
// desktop sends them to a tap it has just switched off, whatever the tap listens for.
enum class EventType : std::uint32_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    otherMouseDown = 25,
    otherMouseUp = 26,
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// Which event types a tap listens for: bit n stands for type n.
using EventMask = std::uint64_t;
constexpr EventMask eventMaskBit(EventType type) {
    return EventMask{1} << static_cast<std::uint32_t>(type);
}

enum class EventTapPlacement : std::uint32_t { headInsert = 0, tailAppend = 1 };
enum class EventTapOptions : std::uint32_t { defaultTap = 0, listenOnly = 1 };

// Integer fields of an event.
enum class EventField : std::uint32_t {
    mouseButtonNumber = 3,
    keyboardAutorepeat = 8,  // non-zero for the repeats of a held key
    keyboardKeycode = 9,
};

// An event as a tap's callback receives it: read only, and gone when the callback returns.
class TappedEvent {
public:
    virtual ~TappedEvent() = default;
    virtual std::int64_t integerValueField(EventField field) const = 0;
    virtual EventFlags flags() const = 0;
};

// Called on the thread that runs the run loop, one event at a time.
using EventTapCallback = std::function<void(EventType type, const TappedEvent& event)>;

// An installed listener on the desktop's input. It is served by the run loop of the thread that
// created it, and removed when the handle goes.
class EventTap {
public:
    virtual ~EventTap() = default;
};

// What one press of an editing key removes or moves over in the application in front: a whole
// character (grapheme cluster), or a single code point, as some toolkits and terminals count.
// `known` is false when the desktop cannot tell (an application whose toolkit it does not know,
// or a focused widget that is not one of its toolkit's text widgets: a view of its own, nothing
// published): the units are then the common ones, a guess. `typingReplacesSelection` is false
// where a typed or pasted text goes in beside a selection and leaves it standing (Emacs without
// delete-selection-mode), while Backspace and Forward Delete still erase it.
// `leftPassesBeyondBmp` is false where Left Arrow over a character beyond the Basic Multilingual
// Plane moves one character further (Java's text components): arrows are then not to be counted
// over such a text.
enum class TextUnit { character, codePoint };
struct EditingUnits {
    TextUnit backspace = TextUnit::character;
    TextUnit forwardDelete = TextUnit::character;
    TextUnit arrows = TextUnit::character;
    bool known = true;
    bool typingReplacesSelection = true;
    bool leftPassesBeyondBmp = true;
    bool operator==(const EditingUnits&) const = default;
};

// Where synthetic events come from; its own modifier state is separate from the user's.
class EventSource {
public:
    virtual ~EventSource() = default;
};

// One synthetic event, ready to post; posting does not consume it.
class Event {
public:
    virtual ~Event() = default;
    virtual void setFlags(EventFlags flags) = 0;
    // The text that a keyboard event types, as UTF-16 code units.
    virtual void setUnicodeString(std::u16string_view units) = 0;
};

// Every call is made on the run's one thread, the thread that runs the run loop. Apart from
// runLoopRun and post, a call waits at most for one answer of the desktop (platform.h).
//
// What a backend promises beyond each call: once post has answered true, every accessibility
// read that follows sees what the event typed or moved (a backend that cannot know when the
// application has read its input waits for it before the read answers); an event that post
// refuses has not reached the desktop, nor has anything after it in a sequence the backend
// refuses whole. Events go only to the application in front.
class Events {
public:
    virtual ~Events() = default;

    // A source for the synthetic events; nothing when the desktop cannot make one.
    virtual std::unique_ptr<EventSource> createEventSource(EventSourceState state) = 0;
    // A key press (`keyDown`) or release of `key` (key_codes.h); `source` may be null. Nothing
    // when the desktop cannot make the event. Does not block and sends nothing.
    virtual std::unique_ptr<Event> createKeyboardEvent(const EventSource* source, VirtualKey key,
                                                       bool keyDown) = 0;
    // A mouse event at `location`, in the accessibility's points (origin at the top left of the
    // primary display). Nothing as well for a `location` on no screen: outside every screen the
    // desktop knows, or not finite. A desktop would take such a point to the nearest edge and
    // click there, where nobody asked for a click.
    virtual std::unique_ptr<Event> createMouseEvent(const EventSource* source, MouseEventType type,
                                                    Point location, MouseButton button) = 0;
    // Sends the event; true once the desktop took it, false when it did not (then it typed
    // nothing): a desktop that types only what its keymap carries refuses a text with any other
    // character. May wait for the desktop's answers while it readies its keyboard for the event's
    // text or hands the pasteboard's item over before a paste, each bounded as every answer is.
    virtual bool post(EventTapLocation tap, const Event& event) = 0;
    // The modifier flags (key_codes.h) currently held in the given state: the user's keys for
    // combinedSessionState. 0 when the desktop cannot tell.
    virtual EventFlags flagsState(EventSourceState state) = 0;

    // Three questions about the application in front that only some desktops need to answer;
    // the defaults are those of a desktop without the quirks.

    // How the application in front counts Backspace, Forward Delete and arrow presses. By
    // default the common units, known.
    virtual EditingUnits editingUnits() { return {}; }
    // Whether the application in front takes `character` (one character, as UTF-16 units) from
    // a keyboard event that carries it; some editors drop what lies beyond the Basic
    // Multilingual Plane. By default every character is taken.
    virtual bool takesTypedCharacter(std::u16string_view /*character*/) { return true; }
    // The text (UTF-16 units) that the keyboard events posted next type, one character after
    // another, told before the first of them: a desktop that has to ready its keyboard for
    // characters can ready it for the whole text at once. It changes nothing else, and events
    // that do not follow it are posted as ever. By default there is nothing to ready.
    virtual void announceText(std::u16string_view /*units*/) {}

    // Installs a tap for the event types in `mask`; it starts disabled. Nothing when the desktop
    // refuses one (no permission to listen, no input to listen to, a desktop that shows no client
    // the user's input); a listen-only tap never changes the events it sees.
    virtual std::unique_ptr<EventTap> createEventTap(EventTapLocation location,
                                                     EventTapPlacement placement,
                                                     EventTapOptions options, EventMask mask,
                                                     EventTapCallback callback) = 0;
    // A disabled tap receives nothing; what happens meanwhile is lost to it.
    virtual void enableTap(EventTap& tap, bool enable) = 0;
    // Runs the calling thread's run loop, which calls the taps' callbacks as events arrive.
    // Blocks for as long as there is a tap to serve: returns only if the run loop stops, which it
    // does at once when it has nothing to serve. The process normally ends inside it, by a
    // signal.
    virtual void runLoopRun() = 0;
};

}  // namespace kiv::platform
