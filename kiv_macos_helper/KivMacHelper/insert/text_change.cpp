#include "KivMacHelper/insert/text_change.h"

#include "KivMacHelper/context/applications.h"
#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::insert {

bool proceedWithTextChange(platform::Platform& platform, report::Answer& answer,
                           const std::optional<std::string>& requireFrontmostApp) {
    context::requireAccessibilityTrust(platform.accessibility);
    return !context::skipIfFrontmostAppMismatch(platform, answer, requireFrontmostApp);
}

void requireCarriedText(std::string_view text, const char* reason) {
    if (text.find('\0') != std::string_view::npos) {
        throw report::HelperFailure(reason);
    }
}

}  // namespace kiv::insert
