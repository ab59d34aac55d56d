/*
 * Gates a text change in two steps: missing accessibility trust throws, while a frontmost mismatch
 * makes the skip result true, inverted here into false.
 */
#include "KivMacHelper/insert/text_change.h"

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/context/applications.h"

namespace kiv::insert {

bool proceedWithTextChange(platform::Platform& platform, report::Answer& answer,
                           const std::optional<std::string>& requireFrontmostApp) {
    context::requireAccessibilityTrust(platform.accessibility);
    return !context::skipIfFrontmostAppMismatch(platform, answer, requireFrontmostApp);
}

}  // namespace kiv::insert
