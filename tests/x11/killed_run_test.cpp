// A run killed with SIGKILL while it has spare keys lent cannot give them back, nor lock Caps Lock
// again: the keyboard map keeps them, and Caps Lock stays unlocked, only until the next run starts,
// which puts them back before it types, so that the keyboard ends as the user had it. On a private X desktop with our GTK test application, whose field is
// read back through AT-SPI.

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/text/utf16.h"
#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/app_session.h"
#include "tests/x11/support/atspi_probe.h"
#include "tests/x11/support/private_desktop.h"

// Xlib last: its macros (None, Status, Bool, ...) must not reach the headers above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kiv::testing {
namespace {

using Arguments = std::vector<std::string>;

constexpr const char* recordProperty = "_KIV_MACOS_HELPER_LENT_KEYS";
constexpr const char* lenderProperty = "_KIV_MACOS_HELPER_LENDER";

std::size_t codePoints(const std::string& text) {
    return text::codePointsOfUtf16(text::toUtf16(text)).size();
}

// Far more characters without a key than the test keyboard has spare keys, so that a run lends
// its spares again and again: ideographs, with an emoji every so often.
std::string longText() {
    std::string text;
    for (char32_t index = 0; index < 160; ++index) {
        text += text::fromUtf16(std::u16string(1, static_cast<char16_t>(0x4E00 + 5 * index)))
                    .value_or("");
        if (index % 40 == 39) {
            text += "👍";
        }
    }
    return text;
}

// What the X server holds, through a connection of the test's own.
class ServerView {
public:
    explicit ServerView(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (display_) {
            XDisplayKeycodes(display_.get(), &minKeycode_, &maxKeycode_);
            // The server hands out every map of this test at the same width.
            const std::unique_ptr<KeySym, decltype(&XFree)> first(
                XGetKeyboardMapping(display_.get(), static_cast<KeyCode>(minKeycode_), 1,
                                    &perKeycode_),
                XFree);
        }
    }
    bool connected() const { return display_ != nullptr; }
    Display* get() const { return display_.get(); }
    int minKeycode() const { return minKeycode_; }
    int maxKeycode() const { return maxKeycode_; }

    // Every key's keysyms, as XGetKeyboardMapping hands them out.
    std::vector<KeySym> keyboardMap() const {
        int perKeycode = 0;
        const std::unique_ptr<KeySym, decltype(&XFree)> table(
            XGetKeyboardMapping(display_.get(), static_cast<KeyCode>(minKeycode_),
                                maxKeycode_ - minKeycode_ + 1, &perKeycode),
            XFree);
        if (!table) {
            return {};
        }
        return {table.get(), table.get() + (maxKeycode_ - minKeycode_ + 1) * perKeycode};
    }
    // The keys that `map` leaves empty.
    std::size_t spareKeys(const std::vector<KeySym>& map) const {
        std::size_t spares = 0;
        for (std::size_t start = 0; perKeycode_ > 0 && start + perKeycode_ <= map.size();
             start += static_cast<std::size_t>(perKeycode_)) {
            const auto row = map.begin() + static_cast<std::ptrdiff_t>(start);
            spares +=
                std::all_of(row, row + perKeycode_, [](KeySym sym) { return sym == NoSymbol; }) ? 1
                                                                                                : 0;
        }
        return spares;
    }
    // Whether `map` holds nothing for `keycode`.
    bool keyEmpty(KeyCode keycode, const std::vector<KeySym>& map) const {
        const auto start = map.begin() + (keycode - minKeycode_) * perKeycode_;
        return std::all_of(start, start + perKeycode_, [](KeySym sym) { return sym == NoSymbol; });
    }
    // The key codes whose keysyms differ between two maps.
    std::vector<KeyCode> changedKeys(const std::vector<KeySym>& before,
                                     const std::vector<KeySym>& after) const {
        std::vector<KeyCode> changed;
        for (std::size_t index = 0;
             perKeycode_ > 0 && index < before.size() && index < after.size(); ++index) {
            const auto keycode = static_cast<KeyCode>(minKeycode_ + index / perKeycode_);
            if (before[index] != after[index] && (changed.empty() || changed.back() != keycode)) {
                changed.push_back(keycode);
            }
        }
        return changed;
    }
    // Gives `to` the keysyms that `from` holds for `keycode`.
    void copyKey(KeyCode keycode, const std::vector<KeySym>& from, std::vector<KeySym>& to) const {
        const auto start = static_cast<std::size_t>((keycode - minKeycode_) * perKeycode_);
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(start), perKeycode_,
                    to.begin() + static_cast<std::ptrdiff_t>(start));
    }
    void setKey(KeyCode keycode, KeySym keysym) const {
        XChangeKeyboardMapping(display_.get(), keycode, 1, &keysym, 1);
        XSync(display_.get(), False);
    }

