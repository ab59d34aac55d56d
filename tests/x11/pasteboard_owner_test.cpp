#include "KivMacHelper/platform/x11/pasteboard_owner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// After GoogleTest: Xlib defines macros (None, Bool, Status) that its headers do not expect.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "KivMacHelper/platform/host/file_descriptor.h"

namespace kiv::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// How long a wait may take before the test gives up on it; only a hung owner or server gets there.
constexpr std::chrono::seconds patience{20};

// Rounds up, so that 0.3 ms left becomes 1 and not 0, which would end a wait early. A deadline in
// the past gives 0, because poll takes a negative timeout as no limit at all.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits, within `patience`, for `fd` to become readable.
bool becomesReadable(int fd) {
    // The deadline is fixed once, so restarting after a signal does not lengthen the wait.
    const auto deadline = Clock::now() + patience;
    while (true) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        // poll also reports a hangup here, so the end of a pipe counts as readable and the
        // caller's read then returns 0.
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// The owner is not our child (it is detached), so its end is watched through a pidfd.
class ProcessWatch {
public:
    // A pidfd keeps referring to the same process even if its number is used again later. If the
    // process is already gone, the call fails with a negative result, which valid() reports.
    explicit ProcessWatch(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    bool valid() const { return fd_.get() >= 0; }
    // A pidfd turns readable when its process ends. The zero timeout makes this a look at the
    // present state, while exits() waits for the end.
    bool exited() const {
        pollfd entry{fd_.get(), POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }
    bool exits() const { return becomesReadable(fd_.get()); }

private:
    host::FileDescriptor fd_;
};

// A private Xvfb on a display number it picks itself, so that test processes can run in parallel.
class XServer {
public:
    // Starts the server and returns once it has reported its display number. On a failure
    // display() stays empty, which callers must check before they connect.
    XServer() {
        int fds[2];
        // Close-on-exec keeps both ends out of programs started later; the child lifts it for the
        // write end alone, which Xvfb has to inherit.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        host::FileDescriptor readEnd(fds[0]);
        host::FileDescriptor writeEnd(fds[1]);
        // Built before the fork, so that the child has no memory to allocate between fork and
        // exec.
        const std::string fdText = std::to_string(writeEnd.get());
        // If fork fails, pid_ is -1: the read below meets the end of the pipe, display_ stays
        // empty and stop() does nothing.
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child puts its standard streams on /dev/null, keeps the write end open across
            // exec and becomes Xvfb. -noreset keeps the server from resetting itself when its last
            // client disconnects. If exec fails, _exit closes the pipe, which the parent sees as
            // its end.
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            ::fcntl(writeEnd.get(), F_SETFD, 0);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-noreset",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The parent has to drop its own copy of the write end. Otherwise the pipe would not end
        // when Xvfb dies early, and the loop below would wait out the full limit.
        writeEnd.reset();
        // Xvfb writes the display number and a newline once it accepts connections.
        std::string number;
        while (becomesReadable(readEnd.get())) {
            char c = 0;
            // Reading byte by byte stops exactly at the newline: "99\n" gives display ":99". The
            // end of the pipe also stops the loop, with number empty if nothing was written.
            if (::read(readEnd.get(), &c, 1) != 1 || c == '\n') {
                break;
            }
            number.push_back(c);
        }
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    // A copy would hold the same pid, and two destructors would signal and reap it.
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { stop(); }

    const std::string& display() const { return display_; }

    void stop() {
        // The check matters: kill with -1 would signal every process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Reaps the server, so stop() returns after it has ended; a signal just repeats the
            // wait.
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
            // Makes a second call harmless, as when a test stops the server itself and the
            // destructor follows.
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Has no null check because unique_ptr does not call its deleter for a null pointer, which is what
// a failed XOpenDisplay leaves.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct XFreeDeleter {
    void operator()(unsigned char* data) const {
        if (data != nullptr) {
            XFree(data);
        }
    }
};

// The format decides which member is filled: bytes for 8, values for 32. The other stays empty.
struct Property {
    std::string type;  // "" when the property does not exist
    int format = 0;
    std::string bytes;         // format 8
    // Xlib hands out format 32 items as long, even where long is 64 bits wide.
    std::vector<long> values;  // format 32
};

// What a requestor got for one target.
struct Reply {
    bool answered = false;  // a SelectionNotify arrived
    bool refused = false;   // ... with property None
    // Stays set after the last piece, so a test can tell afterwards how the value was delivered.
    bool incremental = false;
    // Set when the whole value has arrived, for INCR by the empty closing piece. It stays false
    // after a refusal, a timeout or a stalled transfer.
    bool complete = false;
    std::string type;
    int format = 0;
    std::string bytes;
    std::vector<long> values;
    int pieces = 0;  // data-carrying INCR pieces
};

// A small requestor with its own connection and window.
class Client {
public:
    // When the connection fails, display_ is null and the window and atoms stay None. connected()
    // has to be checked before the methods that talk to the server are used.
    explicit Client(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
        if (display_ != nullptr) {
            // Closing the connection destroys the window.
            window_ = XCreateSimpleWindow(display_.get(), DefaultRootWindow(display_.get()), 0, 0,
                                          1, 1, 0, 0, 0);
            // Without this mask no PropertyNotify would arrive, and both serverTime and readPiece
            // wait for one. SelectionNotify is sent to the requestor whatever its mask.
            XSelectInput(display_.get(), window_, PropertyChangeMask);
            clipboard_ = atom("CLIPBOARD");
            // begin and readPiece move data through this one property, so a client can run one
            // transfer at a time.
            transfer_ = atom("KIV_TEST_TRANSFER");
        }
    }

    bool connected() const { return display_ != nullptr; }
    Display* display() const { return display_.get(); }
    Window window() const { return window_; }
    // False creates the atom if the server does not have it yet, so None is not the answer for a
    // name nobody has used.
    Atom atom(const std::string& name) const { return XInternAtom(display(), name.c_str(), False); }
    std::string name(Atom atom) const {
        // None is the type of a property that does not exist, and XGetAtomName would raise an X
        // error for it.
        if (atom == None) {
            return "";
        }
        const std::unique_ptr<char, decltype(&XFree)> text(XGetAtomName(display(), atom), &XFree);
        return text.get();
    }

    // Waits, within `patience`, for an event `match` accepts, taking it off the queue.
    bool waitFor(const std::function<bool(const XEvent&)>& match, XEvent& event) {
        const auto deadline = Clock::now() + patience;
        // Xlib takes a plain function pointer, so the lambda captures nothing and `match` travels
        // through the argument pointer. That is valid because `match` outlives the call.
        const auto predicate = [](Display*, XEvent* candidate, XPointer argument) -> Bool {
            const auto& accepts =
                *reinterpret_cast<const std::function<bool(const XEvent&)>*>(argument);
            return accepts(*candidate) ? True : False;
        };
        // The queue is checked before polling, because an event Xlib has already read no longer
        // makes the socket readable. A check without a match also flushes pending requests, so a
        // request just made goes out before the poll. Events that do not match stay queued for a
        // later wait.
        while (true) {
            // Also reads whatever has arrived on the connection.
            if (XCheckIfEvent(display(), &event, predicate,
                              reinterpret_cast<XPointer>(
                                  const_cast<std::function<bool(const XEvent&)>*>(&match)))) {
                return true;
            }
            const int wait = millisecondsUntil(deadline);
            if (wait == 0) {
                return false;
            }
            // The result of poll is not needed: after data, a signal or a timeout the loop checks
            // the queue and the deadline again.
            pollfd entry{ConnectionNumber(display()), POLLIN, 0};
            ::poll(&entry, 1, wait);
        }
    }

    // The current server time, from the PropertyNotify of a zero-length append.
    Time serverTime() {
        const Atom stamp = atom("KIV_TEST_TIME");
        const unsigned char nothing = 0;
        // Appending nothing leaves the property's contents alone, yet the server still reports the
        // change together with its own time.
        XChangeProperty(display(), window_, stamp, XA_STRING, 8, PropModeAppend, &nothing, 0);
        XEvent event;
        const bool seen = waitFor(
            [&](const XEvent& candidate) {
                return candidate.type == PropertyNotify && candidate.xproperty.window == window_ &&
                       candidate.xproperty.atom == stamp;
            },
            event);
        // CurrentTime is 0, so a wait that ran out gives a value no real event time should equal.
        return seen ? event.xproperty.time : CurrentTime;
    }

    Property read(Atom property, bool remove) { return read(window_, property, remove); }
    Property read(Window window, Atom property, bool remove) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        XGetWindowProperty(display(), window, property, 0, 0x1fffffff, remove ? True : False,
                           AnyPropertyType, &type, &format, &count, &remaining, &raw);
        const std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
        Property result;
        result.type = name(type);
        result.format = format;
        if (format == 8) {
            result.bytes.assign(reinterpret_cast<const char*>(raw), count);
        } else if (format == 32) {
            const auto* values = reinterpret_cast<const long*>(raw);
            result.values.assign(values, values + count);
        }
        return result;
    }

    // Sends ConvertSelection; returns the reply's property (None: refused or no reply).
    std::optional<Atom> convert(Atom target, Atom property) {
        // When nobody owns the selection, the server itself answers with property None, which
        // looks the same as a refusal by an owner.
        XConvertSelection(display(), clipboard_, target, property, window_, CurrentTime);
        XEvent event;
        if (!waitFor(
                [&](const XEvent& candidate) {
                    return candidate.type == SelectionNotify &&
                           candidate.xselection.requestor == window_ &&
                           candidate.xselection.target == target;
                },
                event)) {
            // An empty optional means that no reply came in time; a refusal is an optional holding
            // None. begin keeps the two apart as `answered` and `refused`.
            return std::nullopt;
        }
        return event.xselection.property;
    }

    // Requests `target`; when the answer is INCR, starts the transfer for readPiece to continue.
    Reply begin(const std::string& target) {
        Reply reply;
        const std::optional<Atom> property = convert(atom(target), transfer_);
        if (!property) {
            return reply;
        }
        reply.answered = true;
        if (*property == None) {
            reply.refused = true;
            return reply;
        }
        // Notifications of writes made before the reply would pass for pieces: drop them.
        XEvent stale;
        while (XCheckTypedWindowEvent(display(), window_, PropertyNotify, &stale)) {
        }
        // Read without removing, since the delete that follows is a signal of its own: for INCR it
        // tells the owner to write the first piece. The stale events must be gone before that
        // point, or the first real piece could be dropped with them.
        const Property value = read(transfer_, false);
        XDeleteProperty(display(), window_, transfer_);
        // Nothing here waits for an answer, so without a flush the delete could sit in Xlib's
        // buffer while the test works with another client.
        XFlush(display());
        reply.type = value.type;
        reply.format = value.format;
        if (value.type == "INCR") {
            reply.incremental = true;
            // "INCR" is the type of the announcement and not of the data; readPiece fills in the
            // real one.
            reply.type.clear();
            return reply;
        }
        reply.bytes = value.bytes;
        reply.values = value.values;
        reply.complete = true;
        return reply;
    }

    // Reads the next INCR piece into `reply`; false once the transfer has ended or stalled.
    bool readPiece(Reply& reply) {
        // Covers replies that came whole, were refused or have ended, so fetch can loop over the
        // result of begin without looking at its kind.
        if (!reply.incremental || reply.complete) {
            return false;
        }
        XEvent event;
        if (!waitFor(
                [&](const XEvent& candidate) {
                    return candidate.type == PropertyNotify &&
                           candidate.xproperty.window == window_ &&
                           candidate.xproperty.atom == transfer_ &&
                           candidate.xproperty.state == PropertyNewValue;
                },
                event)) {
            // The owner stalled: `complete` stays false, which sets this apart from the regular
            // end of a transfer.
            return false;
        }
        // Deleting the piece while reading it asks the owner for the next one. The delete raises a
        // PropertyNotify too, but with state PropertyDelete, which the match above skips.
        const Property piece = read(transfer_, true);
        XFlush(display());
        // A piece of length zero closes the transfer. It is not counted in `pieces`.
        if (piece.bytes.empty()) {
            reply.complete = true;
            return false;
        }
        reply.type = piece.type;
        reply.format = piece.format;
        reply.bytes += piece.bytes;
        ++reply.pieces;
        return true;
    }

    Reply fetch(const std::string& target) {
        Reply reply = begin(target);
        while (readPiece(reply)) {
        }
        return reply;
    }

private:
    std::unique_ptr<Display, DisplayCloser> display_;
    Window window_ = None;
    Atom clipboard_ = None;
    Atom transfer_ = None;
};

// Repeats whole units, so characters stay intact and the result can be longer than `size`: a
// 14-byte unit asked for 10,000 bytes gives 715 units, or 10,010 bytes.
std::string repeatedTo(const std::string& unit, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += unit;
    }
    return text;
}

PasteboardContents textContents(const std::string& text) {
    return {{{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}}};
}

class X11Clipboard : public ::testing::Test {
protected:
    // One server serves the suite, while each test gets its own client. Resetting the pointer at
    // the end stops Xvfb.
    static void SetUpTestSuite() { server = std::make_unique<XServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        client = std::make_unique<Client>(server->display());
        ASSERT_TRUE(client->connected());
    }

    // Returns the owner's pid, which tests require to be above 0. The owner outlives the call and
    // often the test, until a later publish or the end of the server finishes it.
    static pid_t publish(const PasteboardContents& contents, std::size_t maxChunkBytes = 0) {
        return detail::startPasteboardOwner(server->display(), contents, {maxChunkBytes});
    }

    static inline std::unique_ptr<XServer> server;
    std::unique_ptr<Client> client;
};

TEST_F(X11Clipboard, TextReadsBackByteExactInBothTextTargets) {
    struct Case {
        const char* label;
        std::string text;
        std::size_t maxChunkBytes;  // 0: the server's limit
        bool incremental;
    };
    const std::vector<Case> cases = {
        {"ascii", "The quick brown fox, 42 times!", 0, false},
        {"accented", "héllo wörld — café Ångström", 0, false},
        {"cjk", "漢字かなカナ한국어 中文", 0, false},
        {"emoji with skin tone", "👋🏽 hi 👍🏿 👩🏻‍💻", 0, false},
        {"empty", "", 0, false},
        {"one MiB", repeatedTo("héllo 漢字 👋🏽 text\n", 1 << 20), 0, true},
        // 1000 is not a multiple of the character sizes, so pieces split characters.
        {"forced pieces", repeatedTo("aé漢👋🏽", 10'000), 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Publishing in a loop replaces the owner of the previous case, so a stale value would
        // show up as a mismatch here.
        ASSERT_GT(publish(textContents(c.text), c.maxChunkBytes), 0);
        for (const std::string target : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
            SCOPED_TRACE(target);
            const Reply reply = client->fetch(target);
            ASSERT_TRUE(reply.complete);
            EXPECT_EQ(reply.incremental, c.incremental);
            EXPECT_EQ(reply.type, target);
            EXPECT_EQ(reply.format, 8);
            EXPECT_EQ(reply.bytes.size(), c.text.size());
            // Compared inside EXPECT_TRUE so that a failure does not print up to a megabyte of
            // text; the size check above gives the first hint.
            EXPECT_TRUE(reply.bytes == c.text);
            if (c.maxChunkBytes > 0) {
                // Rounds up for a shorter last piece: 10,010 bytes in pieces of 1000 make (10,010
                // + 999) / 1000 = 11. The empty closing piece is not part of the count.
                EXPECT_EQ(static_cast<std::size_t>(reply.pieces),
                          (c.text.size() + c.maxChunkBytes - 1) / c.maxChunkBytes);
            }
        }
    }
}

TEST_F(X11Clipboard, AnswersTargetsTimestampAndTheHintAndRefusesTheRest) {
    // This time and the one taken after publishing bracket the moment of acquisition. The upper
    // bound relies on publish returning after the owner has taken the selection.
    const Time before = client->serverTime();
    ASSERT_GT(publish({{{"UTF8_STRING", "héllo"},
                        {"text/plain;charset=utf-8", "héllo"},
                        {"TEXT", "héllo"},
                        {"x-kde-passwordManagerHint", "secret"}}}),
              0);
    const Time after = client->serverTime();

    const Reply targets = client->fetch("TARGETS");
    ASSERT_TRUE(targets.complete);
    EXPECT_EQ(targets.type, "ATOM");
    EXPECT_EQ(targets.format, 32);
    std::vector<std::string> names;
    for (const long value : targets.values) {
        names.push_back(client->name(static_cast<Atom>(value)));
    }
    // The order of the targets is left open, so the names are sorted before comparing. The list
    // holds the four published targets plus TARGETS, MULTIPLE and TIMESTAMP, which the owner adds.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"MULTIPLE", "TARGETS", "TEXT", "TIMESTAMP", "UTF8_STRING",
                                        "text/plain;charset=utf-8", "x-kde-passwordManagerHint"}));

    const Reply hint = client->fetch("x-kde-passwordManagerHint");
    ASSERT_TRUE(hint.complete);
    EXPECT_EQ(hint.type, "x-kde-passwordManagerHint");
    EXPECT_EQ(hint.bytes, "secret");

    // TEXT is no encoding; the reply's type names the one used.
    const Reply text = client->fetch("TEXT");
    ASSERT_TRUE(text.complete);
    EXPECT_EQ(text.type, "UTF8_STRING");
    EXPECT_EQ(text.bytes, "héllo");

    // A server time from the owner's own acquisition, not CurrentTime.
    const Reply timestamp = client->fetch("TIMESTAMP");
    ASSERT_TRUE(timestamp.complete);
    EXPECT_EQ(timestamp.type, "INTEGER");
    EXPECT_EQ(timestamp.format, 32);
    ASSERT_EQ(timestamp.values.size(), 1u);
    const auto acquired = static_cast<Time>(timestamp.values[0]);
    EXPECT_NE(acquired, CurrentTime);
    EXPECT_GE(acquired, before);
    EXPECT_LE(acquired, after);

    // STRING was not published either, and has to be refused rather than derived from the UTF-8
    // text.
    for (const std::string target : {"STRING", "image/png", "text/html"}) {
        SCOPED_TRACE(target);
        const Reply refused = client->fetch(target);
        // Distinguishes a refusal from an owner that did not reply, since both leave the reply
        // without data.
        EXPECT_TRUE(refused.answered);
        EXPECT_TRUE(refused.refused);
    }
}

// The paste key waits for this answer: by then every question asked before it has its answer on
// its way to the asker, ahead of anything sent later.
TEST_F(X11Clipboard, SyncMessageIsAnsweredAfterEveryRequestBeforeIt) {
    ASSERT_GT(publish(textContents("héllo")), 0);
    Display* display = client->display();
    const Window owner = XGetSelectionOwner(display, client->atom("CLIPBOARD"));
    ASSERT_NE(owner, static_cast<Window>(None));
    const Atom sync = client->atom(holderSyncName);
    const Property mark = client->read(owner, sync, false);
    EXPECT_EQ(mark.type, "INTEGER");
    EXPECT_EQ(mark.values, std::vector<long>{0});

    XSelectInput(display, owner, PropertyChangeMask);
    for (const long token : {7L, 8L}) {
        SCOPED_TRACE(token);
        for (const char* target : {"TARGETS", "UTF8_STRING"}) {
            XConvertSelection(display, client->atom("CLIPBOARD"), client->atom(target),
                              client->atom(std::string("KIV_TEST_") + target), client->window(),
                              CurrentTime);
        }
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = owner;
        message.xclient.message_type = sync;
        message.xclient.format = 32;
        message.xclient.data.l[0] = token;
        XSendEvent(display, owner, False, NoEventMask, &message);
        XEvent answer;
        ASSERT_TRUE(client->waitFor(
            [&](const XEvent& candidate) {
                return candidate.type == PropertyNotify && candidate.xproperty.window == owner &&
                       candidate.xproperty.atom == sync;
            },
            answer));
        EXPECT_EQ(client->read(owner, sync, false).values, std::vector<long>{token});
        // Both answers came ahead of it: they are among the events read already.
        int answered = 0;
        for (int queued = XEventsQueued(display, QueuedAlready); queued > 0; --queued) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionNotify && event.xselection.requestor == client->window()) {
                EXPECT_NE(event.xselection.property, static_cast<Atom>(None));
                ++answered;
            }
        }
        EXPECT_EQ(answered, 2);
    }
}

