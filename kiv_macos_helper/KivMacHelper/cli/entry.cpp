#include "KivMacHelper/cli/entry.h"

#include <exception>

#include "KivMacHelper/cli/dispatch.h"
#include "KivMacHelper/cli/help.h"
#include "KivMacHelper/cli/json_writer.h"
#include "KivMacHelper/report/answer.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::cli {
namespace {

int fail(platform::Console& console, const std::string& message) {
    console.writeStandardError("error: " + message + "\n");
    return 1;
}

}  // namespace

int run(const Arguments& arguments, platform::Platform& platform) {
    // The tool's own flags answer text for a person, not a record, and touch nothing else.
    if (asksForHelp(arguments)) {
        platform.console.writeStandardOutput(helpText(commandTable()));
        return 0;
    }
    if (asksForVersion(arguments)) {
        platform.console.writeStandardOutput(versionText());
        return 0;
    }
    report::Answer answer(platform.console, encodeJSON);
    try {
        dispatch(arguments, platform, answer);
        if (!answer.recordSent()) {
            return fail(platform.console, "internal_error: no record");
        }
        return 0;
    } catch (const report::HelperFailure& failure) {
        return fail(platform.console, failure.message());
    } catch (const std::exception& exception) {
        // Not one of ours (memory, a library): still the one error line the host waits for.
        return fail(platform.console, std::string("unexpected_failure: ") + exception.what());
    } catch (...) {
        return fail(platform.console, "unexpected_failure");
    }
}

}  // namespace kiv::cli
