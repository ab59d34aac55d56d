#include "KivMacHelper/platform/wayland/wayland_events.h"

#include <algorithm>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/platform/keysyms.h"
#include "KivMacHelper/platform/recorded_event.h"

namespace kiv::platform::wayland {
namespace {

std::optional<std::vector<TypingStep>> planFor(const KeyAction& key,
                                               const KeyboardDevice& keyboard,
                                               const WaylandEventHooks& hooks) {
    const KeymapView keymap = keyboard.keymap();
    if (!key.text.empty() || key.key == keyUnicodeText) {
        // The press types the whole text; its release has nothing left to do.
        if (!key.down) {
            return std::vector<TypingStep>{};
        }
        auto plan = planText(keymap, keyboard.extras(), key.text);
        return plan ? std::optional(std::move(plan->steps)) : std::nullopt;
    }
    // Asking which application is in front takes a round trip: only the paste shortcut needs it.
    const bool terminalPaste =
        keysyms::isPasteShortcut(key.key, key.flags) && hooks.frontmost.terminal();
    return planKey(keymap, key.key, key.down, key.flags, terminalPaste);
}

}  // namespace

WaylandEvents::WaylandEvents(WaylandConnection& connection, WindowWatch& watch,
                             WaylandEventHooks hooks)
    : connection_(connection), watch_(watch), hooks_(std::move(hooks)) {}

WaylandEvents::~WaylandEvents() = default;

KeyboardDevice* WaylandEvents::keyboard() {
    if (!triedKeyboard_) {
        triedKeyboard_ = true;
        keyboard_ = hooks_.makeKeyboard ? hooks_.makeKeyboard() : nullptr;
    }
    return keyboard_.get();
}

PointerDevice* WaylandEvents::pointer() {
    if (!triedPointer_) {
        triedPointer_ = true;
        pointer_ = hooks_.makePointer ? hooks_.makePointer() : nullptr;
    }
    return pointer_.get();
}

std::unique_ptr<EventSource> WaylandEvents::createEventSource(EventSourceState) {
    return std::make_unique<PlainEventSource>();
}

std::unique_ptr<Event> WaylandEvents::createKeyboardEvent(const EventSource*, VirtualKey key,
                                                          bool keyDown) {
    return std::make_unique<RecordedEvent>(KeyAction{key, keyDown, 0, {}});
}

// A point of the layout that no output shows (beside a shorter output) would be moved to the
// nearest output by the compositor, and clicked there.
std::unique_ptr<Event> WaylandEvents::createMouseEvent(const EventSource*, MouseEventType type,
                                                       Point location, MouseButton) {
    if (!connection_.showsPoint(location)) {
        return nullptr;
    }
    return std::make_unique<RecordedEvent>(MouseAction{type, location});
}

bool WaylandEvents::keyMayGo() {
    switch (target_) {
        case Target::unpinned:
            target_ = watch_.pin() ? Target::watched : Target::unwatched;
            return true;
        case Target::watched:
            if (watch_.holds()) {
                return true;
            }
            target_ = Target::lost;
            return false;
        case Target::unwatched:
            return true;
        case Target::lost:
            return false;
    }
    return false;
}

// A click may bring another window to the front (and its release must still go out), so only
// the first event's pin and a loss already seen count for the pointer.
bool WaylandEvents::pointerMayGo() {
    if (target_ == Target::unpinned) {
        target_ = watch_.pin() ? Target::watched : Target::unwatched;
    }
    return target_ != Target::lost;
}

bool WaylandEvents::post(EventTapLocation, const Event& event) {
    const auto* ours = dynamic_cast<const RecordedEvent*>(&event);
    if (ours == nullptr || target_ == Target::lost) {
        return false;
    }
    const bool pasteboardHeld = !hooks_.handOverPasteboard || hooks_.handOverPasteboard();
    if (const auto* key = std::get_if<KeyAction>(&ours->action())) {
        if (!pasteboardHeld && key->down && keysyms::isPasteShortcut(key->key, key->flags)) {
            return false;
        }
        KeyboardDevice* typist = keyboard();
        if (typist == nullptr) {
            return false;
        }
        // A text with a character that cannot be typed is refused whole, before any of it is sent.
        const auto steps = planFor(*key, *typist, hooks_);
        if (!steps) {
            return false;
        }
        if (steps->empty()) {
            return typist->carryOut(*steps);
        }
        if (!keyMayGo()) {
            releaseHeldKeys(*typist);
            return false;
        }
        posted_ = true;
        return sendKeys(*typist, *steps);
    }
    PointerDevice* mouse = pointer();
    if (mouse == nullptr || !pointerMayGo()) {
        return false;
    }
    posted_ = true;
    const auto& action = std::get<MouseAction>(ours->action());
    return mouse->post(action.type, action.location);
}

bool WaylandEvents::sendKeys(KeyboardDevice& typist, const std::vector<TypingStep>& steps) {
    if (!typist.carryOut(steps)) {
        return false;
    }
    for (const TypingStep& step : steps) {
        if (step.action == TypingStep::Action::press) {
            held_.push_back(step.code);
        } else if (step.action == TypingStep::Action::release) {
            std::erase(held_, step.code);
        }
    }
    return true;
}

// Releases reach the window now in front too, but one that never saw the press types nothing
// from them, and a key left down would repeat there.
void WaylandEvents::releaseHeldKeys(KeyboardDevice& typist) {
    if (held_.empty()) {
        return;
    }
    std::vector<TypingStep> releases;
    for (auto code = held_.rbegin(); code != held_.rend(); ++code) {
        releases.push_back({TypingStep::Action::release, *code, 0, {}});
    }
    releases.push_back({TypingStep::Action::modifiers, 0, 0, {}});
    held_.clear();
    typist.carryOut(releases);
}

bool WaylandEvents::settlePostedInput() {
    if (!posted_) {
        return false;
    }
    posted_ = false;
    connection_.roundtrip();
    return true;
}

EventFlags WaylandEvents::flagsState(EventSourceState) {
    return 0;
}

EditingUnits WaylandEvents::editingUnits() {
    return hooks_.frontmost.editingUnits();
}

bool WaylandEvents::takesTypedCharacter(std::u16string_view character) {
    if (!hooks_.frontmost.takesTypedCharacter(character)) {
        return false;
    }
    // A keyboard whose keys do not carry the character would type nothing, or something else.
    const KeyboardDevice* typist = keyboard();
    return typist == nullptr || planText(typist->keymap(), typist->extras(), character).has_value();
}

std::unique_ptr<EventTap> WaylandEvents::createEventTap(EventTapLocation, EventTapPlacement,
                                                        EventTapOptions, EventMask,
                                                        EventTapCallback) {
    return nullptr;
}

void WaylandEvents::enableTap(EventTap&, bool) {}

void WaylandEvents::runLoopRun() {}

}  // namespace kiv::platform::wayland