TEST_F(X11Clipboard, MultipleConvertsEachPairAndMarksTheFailedOnes) {
    ASSERT_GT(publish({{{"UTF8_STRING", "multi"}, {"x-kde-passwordManagerHint", "secret"}}}), 0);
    const Atom text = client->atom("KIV_TEST_TEXT");
    const Atom image = client->atom("KIV_TEST_IMAGE");
    const Atom hint = client->atom("KIV_TEST_HINT");
    const Atom pairs = client->atom("KIV_TEST_PAIRS");
    // Pairs of target and the property that is to receive it. The elements are long because Xlib
    // expects that for format 32.
    const std::vector<long> request = {
        static_cast<long>(client->atom("UTF8_STRING")),
        static_cast<long>(text),
        static_cast<long>(client->atom("image/png")),
        static_cast<long>(image),
        static_cast<long>(client->atom("x-kde-passwordManagerHint")),
        static_cast<long>(hint),
    };
    XChangeProperty(client->display(), client->window(), pairs, client->atom("ATOM_PAIR"), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(request.data()),
                    static_cast<int>(request.size()));

    EXPECT_EQ(client->convert(client->atom("MULTIPLE"), pairs), pairs);
    std::vector<long> answered = request;
    // Index 2 is the target of the second pair, image/png, which was not published. The owner
    // marks the failure by writing None there and leaves the other atoms as they were.
    answered[2] = static_cast<long>(None);
    const Property result = client->read(pairs, true);
    EXPECT_EQ(result.type, "ATOM_PAIR");
    EXPECT_EQ(result.values, answered);
    EXPECT_EQ(client->read(text, true).bytes, "multi");
    // An empty type shows that nothing was written for the failed pair.
    EXPECT_EQ(client->read(image, true).type, "");
    EXPECT_EQ(client->read(hint, true).bytes, "secret");
}

