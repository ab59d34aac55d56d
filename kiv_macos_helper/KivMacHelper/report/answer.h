#pragma once
// What a run says back to the host, and the one way a command says it: exactly one record on
// standard output, written the moment the command sends it (a paste answers before its settle
// pause), and any diagnostic lines on standard error. The monitors send event lines instead.
//
// The record's encoding belongs to the command line, which hands it in; a record that cannot be
// encoded fails before anything is written.

#include <functional>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/console.h"
#include "KivMacHelper/report/records.h"

namespace kiv::report {

class Answer {
public:
    using Encoder = std::function<std::string(const Record&)>;

    Answer(platform::Console& console, Encoder encode);

    // Writes the record in one write and its line feed in a second. Fails with HelperFailure when
    // it cannot be encoded, or when a record was already sent: a run answers once.
    void send(const Record& record);
    bool recordSent() const { return recordSent_; }

    // "[tag] text" and a line feed, in one write to standard error.
    void diagnostic(std::string_view tag, std::string_view text);

    // One line of a monitor ("ANY_KEY"), with its line feed, in one write to standard output.
    void eventLine(std::string_view line);

private:
    platform::Console& console_;
    Encoder encode_;
    bool recordSent_ = false;
};

}  // namespace kiv::report
