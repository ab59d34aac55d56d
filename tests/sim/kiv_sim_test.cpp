// The kiv-sim harness as a host developer runs it: a separate process, files in and out.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/process.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using testing::runProcess;

// Gives each test its own temporary directory, named from the process id and the test name, so
// tests running at the same time in separate processes do not touch each other's files.
class KivSim : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() /
                     ("kiv-sim-test-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory_);
    }
    // GoogleTest runs this after a failed assertion as well, so the directory goes away either
    // way.
    void TearDown() override { fs::remove_all(directory_); }

    std::string path(const std::string& name) const { return (directory_ / name).string(); }

    static void write(const std::string& file, const std::string& contents) {
        // The temporary stream closes at the end of the statement, so the contents are on disk
        // before a harness process starts.
        std::ofstream(file, std::ios::binary) << contents;
    }
    // A file that cannot be opened reads as an empty string, so use fs::exists to tell absent from
    // empty.
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }

    static testing::ProcessResult sim(std::vector<std::string> arguments) {
        // The program path has to be the first element; the by-value parameter lets it be inserted
        // without changing the caller's list.
        arguments.insert(arguments.begin(), KIV_SIM_PATH);
        return runProcess(arguments);
    }

private:
    fs::path directory_;
};

TEST_F(KivSim, PassesTheHelpersBytesAndStatusThrough) {
    // Without --desktop the harness supplies a desktop of its own, on which Notes is frontmost.
    // What follows "--" is the helper's command line.
    const auto answer = sim({"--", "permission-status"});
    EXPECT_EQ(answer.exitStatus, 0);
    EXPECT_EQ(answer.standardOutput,
              "{\n  \"accessibilityTrusted\" : true,\n  \"frontmostApp\" : {\n"
              "    \"bundleIdentifier\" : \"com.example.notes\",\n    \"name\" : \"Notes\"\n"
              "  }\n}\n");
    EXPECT_EQ(answer.standardError, "");

    // A bare "--" is correct harness usage, so this is the helper's own error: status 1 and no
    // "kiv-sim:" prefix, unlike the harness's status 2.
    const auto failure = sim({"--"});
    EXPECT_EQ(failure.exitStatus, 1);
    EXPECT_EQ(failure.standardOutput, "");
    EXPECT_EQ(failure.standardError, "error: missing command\n");
}

TEST_F(KivSim, WritesTheNewDesktopBackAndTheTimeline) {
    const std::string desktop = path("desktop.json");
    const std::string timeline = path("timeline.jsonl");
    // Names no frontmost application, so the pid found in the file afterwards comes from the run.
    // The command below asks for "mail" in lower case and still has to match "Mail".
    write(desktop,
          R"({"applications": [{"pid": 501, "name": "Notes"}, {"pid": 7, "name": "Mail"}]})");
    const auto run = sim(
        {"--desktop", desktop, "--timeline", timeline, "--", "activate-app", "--app-name", "mail"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(read(desktop).find("\"frontmostPid\": 7"), std::string::npos);
    const std::string lines = read(timeline);
    // rfind with position 0 looks only at the start, so the activation must be the very first
    // line.
    EXPECT_EQ(
        lines.rfind("{\"t\":0.0,\"kind\":\"activate\",\"pid\":7,\"options\":3,\"accepted\":true}\n",
                    0),
        0u);
    EXPECT_NE(lines.find("{\"t\":0.0,\"kind\":\"stdout\",\"text\":\"\\n\"}\n"), std::string::npos);

    // A second run continues the session from the saved state.
    const auto second = sim({"--desktop", desktop, "--", "frontmost-app"});
    // The file gave Mail no bundle identifier, so the answer has a name only.
    EXPECT_EQ(second.standardOutput, "{\n  \"name\" : \"Mail\"\n}\n");
}

TEST_F(KivSim, ItsOwnErrorsExitWithTwoAndLeaveTheFilesAlone) {
    const std::string desktop = path("desktop.json");
    const std::string timeline = path("timeline.jsonl");
    // Well-formed JSON with a value of the wrong type, so the failure comes from checking the
    // content.
    const std::string broken = R"({"trusted": 1})";
    write(desktop, broken);
    write(timeline, "old\n");

    const auto bad = sim({"--desktop", desktop, "--timeline", timeline, "--", "frontmost-app"});
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_EQ(bad.standardOutput, "");
    EXPECT_EQ(bad.standardError,
              "kiv-sim: desktop file " + desktop + ": trusted must be true or false\n");
    // Byte equality shows that neither file was rewritten; "old" would be gone if the timeline had
    // been opened for writing.
    EXPECT_EQ(read(desktop), broken);
    EXPECT_EQ(read(timeline), "old\n");

    const auto missing = sim({"--desktop", path("absent.json"), "--", "frontmost-app"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_FALSE(fs::exists(path("absent.json")));

    // In turn: nothing at all, no separator, an option without its value, an unknown option, and
    // an option given twice. The last case names the file that still holds the broken JSON, yet
    // expects the usage message, so the arguments have to be judged before the file is.
    for (const auto& usage : std::vector<std::vector<std::string>>{
             {},
             {"frontmost-app"},
             {"--desktop"},
             {"--bogus", "x", "--", "frontmost-app"},
             {"--desktop", desktop, "--desktop", desktop, "--", "frontmost-app"}}) {
        const auto result = sim(usage);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardError.rfind("kiv-sim: usage: ", 0), 0u);
    }
}

}  // namespace
}  // namespace kiv
