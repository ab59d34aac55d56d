#pragma once
// Synthetic input on a Wayland desktop, through the keyboard and the pointer the desktop's door
// gives (input_devices.h).
//
// Key codes and flags arrive as the program numbers them and are played as on X11: Command is
// Control, and Command+V pastes with Control+Shift+V when the application in front is a terminal,
// and types the text the run put on the pasteboard when it has no paste key (xterm).
// An event is planned whole before anything is sent; one the keymap cannot play is not posted, and
// a character it cannot type is not taken (takesTypedCharacter), so a text is refused before any
// of it is typed.
//
// An X client in front (through Xwayland) receives only the keys up to X's 255, so its texts are
// typed on the spare keys among those alone, with a new keymap each time they run out. It looks a
// key up when it reads it, in the keymap the X server holds by then: before a keymap replaces the
// spares it typed with, and before the keyboard goes, it is given a moment to read them.
//
// The window in front when the run posts its first event is the one its input goes to
// (window_watch.h): before every later key that sends anything the watch is asked whether that
// window is still there and in front, and once it is not, that key and every event after it are
// refused (post() answers false) and the keys still down are released.
//
// An ordinary Wayland client sees no input but its own: the user's modifiers read as none, and
// no event tap can be made, so the monitors cannot run.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/platform/atspi/frontmost_application.h"
#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/linux/announced_text.h"
#include "KivMacHelper/platform/linux/recorded_event.h"
#include "KivMacHelper/platform/wayland/input_devices.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"
#include "KivMacHelper/platform/wayland/wayland_desktop.h"
#include "KivMacHelper/platform/wayland/wayland_posted_input.h"
#include "KivMacHelper/platform/wayland/window_watch.h"

namespace kiv::platform::wayland {

class WaylandEvents final : public Events {
public:
    // `desktop` tells the window the input goes to and whether it is an X client, makes the
    // keyboard and the pointer on first use (most commands never post), and holds the pasteboard:
    // handed over to its holder before anything is posted (a paste is refused when that fails,
    // since it would paste what the clipboard held before), its text typed where there is no paste
    // key. `input` learns what was posted; `frontmost` tells how the application in front takes
    // keys.
    WaylandEvents(WaylandConnection& connection, WaylandDesktop& desktop, Clock& clock,
                  WaylandPostedInput& input, atspi::FrontmostApplication& frontmost);
    ~WaylandEvents() override;

    std::unique_ptr<EventSource> createEventSource(EventSourceState state) override;
    std::unique_ptr<Event> createKeyboardEvent(const EventSource* source, VirtualKey key,
                                               bool keyDown) override;
    std::unique_ptr<Event> createMouseEvent(const EventSource* source, MouseEventType type,
                                            Point location, MouseButton button) override;
    bool post(EventTapLocation tap, const Event& event) override;
    EventFlags flagsState(EventSourceState state) override;
    EditingUnits editingUnits() override;
    bool takesTypedCharacter(std::u16string_view character) override;
    // Kept so that an X client's few spare keys are given the characters ahead in batches.
    void announceText(std::u16string_view units) override;

    std::unique_ptr<EventTap> createEventTap(EventTapLocation location, EventTapPlacement placement,
                                             EventTapOptions options, EventMask mask,
                                             EventTapCallback callback) override;
    void enableTap(EventTap& tap, bool enable) override;
    void runLoopRun() override;

private:
    // Where the run's input may go.
    enum class Target {
        unpinned,   // nothing posted yet
        watched,    // the window in front at the first event, asked before each key
        unwatched,  // the desktop told no window in front then
        lost,       // that window went, or left the front: nothing more goes out
    };

    KeyboardDevice* keyboard();
    PointerDevice* pointer();
    // What `key` sends, planned for the window in front.
    std::optional<std::vector<TypingStep>> planFor(const KeyAction& key,
                                                   const KeyboardDevice& typist);
    // `ahead` the text still to be typed after `units`.
    std::optional<std::vector<TypingStep>> planTyping(const KeyboardDevice& typist,
                                                      std::u16string_view units,
                                                      std::u16string_view ahead);
    // The announced text still to be typed after `text`, which a key press types now; empty when
    // the press does not follow the announcement, which is then dropped.
    std::u16string_view textAfter(std::u16string_view text);
    // Whether the window in front is an X client; asked once per run, and only when it matters.
    bool frontIsXClient();
    // Returns once an X client in front has had the time to read the keys sent so far.
    void letXClientRead();
    // Pins the window on the first event; false once it is lost.
    bool keyMayGo();
    // Whether the run's application takes keys as commands (a modal editor), asked once.
    bool frontKeysAreCommands();
    // Whether the run's application takes what the spare keys type (Chromium does not).
    bool frontTakesSpareKeys();
    bool pointerMayGo();
    // Sends the steps and keeps track of the keys they leave down and of the spares they type.
    bool sendKeys(KeyboardDevice& typist, const std::vector<TypingStep>& steps);
    bool sendPart(KeyboardDevice& typist, const std::vector<TypingStep>& steps);
    void releaseHeldKeys(KeyboardDevice& typist);

    WaylandConnection& connection_;
    WaylandDesktop& desktop_;
    WindowWatch& watch_;
    Clock& clock_;
    WaylandPostedInput& input_;
    atspi::FrontmostApplication& frontmost_;
    Target target_ = Target::unpinned;
    // Keys a posted event pressed and no later one released (a key's press and release are two
    // events).
    std::vector<std::uint32_t> held_;
    std::unique_ptr<KeyboardDevice> keyboard_;
    std::unique_ptr<PointerDevice> pointer_;
    bool triedKeyboard_ = false;
    bool triedPointer_ = false;
    std::optional<bool> frontKeysAreCommands_;
    std::optional<bool> frontTakesSpareKeys_;
    std::optional<bool> frontIsXClient_;
    AnnouncedText announced_;
    // Whether a spare key was typed since the keymap last changed.
    bool spareTypedSinceKeymap_ = false;
};

}  // namespace kiv::platform::wayland