TEST_F(X11Clipboard, ServesInterleavedIncrementalRequestorsWhileOthersVanish) {
    // The 26-byte unit is repeated to 65,546 bytes, which in pieces of 4096 makes 17, enough for
    // the transfers to overlap.
    const std::string text = repeatedTo("interleaved é漢👋🏽 ", 64 * 1024);
    const pid_t owner = publish(textContents(text), 4096);
    ASSERT_GT(owner, 0);
    const ProcessWatch watch(owner);
    ASSERT_TRUE(watch.valid());

    // Each requestor has its own connection and window, so the owner has to track the progress of
    // each transfer separately.
    Client first(server->display());
    Client second(server->display());
    Reply firstReply = first.begin("UTF8_STRING");
    Reply secondReply = second.begin("text/plain;charset=utf-8");
    ASSERT_TRUE(firstReply.incremental);
    ASSERT_TRUE(secondReply.incremental);
    {
        // One leaves right after starting the transfer, one after a piece: the owner is writing
        // to, or about to write to, a window that no longer exists.
        Client early(server->display());
        // Both clients of this block close their connections at its end, which destroys their
        // windows in the middle of a transfer.
        Client late(server->display());
        Reply earlyReply = early.begin("UTF8_STRING");
        Reply lateReply = late.begin("UTF8_STRING");
        ASSERT_TRUE(earlyReply.incremental);
        ASSERT_TRUE(late.readPiece(lateReply));
        EXPECT_TRUE(first.readPiece(firstReply));
    }

    bool firstMore = true;
    bool secondMore = true;
    // Takes one piece from each in turn. A requestor that has finished or stalled is not read
    // again, and the checks below tell the two apart through `complete`.
    while (firstMore || secondMore) {
        firstMore = firstMore && first.readPiece(firstReply);
        secondMore = secondMore && second.readPiece(secondReply);
    }
    for (const Reply* reply : {&firstReply, &secondReply}) {
        EXPECT_TRUE(reply->complete);
        EXPECT_EQ(reply->bytes.size(), text.size());
        EXPECT_TRUE(reply->bytes == text);
    }

    // Writing to a destroyed window raises an X error, and Xlib's default handler for those ends
    // the process. The owner must still be running and, as checked next, still serve a new
    // requestor.
    EXPECT_FALSE(watch.exited());
    const Reply again = Client(server->display()).fetch("UTF8_STRING");
    EXPECT_TRUE(again.complete);
    EXPECT_TRUE(again.bytes == text);
}

