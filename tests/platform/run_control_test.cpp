// The run's control on this OS, between real processes: the desktop's claim, held by one process
// at a time and never by a child it forks, and the host's stop signals held as one request that
// cuts a sleep short.

#include "KivMacHelper/platform/host/run_control.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "KivMacHelper/platform/host/host_platform.h"

namespace kiv::platform::host {
namespace {

// A folder of this test's own for the claims' files.
class RunControl : public ::testing::Test {
protected:
    void SetUp() override {
        std::string folder = ::testing::TempDir() + "kiv_run_control_XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        ASSERT_EQ(setenv("XDG_RUNTIME_DIR", folder.c_str(), 1), 0);
        desktop_ = "test-desktop-" + std::to_string(getpid());
    }

    SystemClock clock_;
    std::string desktop_;
};

// A pipe, and a child process that runs `body` and exits with its answer.
struct Child {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
};

template <typename Body>
Child startChild(Body body) {
    int down[2];
    int up[2];
    EXPECT_EQ(pipe(down), 0);
    EXPECT_EQ(pipe(up), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(down[1]);
        close(up[0]);
        alarm(20);  // should the child wait for ever, it ends the test rather than hang it
        _exit(body(down[0], up[1]));
    }
    close(down[0]);
    close(up[1]);
    return {pid, down[1], up[0]};
}

void say(int fd) {
    const char byte = 'x';
    EXPECT_EQ(write(fd, &byte, 1), 1);
}

bool hear(int fd) {
    char byte = 0;
    return read(fd, &byte, 1) == 1;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(RunControl, OneRunHoldsTheDesktopAtATimeAndAKilledOneLetsGo) {
    const Child holder = startChild([this](int in, int out) {
        ProcessRunControl control(clock_, desktop_);
        if (!control.claimDesktop(1)) {
            return 2;
        }
        say(out);
        hear(in);  // held until the test kills it
        return 0;
    });
    ASSERT_TRUE(hear(holder.fromChild));
    ProcessRunControl waiting(clock_, desktop_);
    EXPECT_FALSE(waiting.claimDesktop(0.05));
    // Another desktop is not this one.
    ProcessRunControl elsewhere(clock_, desktop_ + "-other");
    EXPECT_TRUE(elsewhere.claimDesktop(0.05));

    kill(holder.pid, SIGKILL);
    EXPECT_EQ(exitStatusOf(holder.pid), 128 + SIGKILL);
    EXPECT_TRUE(waiting.claimDesktop(2));
    close(holder.toChild);
    close(holder.fromChild);
}

// The pasteboard's holder is forked from the run and outlives it: it must not keep the next run
// waiting.
TEST_F(RunControl, AForkedChildDoesNotInheritTheClaim) {
    Child forked;
    {
        ProcessRunControl run(clock_, desktop_);
        ASSERT_TRUE(run.claimDesktop(1));
        forked = startChild([](int in, int) { return hear(in) ? 0 : 1; });
    }
    const Child next = startChild([this](int, int) {
        ProcessRunControl control(clock_, desktop_);
        return control.claimDesktop(0.5) ? 0 : 1;
    });
    EXPECT_EQ(exitStatusOf(next.pid), 0);
    say(forked.toChild);
    EXPECT_EQ(exitStatusOf(forked.pid), 0);
    for (const int fd : {forked.toChild, forked.fromChild, next.toChild, next.fromChild}) {
        close(fd);
    }
}

TEST_F(RunControl, AHeldStopSignalIsOneRequestAndCutsASleepShort) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const Child run = startChild([](int, int out) {
            SystemClock clock;
            ProcessRunControl control(clock);
            if (control.takeStopRequest()) {
                return 2;
            }
            control.holdStopSignals();
            say(out);
            clock.sleep(60);  // the alarm ends the child first, should the signal not
            const bool first = control.takeStopRequest();
            const bool second = control.takeStopRequest();
            return first && !second ? 0 : 3;
        });
        ASSERT_TRUE(hear(run.fromChild));
        usleep(100 * 1000);  // for the child to be asleep
        kill(run.pid, signal);
        EXPECT_EQ(exitStatusOf(run.pid), 0) << strsignal(signal);
        close(run.toChild);
        close(run.fromChild);
    }
}

}  // namespace
}  // namespace kiv::platform::host
