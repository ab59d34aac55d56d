#include "KivMacHelper/platform/wayland/typing_plan.h"

#include <algorithm>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::wayland {
namespace {

TypingStep step(TypingStep::Action action, std::uint32_t code = 0, std::uint32_t mask = 0) {
    return {action, code, mask, {}};
}

// `body` with the modifier keys `modifiers` pressed before it and released after it, in reverse,
// the modifier state sent along with each change: applications read the state, not the keys.
std::optional<std::vector<TypingStep>> heldAround(const KeymapView& keymap,
                                                  const std::vector<keysyms::Keysym>& modifiers,
                                                  const std::vector<TypingStep>& body) {
    // One Shift around a tap gives six steps: press Shift, mask with Shift, press the key, release
    // it, release Shift, mask of nothing. With no modifiers the body comes back unchanged, without
    // mask steps.
    std::vector<TypingStep> steps;
    std::vector<keysyms::Keysym> held;
    for (const keysyms::Keysym modifier : modifiers) {
        const auto stroke = keymap.strokeFor(modifier);
        if (!stroke) {
            return std::nullopt;
        }
        held.push_back(modifier);
        steps.push_back(step(TypingStep::Action::press, stroke->code));
        steps.push_back(step(TypingStep::Action::modifiers, 0, keymap.modifierMask(held)));
    }
    steps.insert(steps.end(), body.begin(), body.end());
    while (!held.empty()) {
        // Used below without a check because the first loop already found a stroke for this
        // keysym, so strokeFor has to answer alike both times. The keysym is popped before the
        // mask is worked out, so the state sent after a release no longer counts it.
        const auto stroke = keymap.strokeFor(held.back());
        held.pop_back();
        steps.push_back(step(TypingStep::Action::release, stroke->code));
        steps.push_back(step(TypingStep::Action::modifiers, 0, keymap.modifierMask(held)));
    }
    return steps;
}

// The keysyms from `from` on that no key of the ordinary keymap types, each once, in order, as
// many as there are spares.
std::vector<keysyms::Keysym> sparesAhead(const KeymapView& keymap,
                                         const std::vector<keysyms::Keysym>& text,
                                         std::size_t from, std::vector<keysyms::Keysym> extras) {
    // Keysyms already in `extras` keep their places and new ones go behind them, so their spare
    // codes stay the same. With three spares, `extras` {X} and the untypable keysyms A, B, A, C
    // ahead, the result is {X, A, B}.
    for (std::size_t index = from; index < text.size() && extras.size() < keymap.spareCount;
         ++index) {
        if (!keymap.strokeFor(text[index]) &&
            std::find(extras.begin(), extras.end(), text[index]) == extras.end()) {
            extras.push_back(text[index]);
        }
    }
    return extras;
}

}  // namespace

// The functions refer to `keymap` rather than copying it, so it must outlive the view.
KeymapView viewOf(const Keymap& keymap) {
    return {[&keymap](keysyms::Keysym keysym) { return keymap.strokeFor(keysym); },
            keymap.spareCount(), [&keymap](std::size_t index) { return keymap.spareCode(index); },
            [&keymap](const std::vector<keysyms::Keysym>& modifiers) {
                return keymap.modifierMask(modifiers);
            }};
}

KeymapView receivedByXClients(KeymapView keymap) {
    std::size_t received = 0;
    while (received < keymap.spareCount && keymap.spareCode(received) <= highestXClientCode) {
        ++received;
    }
    keymap.spareCount = received;
    keymap.strokeFor = [strokeFor = std::move(keymap.strokeFor)](keysyms::Keysym keysym) {
        auto stroke = strokeFor(keysym);
        return stroke && stroke->code <= highestXClientCode ? stroke : std::nullopt;
    };
    return keymap;
}

bool differsForXClients(const std::vector<TypingStep>& steps) {
    return std::any_of(steps.begin(), steps.end(), [](const TypingStep& step) {
        return step.action == TypingStep::Action::keymap ||
               (step.action == TypingStep::Action::press && step.code > highestXClientCode);
    });
}

std::optional<TypingPlan> planText(const KeymapView& keymap, std::vector<keysyms::Keysym> extras,
                                   std::u16string_view units, std::u16string_view ahead) {
    if (extras.size() > keymap.spareCount) {
        extras.resize(keymap.spareCount);
    }
    // The text's keysyms, and after them those of the text ahead.
    std::vector<keysyms::Keysym> text;
    for (const char32_t codePoint : text::codePointsOfUtf16(units)) {
        text.push_back(keysyms::forCodePoint(codePoint));
    }
    const std::size_t typed = text.size();
    for (const char32_t codePoint : text::codePointsOfUtf16(ahead)) {
        text.push_back(keysyms::forCodePoint(codePoint));
    }
    TypingPlan plan;
    for (std::size_t index = 0; index < typed; ++index) {
        const keysyms::Keysym keysym = text[index];
        auto stroke = keymap.strokeFor(keysym);
        if (!stroke) {
            auto spare = std::find(extras.begin(), extras.end(), keysym);
            if (spare == extras.end()) {
                // Room left on the spares keeps what they carry; else they all start over.
                extras = sparesAhead(keymap, text, index,
                                     extras.size() < keymap.spareCount
                                         ? std::move(extras)
                                         : std::vector<keysyms::Keysym>{});
                spare = std::find(extras.begin(), extras.end(), keysym);
                if (spare == extras.end()) {
                    return std::nullopt;
                }
                plan.steps.push_back({TypingStep::Action::keymap, 0, 0, extras});
            }
            stroke = KeyStroke{keymap.spareCode(static_cast<std::size_t>(spare - extras.begin())),
                               {}};
        }
        const auto tap = heldAround(
            keymap, stroke->modifiers,
            {step(TypingStep::Action::press, stroke->code),
             step(TypingStep::Action::release, stroke->code)});
        if (!tap) {
            return std::nullopt;
        }
        plan.steps.insert(plan.steps.end(), tap->begin(), tap->end());
    }
    plan.extras = std::move(extras);
    return plan;
}

std::optional<std::vector<TypingStep>> planKey(const KeymapView& keymap, VirtualKey key, bool down,
                                               EventFlags flags, bool terminalPaste) {
    if (key == keyCommand) {
        // Command acts as Control held around the keys its flag marks: its own press and release
        // have nothing to send.
        return std::vector<TypingStep>{};
    }
    const auto keysym = keysyms::forVirtualKey(key);
    const auto stroke = keysym ? keymap.strokeFor(*keysym) : std::nullopt;
    if (!stroke) {
        return std::nullopt;
    }
    // The modifiers are pressed and let go within each call, so between its down and its up the
    // key stays held alone.
    return heldAround(
        keymap,
        keysyms::modifiersFor(flags, terminalPaste && keysyms::isPasteShortcut(key, flags)),
        {step(down ? TypingStep::Action::press : TypingStep::Action::release, stroke->code)});
}

}  // namespace kiv::platform::wayland
