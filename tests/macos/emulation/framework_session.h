#pragma once
// The process-wide frameworks' stand-in for one run: while a session is installed, the emulated
// C functions (declared/*.h) and AppKit's (appkit.h) answer from the desktop services it was
// given, and count the references of every object they hand out. The session is the tests'
// stand-in for the operating system, which the program reaches only through the frameworks; the
// program itself is still handed its platform. One session at a time, on the run's one thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/platform.h"
#include "tests/macos/emulation/object_registry.h"

namespace kiv::emulation {

// What a run did with the frameworks' references: the objects it still held when the framework
// let go of its own (leaks), and the calls the real framework would crash on or misbehave under
// (over-releases, uses of released objects, objects of the wrong type, pointers of no object).
struct ReferenceVerdict {
    std::vector<std::string> leaks;
    std::vector<std::string> misuses;
    bool clean() const { return leaks.empty() && misuses.empty(); }
};

// The verdict as lines, for a test's message.
std::string describe(const ReferenceVerdict& verdict);

class FrameworkSession {
public:
    // Installs the session; `desktop`'s services must outlive it. Only one may be installed.
    explicit FrameworkSession(const platform::Platform& desktop);
    ~FrameworkSession();
    FrameworkSession(const FrameworkSession&) = delete;
    FrameworkSession& operator=(const FrameworkSession&) = delete;

    // The framework lets go of what it holds (the run loop and its sources), as when the thread
    // ends: whatever is still referenced then is the program's leak. Called once, after
    // everything of the program that holds a framework object is gone.
    ReferenceVerdict finish();

    // The installed session; the process ends with a message when there is none, since a
    // framework call outside a run is the test's own fault.
    static FrameworkSession& current();

    ObjectRegistry& registry() { return registry_; }
    platform::Accessibility& accessibility() { return desktop_.accessibility; }
    platform::Workspace& workspace() { return desktop_.workspace; }
    platform::Pasteboard& pasteboard() { return desktop_.pasteboard; }
    platform::Events& events() { return desktop_.events; }
    // The run's one run loop, which the framework holds.
    KivCFRunLoop* runLoop() { return runLoop_; }

    // What the session saw, for tests: the posts the desktop did not take (lost without a word,
    // as on a Mac), and the accessibility messaging timeout last set.
    void notePostRefused() { ++refusedPosts_; }
    std::int64_t refusedPosts() const { return refusedPosts_; }
    void noteMessagingTimeout(double seconds) { messagingTimeout_ = seconds; }
    std::optional<double> messagingTimeout() const { return messagingTimeout_; }

private:
    platform::Platform desktop_;
    ObjectRegistry registry_;
    KivCFRunLoop* runLoop_ = nullptr;
    bool finished_ = false;
    std::int64_t refusedPosts_ = 0;
    std::optional<double> messagingTimeout_;
};

// The installed session and its registry, as the framework functions reach them.
inline FrameworkSession& session() {
    return FrameworkSession::current();
}
inline ObjectRegistry& registry() {
    return FrameworkSession::current().registry();
}

}  // namespace kiv::emulation