TEST_F(X11Clipboard, OwnerExitsWhenAnotherClientTakesTheSelection) {
    const pid_t first = publish(textContents("first"));
    ASSERT_GT(first, 0);
    // Opened while the process should still be running, since a pidfd cannot be had for one that
    // is gone.
    const ProcessWatch firstWatch(first);
    ASSERT_TRUE(firstWatch.valid());

    // Publishing again replaces the previous owner.
    const pid_t second = publish(textContents("second"));
    ASSERT_GT(second, 0);
    const ProcessWatch secondWatch(second);
    ASSERT_TRUE(secondWatch.valid());
    EXPECT_TRUE(firstWatch.exits());
    EXPECT_EQ(client->fetch("UTF8_STRING").bytes, "second");
    EXPECT_FALSE(secondWatch.exited());

    const Atom clipboard = client->atom("CLIPBOARD");
    // Uses a fresh server time, because the server ignores a request dated before the last change
    // of ownership.
    XSetSelectionOwner(client->display(), clipboard, client->window(), client->serverTime());
    // The query needs an answer from the server, so it also sends the request above on its way
    // before the wait for the owner's exit.
    EXPECT_EQ(XGetSelectionOwner(client->display(), clipboard), client->window());
    EXPECT_TRUE(secondWatch.exits());
}

