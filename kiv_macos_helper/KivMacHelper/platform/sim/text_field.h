#pragma once
// The text field behind the simulated focus: how a typical single-line field on the desktop reacts
// to keystrokes and clicks. It moves and deletes by whole characters (grapheme clusters), or by
// code points where the focus's units say so; the selection is kept in UTF-16 units, as
// accessibility reports it.

#include <optional>
#include <string_view>
#include <vector>

#include "KivMacHelper/platform/sim/desktop.h"

namespace kiv::platform::sim {

class TextField {
public:
    // Edits `focus`, which must have a value.
    explicit TextField(Focus& focus, std::optional<std::int64_t>& anchor)
        : focus_(focus), anchor_(anchor) {}

    // The selection replaced by `text`, the caret after it; where the units say typing does not
    // replace a selection, `text` goes in at the caret and the selection is let go.
    void insert(std::string_view text);
    // A typed character: inserted, or in a field that wraps selections, an opening bracket or
    // quote over a selection puts the selection between it and its closing one, still selected.
    void type(std::string_view character);
    // Backspace and Forward Delete: the selection, else one character before or after the caret.
    void deleteBackward();
    void deleteForward();
    // Left and Right: collapse a selection to its start or end, else move one character; with
    // Shift, move the selection's free end, keeping its anchor.
    void moveLeft(bool extend);
    void moveRight(bool extend);
    // Shift+Command+Home: select from the start of the text.
    void selectToStart();
    // A left click: the caret at the character boundary nearest to x in the field's layout.
    void placeCaretAt(Point point);

private:
    // UTF-16 offsets of the boundaries between units, 0 and the end included.
    std::vector<std::int64_t> boundaries(TextUnit unit) const;
    std::int64_t previousBoundary(std::int64_t offset, TextUnit unit) const;
    std::int64_t nextBoundary(std::int64_t offset, TextUnit unit) const;
    void replaceRange(std::int64_t start, std::int64_t end, std::string_view text);
    void select(std::int64_t anchor, std::int64_t head);
    Range selection() const;

    Focus& focus_;
    // Where a Shift selection started, while it is being extended; cleared by any other change.
    std::optional<std::int64_t>& anchor_;
};

}  // namespace kiv::platform::sim