    // Keys down, as XQueryKeymap shows them.
    std::size_t heldKeys() const {
        char keys[32] = {};
        XQueryKeymap(display_.get(), keys);
        std::size_t held = 0;
        for (const char byte : keys) {
            held += std::bitset<8>(static_cast<unsigned char>(byte)).count();
        }
        return held;
    }

    // The record of loans on the root window, as its items; nothing when there is none.
    std::optional<std::vector<unsigned long>> record() const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_.get(), DefaultRootWindow(display_.get()), atom(recordProperty),
                           0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                           &data);
        const std::unique_ptr<unsigned char, decltype(&XFree)> owned(data, XFree);
        if (type == None) {
            return std::nullopt;
        }
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        return std::vector<unsigned long>(items, items + count);
    }
    Atom atom(const char* name) const { return XInternAtom(display_.get(), name, False); }
    // Whether the record holds a run's Caps Lock let go: key code 0 and Caps Lock's keysym.
    bool recordsCapsLockRelease() const {
        const auto items = record();
        for (std::size_t index = 0; items && index + 2 < items->size(); index += 3) {
            if ((*items)[index + 1] == 0 && (*items)[index + 2] == XK_Caps_Lock) {
                return true;
            }
        }
        return false;
    }

    bool capsLockOn() const {
        XkbStateRec state{};
        XkbGetState(display_.get(), XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    }
    void setCapsLock(bool on) const {
        XkbLockModifiers(display_.get(), XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XSync(display_.get(), False);
    }
    // As the user does it: the key pressed and let go.
    void pressCapsLock() const {
        const KeyCode key = XKeysymToKeycode(display_.get(), XK_Caps_Lock);
        XTestFakeKeyEvent(display_.get(), key, True, CurrentTime);
        XTestFakeKeyEvent(display_.get(), key, False, CurrentTime);
        XSync(display_.get(), False);
    }

private:
    struct Closer {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    std::unique_ptr<Display, Closer> display_;
    int minKeycode_ = 0;
    int maxKeycode_ = 0;
    int perKeycode_ = 0;
};

// Whether a run has lent every spare key `times` times by now: its record lists every loan it made.
std::function<bool(const ServerView&, const std::vector<KeySym>&)> lentTimes(std::size_t times) {
    return [times](const ServerView& server, const std::vector<KeySym>& before) {
        const auto record = server.record();
        return record && record->size() > 3 * (times - 1) * server.spareKeys(before);
    };
}

class KilledRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = std::make_unique<PrivateDesktop>();
        app_ = desktop_->startApp();
        const ProcessResult granted = desktop_->run({KIV_HELPER_PATH, "request-accessibility"});
        probe_ = std::make_unique<AtspiProbe>(desktop_->accessibilityBus());
        app_->focus("textview");
        field_ = waitFor([] { return probe_->focused(app_->pid(), true, true); },
                         [](const auto& found) { return found.has_value(); }, settleLimitMs);
        ready_ = granted.standardOutput.find("\"granted\" : true") != std::string::npos &&
                 field_.has_value();
        setUpReport_ = granted.standardOutput + granted.standardError;
    }
    void SetUp() override {
        ASSERT_TRUE(ready_) << "accessibility not granted or no field: " << setUpReport_;
        ASSERT_TRUE(server_.connected());
    }
    static void TearDownTestSuite() {
        probe_.reset();
        app_.reset();
        desktop_.reset();
    }

    static Arguments typing(const std::string& text) {
        return {KIV_HELPER_PATH, "type-text", "--text-base64", base64(text)};
    }
    // The field empty, once the app has handled every key sent to it so far.
    static void emptyField() {
        app_->command("sync");
        app_->focus("textview");
        app_->setText("", 0);
    }
    static std::string fieldText() { return probe_->text(*field_).value_or("(unreadable)"); }
    static std::string settledField(const std::string& expected) {
        return waitFor([] { return fieldText(); },
                       [&expected](const std::string& now) { return now == expected; },
                       settleLimitMs);
    }

    // Types a text that needs spare keys with a run that must reclaim whatever a gone run left:
    // it arrives whole, and the map ends as `expectedMap`, with no record and no key held.
    void nextRunTypesAndLeavesTheMap(const std::vector<KeySym>& expectedMap,
                                     const std::string& label) {
        emptyField();
        const std::string text = "next: 日本語 👍🏽 ok";
        const ProcessResult next = desktop_->run(typing(text));
        ASSERT_EQ(next.exitStatus, 0) << label << ": " << next.standardError;
        EXPECT_EQ(settledField(text), text) << label;
        EXPECT_EQ(server_.changedKeys(expectedMap, server_.keyboardMap()), std::vector<KeyCode>{})
            << label;
        EXPECT_EQ(server_.record(), std::nullopt) << label;
        EXPECT_EQ(server_.heldKeys(), 0U) << label;
    }

    static std::unique_ptr<PrivateDesktop> desktop_;
    static std::unique_ptr<PrivateDesktop::App> app_;
    static std::unique_ptr<AtspiProbe> probe_;
    static inline std::optional<AccessibleRef> field_;
    static inline bool ready_ = false;
    static inline std::string setUpReport_;
    ServerView server_{desktop_->display()};
};

