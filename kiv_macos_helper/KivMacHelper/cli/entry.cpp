#include "KivMacHelper/cli/entry.h"

#include "KivMacHelper/cli/dispatch.h"
#include "KivMacHelper/cli/helper_failure.h"

namespace kiv::cli {

int run(const Arguments& arguments, platform::Platform& platform) {
    try {
        dispatch(arguments, platform);
        return 0;
    } catch (const HelperFailure& failure) {
        platform.console.writeStandardError("error: " + failure.message() + "\n");
        return 1;
    }
}

}  // namespace kiv::cli