TEST_F(X11Clipboard, OwnerIsDetachedFromTheCaller) {
    // A pipe the caller is reading, as when the helper's output is captured: the owner must not
    // keep its write end open.
    int fds[2];
    // Made without close-on-exec, so a process started by publish does inherit both ends unless it
    // closes them.
    ASSERT_EQ(::pipe(fds), 0);
    host::FileDescriptor readEnd(fds[0]);
    host::FileDescriptor writeEnd(fds[1]);

    const pid_t owner = publish(textContents("detached"));
    ASSERT_GT(owner, 0);
    // With the caller's write end closed, an end still open in the owner is what could keep the
    // pipe from ending.
    writeEnd.reset();
    // Nobody writes to the pipe, so it turns readable just by ending, and the read below returns
    // 0. If the owner kept the write end, this would fail after the time limit.
    ASSERT_TRUE(becomesReadable(readEnd.get()));
    char byte = 0;
    EXPECT_EQ(::read(readEnd.get(), &byte, 1), 0);

    // A session of its own, of which it is not the leader: it can never get a controlling terminal.
    EXPECT_NE(::getsid(owner), ::getsid(0));
    EXPECT_NE(::getsid(owner), owner);
    // stdio on /dev/null, and nothing else but the X connection.
    const std::filesystem::path fdDirectory = "/proc/" + std::to_string(owner) + "/fd";
    int sockets = 0;
    // The entries are named after the descriptors and link to what is open, such as "/dev/null" or
    // "socket:[1234]", so both the number and the kind can be checked.
    for (const auto& entry : std::filesystem::directory_iterator(fdDirectory)) {
        const int fd = std::stoi(entry.path().filename().string());
        const std::string target = std::filesystem::read_symlink(entry.path()).string();
        SCOPED_TRACE(fd);
        if (fd <= 2) {
            EXPECT_EQ(target, "/dev/null");
        } else {
            EXPECT_EQ(target.rfind("socket:", 0), 0u) << target;
            ++sockets;
        }
    }
    // Exactly one: none would mean that the X connection is not there, and a second would be a
    // socket carried over from the caller.
    EXPECT_EQ(sockets, 1);
}