std::unique_ptr<PrivateDesktop> KilledRun::desktop_;
std::unique_ptr<PrivateDesktop::App> KilledRun::app_;
std::unique_ptr<AtspiProbe> KilledRun::probe_;

TEST_F(KilledRun, TheNextRunReclaimsTheSpareKeysItLeftLent) {
    struct Moment {
        std::string label;
        // Whether the killed run has reached the moment, given the map before it started.
        std::function<bool(const ServerView&, const std::vector<KeySym>& before)> reached;
        // Whether the map shows loans once it is killed there.
        bool leavesLoans;
        // Whether the user gives one of the lent keys a keysym of their own before the next run.
        bool userRemapsAKey = false;
    };
    const std::string text = longText();
    const std::vector<Moment> moments = {
        {"as soon as its first loans are recorded",
         [](const ServerView& server, const auto&) { return server.record().has_value(); }, false},
        {"once the map shows its first loans",
         [](const ServerView& server, const auto& before) {
             return server.keyboardMap() != before;
         },
         true},
        {"once the map shows its first loans, a key remapped after",
         [](const ServerView& server, const auto& before) {
             return server.keyboardMap() != before;
         },
         true, true},
        {"once it lends its spares a second time", lentTimes(2), true},
        {"mid-way, its spares lent a fourth time", lentTimes(4), true},
    };
    for (const Moment& moment : moments) {
        emptyField();
        const std::vector<KeySym> before = server_.keyboardMap();
        ASSERT_EQ(server_.record(), std::nullopt) << moment.label;
        RunningProcess run(typing(text), desktop_->environment());
        // Watched closely: the run types a hundred characters in a few tens of milliseconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!moment.reached(server_, before) && std::chrono::steady_clock::now() < deadline) {
            ::poll(nullptr, 0, 1);
        }
        const ProcessResult killed = run.kill();
        ASSERT_EQ(killed.exitStatus, -1) << moment.label << ": ended by itself first\n"
                                         << killed.standardError;
        app_->command("sync");
        EXPECT_LT(codePoints(fieldText()), codePoints(text)) << moment.label;
        EXPECT_EQ(server_.heldKeys(), 0U) << moment.label;

        // Until the next run, the map keeps the dead run's loans, and the record names them.
        ASSERT_NE(server_.record(), std::nullopt) << moment.label;
        const std::vector<KeyCode> lent = server_.changedKeys(before, server_.keyboardMap());
        if (moment.leavesLoans) {
            ASSERT_FALSE(lent.empty()) << moment.label;
        }
        std::vector<KeySym> expected = before;
        if (moment.userRemapsAKey) {
            // The user's key stays as they set it; the dead run's others are emptied.
            server_.setKey(lent.front(), XK_adiaeresis);
            server_.copyKey(lent.front(), server_.keyboardMap(), expected);
        }
        nextRunTypesAndLeavesTheMap(expected, moment.label);
        if (moment.userRemapsAKey) {
            server_.setKey(lent.front(), NoSymbol);
        }
    }
}

