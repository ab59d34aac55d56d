#include "KivMacHelper/platform/wayland/wayland_events.h"

#include <algorithm>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/platform/linux/keysyms.h"
#include "KivMacHelper/platform/linux/recorded_event.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::wayland {
namespace {

// How long an X client gets to read the keys sent before: nothing tells when it has, and it reads
// them only after Xwayland has had them from the compositor.
constexpr double xClientRead = 0.1;

bool isSpare(const KeymapView& keymap, std::uint32_t code) {
    for (std::size_t index = 0; index < keymap.spareCount; ++index) {
        if (keymap.spareCode(index) == code) {
            return true;
        }
    }
    return false;
}

}  // namespace

WaylandEvents::WaylandEvents(WaylandConnection& connection, WaylandDesktop& desktop, Clock& clock,
                             WaylandPostedInput& input, atspi::FrontmostApplication& frontmost)
    : connection_(connection),
      desktop_(desktop),
      watch_(desktop.windowWatch()),
      clock_(clock),
      input_(input),
      frontmost_(frontmost) {}

// The keymap an X client looks its last spares up in may change once the keyboard goes.
WaylandEvents::~WaylandEvents() {
    if (spareTypedSinceKeymap_ && frontIsXClient_.value_or(false)) {
        letXClientRead();
    }
}

std::optional<std::vector<TypingStep>> WaylandEvents::planFor(const KeyAction& key,
                                                              const KeyboardDevice& typist) {
    const bool paste = keysyms::isPasteShortcut(key.key, key.flags);
    if (!key.text.empty() || key.key == keyUnicodeText) {
        // The press types the whole text; its release has nothing left to do.
        return key.down ? planTyping(typist, key.text, textAfter(key.text))
                        : std::vector<TypingStep>{};
    }
    // Asking which application is in front takes a round trip: only the paste shortcut needs it.
    if (paste && frontmost_.typesPastes()) {
        if (!key.down) {
            return std::vector<TypingStep>{};
        }
        // Text from another program cannot be typed: the paste fails rather than do nothing.
        const auto text = desktop_.pasteboard().writtenText();
        return text ? planTyping(typist, text::toUtf16(*text), {}) : std::nullopt;
    }
    const KeymapView keymap = typist.keymap();
    if (!paste) {
        return planKey(keymap, key.key, key.down, key.flags, false);
    }
    switch (frontmost_.pasteChord()) {
        case atspi::PasteChord::shiftInsert:
            return planKey(keymap, keyHelp, key.down, flagShift, false);
        case atspi::PasteChord::controlShiftV:
            return planKey(keymap, key.key, key.down, key.flags, true);
        case atspi::PasteChord::controlV:
            break;
    }
    return planKey(keymap, key.key, key.down, key.flags, false);
}

// A native client takes each new keymap in order with the keys, so its spares are readied as each
// character comes; an X client's are readied for the text ahead as well, since every new keymap
// costs it a wait.
std::optional<std::vector<TypingStep>> WaylandEvents::planTyping(const KeyboardDevice& typist,
                                                                 std::u16string_view units,
                                                                 std::u16string_view ahead) {
    const KeymapView keymap = typist.keymap();
    auto plan = planText(keymap, typist.extras(), units);
    if (plan && differsForXClients(plan->steps) && frontIsXClient()) {
        plan = planText(receivedByXClients(keymap), typist.extras(), units, ahead);
    }
    return plan ? std::optional(std::move(plan->steps)) : std::nullopt;
}

void WaylandEvents::announceText(std::u16string_view units) {
    announced_.announce(units);
}

std::u16string_view WaylandEvents::textAfter(std::u16string_view text) {
    return announced_.after(text);
}

bool WaylandEvents::frontIsXClient() {
    if (!frontIsXClient_) {
        const auto front = desktop_.frontWindow();
        frontIsXClient_ = front && front->xClient;
    }
    return *frontIsXClient_;
}

void WaylandEvents::letXClientRead() {
    connection_.roundtrip();
    clock_.sleep(xClientRead);
}

KeyboardDevice* WaylandEvents::keyboard() {
    if (!triedKeyboard_) {
        triedKeyboard_ = true;
        keyboard_ = desktop_.makeKeyboard();
    }
    return keyboard_.get();
}

