#pragma once
// Runs a program as a child process and collects what it writes.

#include <string>
#include <vector>

namespace kiv::testing {

struct ProcessResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// Runs `argv[0]` with `argv`, standard input closed, and waits for it to end.
ProcessResult runProcess(const std::vector<std::string>& argv);

}  // namespace kiv::testing