TEST_F(KilledRun, TheNextRunLocksCapsLockAgainUnlessTheUserHasSince) {
    struct Case {
        std::string label;
        // Whether the user presses Caps Lock (on again) between the kill and the next run.
        bool userPressesCapsLock;
    };
    const std::vector<Case> cases = {
        {"left unlocked by the killed run", false},
        // A toggle, rather than a lock, would turn it off again.
        {"pressed by the user after the kill", true},
    };
    const std::string text = longText();
    for (const Case& c : cases) {
        // Off again for the tests after this one, however it ends.
        struct CapsLockOff {
            const ServerView& server;
            ~CapsLockOff() { server.setCapsLock(false); }
        } const off{server_};
        emptyField();
        const std::vector<KeySym> before = server_.keyboardMap();
        server_.setCapsLock(true);
        ASSERT_TRUE(server_.capsLockOn()) << c.label;
        RunningProcess run(typing(text), desktop_->environment());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(server_.recordsCapsLockRelease() && !server_.capsLockOn()) &&
               std::chrono::steady_clock::now() < deadline) {
            ::poll(nullptr, 0, 1);
        }
        const ProcessResult killed = run.kill();
        ASSERT_EQ(killed.exitStatus, -1) << c.label << ": ended by itself first\n"
                                         << killed.standardError;
        app_->command("sync");
        EXPECT_EQ(server_.heldKeys(), 0U) << c.label;
        // Until the next run, Caps Lock stays as the dead run left it, and the record says so.
        ASSERT_TRUE(server_.recordsCapsLockRelease()) << c.label;
        ASSERT_FALSE(server_.capsLockOn()) << c.label;
        if (c.userPressesCapsLock) {
            server_.pressCapsLock();
            ASSERT_TRUE(server_.capsLockOn()) << c.label;
        }
        // Its typed letters in the right case, whatever the dead run left.
        nextRunTypesAndLeavesTheMap(before, c.label);
        EXPECT_TRUE(server_.capsLockOn()) << c.label;
    }
}

// A run that unlocks Caps Lock locks it again when it ends and leaves no record of it; one that
// finds it off records nothing.
TEST_F(KilledRun, ARunThatEndsItselfLeavesCapsLockAsItFoundItAndNoRecord) {
    for (const bool on : {true, false}) {
        const std::string label = on ? "Caps Lock on" : "Caps Lock off";
        struct CapsLockOff {
            const ServerView& server;
            ~CapsLockOff() { server.setCapsLock(false); }
        } const off{server_};
        server_.setCapsLock(on);
        nextRunTypesAndLeavesTheMap(server_.keyboardMap(), label);
        EXPECT_EQ(server_.capsLockOn(), on) << label;
    }
}

// A lender that the helper's runs do not know: a connection of the test's own, which lends a spare
// key and records it as a run does. Its loan lasts as long as the connection.
TEST_F(KilledRun, ALiveLendersKeyIsLeftToItAndReclaimedOnceItHasGone) {
    const std::vector<KeySym> before = server_.keyboardMap();
    auto lender = std::make_unique<ServerView>(desktop_->display());
    Display* display = lender->get();
    const Window token = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0,
                                       InputOnly, CopyFromParent, 0, nullptr);
    const unsigned long process = 1;
    XChangeProperty(display, token, lender->atom(lenderProperty), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&process), 1);
    // The last spare key: a run lends from the first.
    KeyCode spare = 0;
    for (int keycode = server_.maxKeycode(); keycode >= server_.minKeycode() && spare == 0;
         --keycode) {
        if (server_.keyEmpty(static_cast<KeyCode>(keycode), before)) {
            spare = static_cast<KeyCode>(keycode);
        }
    }
    ASSERT_NE(spare, 0);
    constexpr KeySym lentKeysym = 0x1000436;  // ж
    const std::vector<unsigned long> loan = {token, spare, lentKeysym};
    XChangeProperty(display, DefaultRootWindow(display), lender->atom(recordProperty), XA_CARDINAL,
                    32, PropModeAppend, reinterpret_cast<const unsigned char*>(loan.data()), 3);
    lender->setKey(spare, lentKeysym);
    std::vector<KeySym> lent = before;
    server_.copyKey(spare, server_.keyboardMap(), lent);

    // A run lends and returns its own spares around it, and leaves its key and its entry alone.
    emptyField();
    const std::string text = longText();
    const ProcessResult run = desktop_->run(typing(text));
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(settledField(text), text);
    EXPECT_EQ(server_.changedKeys(lent, server_.keyboardMap()), std::vector<KeyCode>{});
    EXPECT_EQ(server_.record(), loan);

    // Its connection closed, the server destroys its token, and the next run takes the key back.
    lender.reset();
    nextRunTypesAndLeavesTheMap(before, "after the lender has gone");
}

}  // namespace
}  // namespace kiv::testing
