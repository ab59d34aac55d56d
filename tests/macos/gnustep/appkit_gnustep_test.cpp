// appkit.mm built against GNUstep and run on what GNUstep serves: the general pasteboard through a
// private gpbs, the main bundle, the workspace and the mouse of a process without a display, the
// mouse on a private X server, and the balance of its reference counts. Every run of the probe gets a
// HOME and a GNUstep temporary folder of its own (where GNUstep's servers register their names),
// so nothing reaches the user's pasteboard or another test's.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"

// Xlib last: its macros (None, Status, Bool, ...) must not reach the headers above.
#include <X11/Xlib.h>

#ifndef KIV_APPKIT_PROBE_PATH
#error "KIV_APPKIT_PROBE_PATH must name the built probe"
#endif
#ifndef KIV_GPBS_PATH
#error "KIV_GPBS_PATH must name GNUstep's pasteboard server"
#endif
#ifndef KIV_XVFB_PATH
#error "KIV_XVFB_PATH must name the virtual X server"
#endif
#ifndef KIV_GNUSTEP_LEAK_SUPPRESSIONS
#error "KIV_GNUSTEP_LEAK_SUPPRESSIONS must name the leak suppressions for GNUstep"
#endif
#ifndef KIV_GDNC_PATH
#error "KIV_GDNC_PATH must name GNUstep's notification server"
#endif

namespace kiv::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStringType = "public.utf8-plain-text";
constexpr std::string_view kMarkerType = "org.nspasteboard.TransientType";

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += digits[value >> 4];
        text += digits[value & 0xf];
    }
    return text;
}

// A representation as the probe writes it: KIND:TYPE:VALUE, type and value in hex.
std::string stringItem(std::string_view type, std::string_view text) {
    return "string:" + hex(type) + ":" + hex(text);
}
std::string dataItem(std::string_view type, std::string_view bytes) {
    return "data:" + hex(type) + ":" + hex(bytes);
}

// The change count a write answered ("cleared N" first); -1 when it answered none.
long clearedCount(const std::string& written) {
    long count = -1;
    std::istringstream(written).ignore(8) >> count;
    return written.rfind("cleared ", 0) == 0 ? count : -1;
}

// A folder of its own for one test, removed with everything in it when the test ends.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "kiv-gnustep-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// One private GNUstep session: its HOME, its temporary folder, and the servers started in it.
class GnustepSession {
public:
    GnustepSession() {
        fs::create_directories(home());
        // GNUstep takes a temporary folder that only its user can enter for its own.
        fs::create_directory(temporary());
        fs::permissions(temporary(), fs::perms::owner_all, fs::perm_options::replace);
    }

    std::vector<std::string> environment(const std::string& extra = "") const {
        std::vector<std::string> entries = {
            "PATH=/usr/bin:/bin",
            "HOME=" + home().string(),
            "GNUSTEP_USER_ROOT=" + (home() / "GNUstep").string(),
            "TEMP=" + temporary().string(),
        };
        // The sanitizers' settings reach the probe under a sanitized build, with what GNUstep
        // itself keeps to the end left out of the leak report.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                entries.push_back(std::string(name) + "=" + value);
            }
        }
        const char* leakOptions = std::getenv("LSAN_OPTIONS");
        entries.push_back(std::string("LSAN_OPTIONS=") +
                          (leakOptions != nullptr ? std::string(leakOptions) + ":" : "") +
                          "suppressions=" + KIV_GNUSTEP_LEAK_SUPPRESSIONS);
        if (!extra.empty()) {
            entries.push_back(extra);
        }
        return entries;
    }

    // Starts the notification server and the pasteboard server in this session, each waited for
    // until it has registered its name; a client that finds neither would start its own, outside
    // the test's reach.
    void startServers() {
        gdnc_ = startServer(KIV_GDNC_PATH, "GDNCServer");
        gpbs_ = startServer(KIV_GPBS_PATH, "GNUstepGSPasteboardServer");
    }

    ProcessResult probe(const std::vector<std::string>& arguments,
                        const std::string& program = KIV_APPKIT_PROBE_PATH) const {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProcess(argv, environment());
    }

    fs::path folder() const { return scratch_.path(); }

