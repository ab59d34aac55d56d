#include "KivMacHelper/platform/x11/key_plan.h"

#include <X11/X.h>

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/platform/linux/keysyms.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::x11 {
namespace {

// The keys of `modifiers`; nothing when the keyboard lacks one.
std::optional<std::vector<KeyCode>> modifierKeys(const KeyLayout& layout,
                                                 const std::vector<keysyms::Keysym>& modifiers) {
    std::vector<KeyCode> keys;
    for (const keysyms::Keysym modifier : modifiers) {
        // Only the key code is used: a modifier is pressed as a key, whatever level its keysym was
        // found on.
        const auto stroke = layout.strokeFor(modifier);
        if (!stroke) {
            return std::nullopt;
        }
        keys.push_back(stroke->keycode);
    }
    return keys;
}

// The keys that hold the modifier bits of `mask`, lowest bit first; nothing when one has none.
std::optional<std::vector<KeyCode>> levelModifierKeys(const KeyLayout& layout, unsigned mask) {
    std::vector<KeyCode> keys;
    for (unsigned bit = 1; bit != 0 && bit <= mask; bit <<= 1U) {
        if ((mask & bit) == 0) {
            continue;
        }
        const auto key = layout.modifierKeys.find(bit);
        if (key == layout.modifierKeys.end()) {
            return std::nullopt;
        }
        keys.push_back(key->second);
    }
    return keys;
}

// `body` with `modifiers` pressed before it and released after it, in reverse.
KeyPlan heldAround(const std::vector<KeyCode>& modifiers, const KeyPlan& body) {
    KeyPlan plan;
    for (const KeyCode modifier : modifiers) {
        plan.push_back(pressStep(modifier));
    }
    plan.insert(plan.end(), body.begin(), body.end());
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
        plan.push_back(releaseStep(*modifier));
    }
    return plan;
}

// Planning and recording go together, so that the next lendKeyFor counts from the right spare.
void add(KeyPlan& plan, SpareLoans& loans, const KeyStep& step) {
    plan.push_back(step);
    recordStep(loans, step);
}

bool needsLoan(const KeyLayout& layout, const SpareLoans& loans, KeySym keysym) {
    return !layout.strokeFor(keysym) && !loans.lent.contains(keysym);
}

// The key that types `keysym`, with the steps that lend it a spare first when none does; nothing
// when there is no spare to lend. The spares still free are lent in the same batch to the
// characters of `upcoming` that need one.
std::optional<KeyStroke> lendKeyFor(const KeyLayout& layout, SpareLoans& loans, KeySym keysym,
                                    std::span<const char32_t> upcoming, KeyPlan& plan) {
    if (const auto lent = loans.lent.find(keysym); lent != loans.lent.end()) {
        return KeyStroke{lent->second, 0};
    }
    if (layout.spares.empty()) {
        return std::nullopt;
    }
    if (loans.next >= layout.spares.size()) {
        add(plan, loans, reclaimStep());
    }
    const KeyCode spare = layout.spares[loans.next];
    add(plan, loans, lendStep(spare, keysym));
    for (const char32_t codePoint : upcoming) {
        if (loans.next >= layout.spares.size()) {
            break;
        }
        const KeySym next = keysyms::forCodePoint(codePoint);
        if (needsLoan(layout, loans, next)) {
            add(plan, loans, lendStep(layout.spares[loans.next], next));
        }
    }
    add(plan, loans, acknowledgeStep());
    return KeyStroke{spare, 0};
}

// Appends the steps that type `codePoint` once, `upcoming` typed after it; false when it cannot
// be typed.
bool planCharacter(const KeyLayout& layout, SpareLoans& loans, char32_t codePoint,
                   std::span<const char32_t> upcoming, KeyPlan& plan) {
    const KeySym keysym = keysyms::forCodePoint(codePoint);
    auto stroke = layout.strokeFor(keysym);
    if (!stroke) {
        stroke = lendKeyFor(layout, loans, keysym, upcoming, plan);
    }
    if (!stroke) {
        return false;
    }
    const auto modifiers = levelModifierKeys(layout, stroke->modifiers);
    if (!modifiers) {
        return false;
    }
    const KeyPlan tap =
        heldAround(*modifiers, {pressStep(stroke->keycode), releaseStep(stroke->keycode)});
    plan.insert(plan.end(), tap.begin(), tap.end());
    return true;
}

}  // namespace

KeyLayout KeyLayout::fromTable(KeyCode minKeycode, int perKeycode, std::span<const KeySym> table) {
    KeyLayout layout;
    if (perKeycode <= 0) {
        return layout;
    }
    const auto width = static_cast<std::size_t>(perKeycode);
    for (std::size_t index = 0; (index + 1) * width <= table.size(); ++index) {
        const auto syms = table.subspan(index * width, width);
        const auto keycode = static_cast<KeyCode>(minKeycode + index);
        if (std::all_of(syms.begin(), syms.end(), [](KeySym sym) { return sym == NoSymbol; })) {
            layout.spares.push_back(keycode);
            continue;
        }
        // The first group's two levels: plain and with Shift. The lowest one wins.
        for (std::size_t level = std::min<std::size_t>(width, 2); level-- > 0;) {
            const KeySym keysym = syms[level];
            const auto known = layout.keys.find(keysym);
            if (keysym != NoSymbol &&
                (known == layout.keys.end() || (known->second.modifiers != 0 && level == 0))) {
                layout.keys[keysym] = {keycode, level == 1 ? unsigned{ShiftMask} : 0U};
            }
        }
    }
    if (const auto shift = layout.strokeFor(keysyms::shiftLeft); shift && shift->modifiers == 0) {
        layout.modifierKeys[ShiftMask] = shift->keycode;
    }
    return layout;
}

