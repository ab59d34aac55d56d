// Editors with keys of their own on the private X desktop, whose buffers nothing reads over
// AT-SPI: Emacs (GTK) and gvim (GTK 3). The test reads each buffer back itself, Emacs through a
// server on a socket of its own, gvim through its client-server expressions. Every text command
// ends exact, or answers its error with the buffer as it was.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "KivMacHelper/text/base64.h"
#include "KivMacHelper/text/characters.h"
#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/app_session.h"
#include "tests/x11/support/private_desktop.h"

#ifndef KIV_HELPER_PATH
#error "KIV_HELPER_PATH must name the built helper"
#endif

namespace kiv::testing {
namespace {

// An editor on its own desktop, driven and read back through its own client.
class Editor {
public:
    virtual ~Editor() = default;
    PrivateDesktop& desktop() { return desktop_; }
    ProcessResult helper(const Arguments& arguments) const {
        Arguments argv = {KIV_HELPER_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return desktop_.run(argv);
    }
    // The buffer holds `text`, the caret at its end, nothing selected.
    virtual void prepare(const std::string& text) = 0;
    // The buffer once it shows `expected` (or a text canonically equal to it: the corrections
    // leave what is already canonically right as it is), or what it holds after a while.
    std::string settledText(const std::string& expected) {
        const std::string now = waitFor([this] { return text(); },
                                        [&](const std::optional<std::string>& read) {
                                            return read && text::canonicallyEqual(*read, expected);
                                        },
                                        2000)
                                    .value_or("<unreadable>");
        return text::canonicallyEqual(now, expected) ? expected : now;
    }
    virtual std::optional<std::string> text() = 0;
    virtual std::string name() const = 0;

protected:
    // Starts `argv` and waits until its window is in front and `ready` answers.
    void start(const std::vector<std::string>& argv) {
        const ProcessResult granted = helper({"request-accessibility"});
        if (granted.standardOutput.find("\"granted\" : true") == std::string::npos) {
            throw std::runtime_error("accessibility not granted: " + granted.standardError);
        }
        program_ = desktop_.startProgram(argv.front(), argv);
        const bool front = waitFor([this] { return desktop_.activeWindowProcess(); },
                                   [this](int pid) { return pid == program_->pid(); },
                                   startLimitMs) == program_->pid();
        if (!front || !waitFor([this] { return text().has_value(); },
                               [](bool ready) { return ready; }, startLimitMs)) {
            throw std::runtime_error(argv.front() + " did not come up: " + program_->log());
        }
    }
    // The output of a client run, without its line end.
    std::optional<std::string> clientOutput(const std::vector<std::string>& argv) {
        const ProcessResult result = desktop_.run(argv);
        if (result.exitStatus != 0) {
            return std::nullopt;
        }
        std::string out = result.standardOutput;
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }

    PrivateDesktop desktop_{DesktopKind::x11};
    std::unique_ptr<PrivateDesktop::Program> program_;
};

// Emacs as it starts with no settings, in a fundamental-mode buffer.
class EmacsEditor final : public Editor {
public:
    EmacsEditor() : socket_(desktop_.directory() + "/emacs-server") {
        start({"emacs-gtk", "-Q", "--eval",
               "(progn (setq server-name \"" + socket_ +
                   "\") (server-start) (switch-to-buffer (get-buffer-create \"dictation\"))"
                   " (fundamental-mode))"});
    }
    std::string name() const override { return "Emacs-gtk"; }
    void prepare(const std::string& text) override {
        eval(
            "(with-current-buffer \"dictation\" (erase-buffer) (insert (decode-coding-string "
            "(base64-decode-string \"" +
            text::encodeBase64(text) + "\") 'utf-8)) (deactivate-mark) t)");
        settledText(text);
    }
    std::optional<std::string> text() override {
        const auto printed = eval(
            "(with-current-buffer \"dictation\" (base64-encode-string (encode-coding-string "
            "(buffer-string) 'utf-8) t))");
        if (!printed || printed->size() < 2) {
            return std::nullopt;
        }
        return text::decodeBase64(printed->substr(1, printed->size() - 2));
    }

