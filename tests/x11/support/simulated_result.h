#pragma once
// What a request does on the simulated desktop, for the end-to-end tests to hold a real
// application's field against.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/sim/desktop.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/run_helper.h"

namespace kiv::testing {

// What the simulated desktop's field holds after `arguments`, starting from `text` with the caret
// at its end in an application called `appName`; `shape` sets the field up further.
inline std::string simulatedResult(const std::string& text,
                                   const std::vector<std::string>& arguments,
                                   const std::string& appName, const std::string& appIdentifier,
                                   const std::function<void(platform::sim::Focus&)>& shape = {}) {
    platform::sim::Desktop desktop;
    if (shape) {
        shape(*desktop.focus);
    }
    desktop.applications = {{501, appName, appIdentifier}};
    desktop.focus->value = text;
    desktop.focus->selection = platform::Range{text::utf16Length(text), 0};
    desktop.pasteboard = {{"public.utf8-plain-text", "", false}};
    const HelperRun run = runHelper(desktop, arguments);
    EXPECT_EQ(run.status, 0) << run.standardError;
    return desktop.focus->value.value_or("");
}

}  // namespace kiv::testing
