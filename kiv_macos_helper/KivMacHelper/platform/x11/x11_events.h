#pragma once
// Synthetic input through XTest, and the user's input (input_listener.h).
//
// Key codes and flags arrive as the program numbers them and are played as X keys: Command is
// Control (the shortcut key of X applications), and Command+V pastes with Control+Shift+V when the
// application in front is a terminal, Shift+Insert in Emacs; in a modal editor (gvim) no key is
// sent at all (atspi/key_profiles.h). A key event carrying text types it one character at a time;
// spare keys are lent to the characters no key types, in batches over the text announced ahead.
// An event is planned whole before anything is sent; one the keyboard cannot play is not posted.
// The run's input goes to one window, the one active at its first event (input_target.h): a key
// is refused once that window is gone or no longer in front, and so is everything after it, the
// keys still held being released.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "KivMacHelper/platform/atspi/frontmost_application.h"
#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/linux/announced_text.h"
#include "KivMacHelper/platform/linux/recorded_event.h"
#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/holder_sync.h"
#include "KivMacHelper/platform/x11/input_listener.h"
#include "KivMacHelper/platform/x11/input_target.h"
#include "KivMacHelper/platform/x11/key_plan.h"
#include "KivMacHelper/platform/x11/keyboard_map.h"
#include "KivMacHelper/platform/x11/x11_pasteboard.h"
#include "KivMacHelper/platform/x11/x11_posted_input.h"

namespace kiv::platform::x11 {

class X11Events final : public Events {
public:
    // The run's input goes to `target`; `input` knows what was sent and waits until the
    // application has handled it; `holderSync` waits for it and the pasteboard's holder before a
    // paste key.
    // `frontmost` tells how the application in front takes keys; `pasteboard` is handed over to
    // its holder before anything is posted (a paste is refused when that fails, since it would
    // paste what the clipboard held before), and its text is typed where there is no paste key.
    X11Events(const DisplayConnection& display, Clock& clock, InputTarget& target,
              HolderSync& holderSync, X11PostedInput& input, atspi::FrontmostApplication& frontmost,
              X11Pasteboard& pasteboard);
    ~X11Events() override;

    std::unique_ptr<EventSource> createEventSource(EventSourceState state) override;
    std::unique_ptr<Event> createKeyboardEvent(const EventSource* source, VirtualKey key,
                                               bool keyDown) override;
    std::unique_ptr<Event> createMouseEvent(const EventSource* source, MouseEventType type,
                                            Point location, MouseButton button) override;
    bool post(EventTapLocation tap, const Event& event) override;
    EventFlags flagsState(EventSourceState state) override;
    EditingUnits editingUnits() override;
    bool takesTypedCharacter(std::u16string_view character) override;
    // Kept so that the spare keys are lent for the characters ahead in batches.
    void announceText(std::u16string_view units) override;

    std::unique_ptr<EventTap> createEventTap(EventTapLocation location, EventTapPlacement placement,
                                             EventTapOptions options, EventMask mask,
                                             EventTapCallback callback) override;
    void enableTap(EventTap& tap, bool enable) override;
    void runLoopRun() override;

private:
    // The announced text still to be typed after `text`, which a key press types now; empty when
    // the press does not follow the announcement, which is then dropped.
    std::u16string_view textAfter(std::u16string_view text);
    // Whether the application in front needs its keys drained before a character beyond the
    // Basic Multilingual Plane (LibreOffice).
    bool frontDrainsBeforeBeyondBmp();
    // Whether the run's application takes keys as commands (a modal editor), asked once: the
    // run's keys all go to one window.
    bool frontKeysAreCommands();
    // One key event: drained before where frontDrainsBeforeBeyondBmp says, planned, carried out.
    bool postKey(const platform::KeyAction& key);
    bool carryOut(const KeyPlan& plan);
    bool perform(const KeyStep& step);
    // Releases every key the run holds down, in reverse order.
    void releaseHeld();
    // Refuses an event and all after it, once the run's window is gone or not in front.
    bool refuse();
    // Holds the server, unless held already, and answers whether the run's window is still in
    // front: until the server is let go, nothing can change that (x11_posted_input.h).
    bool holdTarget();
    // Sends a plan's batch of lends.
    void lend(std::span<const KeyStep> lends);
    KeyboardMap& keyboard();

    const DisplayConnection& display_;
    Clock& clock_;
    InputTarget& target_;
    X11PostedInput& input_;
    atspi::FrontmostApplication& frontmost_;
    X11Pasteboard& pasteboard_;
    HolderSync& holderSync_;
    InputListener listener_;
    std::unique_ptr<KeyboardMap> keyboard_;
    // Keys pressed and not yet released, by this event or an earlier one (a key's press and its
    // release come as two events).
    std::vector<KeyCode> held_;
    AnnouncedText announced_;
    // Whether the application in front is LibreOffice, known for the announced text.
    std::optional<bool> frontIsLibreOffice_;
    std::optional<bool> frontKeysAreCommands_;
    // Events sent since the last pings that made LibreOffice hand on what it read.
    int eventsSincePings_ = 0;
};

}  // namespace kiv::platform::x11