    std::optional<std::string> eval(const std::string& form) {
        return clientOutput({"emacsclient", "-s", socket_, "--eval", form});
    }

private:
    std::string socket_;
};

// gvim with no settings and no swap file, in Normal mode or, after `i`, Insert mode.
class GvimEditor final : public Editor {
public:
    GvimEditor() : server_("KIVTEST" + std::to_string(::getpid())) {
        start({"gvim", "-f", "-u", "NONE", "-U", "NONE", "-i", "NONE", "--noplugin", "-n",
               "--servername", server_});
    }
    std::string name() const override { return "Gvim"; }
    void prepare(const std::string& text) override {
        expr("setline(1, \"" + text + "\")");
        settledText(text);
    }
    std::optional<std::string> text() override { return expr("join(getline(1, '$'), \"\\n\")"); }
    std::optional<std::string> mode() { return expr("mode()"); }

private:
    std::optional<std::string> expr(const std::string& expression) {
        return clientOutput({"gvim", "--servername", server_, "--remote-expr", expression});
    }
    std::string server_;
};

template <typename Kind>
class InEditor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            editor_ = std::make_unique<Kind>();
        } catch (const std::exception& error) {
            setUpError_ = error.what();
        }
    }
    static void TearDownTestSuite() { editor_.reset(); }
    void SetUp() override { ASSERT_TRUE(editor_) << setUpError_; }
    static Kind& editor() { return *editor_; }

private:
    static inline std::unique_ptr<Kind> editor_;
    static inline std::string setUpError_;
};

using Emacs = InEditor<EmacsEditor>;
using Gvim = InEditor<GvimEditor>;

const std::vector<std::string> insertions = {"héllo wörld", "ok 👍🏽 done", "e\u0301 combining",
                                             "日本語のテキスト", "line one\nline two"};

struct Correction {
    std::string previous, next;
};
const std::vector<Correction> corrections = {
    {"hello world", "hello there"},
    {"I saw a cat", "I saw the cat"},
    {"the quick brown fox", "a quick brown cat"},
    {"caf\u00e9 au lait", "cafe\u0301 au lait!"},
    {"thumbs 👍 up 🇫🇷", "thumbs 👍🏽 up 🇯🇵"},
    {"thumbs 👍🏽 up", "thumbs 👎🏽 down"},
    {"日本語のテキスト", "日本語の文章です"},
    {"cafe\u0301 noir", "caf\u00e9 cr\u00e8me"},
    {"I saw a cat today", "I saw a 'dog' today"},
    {"first line\nsecond line", "first line\nsecond row\nthird"},
};

const std::vector<std::string> correctionCommands = {"apply-text-diff", "apply-paste-diff",
                                                     "apply-text-multi-patch"};

Arguments correctionArguments(const std::string& command, const Correction& c,
                              const std::string& name) {
    return {command,
            "--previous-text-base64",
            base64(c.previous),
            "--next-text-base64",
            base64(c.next),
            "--require-frontmost-app",
            name};
}

// Exact, or its error with the buffer as it was: never a success with another text.
void expectExactOrRefused(Editor& editor, const ProcessResult& run, const std::string& before,
                          const std::string& after, const std::string& what) {
    if (run.exitStatus == 0) {
        EXPECT_EQ(editor.settledText(after), after) << what << "\n" << run.standardOutput;
    } else {
        EXPECT_EQ(run.standardError.rfind("error: ", 0), 0u) << what << ": " << run.standardError;
        EXPECT_EQ(editor.settledText(before), before) << what << "\n" << run.standardError;
    }
}

