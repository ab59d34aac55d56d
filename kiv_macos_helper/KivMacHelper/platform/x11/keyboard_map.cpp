#include "KivMacHelper/platform/x11/keyboard_map.h"

#include <utility>

#include "KivMacHelper/platform/x11/keyboard_table.h"

namespace kiv::platform::x11 {

KeyboardMap::KeyboardMap(const DisplayConnection& display, X11PostedInput& input)
    : display_(display), input_(input), record_(display), capsLock_(display.get(), record_) {
    // A gone run's loans would otherwise count as ordinary keys, and its spares as taken; its
    // Caps Lock let go would stay unlocked.
    record_.reclaimDeadLoans();
    if (auto layout = readGroupLayout(display_.get())) {
        layout_ = std::move(*layout);
        return;
    }
    const KeyTable table = readKeyTable(display_.get());
    layout_ = KeyLayout::fromTable(table.minKeycode, table.perKeycode, table.syms);
}

KeyboardMap::~KeyboardMap() {
    returnLoans();
}

void KeyboardMap::apply(const KeyStep& step) {
    switch (step.action) {
        case KeyStep::Action::reclaim:
            // The application may still look up the keys typed with the spares.
            input_.waitIfUnhandled();
            break;
        case KeyStep::Action::acknowledge:
            // It answers only after it has handled the map change, which came before.
            input_.waitIfUnhandled();
            break;
        case KeyStep::Action::lend:
            lend({&step, 1});
            return;
        case KeyStep::Action::press:
        case KeyStep::Action::release:
            return;
    }
    recordStep(loans_, step);
}

int KeyboardMap::lend(std::span<const KeyStep> lends) {
    for (const KeyStep& step : lends) {
        recordStep(loans_, step);
    }
    // Recorded first: a run killed between the two leaves the next run a loan to reclaim, never a
    // key lent without a record.
    record_.recordLends(lends);
    return changeKeys(display_.get(), lends);
}

void KeyboardMap::returnLoans() {
    if (loans_.touched == 0) {
        return;
    }
    input_.waitIfUnhandled();
    std::vector<KeyStep> empties;
    for (std::size_t index = 0; index < loans_.touched && index < layout_.spares.size(); ++index) {
        empties.push_back(lendStep(layout_.spares[index], NoSymbol));
    }
    changeKeys(display_.get(), empties);
    record_.forgetLends();
    loans_ = {};
}

}  // namespace kiv::platform::x11
