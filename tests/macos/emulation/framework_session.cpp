/*
 * Keeps one process-wide pointer to the session the framework functions answer from. The
 * constructor sets it and has the registry adopt the run loop, and the destructor clears it, so
 * sessions can follow one another but not overlap. Installing a second one, or asking for the
 * current one when there is none, aborts the process. At the end, finish releases the run loop and
 * reads leaks and misuses from the registry.
 */
#include "tests/macos/emulation/framework_session.h"

#include <cstdio>
#include <cstdlib>

namespace kiv::emulation {
namespace {

// The one global of the emulation: the operating system the program's frameworks talk to.
FrameworkSession* installed = nullptr;

}  // namespace

std::string describe(const ReferenceVerdict& verdict) {
    std::string lines;
    for (const std::string& leak : verdict.leaks) {
        lines += "leaked: " + leak + "\n";
    }
    for (const std::string& misuse : verdict.misuses) {
        lines += "misused: " + misuse + "\n";
    }
    return lines;
}

FrameworkSession::FrameworkSession(const platform::Platform& desktop) : desktop_(desktop) {
    if (installed != nullptr) {
        std::fputs("emulated frameworks: a session is already installed\n", stderr);
        std::abort();
    }
    installed = this;
    runLoop_ = registry_.adopt(std::make_unique<KivCFRunLoop>(), "the thread");
}

FrameworkSession::~FrameworkSession() {
    installed = nullptr;
}

ReferenceVerdict FrameworkSession::finish() {
    // A repeated call reads the registry again but must not release the run loop twice.
    if (!finished_) {
        finished_ = true;
        registry_.release(runLoop_, "the thread's end");
    }
    return {registry_.liveObjects(), registry_.misuses()};
}

FrameworkSession& FrameworkSession::current() {
    if (installed == nullptr) {
        std::fputs("emulated frameworks: called with no session installed\n", stderr);
        std::abort();
    }
    return *installed;
}

}  // namespace kiv::emulation
