#pragma once
// One row of the boundary's conformance suite: a backend, and the desktop it runs on as the
// checks set it up and read it back without going through that backend.
//
// A row is a name, a function that brings its desktop up (once for all its checks) and what the
// row promises where the boundary leaves a desktop the choice (a tap refused, an activation
// declined) or where a desktop cannot keep the common promise. The checks (contract_checks.h) are
// written once against this interface and run on every row.
//
// A backend over the simulated desktop is one row more: its bringUp returns a
// SimConformanceDesktop (sim_row.h) over a SimBackendMaker that makes that backend on the row's
// Desktop, and the row goes into a table handed to conformanceMain.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/platform.h"

namespace kiv::conformance {

// The clipboard's item as another application of the desktop sees it, in the boundary's terms.
struct ClipboardItem {
    std::optional<std::string> text;  // its plain text
    bool transient = false;           // marked for clipboard managers to leave out
};

// What a listen-only tap for key presses does on the row's desktop.
enum class TapAnswer {
    refused,            // nothing: the desktop offers no input to listen to
    created,            // a tap, whose delivery the row cannot observe without blocking
    createdAndDelivers  // a tap, and the row's scripted key press reaches its callback
};

// What the characters a keyboard event types may be.
enum class TypedText {
    anyCharacter,  // any Unicode text
    keymapOnly     // only what the desktop's keymap carries; post refuses any other, typing none
};

struct RowPromises {
    // Whether activate(second application) is accepted and brings it to the front; where not,
    // activate answers false and the front stays as it was.
    bool activates = true;
    TapAnswer listenOnlyTap = TapAnswer::created;
    TypedText typedText = TypedText::anyCharacter;
    // Whether createMouseEvent answers nothing for a finite point beyond every screen; a desktop
    // that models no screens refuses only points that are not finite.
    bool knowsItsScreens = true;
    // Whether elements have a place on the screen: where the desktop never tells where a window
    // stands, AXPosition and AXBoundsForRange fail instead of answering a guess.
    bool placesElements = true;
    // Whether the system-wide element answers AXFocusedApplication; where not, it fails with no
    // value, and the front application is known through the workspace alone.
    bool answersFocusedApplication = true;
};

class ConformanceDesktop {
public:
    virtual ~ConformanceDesktop() = default;

    // A new backend of the row's desktop, as one run of the helper connects it; nothing when the
    // desktop cannot be reached.
    virtual std::unique_ptr<platform::Backend> connect() = 0;

    // The application with the text field is in front, the field focused, holding `text` with
    // the caret at its end. Throws std::runtime_error when the field cannot be made so.
    virtual void showField(const std::string& text) = 0;
    // What the field holds as the application tells it now; nothing when it cannot be read.
    virtual std::optional<std::string> fieldText() = 0;
    // The clipboard's item as another application reads it now; nothing when the row has no way
    // to read it beside a paste into the field.
    virtual std::optional<ClipboardItem> clipboard() = 0;

    // The process of the application with the field, and of a second one to activate.
    virtual platform::ProcessId fieldApplication() = 0;
    virtual platform::ProcessId secondApplication() = 0;
    // The process whose window is in front as the desktop itself says; nothing when it says none.
    virtual std::optional<platform::ProcessId> frontApplication() = 0;

    // The user presses and releases `key` as the run loop runs next; false where the row cannot
    // script the user's input.
    virtual bool scriptKeyPress(platform::VirtualKey key) = 0;
};

struct ConformanceRow {
    const char* name;
    // Throws std::runtime_error when the desktop or its applications do not come up.
    std::unique_ptr<ConformanceDesktop> (*bringUp)();
    RowPromises promises;
};

}  // namespace kiv::conformance