KeyLayout KeyLayout::fromLevels(std::span<const KeyLevel> levels,
                                std::map<unsigned, KeyCode> modifierKeys,
                                std::vector<KeyCode> spares) {
    KeyLayout layout;
    layout.modifierKeys = std::move(modifierKeys);
    layout.spares = std::move(spares);
    for (const KeyLevel& level : levels) {
        if (level.keysym == NoSymbol || !levelModifierKeys(layout, level.modifiers)) {
            continue;
        }
        // Fewer modifiers win, then the lower key code, so that the choice does not depend on
        // the order the levels come in.
        const auto count = [](unsigned mask) { return std::popcount(mask); };
        const KeyStroke stroke{level.keycode, level.modifiers};
        const auto known = layout.keys.find(level.keysym);
        if (known == layout.keys.end() ||
            std::pair(count(stroke.modifiers), stroke.keycode) <
                std::pair(count(known->second.modifiers), known->second.keycode)) {
            layout.keys[level.keysym] = stroke;
        }
    }
    return layout;
}

std::optional<KeyStroke> KeyLayout::strokeFor(KeySym keysym) const {
    const auto key = keys.find(keysym);
    if (key == keys.end()) {
        return std::nullopt;
    }
    return key->second;
}

KeyStep pressStep(KeyCode keycode) {
    return {KeyStep::Action::press, keycode, NoSymbol};
}

KeyStep releaseStep(KeyCode keycode) {
    return {KeyStep::Action::release, keycode, NoSymbol};
}

KeyStep lendStep(KeyCode keycode, KeySym keysym) {
    return {KeyStep::Action::lend, keycode, keysym};
}

KeyStep reclaimStep() {
    return {KeyStep::Action::reclaim, 0, NoSymbol};
}

KeyStep acknowledgeStep() {
    return {KeyStep::Action::acknowledge, 0, NoSymbol};
}

void recordStep(SpareLoans& loans, const KeyStep& step) {
    switch (step.action) {
        case KeyStep::Action::lend:
            loans.lent[step.keysym] = step.keycode;
            ++loans.next;
            // A high-water mark that reclaim leaves alone, because reclaimed spares still hold
            // their keysyms on the server. After three lends, a reclaim and one more lend, `next`
            // is 1 but `touched` is 3, and all three get emptied at the end.
            loans.touched = std::max(loans.touched, loans.next);
            break;
        case KeyStep::Action::reclaim:
            loans.lent.clear();
            loans.next = 0;
            break;
        case KeyStep::Action::acknowledge:
        case KeyStep::Action::press:
        case KeyStep::Action::release:
            break;
    }
}

std::optional<KeyPlan> planText(const KeyLayout& layout, SpareLoans loans,
                                std::u16string_view units, std::u16string_view ahead) {
    std::u32string codePoints = text::codePointsOfUtf16(units);
    const std::size_t typed = codePoints.size();
    // Only a loan looks ahead, and most characters need none.
    if (std::any_of(codePoints.begin(), codePoints.end(), [&](char32_t codePoint) {
            return needsLoan(layout, loans, keysyms::forCodePoint(codePoint));
        })) {
        codePoints += text::codePointsOfUtf16(ahead);
    }
    const std::span<const char32_t> all(codePoints);
    KeyPlan plan;
    for (std::size_t index = 0; index < typed; ++index) {
        if (!planCharacter(layout, loans, all[index], all.subspan(index + 1), plan)) {
            return std::nullopt;
        }
    }
    return plan;
}

std::optional<KeyPlan> planKey(const KeyLayout& layout, const SpareLoans& loans, VirtualKey key,
                               bool down, EventFlags flags, bool terminalKeys) {
    if (key == keyCommand) {
        // Command acts as Control held around the keys its flag marks: its own press and release
        // have nothing to send.
        return KeyPlan{};
    }
    const auto keysym = keysyms::forVirtualKey(key);
    if (!keysym) {
        return std::nullopt;
    }
    const auto modifiers = modifierKeys(
        layout, keysyms::modifiersFor(flags, terminalKeys && keysyms::isPasteShortcut(key, flags)));
    if (!modifiers) {
        return std::nullopt;
    }
    KeyPlan plan;
    auto stroke = layout.strokeFor(*keysym);
    if (!stroke || stroke->modifiers != 0) {
        // The lend goes before the modifiers: the application takes in the new map first.
        SpareLoans lending = loans;
        stroke = lendKeyFor(layout, lending, *keysym, {}, plan);
    }
    if (!stroke) {
        return std::nullopt;
    }
    const KeyCode keycode = stroke->keycode;
    const KeyPlan keys = heldAround(*modifiers, {down ? pressStep(keycode) : releaseStep(keycode)});
    plan.insert(plan.end(), keys.begin(), keys.end());
    return plan;
}

}  // namespace kiv::platform::x11
