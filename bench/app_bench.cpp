// The helper in the applications of the end-to-end tests, each on a private desktop of its own,
// next to `true` and the desktop's own tools in the same run. One table per application: for each
// command its wall time (median of interleaved runs), the part of it the command must wait (the
// sleeps the simulated desktop records for the same command on a field with the same text), what
// remains over `true`, the peer tool beside it, and for the commands that change the field how
// many runs left it exactly as it should be (read back through AT-SPI).
//
// app_bench HELPER KIV_SIM DESKTOP RUNS TYPE_RUNS APP...
//   DESKTOP: x11, sway, mutter or kwin; APP: a suite name of the tests ("Mousepad", "Chromium").

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/app_session.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

// Ten characters, twenty times: plain letters, a precomposed accent, CJK, a thumbs up with a skin
// tone, a letter with a combining acute, a flag, a space.
std::string mixedText() {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += "a\u00e9\u65e5\U0001F44D\U0001F3FDb\u0301\u00f1\U0001F1EB\U0001F1F7z\u8a9e ";
    }
    return text;
}

const std::string sentence = "I saw a cat";
const std::string inserted = " today";
const std::string corrected = "I saw the cat";

struct Runs {
    std::vector<double> ms;
    int intact = 0;
    int checked = 0;
    int refused = 0;
    std::string refusal;  // the helper's error of the last refused run
    std::string wrong;    // what the field showed after the last run that left it wrong
    void add(double elapsed) { ms.push_back(elapsed); }
    double median() const {
        if (ms.empty()) {
            return 0;
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[(sorted.size() - 1) / 2];
    }
};

// A tool of the desktop that does what one of the helper's commands does, run in the same rounds.
struct Peer {
    std::string label;
    std::vector<std::string> argv;
    bool changesField = false;  // typing tools: their result is read back like the helper's
};

struct Timed {
    ProcessResult result;
    double ms = 0;
};

Timed timed(const PrivateDesktop& desktop, const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    Timed run{desktop.run(argv)};
    run.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return run;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The application in front as the helper names it, which decides the path a command takes (a
// terminal's paste, say) and so its waits.
struct FrontName {
    std::string name;
    std::string identifier;
};

// The sleeps, in ms, that `arguments` make on the simulated desktop whose field holds `field`
// with the caret at its end, in an application named as `front` (the texts here are ASCII: code
// units and bytes agree).
double requiredWaits(const std::string& sim, const std::string& folder, const FrontName& front,
                     const std::string& field, const Arguments& arguments) {
    const std::string desktopPath = folder + "/bench-desktop.json";
    const std::string timelinePath = folder + "/bench-timeline.jsonl";
    std::ofstream(desktopPath) << "{\"applications\": [{\"pid\": 501, \"name\": "
                               << jsonString(front.name)
                               << ", \"bundleIdentifier\": " << jsonString(front.identifier)
                               << "}], \"frontmostPid\": 501, \"focus\": {\"value\": "
                               << jsonString(field)
                               << ", \"selection\": {\"location\": " << field.size()
                               << ", \"length\": 0}}}";
    std::vector<std::string> argv = {sim,          "--desktop",  desktopPath,
                                     "--timeline", timelinePath, "--"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    runProcess(argv);
    std::ifstream timeline(timelinePath);
    double seconds = 0;
    for (std::string line; std::getline(timeline, line);) {
        const auto key = line.find("\"seconds\":");
        if (line.find("\"kind\":\"sleep\"") != std::string::npos && key != std::string::npos) {
            seconds += std::strtod(line.c_str() + key + 10, nullptr);
        }
    }
    return seconds * 1000;
}

// The helper's answer to a refused run: its last "error: " line (diagnostic lines may precede it).
std::string errorOf(const ProcessResult& run) {
    const std::string& text = run.standardError;
    const auto at = text.rfind("error: ");
    if (at == std::string::npos) {
        return "exit " + std::to_string(run.exitStatus);
    }
    std::string error = text.substr(at + 7);
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) {
        error.pop_back();
    }
    return error;
}

// Runs `argv` timed; for a command that changes the field, whether it then shows `expected`.
void measure(AppSession& session, Runs& runs, const std::vector<std::string>& argv,
             const std::string& before, const std::optional<std::string>& expected) {
    const Timed run = timed(session.desktop(), argv);
    runs.add(run.ms);
    if (run.result.exitStatus != 0) {
        ++runs.refused;
        runs.refusal = errorOf(run.result);
    }
    if (!expected) {
        return;
    }
    // A refused run must leave the field as it was; a terminal's line is ended either way.
    const std::string want = run.result.exitStatus == 0 ? *expected : before;
    ++runs.checked;
    const std::string shown = session.settledText(want);
    if (shown == want) {
        ++runs.intact;
    } else {
        runs.wrong = "\"" + shown + "\" where \"" + want + "\" was due";
    }
}

struct Row {
    std::string command;
    Runs helper;
    double waitsMs = 0;
    std::optional<Peer> peer;
    Runs peerRuns;
    // The goal for the wall time, in ms, where there is one.
    std::optional<double> goalMs;
};

Row named(const std::string& command) {
    Row row;
    row.command = command;
    return row;
}

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string intactOf(const Runs& runs) {
    return runs.checked == 0 ? ""
                             : std::to_string(runs.intact) + "/" + std::to_string(runs.checked);
}

void printTable(const std::string& heading, const std::vector<Row>& rows, double trueMs) {
    std::printf("%s\n", heading.c_str());
    std::printf("%-24s %9s %9s %10s %7s %-10s | %-38s %9s %7s\n", "command", "wall ms", "waits ms",
                "over true", "intact", "goal", "peer", "wall ms", "intact");
    for (const Row& row : rows) {
        const Runs& h = row.helper;
        std::string helperColumns;
        char line[1024];
        if (h.refused == static_cast<int>(h.ms.size()) && !h.ms.empty()) {
            // A refusal must leave the field as it was.
            std::string refused = "refused: " + h.refusal;
            if (h.checked > 0) {
                refused += ", field kept " + intactOf(h);
            }
            std::snprintf(line, sizeof line, "%-24s %-49s", row.command.c_str(), refused.c_str());
        } else {
            std::string goal;
            if (row.goalMs) {
                goal = "<";
                goal += std::to_string(static_cast<int>(*row.goalMs));
                goal += h.median() < *row.goalMs ? " met" : " MISSED";
            }
            std::string intact = intactOf(h);
            if (h.refused > 0) {
                intact += " (" + std::to_string(h.refused) + " refused: " + h.refusal + ")";
            }
            std::snprintf(line, sizeof line, "%-24s %9s %9s %10s %7s %-10s", row.command.c_str(),
                          fixed(h.median()).c_str(), fixed(row.waitsMs).c_str(),
                          fixed(h.median() - row.waitsMs - trueMs).c_str(), intact.c_str(),
                          goal.c_str());
        }
        std::printf("%s | ", line);
        if (row.peer) {
            std::printf("%-38s %9s %7s", row.peer->label.c_str(),
                        fixed(row.peerRuns.median()).c_str(), intactOf(row.peerRuns).c_str());
        }
        std::printf("\n");
    }
    std::printf("%-24s %9s\n", "/bin/true", fixed(trueMs).c_str());
    for (const Row& row : rows) {
        if (!row.helper.wrong.empty()) {
            std::printf("%s: the field showed %s\n", row.command.c_str(), row.helper.wrong.c_str());
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

struct DesktopInfo {
    DesktopKind kind;
    std::string title;
};

std::optional<DesktopInfo> desktopNamed(const std::string& name) {
    if (name == "x11") {
        return DesktopInfo{DesktopKind::x11, "X11 (Xvfb)"};
    }
    if (name == "sway") {
        return DesktopInfo{DesktopKind::sway, "sway (wlroots, headless)"};
    }
    if (name == "mutter") {
        return DesktopInfo{DesktopKind::mutter, "GNOME's mutter (headless)"};
    }
    if (name == "kwin") {
        return DesktopInfo{DesktopKind::kwin, "KDE's KWin (virtual)"};
    }
    return std::nullopt;
}

// The budgets of the focus lookup: a page of a thousand controls, and GTK 4's entry.
std::optional<double> focusGoalMs(const std::string& app) {
    if (app == "ChromiumManyElements") {
        return 150;
    }
    if (app == "Gtk4Entry") {
        return 50;
    }
    return std::nullopt;
}

void benchApp(const std::string& helperPath, const std::string& sim, const DesktopInfo& desktop,
              const std::string& app, int runs, int typeRuns) {
    const auto profile = appProfileNamed(app);
    if (!profile) {
        std::printf("== %s / %s: no such application\n\n", desktop.title.c_str(), app.c_str());
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    AppSession session(*profile, desktop.kind, helperPath);
    const std::string helper = helperPath;
    const std::string mixed = mixedText();
    const bool x11 = desktop.kind == DesktopKind::x11;
    const bool wlroots = desktop.kind == DesktopKind::sway;

    Row frontmost = named("frontmost-app");
    Row point = named("focused-element-point");
    Row insert = named("insert-text");
    Row patch = named("apply-text-multi-patch");
    Row type = named("type-text (200 mixed)");
    point.goalMs = focusGoalMs(app);
    type.goalMs = 500;
    if (x11) {
        frontmost.peer = Peer{"xdotool getactivewindow getwindowname",
                              {"xdotool", "getactivewindow", "getwindowname"}};
        type.peer = Peer{"xdotool type (12 ms between keys)", {"xdotool", "type", mixed}};
    } else if (wlroots) {
        // Its clipboard server, left in the background, holds the run's output open: its output
        // goes elsewhere, through a shell that becomes wl-copy.
        insert.peer = Peer{"wl-copy (the clipboard only, via sh)",
                           {"sh", "-c", "exec wl-copy \"$1\" >/dev/null 2>&1", "sh", inserted}};
        type.peer = Peer{"wtype", {"wtype", mixed}};
    }

    const Arguments insertArguments = {"insert-text", "--text-base64", base64(inserted)};
    const Arguments patchArguments = {"apply-text-multi-patch", "--previous-text-base64",
                                      base64(sentence), "--next-text-base64", base64(corrected)};
    const Arguments typeArguments = {"type-text", "--text-base64", base64(mixed)};
    const auto withHelper = [&helper](const Arguments& arguments) {
        std::vector<std::string> argv = {helper};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    };

    Runs trueRuns;
    for (int round = 0; round < runs; ++round) {
        trueRuns.add(timed(session.desktop(), {"/bin/true"}).ms);
        measure(session, frontmost.helper, {helper, "frontmost-app"}, "", std::nullopt);
        if (frontmost.peer) {
            measure(session, frontmost.peerRuns, frontmost.peer->argv, "", std::nullopt);
        }
        session.prepare(sentence);
        measure(session, point.helper, {helper, "focused-element-point"}, "", std::nullopt);
        measure(session, insert.helper, withHelper(insertArguments), sentence, sentence + inserted);
        if (insert.peer) {
            measure(session, insert.peerRuns, insert.peer->argv, "", std::nullopt);
        }
        session.prepare(sentence);
        measure(session, patch.helper, withHelper(patchArguments), sentence, corrected);
    }
    for (int round = 0; round < typeRuns; ++round) {
        session.prepare("");
        measure(session, type.helper, withHelper(typeArguments), "", mixed);
        if (type.peer) {
            session.prepare("");
            const Timed run = timed(session.desktop(), type.peer->argv);
            type.peerRuns.add(run.ms);
            ++type.peerRuns.checked;
            type.peerRuns.intact += session.settledText(mixed) == mixed ? 1 : 0;
        }
    }

    const std::string folder = session.desktop().directory();
    const FrontName front{session.name(), session.profile().identifier};
    point.waitsMs = requiredWaits(sim, folder, front, sentence, {"focused-element-point"});
    frontmost.waitsMs = requiredWaits(sim, folder, front, sentence, {"frontmost-app"});
    insert.waitsMs = requiredWaits(sim, folder, front, sentence, insertArguments);
    patch.waitsMs = requiredWaits(sim, folder, front, sentence, patchArguments);
    type.waitsMs = requiredWaits(sim, folder, front, "", typeArguments);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::ostringstream heading;
    heading << "== " << desktop.title << " / " << app << ": medians of " << runs
            << " interleaved runs, typing " << typeRuns << " runs (" << static_cast<int>(seconds)
            << " s with the start)";
    printTable(heading.str(), {frontmost, point, insert, patch, type}, trueRuns.median());
}

int benchMain(int argc, char** argv) {
    if (argc < 7) {
        std::cerr << "usage: app_bench HELPER KIV_SIM DESKTOP RUNS TYPE_RUNS APP...\n";
        return 2;
    }
    const std::string helper = argv[1];
    const std::string sim = argv[2];
    const auto desktop = desktopNamed(argv[3]);
    const int runs = std::max(1, std::atoi(argv[4]));
    const int typeRuns = std::max(1, std::atoi(argv[5]));
    if (!desktop) {
        std::cerr << "app_bench: no desktop called " << argv[3] << " (x11, sway, mutter, kwin)\n";
        return 2;
    }
    int failed = 0;
    for (int i = 6; i < argc; ++i) {
        try {
            benchApp(helper, sim, *desktop, argv[i], runs, typeRuns);
        } catch (const std::exception& error) {
            // One application that does not come up leaves the others' tables.
            std::printf("== %s / %s: not measured: %s\n\n", desktop->title.c_str(), argv[i],
                        error.what());
            std::fflush(stdout);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kiv::testing

int main(int argc, char** argv) {
    return kiv::testing::benchMain(argc, argv);
}
