// The cost of one helper run as the host feels it: the whole process, started, run and reaped,
// for each sub-command's typical case, next to `true` measured the same way in the same run.
// On the simulated desktop every wait is virtual, so what remains is the program's own overhead.
//
// process_cost KIV_SIM KIV_MACOS_HELPER [RUNS]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "KivMacHelper/text/base64.h"

namespace {

// One row of the table. The first element of argv is both the program to execute and its argv[0];
// it must be a path, because execv does not search PATH.
struct Case {
    std::string name;
    std::vector<std::string> argv;
};

struct Measurement {
    double medianMs = 0;
    double meanMs = 0;
    // The largest peak of any run of the case, while the two times above summarise all of its
    // runs.
    long peakKiB = 0;
    int failures = 0;
};

// One run: wall time from fork to reaping, and the child's peak resident set.
bool runOnce(const std::vector<std::string>& argv, double& ms, long& peakKiB) {
    // Started before the fork, so that the cost of creating the process counts as well as the
    // program's own run.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // The child's input and output go to /dev/null, so its records and error lines do not mix
        // with the table and terminal output does not weigh on the timing.
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        // execv wants an array of mutable char pointers ending in a null one. The pointers borrow
        // from argv's strings, which stay alive in the child until execv replaces it.
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // wait4 reports the usage of this one child; getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children reaped so far.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    peakKiB = usage.ru_maxrss;
    // Status 1 counts as a completed run, since the helper ends that way when it reports an error,
    // as it may without a desktop. A signal, or the 127 of a failed execv, counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

// Takes the times by value because it sorts them, and needs at least one. The median is the
// element at size / 2, so 200 runs give index 100, the upper of the two middle values.
Measurement summarise(std::vector<double> times, long peakKiB, int failures) {
    std::sort(times.begin(), times.end());
    Measurement m{times[times.size() / 2], 0, peakKiB, failures};
    for (const double t : times) {
        m.meanMs += t / static_cast<double>(times.size());
    }
    return m;
}

// Every case once per round, round after round, so that a change in the machine's load weighs on
// all cases alike.
std::vector<Measurement> measureInterleaved(const std::vector<Case>& cases, int runs) {
    std::vector<std::vector<double>> times(cases.size());
    std::vector<long> peaks(cases.size(), 0);
    std::vector<int> failures(cases.size(), 0);
    for (int round = 0; round < runs; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            double ms = 0;
            long peak = 0;
            if (!runOnce(cases[i].argv, ms, peak)) {
                ++failures[i];
            }
            // Added whatever the outcome, so each case ends with exactly `runs` times and
            // summarise never gets an empty list.
            times[i].push_back(ms);
            peaks[i] = std::max(peaks[i], peak);
        }
    }
    std::vector<Measurement> measurements;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        measurements.push_back(summarise(times[i], peaks[i], failures[i]));
    }
    return measurements;
}

std::string b64(const std::string& text) {
    return kiv::text::encodeBase64(text);
}

std::vector<Case> simulatedCases(const std::string& sim) {
    // The two texts differ in two places, "a" to "the" and "cat" to "cats", with unchanged text
    // between them.
    const std::string previous = b64("I saw a cat on the mat yesterday");
    const std::string next = b64("I saw the cats on the mat yesterday");
    const std::vector<std::vector<std::string>> commands = {
        {"frontmost-app"},
        {"permission-status"},
        {"request-accessibility"},
        {"activate-app", "--app-name", "Notes"},
        {"focus-point"},
        {"focused-element-point"},
        {"mouse-location"},
        {"click-point", "--x", "120", "--y", "209"},
        {"insert-text", "--text-base64", b64("hello world"), "--require-frontmost-app", "Notes"},
        {"paste-text", "--text-base64", b64("hello world"), "--require-frontmost-app", "Notes"},
        {"paste-clipboard", "--require-frontmost-app", "Notes"},
        {"type-text", "--text-base64", b64("hello world"), "--require-frontmost-app", "Notes"},
        {"apply-text-diff", "--previous-text-base64", previous, "--next-text-base64", next},
        {"apply-paste-diff", "--previous-text-base64", previous, "--next-text-base64", next},
        {"apply-text-multi-patch", "--previous-text-base64", previous, "--next-text-base64", next},
    };
    std::vector<Case> cases;
    for (const auto& command : commands) {
        // Each command line becomes the simulator's path, "--", then the sub-command with its
        // flags; the sub-command alone names the case.
        std::vector<std::string> argv = {sim, "--"};
        argv.insert(argv.end(), command.begin(), command.end());
        cases.push_back({command.front(), argv});
    }
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: process_cost KIV_SIM KIV_MACOS_HELPER [RUNS]\n");
        return 2;
    }
    const std::string sim = argv[1];
    const std::string helper = argv[2];
    // Text that is not a number reads as 0, and max raises 0 or a negative count to 1, so every
    // case runs at least once.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;

    // `true` must stay first: the baseline below is taken from the front of the measurements,
    // which keep the order of the cases.
    std::vector<Case> cases = {{"true", {"/bin/true"}},
                               {"helper, no desktop: frontmost-app", {helper, "frontmost-app"}},
                               {"helper, no desktop: no command", {helper}}};
    for (Case c : simulatedCases(sim)) {
        c.name = "kiv-sim: " + c.name;
        cases.push_back(std::move(c));
    }
    const std::vector<Measurement> measurements = measureInterleaved(cases, runs);
    // The "over true" column subtracts this median, so the first row shows 0.000 there.
    const Measurement& baseline = measurements.front();
    std::printf("%d runs of each case, interleaved\n", runs);
    std::printf("%-40s %10s %10s %10s %10s\n", "case", "median ms", "over true", "mean ms",
                "peak KiB");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Measurement& m = measurements[i];
        std::printf("%-40s %10.3f %10.3f %10.3f %10ld%s\n", cases[i].name.c_str(), m.medianMs,
                    m.medianMs - baseline.medianMs, m.meanMs, m.peakKiB,
                    m.failures ? "  (some runs failed)" : "");
    }
    return 0;
}