private:
    fs::path home() const { return scratch_.path() / "home"; }
    fs::path temporary() const { return scratch_.path() / "temp"; }

    // GNUstep's local name server keeps one file per name, the name in base64.
    fs::path registration(std::string_view name) const {
        static constexpr char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string encoded;
        for (std::size_t index = 0; index < name.size(); index += 3) {
            const std::size_t left = name.size() - index;
            unsigned group = static_cast<unsigned char>(name[index]) << 16;
            if (left > 1) group |= static_cast<unsigned char>(name[index + 1]) << 8;
            if (left > 2) group |= static_cast<unsigned char>(name[index + 2]);
            encoded += alphabet[(group >> 18) & 63];
            encoded += alphabet[(group >> 12) & 63];
            encoded += left > 1 ? alphabet[(group >> 6) & 63] : '=';
            encoded += left > 2 ? alphabet[group & 63] : '=';
        }
        return temporary() / "NSMessagePort" / "names" / encoded;
    }

    std::unique_ptr<RunningProcess> startServer(const char* program, std::string_view name) {
        // --daemon: run as the server itself, in the foreground, rather than fork one.
        auto server = std::make_unique<RunningProcess>(
            std::vector<std::string>{program, "--daemon"}, environment());
        for (int waitedMs = 0; waitedMs < 10000 && !fs::exists(registration(name));
             waitedMs += 20) {
            ::poll(nullptr, 0, 20);
        }
        EXPECT_TRUE(fs::exists(registration(name))) << program << " did not register " << name;
        return server;
    }

    ScratchFolder scratch_;
    // Killed before the folder goes, the pasteboard server first.
    std::unique_ptr<RunningProcess> gdnc_;
    std::unique_ptr<RunningProcess> gpbs_;
};

class GnustepAppKit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(session_.folder().empty());
        session_.startServers();
    }

    std::string probe(const std::vector<std::string>& arguments) {
        const ProcessResult result = session_.probe(arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        return result.standardOutput;
    }

    GnustepSession session_;
};

TEST_F(GnustepAppKit, AnotherProcessReadsEveryRepresentationExactly) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"ascii", "plain text"},
        {"beyond ASCII", "é日👍🏽🇫🇷b́"},
        {"a NUL inside", std::string("a\0b", 3)},
        {"line breaks", "one\r\ntwo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written =
            probe({"write", stringItem(kStringType, c.text), dataItem(kMarkerType, "")});
        EXPECT_GT(clearedCount(written), 0) << written;
        EXPECT_NE(written.find("\nset 1\nset 1\n"), std::string::npos) << written;
        // GNUstep keeps a string in a form of its own: the string is what must be exact.
        const std::string item = probe({"read"});
        EXPECT_NE(item.find("type =" + hex(kStringType) + " data ="), std::string::npos) << item;
        EXPECT_NE(item.find(" string =" + hex(c.text) + "\n"), std::string::npos) << item;
        EXPECT_NE(item.find("type =" + hex(kMarkerType) + " data = string none\n"),
                  std::string::npos)
            << item;
    }
}

TEST_F(GnustepAppKit, ALeadingByteOrderMarkIsKeptAsACharacter) {
    // An AppKit making a string may take a leading U+FEFF for a byte-order mark and drop it.
    // GNUstep drops it again when it reads a string back, so the check is on what its server
    // holds: the string's UTF-16 units, here in little-endian order, U+FEFF first.
    const std::string written =
        probe({"write", stringItem(kStringType, "\xef\xbb\xbf" "text")});
    EXPECT_NE(written.find("\nset 1\n"), std::string::npos) << written;
    const std::string item = probe({"read"});
    EXPECT_NE(item.find(hex(std::string("\xff\xfet\0e\0x\0t\0", 10))), std::string::npos) << item;
}

TEST_F(GnustepAppKit, EachItemEmptiesTheLastAndALaterRepresentationReplacesItsType) {
    const std::string bytes("\0\x80\xff", 3);
    const std::string first =
        probe({"write", stringItem(kStringType, "first"), dataItem(kMarkerType, "")});
    EXPECT_NE(first.find("\nset 1\nset 1\n"), std::string::npos) << first;
    const std::string second =
        probe({"write", stringItem(kStringType, "second"), dataItem("org.example.bytes", "x"),
               dataItem("org.example.bytes", bytes)});
    EXPECT_NE(second.find("\nset 1\nset 1\nset 1\n"), std::string::npos) << second;
    EXPECT_GT(clearedCount(second), clearedCount(first));
    const std::string item = probe({"read"});
    EXPECT_EQ(item.find(hex(kMarkerType)), std::string::npos) << item;
    EXPECT_NE(item.find(" string =" + hex("second") + "\n"), std::string::npos) << item;
    EXPECT_NE(item.find("type =" + hex("org.example.bytes") + " data =" + hex(bytes) + " "),
              std::string::npos)
        << item;
    EXPECT_EQ(item.rfind("changes " + std::to_string(clearedCount(second)) + "\n", 0), 0u) << item;
}

