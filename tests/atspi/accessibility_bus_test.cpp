// Reaching the session bus where none answers: every such address gives no connection, so that the
// accessibility switch reads as off, and a bus that takes the connection but never answers does
// not hold the helper.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/atspi/accessibility_bus.h"

namespace kiv::platform::atspi {
namespace {

// DBUS_SESSION_BUS_ADDRESS as a case sets it, put back afterwards.
class SessionAddress {
public:
    explicit SessionAddress(const std::optional<std::string>& address) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(address);
    }
    SessionAddress(const SessionAddress&) = delete;
    SessionAddress& operator=(const SessionAddress&) = delete;
    ~SessionAddress() { set(old_); }

private:
    static constexpr const char* name = "DBUS_SESSION_BUS_ADDRESS";
    static void set(const std::optional<std::string>& address) {
        if (address) {
            ::setenv(name, address->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::optional<std::string> old_;
};

// A socket that takes connections (the kernel queues them) and never says a word.
class SilentSocket {
public:
    explicit SilentSocket(const std::filesystem::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        listening_ =
            fd_ >= 0 &&
            ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(fd_, 8) == 0;
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    ~SilentSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
};

TEST(SessionBus, NoConnectionWhereNoBusAnswers) {
    std::string folderName = (std::filesystem::temp_directory_path() / "kiv-bus-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folderName.data()), nullptr);
    const std::filesystem::path folder = folderName;
    const SilentSocket silent(folder / "silent");
    ASSERT_TRUE(silent.listening());

    struct Case {
        const char* what;
        std::optional<std::string> address;
    };
    const std::vector<Case> cases = {
        {"no session bus named", std::nullopt},
        {"an empty address", ""},
        {"an address of no known kind", "nonsense"},
        {"a socket nobody listens on", "unix:path=" + (folder / "none").string()},
        {"a bus that takes the connection and never answers",
         "unix:path=" + (folder / "silent").string()},
    };
    for (const Case& c : cases) {
        const SessionAddress address(c.address);
        EXPECT_EQ(SessionBus::connect(), nullptr) << c.what;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kiv::platform::atspi