TEST_F(Emacs, TypedAndPastedTextsArriveExact) {
    for (const std::string command : {"type-text", "paste-text"}) {
        for (const std::string& text : insertions) {
            editor().prepare("start 👍🏽: ");
            const ProcessResult run = editor().helper({command, "--text-base64", base64(text),
                                                       "--require-frontmost-app", editor().name()});
            EXPECT_EQ(run.exitStatus, 0) << command << ": " << run.standardError;
            EXPECT_EQ(editor().settledText("start 👍🏽: " + text), "start 👍🏽: " + text)
                << command << ": " << text;
        }
    }
}

// As Emacs starts, typing goes in beside a selection; with delete-selection-mode, as many users
// set it, it replaces the selection. The same keys are exact either way.
TEST_F(Emacs, CorrectionsEndExactOrAnswerTheirErrorUnchanged) {
    for (const bool deleteSelection : {false, true}) {
        ASSERT_TRUE(editor().eval(deleteSelection ? "(delete-selection-mode 1)"
                                                  : "(delete-selection-mode -1)"));
        for (const std::string& command : correctionCommands) {
            for (const Correction& c : corrections) {
                editor().prepare(c.previous);
                const ProcessResult run =
                    editor().helper(correctionArguments(command, c, editor().name()));
                expectExactOrRefused(editor(), run, c.previous, c.next,
                                     command + (deleteSelection ? " (delete-selection-mode)" : "") +
                                         ": " + c.previous + " -> " + c.next);
            }
        }
    }
    ASSERT_TRUE(editor().eval("(delete-selection-mode -1)"));
}

// Nothing of the buffer is published over AT-SPI: an insertion through accessibility fails.
TEST_F(Emacs, InsertTextAnswersItsErrorWithTheBufferUnchanged) {
    editor().prepare("start: ");
    const ProcessResult run = editor().helper({"insert-text", "--text-base64", base64("héllo")});
    EXPECT_EQ(run.exitStatus, 1) << run.standardOutput;
    EXPECT_EQ(run.standardError, "error: set_value_failed\n");
    EXPECT_EQ(editor().settledText("start: "), "start: ");
}

// In Normal mode a typed key is a command (`o` opens a line, `d` deletes); in Insert mode it is
// text. Nothing tells the helper which, so no key goes out in either.
TEST_F(Gvim, EveryTextCommandIsRefusedBeforeAKeyInEitherMode) {
    for (const bool insertMode : {false, true}) {
        editor().prepare("hello world");
        if (insertMode) {
            editor().desktop().pressKeys("i");
            ASSERT_EQ(waitFor([&] { return editor().mode(); },
                              [](const std::optional<std::string>& m) { return m == "i"; }, 2000),
                      "i");
        }
        std::vector<Arguments> runs = {{"type-text", "--text-base64", base64("do 👍🏽"),
                                        "--require-frontmost-app", "Gvim"},
                                       {"paste-text", "--text-base64", base64("do 👍🏽"),
                                        "--require-frontmost-app", "Gvim"}};
        for (const std::string& command : correctionCommands) {
            runs.push_back(
                correctionArguments(command, {"hello world", "hello there"}, editor().name()));
        }
        for (const Arguments& arguments : runs) {
            const ProcessResult run = editor().helper(arguments);
            EXPECT_EQ(run.exitStatus, 1) << arguments.front() << ": " << run.standardOutput;
            EXPECT_TRUE(run.standardError.ends_with("\nerror: keyboard_event_unavailable\n") ||
                        run.standardError == "error: keyboard_event_unavailable\n")
                << arguments.front() << ": " << run.standardError;
            EXPECT_EQ(editor().settledText("hello world"), "hello world") << arguments.front();
        }
        EXPECT_EQ(editor().mode(), insertMode ? "i" : "n");
        if (insertMode) {
            editor().desktop().pressKeys("Escape");
        }
    }
}

}  // namespace
}  // namespace kiv::testing