TEST(X11PasteboardOwner, ExitsWhenTheDisplayGoesAway) {
    // Uses a server of its own, because stopping the fixture's server would break the tests that
    // share it.
    XServer own;
    ASSERT_FALSE(own.display().empty());
    const pid_t owner = detail::startPasteboardOwner(own.display(), textContents("gone"), {});
    ASSERT_GT(owner, 0);
    const ProcessWatch watch(owner);
    ASSERT_TRUE(watch.valid());
    // Returns after the server has ended, so the owner's connection is already closed when the
    // wait for its exit begins.
    own.stop();
    EXPECT_TRUE(watch.exits());
}

TEST(X11PasteboardOwner, PublishingOnAnUnreachableDisplayFails) {
    // Searches upwards for a display that has neither a lock file nor a socket, so that no running
    // server answers. With 4000 free, the name tried is ":4000".
    int number = 4000;
    while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
           std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        ++number;
    }
    // One name is well formed but has no server behind it; the other is not in the form of a
    // display name at all.
    for (const std::string& display :
         {":" + std::to_string(number), std::string("no-such-display")}) {
        SCOPED_TRACE(display);
        EXPECT_FALSE(publishPasteboard(display, textContents("nowhere")));
    }
}

}  // namespace
}  // namespace kiv::platform::x11