PointerDevice* WaylandEvents::pointer() {
    if (!triedPointer_) {
        triedPointer_ = true;
        pointer_ = desktop_.makePointer();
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

bool WaylandEvents::frontKeysAreCommands() {
    if (!frontKeysAreCommands_) {
        frontKeysAreCommands_ = frontmost_.keysAreCommands();
    }
    return *frontKeysAreCommands_;
}

bool WaylandEvents::post(EventTapLocation, const Event& event) {
    const auto* ours = dynamic_cast<const RecordedEvent*>(&event);
    if (ours == nullptr || target_ == Target::lost) {
        return false;
    }
    const auto* key = std::get_if<KeyAction>(&ours->action());
    // In a modal editor a key may be a command: none is sent, whatever the mode.
    if (key != nullptr && frontKeysAreCommands()) {
        return false;
    }
    const bool pasteboardHeld = desktop_.pasteboard().publish();
    if (key != nullptr) {
        if (!pasteboardHeld && key->down && keysyms::isPasteShortcut(key->key, key->flags)) {
            return false;
        }
        KeyboardDevice* typist = keyboard();
        if (typist == nullptr) {
            return false;
        }
        // A text with a character that cannot be typed is refused whole, before any of it is sent.
        const auto steps = planFor(*key, *typist);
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
        input_.notePosted();
        return sendKeys(*typist, *steps);
    }
    PointerDevice* mouse = pointer();
    if (mouse == nullptr || !pointerMayGo()) {
        return false;
    }
    input_.notePosted();
    const auto& action = std::get<MouseAction>(ours->action());
    return mouse->post(action.type, action.location);
}

// The steps go out in parts that each begin with a keymap, so that an X client can be let read
// the spares typed before the next keymap replaces them.
bool WaylandEvents::sendKeys(KeyboardDevice& typist, const std::vector<TypingStep>& steps) {
    const auto isKeymap = [](const TypingStep& step) {
        return step.action == TypingStep::Action::keymap;
    };
    for (auto from = steps.begin(); from != steps.end();) {
        const auto to = std::find_if(std::next(from), steps.end(), isKeymap);
        if (isKeymap(*from) && spareTypedSinceKeymap_ && frontIsXClient()) {
            letXClientRead();
        }
        if (!sendPart(typist, std::vector<TypingStep>(from, to))) {
            return false;
        }
        from = to;
    }
    return true;
}

bool WaylandEvents::sendPart(KeyboardDevice& typist, const std::vector<TypingStep>& steps) {
    if (!typist.carryOut(steps)) {
        return false;
    }
    const KeymapView keymap = typist.keymap();
    for (const TypingStep& step : steps) {
        if (step.action == TypingStep::Action::press) {
            held_.push_back(step.code);
            spareTypedSinceKeymap_ = spareTypedSinceKeymap_ || isSpare(keymap, step.code);
        } else if (step.action == TypingStep::Action::release) {
            std::erase(held_, step.code);
        } else if (step.action == TypingStep::Action::keymap) {
            spareTypedSinceKeymap_ = false;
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

EventFlags WaylandEvents::flagsState(EventSourceState) {
    return 0;
}

EditingUnits WaylandEvents::editingUnits() {
    return frontmost_.editingUnits();
}

bool WaylandEvents::takesTypedCharacter(std::u16string_view character) {
    if (!frontmost_.takesTypedCharacter(character)) {
        return false;
    }
    // A keyboard whose keys do not carry the character would type nothing, or something else.
    const KeyboardDevice* typist = keyboard();
    if (typist == nullptr) {
        return true;
    }
    KeymapView keys = typist->keymap();
    const std::size_t spares = keys.spareCount;
    keys.spareCount = 0;
    if (planText(keys, typist->extras(), character)) {
        return true;
    }
    keys.spareCount = spares;
    return frontTakesSpareKeys() && planText(keys, typist->extras(), character).has_value();
}

// Asked once per run, and only for a character that needs a spare key: the question costs a round
// trip to the compositor, and a long text would pay it for every character.
bool WaylandEvents::frontTakesSpareKeys() {
    if (!frontTakesSpareKeys_) {
        frontTakesSpareKeys_ = atspi::takesSpareKeys(frontmost_.process());
    }
    return *frontTakesSpareKeys_;
}

std::unique_ptr<EventTap> WaylandEvents::createEventTap(EventTapLocation, EventTapPlacement,
                                                        EventTapOptions, EventMask,
                                                        EventTapCallback) {
    return nullptr;
}

void WaylandEvents::enableTap(EventTap&, bool) {}

void WaylandEvents::runLoopRun() {}

}  // namespace kiv::platform::wayland
