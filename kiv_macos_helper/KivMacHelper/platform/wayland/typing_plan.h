#pragma once
// What typing a text or pressing one of the program's keys sends through the virtual keyboard,
// worked out before anything is sent. Values only: virtual_keyboard.cpp carries a plan out.
//
// A character that no key of the ordinary keymap types goes on a spare key; the spares a text needs
// are placed together in one new keymap, sent ahead of the first key that needs it, and a text
// that needs more of them than there are spares gets a new keymap each time they run out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/linux/keysyms.h"
#include "KivMacHelper/platform/wayland/keymap.h"

namespace kiv::platform::wayland {

// What the planner needs of a keymap; Keymap gives it, tests give a small one.
struct KeymapView {
    std::function<std::optional<KeyStroke>(keysyms::Keysym)> strokeFor;
    std::size_t spareCount = 0;
    std::function<std::uint32_t(std::size_t)> spareCode;
    std::function<std::uint32_t(const std::vector<keysyms::Keysym>&)> modifierMask;
};
KeymapView viewOf(const Keymap& keymap);

// The highest key code an X client (an application that runs through Xwayland) receives, in the
// virtual keyboard's numbering: X numbers keys from 8 to 255, evdev codes 8 lower.
constexpr std::uint32_t highestXClientCode = 255 - 8;

// `keymap` as an X client receives it: only the spare keys up to highestXClientCode (the lowest
// ones, which the spares start with), and no key beyond it.
KeymapView receivedByXClients(KeymapView keymap);

struct TypingStep {
    enum class Action {
        press,
        release,
        modifiers,  // the modifier state becomes `mask`
        keymap,     // the keymap becomes the ordinary one with `extras` on the spare keys
    };
    Action action = Action::press;
    std::uint32_t code = 0;
    std::uint32_t mask = 0;
    std::vector<keysyms::Keysym> extras;
    bool operator==(const TypingStep&) const = default;
};

struct TypingPlan {
    std::vector<TypingStep> steps;
    // The spare keys' keysyms once the plan is carried out.
    std::vector<keysyms::Keysym> extras;
};

// Typing `units` one character at a time, with `extras` on the spare keys now (those beyond the
// keymap's spares are not counted on). A new keymap places the characters of `ahead`, the text
// still to come after `units`, as well, as far as the spares go. Nothing when a character has no
// keysym the keymap can carry.
std::optional<TypingPlan> planText(const KeymapView& keymap, std::vector<keysyms::Keysym> extras,
                                   std::u16string_view units, std::u16string_view ahead = {});

// Whether `steps` change the keymap or press a key beyond highestXClientCode: what an X client
// in front would type differently.
bool differsForXClients(const std::vector<TypingStep>& steps);

// Key `key` of the program's numbering going down or up with the modifiers of `flags` held around
// it; `terminalPaste` adds Shift to the paste chord. Nothing when the keymap has no key for it.
std::optional<std::vector<TypingStep>> planKey(const KeymapView& keymap, VirtualKey key, bool down,
                                               EventFlags flags, bool terminalPaste);

}  // namespace kiv::platform::wayland