TEST_F(GnustepAppKit, TextThatIsNotUtf8IsRefusedAndLeavesTheItemEmpty) {
    const std::string written =
        probe({"write", stringItem(kStringType, "\xff\xfe"), stringItem("\xc3", "x")});
    EXPECT_NE(written.find("\nset 0\nset 0\n"), std::string::npos) << written;
    EXPECT_EQ(probe({"read"}), "changes " + std::to_string(clearedCount(written)) + "\n");
}

TEST_F(GnustepAppKit, RepeatedCallsLeaveNoObjectAlive) {
    // Every call of appkit.h, twice over after a first round: a missing release or a pool left
    // undrained shows as live objects of the class it leaked.
    EXPECT_EQ(probe({"balance"}), "balanced\n");
}

TEST_F(GnustepAppKit, WithoutADisplayNoApplicationIsReachableAndTheMouseIsAtTheOrigin) {
    const std::string self = std::to_string(::getpid());
    EXPECT_EQ(probe({"frontmost"}), "frontmost none\n");
    EXPECT_EQ(probe({"running"}), "running 0\n");
    EXPECT_EQ(probe({"lookup", self}), "lookup none\n");
    EXPECT_EQ(probe({"activate", self, "3"}), "activated 0\n");
    EXPECT_EQ(probe({"mouse"}), "mouse 0 0\n");
}

TEST_F(GnustepAppKit, OnADisplayTheMouseIsAnsweredAsAppKitTellsIt) {
    // A private X server of 1280x800, its pointer put at 100, 200 from the top left: AppKit
    // counts from the bottom left, and nothing converts it on the way. (No reset: the pointer
    // stays where it was put once the client that put it has gone.)
    RunningProcess xvfb({KIV_XVFB_PATH, "-displayfd", "1", "-screen", "0", "1280x800x24",
                         "-nolisten", "tcp", "-noreset"});
    const std::string number = xvfb.readOutputLines(1);
    ASSERT_FALSE(number.empty()) << "the X server did not start";
    const std::string display = ":" + number.substr(0, number.find('\n'));
    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    XWarpPointer(connection, 0, DefaultRootWindow(connection), 0, 0, 0, 0, 100, 200);
    XSync(connection, False);
    XCloseDisplay(connection);

    const ProcessResult result = runProcess({KIV_APPKIT_PROBE_PATH, "mouse-on-display"},
                                            session_.environment("DISPLAY=" + display));
    EXPECT_EQ(result.standardOutput, "mouse 100 600\n") << result.standardError;
}

TEST_F(GnustepAppKit, TheMainBundleIdentifierIsReadExactlyWhereThereIsOne) {
    EXPECT_EQ(probe({"bundle"}), "bundle none\n");

    // GNUstep's application bundle: the executable inside, its information in Resources/.
    const fs::path bundle = session_.folder() / "Probe.app";
    fs::create_directories(bundle / "Resources");
    fs::copy_file(KIV_APPKIT_PROBE_PATH, bundle / "Probe");
    const std::string identifier = "org.example.probé";
    std::ofstream(bundle / "Resources" / "Info-gnustep.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundleIdentifier</key><string>" << identifier << "</string></dict></plist>\n";
    const ProcessResult result = session_.probe({"bundle"}, (bundle / "Probe").string());
    EXPECT_EQ(result.standardOutput, "bundle =" + hex(identifier) + "\n") << result.standardError;
}

TEST(GnustepAppKitWithoutServer, EveryPasteboardWriteIsRefused) {
    // No pasteboard server, and none that GNUstep could start: its tools are looked for where
    // there are none.
    GnustepSession session;
    const fs::path configuration = session.folder() / "GNUstep.conf";
    std::ofstream(configuration) << "GNUSTEP_SYSTEM_TOOLS=/nonexistent\n"
                                 << "GNUSTEP_LOCAL_TOOLS=/nonexistent\n"
                                 << "GNUSTEP_NETWORK_TOOLS=/nonexistent\n"
                                 << "GNUSTEP_USER_DIR_TOOLS=/nonexistent\n";
    std::vector<std::string> environment =
        session.environment("GNUSTEP_CONFIG_FILE=" + configuration.string());
    environment.front() = "PATH=/nonexistent";
    const ProcessResult result = runProcess(
        {KIV_APPKIT_PROBE_PATH, "write", stringItem(kStringType, "text"), dataItem(kMarkerType, "")},
        environment);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "cleared 0\nset 0\nset 0\n") << result.standardError;
}

}  // namespace
}  // namespace kiv::testing
