// Runs every case in this folder (see README.md here) through the helper's entry point against
// the simulated desktop the case describes, as kiv-sim does, and compares the field, the record
// or the error, and the diagnostic lines the case names. Each case runs by both routes: on the
// simulated desktop directly, and through the macOS backend over the emulated frameworks, which
// must leave what the direct run leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "KivMacHelper/platform/sim/desktop_file.h"
#include "tests/macos/route/routes.h"
#include "tests/support/diagnostics.h"
#include "tests/support/run_helper.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Case {
    std::string name;  // the file's name without ".json", as a test name
    fs::path path;
};

// Names the case by its file in test output.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.path.filename().string();
}

// The files the build found in this folder (KIV_CASE_FILES, separated by commas).
std::vector<Case> casesInFolder() {
    std::vector<Case> cases;
    std::istringstream files(KIV_CASE_FILES);
    for (std::string file; std::getline(files, file, ',');) {
        std::string name = fs::path(file).stem().string();
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
        cases.push_back({name, fs::path(KIV_CASES_DIR) / file});
    }
    return cases;
}

std::string contentsOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// An argument is a string as it is, or {"base64": TEXT}: the base64 of TEXT, as the host passes
// texts.
std::string argumentFrom(const json& argument) {
    if (argument.is_object() && argument.size() == 1 && argument.contains("base64") &&
        argument["base64"].is_string()) {
        return testing::base64(argument["base64"].get<std::string>());
    }
    return argument.get<std::string>();
}

class Cases : public ::testing::TestWithParam<std::tuple<Case, testing::Route>> {};

TEST_P(Cases, FieldAndAnswerAfterTheRun) {
    const auto& [file, route] = GetParam();
    ASSERT_TRUE(fs::exists(file.path)) << file.path << " is gone: rebuild case_tests";
    const json c = json::parse(contentsOf(file.path), nullptr, false);
    ASSERT_TRUE(c.is_object()) << file.path << " is not a JSON object";
    for (const auto& [key, value] : c.items()) {
        ASSERT_TRUE(key == "about" || key == "desktop" || key == "arguments" || key == "field" ||
                    key == "record" || key == "error" || key == "diagnostics")
            << "unknown key \"" << key << "\"";
    }
    ASSERT_TRUE(c.contains("arguments") && c["arguments"].is_array()) << "no \"arguments\" list";
    ASSERT_NE(c.contains("record"), c.contains("error")) << "give either \"record\" or \"error\"";

    auto parsed = platform::sim::parseDesktop(c.value("desktop", json::object()).dump());
    ASSERT_TRUE(parsed.desktop) << "desktop: " << parsed.error;
    platform::sim::Desktop desktop = std::move(*parsed.desktop);
    std::vector<std::string> arguments;
    for (const json& argument : c["arguments"]) {
        ASSERT_TRUE(argument.is_string() || argument.is_object()) << argument.dump();
        arguments.push_back(argumentFrom(argument));
    }

    const testing::HelperRun run = testing::runHelperBy(route, desktop, arguments);

    if (c.contains("record")) {
        EXPECT_EQ(run.status, 0) << run.standardError;
        const json record = json::parse(run.standardOutput, nullptr, false);
        EXPECT_EQ(record, c["record"]) << "standard output:\n" << run.standardOutput;
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.standardOutput, "");
        const std::string line = "error: " + c["error"].get<std::string>() + "\n";
        EXPECT_TRUE(run.standardError.ends_with(line)) << run.standardError;
    }
    if (c.contains("field")) {
        EXPECT_EQ(platform::sim::describeField(desktop), c["field"].get<std::string>());
    }
    for (const json& line : c.value("diagnostics", json::array())) {
        const testing::DiagnosticLine expected = testing::splitDiagnostic(line.get<std::string>());
        EXPECT_TRUE(testing::hasDiagnostic(run.standardError, expected.tag, expected.facts));
    }
}

std::string caseName(const ::testing::TestParamInfo<Cases::ParamType>& param) {
    return std::get<0>(param.param).name + "_" + testing::routeName(std::get<1>(param.param));
}

INSTANTIATE_TEST_SUITE_P(, Cases,
                         ::testing::Combine(::testing::ValuesIn(casesInFolder()),
                                            ::testing::ValuesIn(testing::bothRoutes)),
                         caseName);

}  // namespace
}  // namespace kiv
