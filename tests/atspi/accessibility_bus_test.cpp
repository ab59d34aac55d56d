// Reaching the session bus where none answers: every such address gives no connection, so that the
// accessibility switch reads as off, and a bus that takes the connection but never answers does
// not hold the helper. And calls sent in a batch, against a bus of the test's own with an
// application that answers only once it holds several calls.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KivMacHelper/platform/atspi/accessibility_bus.h"
#include "KivMacHelper/platform/atspi/accessible_object.h"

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
        EXPECT_EQ(SessionBus::connectForAccessibility(), nullptr) << c.what;
    }
    std::filesystem::remove_all(folder);
}

// The accessibility bus's handshake goes out with the first calls: a bus that never answers it
// fails them, and does not hold the helper.
TEST(AccessibilityBus, CallsFailOnABusThatNeverAnswersItsHandshake) {
    std::string folderName = (std::filesystem::temp_directory_path() / "kiv-bus-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folderName.data()), nullptr);
    const std::filesystem::path folder = folderName;
    const SilentSocket silent(folder / "silent");
    ASSERT_TRUE(silent.listening());
    const std::string address = "unix:path=" + (folder / "silent").string();
    const ObjectReference object{":1.1", "/object"};
    {
        const auto bus = AccessibilityBus::at(address.c_str());
        ASSERT_TRUE(bus != nullptr);
        EXPECT_FALSE(bus->call(object, "Accessible", "GetRole", ""));
        // Given up: the calls after fail too.
        EXPECT_FALSE(bus->processOf(":1.1").has_value());
        CallBatch batch(*bus);
        batch.add(object, "Accessible", "GetRole", "");
        EXPECT_FALSE(batch.run()[0]);
    }
    {
        const auto bus = AccessibilityBus::at(address.c_str());
        ASSERT_TRUE(bus != nullptr);
        CallBatch batch(*bus);
        batch.add(object, "Accessible", "GetRole", "");
        batch.addProcessOf(":1.1");
        const std::vector<Reply> replies = batch.run();
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_FALSE(replies[0]);
        EXPECT_FALSE(replies[1]);
    }
    std::filesystem::remove_all(folder);
}

// A message bus of the test's own, ended with the test.
class PrivateBus {
public:
    PrivateBus() {
        std::string folderName =
            (std::filesystem::temp_directory_path() / "kiv-daemon-XXXXXX").string();
        if (::mkdtemp(folderName.data()) == nullptr) {
            return;
        }
        folder_ = folderName;
        config_ = folder_ / "bus.conf";
        std::FILE* config = std::fopen(config_.c_str(), "w");
        if (config == nullptr) {
            return;
        }
        std::fprintf(config,
                     "<busconfig><type>session</type><listen>unix:dir=%s</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                     folder_.c_str());
        std::fclose(config);
        int output[2];
        if (::pipe(output) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::close(output[0]);
            // No services to start: the test's own applications are all the bus holds.
            ::execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config_.string()).c_str(),
                     "--nofork", "--print-address", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        char line[512] = {};
        FILE* read = ::fdopen(output[0], "r");
        if (read != nullptr && std::fgets(line, sizeof(line), read) != nullptr) {
            address_ = line;
            while (!address_.empty() && address_.back() == '\n') {
                address_.pop_back();
            }
        }
        if (read != nullptr) {
            std::fclose(read);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }
    const std::string& address() const { return address_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path config_;
    pid_t pid_ = -1;
    std::string address_;
};

// A test's own service on the bus at `address`, served on a thread of its own: every message goes
// to `filter` (which answers it and returns 1, or returns 0 to leave it), and `pass`, when given,
// runs after each read of the connection and says whether it sent something. The owner declares it
// last, so that the thread stops before what the callbacks use goes.
class ServedConnection {
public:
    using Filter = std::function<int(sd_bus_message*)>;
    using Pass = std::function<bool()>;
    ServedConnection(const std::string& address, Filter filter, const char* wellKnownName = nullptr,
                     Pass pass = {})
        : filter_(std::move(filter)), pass_(std::move(pass)) {
        sd_bus* created = nullptr;
        if (sd_bus_new(&created) < 0) {
            return;
        }
        bus_.reset(created);
        const char* unique = nullptr;
        if (sd_bus_set_address(bus_.get(), address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_.get(), 1) < 0 || sd_bus_start(bus_.get()) < 0 ||
            sd_bus_add_filter(bus_.get(), nullptr, dispatch, this) < 0 ||
            (wellKnownName != nullptr && sd_bus_request_name(bus_.get(), wellKnownName, 0) < 0) ||
            sd_bus_get_unique_name(bus_.get(), &unique) < 0) {
            bus_.reset();
            return;
        }
        name_ = unique;
        thread_ = std::thread([this] { serve(); });
    }
    ServedConnection(const ServedConnection&) = delete;
    ServedConnection& operator=(const ServedConnection&) = delete;
    ~ServedConnection() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool running() const { return bus_ != nullptr; }
    // Its unique name on the bus; empty when it is not running.
    const std::string& name() const { return name_; }

private:
    static int dispatch(sd_bus_message* message, void* self, sd_bus_error*) {
        return static_cast<ServedConnection*>(self)->filter_(message);
    }
    void serve() {
        while (!stop_) {
            const int processed = sd_bus_process(bus_.get(), nullptr);
            if (processed < 0) {
                return;
            }
            if (pass_ && pass_()) {
                sd_bus_flush(bus_.get());
                continue;
            }
            if (processed == 0) {
                sd_bus_wait(bus_.get(), 50'000);
            }
        }
    }

    Filter filter_;
    Pass pass_;
    BusConnection bus_;
    std::string name_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// An application on the bus, served on a thread of its own. Accessible.GetState answers its
// argument-free call with the number of the call ([n]); Accessible.GetRole fails. It keeps the
// calls until it holds `hold` of them (or all `expected` came) and answers them last first, so
// that a client that waits for each reply before the next call waits in vain.
class HoldingApplication {
public:
    HoldingApplication(const std::string& address, std::size_t hold, int expected)
        : hold_(hold),
          expected_(expected),
          served_(
              address, [this](sd_bus_message* message) { return keep(message); }, nullptr,
              [this] { return answerWhenHolding(); }) {}
    const std::string& name() const { return served_.name(); }
    int answered() const { return answered_; }

private:
    int keep(sd_bus_message* message) {
        std::uint8_t type = 0;
        if (sd_bus_message_get_type(message, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL ||
            std::string_view(sd_bus_message_get_interface(message) != nullptr
                                 ? sd_bus_message_get_interface(message)
                                 : "") != "org.a11y.atspi.Accessible") {
            return 0;
        }
        held_.emplace_back(sd_bus_message_ref(message), ++received_);
        return 1;
    }
    bool answerWhenHolding() {
        if (held_.size() < hold_ && (held_.empty() || received_ != expected_)) {
            return false;
        }
        for (auto call = held_.rbegin(); call != held_.rend(); ++call) {
            sd_bus_message* message = call->first.get();
            if (std::string_view(sd_bus_message_get_member(message)) == "GetState") {
                sd_bus_reply_method_return(message, "au", 1,
                                           static_cast<std::uint32_t>(call->second));
            } else {
                sd_bus_reply_method_errorf(message, "org.test.Failed", "no");
            }
            ++answered_;
        }
        held_.clear();
        return true;
    }

    std::size_t hold_;
    int expected_;
    std::vector<std::pair<Message, int>> held_;
    int received_ = 0;
    std::atomic<int> answered_ = 0;
    ServedConnection served_;
};

TEST(CallBatch, RepliesComeInTheOrderOfTheCallsWhateverOrderTheyAreAnsweredIn) {
    const PrivateBus daemon;
    ASSERT_FALSE(daemon.address().empty());
    // Eight held at once, answered last first; more calls than the batch has on their way at once.
    constexpr int calls = 150;
    const HoldingApplication application(daemon.address(), 8, calls);
    ASSERT_FALSE(application.name().empty());
    const auto bus = AccessibilityBus::at(daemon.address().c_str());
    ASSERT_TRUE(bus != nullptr);

    const ObjectReference object{application.name(), "/object"};
    CallBatch batch(*bus);
    std::vector<std::size_t> states;
    std::vector<std::size_t> failing;
    for (int call = 0; call < calls; ++call) {
        // Every tenth call fails; the other calls are told apart by their number.
        if (call % 10 == 9) {
            failing.push_back(batch.add(object, "Accessible", "GetRole", ""));
        } else {
            states.push_back(batch.add(object, "Accessible", "GetState", ""));
        }
    }
    const std::size_t absent = batch.add({":1.9999", "/object"}, "Accessible", "GetState", "");
    const std::size_t process = batch.addProcessOf(application.name());
    EXPECT_EQ(batch.size(), static_cast<std::size_t>(calls + 2));

    std::vector<Reply> replies = batch.run();
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(calls + 2));
    EXPECT_EQ(batch.size(), 0u);
    // The application numbers the calls as they reach it: in the order they were added.
    int expected = 0;
    for (std::size_t index = 0; index < replies.size() - 2; ++index) {
        ++expected;
        if (index % 10 == 9) {
            EXPECT_FALSE(replies[index]) << "call " << index << " failed";
            continue;
        }
        Reply reply = std::move(replies[index]).ofType("au");
        std::uint32_t number = 0;
        ASSERT_TRUE(reply.enterArray("u")) << "call " << index;
        ASSERT_TRUE(reply.read("u", &number)) << "call " << index;
        EXPECT_EQ(number, static_cast<std::uint32_t>(expected)) << "call " << index;
    }
    EXPECT_FALSE(replies[absent]);
    Reply pid = std::move(replies[process]).ofType("u");
    std::uint32_t value = 0;
    EXPECT_TRUE(pid.read("u", &value));
    EXPECT_EQ(value, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(application.answered(), calls);
    // An empty batch answers at once with nothing.
    EXPECT_TRUE(batch.run().empty());
}

// A call not waited for keeps its reply when the application answered it before the others, and
// is left without one when the answer comes after them: a run never waits for it.
TEST(CallBatch, ACallNotWaitedForKeepsOnlyAnAnswerThatCameFirst) {
    const PrivateBus daemon;
    ASSERT_FALSE(daemon.address().empty());
    struct Case {
        const char* name;
        std::size_t
            hold;  // 1: answered one by one, in order; 2: both held, the last answered first
        bool kept;
    };
    for (const Case& c : {Case{"answered in order", 1, true},
                          Case{"answered after the call waited for", 2, false}}) {
        const HoldingApplication application(daemon.address(), c.hold, 2);
        ASSERT_FALSE(application.name().empty());
        const auto bus = AccessibilityBus::at(daemon.address().c_str());
        ASSERT_TRUE(bus != nullptr);
        const ObjectReference object{application.name(), "/object"};
        CallBatch batch(*bus);
        const std::size_t unawaited = batch.add(object, "Accessible", "GetState", "");
        batch.awaitNot(unawaited);
        const std::size_t awaited = batch.add(object, "Accessible", "GetState", "");
        std::vector<Reply> replies = batch.run();
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_TRUE(replies[awaited]) << c.name;
        EXPECT_EQ(static_cast<bool>(replies[unawaited]), c.kept) << c.name;
    }
}

TEST(AccessibilityBus, AFirstCallGoesOutWithTheHandshakeAndIsAnswered) {
    const PrivateBus daemon;
    ASSERT_FALSE(daemon.address().empty());
    const auto bus = AccessibilityBus::at(daemon.address().c_str());
    ASSERT_TRUE(bus != nullptr);
    EXPECT_TRUE(bus->processOf("org.freedesktop.DBus").has_value());
    EXPECT_FALSE(bus->processOf(":1.9999").has_value());
}

// The desktop's accessibility service on a bus, served on a thread of its own: IsEnabled is
// `enabled`, and the accessibility bus is at `busAddress`.
class AccessibilityService {
public:
    AccessibilityService(const std::string& address, bool enabled, std::string busAddress)
        : enabled_(enabled),
          busAddress_(std::move(busAddress)),
          served_(
              address, [this](sd_bus_message* message) { return answer(message); },
              "org.a11y.Bus") {}
    bool running() const { return served_.running(); }

private:
    int answer(sd_bus_message* message) const {
        if (sd_bus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get") > 0) {
            sd_bus_reply_method_return(message, "v", "b", enabled_ ? 1 : 0);
            return 1;
        }
        if (sd_bus_message_is_method_call(message, "org.a11y.Bus", "GetAddress") > 0) {
            sd_bus_reply_method_return(message, "s", busAddress_.c_str());
            return 1;
        }
        return 0;
    }

    bool enabled_;
    std::string busAddress_;
    ServedConnection served_;
};

// The switch and the address come with the connection; a later question of the switch is asked
// afresh.
TEST(SessionBus, ConnectedForAccessibilityWithTheSwitchAndTheBusAddress) {
    const PrivateBus daemon;
    ASSERT_FALSE(daemon.address().empty());
    const PrivateBus accessibilityDaemon;
    ASSERT_FALSE(accessibilityDaemon.address().empty());
    for (const bool enabled : {true, false}) {
        const AccessibilityService service(daemon.address(), enabled,
                                           accessibilityDaemon.address());
        ASSERT_TRUE(service.running());
        const SessionAddress address(daemon.address());
        const auto session = SessionBus::connectForAccessibility();
        ASSERT_TRUE(session != nullptr);
        for (int question = 0; question < 2; ++question) {
            const AccessibilityBusStatus status = session->accessibilityStatus();
            EXPECT_TRUE(status.reachable) << enabled << " question " << question;
            EXPECT_EQ(status.enabled, enabled) << "question " << question;
        }
        const auto bus = session->accessibilityBus();
        ASSERT_TRUE(bus != nullptr);
        EXPECT_TRUE(bus->processOf("org.freedesktop.DBus").has_value());
    }
}

// A session bus without the accessibility service: connected, the switch unreachable and off, and
// no accessibility bus.
TEST(SessionBus, ConnectedForAccessibilityWhereNoAccessibilityServiceRuns) {
    const PrivateBus daemon;
    ASSERT_FALSE(daemon.address().empty());
    const SessionAddress address(daemon.address());
    const auto session = SessionBus::connectForAccessibility();
    ASSERT_TRUE(session != nullptr);
    const AccessibilityBusStatus status = session->accessibilityStatus();
    EXPECT_FALSE(status.reachable);
    EXPECT_FALSE(status.enabled);
    EXPECT_EQ(session->accessibilityBus(), nullptr);
}

// A text field on the bus: its text, caret and selection as the Text interface tells them. Like
// GTK 4, it may answer an empty text to the usual "up to the end".
class TextField {
public:
    struct Contents {
        std::string text;
        std::int32_t caret = 0;
        std::optional<std::pair<std::int32_t, std::int32_t>> selection;
        bool emptyUpToTheEnd = false;
    };
    TextField(const std::string& address, Contents contents)
        : contents_(std::move(contents)),
          served_(address, [this](sd_bus_message* message) { return answer(message); }) {}
    const std::string& name() const { return served_.name(); }

private:
    int answer(sd_bus_message* message) const {
        const char* text = "org.a11y.atspi.Text";
        // The field's text is ASCII here: characters and bytes agree.
        const auto count = static_cast<std::int32_t>(contents_.text.size());
        if (sd_bus_message_is_method_call(message, text, "GetText") > 0) {
            std::int32_t start = 0;
            std::int32_t end = 0;
            sd_bus_message_read(message, "ii", &start, &end);
            const bool whole = end == -1 && !contents_.emptyUpToTheEnd;
            const std::string part =
                end < 0 ? (whole ? contents_.text : "") : contents_.text.substr(start, end - start);
            sd_bus_reply_method_return(message, "s", part.c_str());
            return 1;
        }
        if (sd_bus_message_is_method_call(message, text, "GetNSelections") > 0) {
            sd_bus_reply_method_return(message, "i", contents_.selection ? 1 : 0);
            return 1;
        }
        if (sd_bus_message_is_method_call(message, text, "GetSelection") > 0) {
            const auto selection = contents_.selection.value_or(std::pair(0, 0));
            sd_bus_reply_method_return(message, "ii", selection.first, selection.second);
            return 1;
        }
        if (sd_bus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get") > 0) {
            const char* interface = nullptr;
            const char* property = nullptr;
            sd_bus_message_read(message, "ss", &interface, &property);
            const std::string_view name = property != nullptr ? property : "";
            sd_bus_reply_method_return(message, "v", "i",
                                       name == "CharacterCount" ? count : contents_.caret);
            return 1;
        }
        return 0;
    }

    Contents contents_;
    ServedConnection served_;
};

// One read of a field's state holds its text, its count of characters, its selection and its
// caret, with GTK 4's empty answer asked again up to the count.
TEST(AccessibleObject, TextStateHoldsTheTextItsCountTheSelectionAndTheCaret) {
    const PrivateBus daemon;
    ASSERT_FALSE(daemon.address().empty());
    const auto bus = AccessibilityBus::at(daemon.address().c_str());
    ASSERT_TRUE(bus != nullptr);
    struct Case {
        const char* name;
        TextField::Contents contents;
    };
    for (const Case& c : {Case{"a caret", {"I saw a cat", 11, std::nullopt, false}},
                          Case{"a selection", {"I saw a cat", 7, std::pair(6, 7), false}},
                          Case{"GTK 4's empty answer", {"I saw a cat", 3, std::nullopt, true}}}) {
        const TextField field(daemon.address(), c.contents);
        ASSERT_FALSE(field.name().empty()) << c.name;
        const AccessibleObject object(*bus, {field.name(), "/field"});
        const AccessibleObject::TextState state = object.textState(true);
        EXPECT_EQ(state.published, c.contents.text) << c.name;
        EXPECT_EQ(state.characters, static_cast<std::int32_t>(c.contents.text.size())) << c.name;
        EXPECT_EQ(state.caret, c.contents.caret) << c.name;
        EXPECT_EQ(state.selection, c.contents.selection) << c.name;
        // Without the text, neither it nor its count is asked.
        const AccessibleObject::TextState bare = object.textState(false);
        EXPECT_FALSE(bare.published.has_value()) << c.name;
        EXPECT_FALSE(bare.characters.has_value()) << c.name;
        EXPECT_EQ(bare.caret, c.contents.caret) << c.name;
    }
}

}  // namespace
}  // namespace kiv::platform::atspi
