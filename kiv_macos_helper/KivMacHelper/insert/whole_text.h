#pragma once
// The four ways to put a whole text at the caret of the focused text field. Each emits exactly one
// record or fails with HelperFailure; `requireFrontmostApp` names the application the host typed
// into, when it cares.

#include <optional>
#include <string>

#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::insert {

using RequiredApp = std::optional<std::string>;

// "insert-text": rewrites the field's value with the selection replaced, through accessibility.
void insertTextDirectly(platform::Platform& platform, report::Answer& answer,
                        const std::string& text, const RequiredApp& requireFrontmostApp);

// "paste-clipboard": Command+V of whatever the pasteboard holds.
void pasteClipboardAtCursor(platform::Platform& platform, report::Answer& answer,
                            const RequiredApp& requireFrontmostApp);

// "paste-text": the text as a transient pasteboard item, then Command+V.
void pasteTextAtCursor(platform::Platform& platform, report::Answer& answer,
                       const std::string& text, const RequiredApp& requireFrontmostApp);

// "type-text": the text as synthetic Unicode key events.
void typeTextAtCursor(platform::Platform& platform, report::Answer& answer, const std::string& text,
                      const RequiredApp& requireFrontmostApp);

}  // namespace kiv::insert
