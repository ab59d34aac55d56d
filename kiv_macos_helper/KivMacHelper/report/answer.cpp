/*
 * Writes a run's encoded record and its event lines to standard output, and its diagnostics to
 * standard error.
 */
#include "KivMacHelper/report/answer.h"

#include <utility>

#include "KivMacHelper/report/helper_failure.h"

namespace kiv::report {

Answer::Answer(platform::Console& console, Encoder encode)
    : console_(console), encode_(std::move(encode)) {}

void Answer::send(const Record& record) {
    if (recordSent_) {
        throw HelperFailure("internal_error: a second record");
    }
    // Encoding comes before the flag, so a failure here leaves recordSent() false; once writing
    // starts, the record counts as sent.
    const std::string encoded = encode_(record);
    recordSent_ = true;
    console_.writeStandardOutput(encoded);
    console_.writeStandardOutput("\n");
}

void Answer::diagnostic(std::string_view tag, std::string_view text) {
    std::string line;
    // The 4 covers both brackets, the space and the line feed.
    line.reserve(tag.size() + text.size() + 4);
    line += '[';
    line += tag;
    line += "] ";
    line += text;
    line += '\n';
    console_.writeStandardError(line);
}

void Answer::eventLine(std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    console_.writeStandardOutput(bytes);
}

}  // namespace kiv::report
