#include "KivMacHelper/platform/x11/pasteboard_owner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "KivMacHelper/platform/host/detached_process.h"

namespace kiv::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Big-requests would allow 16 MiB in one property, but then the server and the requestor each hold
// the whole value at once; larger values go through INCR in pieces of at most this size.
constexpr std::size_t chunkCap = 256 * 1024;
// Room for the ChangeProperty request header (with the big-requests length field) and a margin.
constexpr long requestHeadroomBytes = 1024;
// How long the caller waits for the owner to confirm; only a wedged server takes that long.
constexpr std::chrono::milliseconds confirmTimeout{15000};
// An INCR transfer whose requestor stops reading is dropped after this long.
constexpr std::chrono::milliseconds staleTransferTimeout{30000};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
    void operator()(unsigned char* data) const {
        if (data != nullptr) {
            XFree(data);
        }
    }
};
using XData = std::unique_ptr<unsigned char, XFreeDeleter>;

class OwnedWindow {
public:
    OwnedWindow(Display* display, Window window) : display_(display), window_(window) {}
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;
    ~OwnedWindow() {
        if (window_ != None) {
            XDestroyWindow(display_, window_);
        }
    }
    Window get() const { return window_; }

private:
    Display* display_;
    Window window_;
};

// A request on `resource` failed: for the owner, a requestor window that has gone.
struct XFailure {
    XID resource;
    unsigned long serial;
};

// Failures collected for the owner to drop the transfers concerned. Xlib reports errors through a
// process-wide callback; the owner process holds a single connection.
std::vector<XFailure>* failedRequests = nullptr;

int collectXError(Display*, XErrorEvent* error) {
    if (failedRequests != nullptr) {
        failedRequests->push_back({error->resourceid, error->serial});
    }
    return 0;
}

// The server is gone: nothing left to serve. _exit, because Xlib would call exit() on return.
int exitOnIoError(Display*) {
    ::_exit(0);
}

class PasteboardOwner {
public:
    PasteboardOwner(Display* display, const PasteboardContents& contents, std::size_t forcedChunk)
        : display_(display),
          clipboard_(intern("CLIPBOARD")),
          targets_(intern("TARGETS")),
          timestamp_(intern("TIMESTAMP")),
          multiple_(intern("MULTIPLE")),
          incr_(intern("INCR")),
          sync_(intern(holderSyncName)),
          chunkBytes_(chunkLimit(forcedChunk)),
          window_(display, XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1,
                                               0, 0, 0)) {
        failedRequests = &failed_;
        const Atom text = intern("TEXT");
        const Atom utf8 = intern("UTF8_STRING");
        for (const auto& [name, bytes] : contents.formats) {
            const Atom target = intern(name.c_str());
            const bool known = std::any_of(items_.begin(), items_.end(),
                                           [&](const Item& item) { return item.target == target; });
            if (known || target == targets_ || target == timestamp_ || target == multiple_) {
                continue;
            }
            // TEXT names no encoding of its own; the type says which one the bytes are in.
            items_.push_back({target, target == text ? utf8 : target, bytes});
        }
    }
    PasteboardOwner(const PasteboardOwner&) = delete;
    PasteboardOwner& operator=(const PasteboardOwner&) = delete;
    ~PasteboardOwner() { failedRequests = nullptr; }

    bool acquire() {
        const Window window = window_.get();
        // A zero-length append changes nothing but yields a PropertyNotify carrying the server
        // time, which ICCCM wants in SetSelectionOwner instead of CurrentTime.
        XSelectInput(display_, window, PropertyChangeMask);
        const unsigned char nothing = 0;
        XChangeProperty(display_, window, intern("KIV_OWNER_TIME"), XA_STRING, 8, PropModeAppend,
                        &nothing, 0);
        XEvent event;
        XWindowEvent(display_, window, PropertyChangeMask, &event);
        acquiredAt_ = event.xproperty.time;
        // Marks the window as one that answers the sync message, before anyone can see it own.
        answerSync(0);
        XSetSelectionOwner(display_, clipboard_, window, acquiredAt_);
        return XGetSelectionOwner(display_, clipboard_) == window && failed_.empty();
    }

    // Returns once the selection is lost and every transfer begun before has ended.
    void serve() {
        const int connection = ConnectionNumber(display_);
        while (true) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            dropFailedWindows();
            if (lost_ && transfers_.empty()) {
                return;
            }
            // XPending has flushed the requests and read what had arrived. Nothing else may
            // come between it and poll: XFlush, for one, also reads, and an event it queued would
            // wait unseen behind a socket with nothing more to read.
            pollfd entry{connection, POLLIN, 0};
            const int ready = ::poll(&entry, 1, pollTimeoutMs());
            if (ready < 0 && errno != EINTR) {
                return;
            }
            if (ready == 0) {
                dropStaleTransfers();
            }
        }
    }

private:
    struct Item {
        Atom target;
        Atom type;
        std::string_view bytes;
    };
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::string_view bytes;
        std::size_t offset;
        Clock::time_point lastActivity;
        // Serial of the transfer's first request: errors from before it concern an earlier
        // window that had the same id.
        unsigned long firstSerial;
    };

    Atom intern(const char* name) { return XInternAtom(display_, name, False); }

    std::size_t chunkLimit(std::size_t forced) const {
        if (forced > 0) {
            return forced;
        }
        long units = XExtendedMaxRequestSize(display_);
        if (units <= 0) {
            units = XMaxRequestSize(display_);
        }
        const long bytes = std::max(units * 4 - requestHeadroomBytes, 1L);
        return std::min(static_cast<std::size_t>(bytes), chunkCap);
    }

    void handle(const XEvent& event) {
        switch (event.type) {
            case SelectionRequest:
                answer(event.xselectionrequest);
                break;
            case SelectionClear:
                if (event.xselectionclear.selection == clipboard_ &&
                    event.xselectionclear.window == window_.get()) {
                    lost_ = true;
                }
                break;
            case PropertyNotify:
                if (event.xproperty.state == PropertyDelete) {
                    continueTransfer(event.xproperty.window, event.xproperty.atom);
                }
                break;
            case DestroyNotify:
                dropTransfers(event.xdestroywindow.window);
                break;
            case ClientMessage:
                if (event.xclient.window == window_.get() && event.xclient.message_type == sync_) {
                    answerSync(event.xclient.data.l[0]);
                }
                break;
            default:
                break;
        }
    }

    // Requests are not checked against the acquisition time: some clients send the time of the
    // last event they saw, which may predate it, and refusing them would make their paste fail.
    void answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        XSelectionEvent& notify = reply.xselection;
        notify.type = SelectionNotify;
        notify.display = display_;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = None;
        notify.time = request.time;
        // Clients predating ICCCM 2 leave the property to the owner.
        const Atom property = request.property != None ? request.property : request.target;
        if (!lost_ && request.selection == clipboard_ && request.owner == window_.get()) {
            const bool converted =
                request.target == multiple_
                    ? request.property != None && convertMultiple(request.requestor, property)
                    : convert(request.requestor, request.target, property);
            if (converted) {
                notify.property = property;
            }
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    }

    // Every request that came before the message has been answered: the token, written on our
    // window, tells the sender so.
    void answerSync(long token) {
        XChangeProperty(display_, window_.get(), sync_, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&token), 1);
    }

    bool convert(Window requestor, Atom target, Atom property) {
        if (target == targets_) {
            std::vector<long> list = {static_cast<long>(targets_), static_cast<long>(timestamp_),
                                      static_cast<long>(multiple_)};
            for (const Item& item : items_) {
                list.push_back(static_cast<long>(item.target));
            }
            XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()),
                            static_cast<int>(list.size()));
            return true;
        }
        if (target == timestamp_) {
            const long time = static_cast<long>(acquiredAt_);
            XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            return true;
        }
        const auto item = std::find_if(items_.begin(), items_.end(), [&](const Item& candidate) {
            return candidate.target == target;
        });
        if (item == items_.end()) {
            return false;
        }
        if (item->bytes.size() > chunkBytes_) {
            startIncr(requestor, property, *item);
        } else {
            XChangeProperty(display_, requestor, property, item->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(item->bytes.data()),
                            static_cast<int>(item->bytes.size()));
        }
        return true;
    }

    // The requestor's property lists (target, property) pairs; each failed conversion has its
    // target replaced by None.
    bool convertMultiple(Window requestor, Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        const int status =
            XGetWindowProperty(display_, requestor, property, 0, 0x1fffffff, False, AnyPropertyType,
                               &type, &format, &count, &remaining, &raw);
        const XData data(raw);
        if (status != Success || type == None || format != 32 || count % 2 != 0) {
            return false;
        }
        // Xlib hands format-32 data over as longs.
        const auto* values = reinterpret_cast<const long*>(data.get());
        std::vector<long> pairs(values, values + count);
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            const auto target = static_cast<Atom>(pairs[i]);
            const auto into = static_cast<Atom>(pairs[i + 1]);
            if (into == None || target == multiple_ || !convert(requestor, target, into)) {
                pairs[i] = static_cast<long>(None);
            }
        }
        XChangeProperty(display_, requestor, property, type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(pairs.data()),
                        static_cast<int>(pairs.size()));
        return true;
    }

    void startIncr(Window requestor, Atom property, const Item& item) {
        std::erase_if(transfers_, [&](const Transfer& transfer) {
            return transfer.requestor == requestor && transfer.property == property;
        });
        const unsigned long firstSerial = NextRequest(display_);
        // Listening before the INCR property is written, so its deletion cannot be missed;
        // StructureNotify reports the window's destruction.
        XSelectInput(display_, requestor, PropertyChangeMask | StructureNotifyMask);
        // A lower bound on the size, which is all INCR promises.
        const long size = static_cast<long>(std::min<std::size_t>(item.bytes.size(), 0xffffffffU));
        XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back(
            {requestor, property, item.type, item.bytes, 0, Clock::now(), firstSerial});
    }

    // The requestor deleted the property: it has read the previous piece and wants the next. The
    // last piece is empty.
    void continueTransfer(Window requestor, Atom property) {
        const auto transfer =
            std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& candidate) {
                return candidate.requestor == requestor && candidate.property == property;
            });
        if (transfer == transfers_.end()) {
            return;
        }
        const std::size_t size = std::min(chunkBytes_, transfer->bytes.size() - transfer->offset);
        XChangeProperty(
            display_, requestor, property, transfer->type, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(transfer->bytes.data()) + transfer->offset,
            static_cast<int>(size));
        if (size == 0) {
            transfers_.erase(transfer);
            stopListeningIfIdle(requestor);
            return;
        }
        transfer->offset += size;
        transfer->lastActivity = Clock::now();
    }

    void stopListeningIfIdle(Window requestor) {
        const bool busy =
            std::any_of(transfers_.begin(), transfers_.end(),
                        [&](const Transfer& transfer) { return transfer.requestor == requestor; });
        if (!busy) {
            XSelectInput(display_, requestor, NoEventMask);
        }
    }

    void dropTransfers(Window requestor) {
        std::erase_if(transfers_,
                      [&](const Transfer& transfer) { return transfer.requestor == requestor; });
    }

    // A window id is reused once its client has gone, so an error only ends the transfers that
    // were under way when the failed request was made.
    void dropFailedWindows() {
        for (const XFailure& failure : failed_) {
            std::erase_if(transfers_, [&](const Transfer& transfer) {
                return transfer.requestor == failure.resource &&
                       transfer.firstSerial <= failure.serial;
            });
        }
        failed_.clear();
    }

    void dropStaleTransfers() {
        const auto now = Clock::now();
        std::vector<Window> idle;
        std::erase_if(transfers_, [&](const Transfer& transfer) {
            if (now - transfer.lastActivity < staleTransferTimeout) {
                return false;
            }
            idle.push_back(transfer.requestor);
            return true;
        });
        for (const Window requestor : idle) {
            stopListeningIfIdle(requestor);
        }
    }

    int pollTimeoutMs() const {
        if (transfers_.empty()) {
            return -1;
        }
        auto oldest = transfers_.front().lastActivity;
        for (const Transfer& transfer : transfers_) {
            oldest = std::min(oldest, transfer.lastActivity);
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            oldest + staleTransferTimeout - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
    }

    Display* display_;
    Atom clipboard_;
    Atom targets_;
    Atom timestamp_;
    Atom multiple_;
    Atom incr_;
    Atom sync_;
    std::size_t chunkBytes_;
    OwnedWindow window_;
    std::vector<Item> items_;
    std::vector<Transfer> transfers_;
    std::vector<XFailure> failed_;
    Time acquiredAt_ = CurrentTime;
    bool lost_ = false;
};

// The owner process's life after detaching; returns its exit status.
int servePasteboard(const std::string& displayName, const PasteboardContents& contents,
                    const detail::OwnerOptions& options, host::ReadinessReport& report) {
    XSetErrorHandler(collectXError);
    XSetIOErrorHandler(exitOnIoError);
    const DisplayPtr display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    if (display == nullptr) {
        report.refused();
        return 1;
    }
    PasteboardOwner owner(display.get(), contents, options.maxChunkBytes);
    if (!owner.acquire()) {
        report.refused();
        return 1;
    }
    report.ready();
    owner.serve();
    return 0;
}

}  // namespace

namespace detail {

pid_t startPasteboardOwner(const std::string& displayName, const PasteboardContents& contents,
                           const OwnerOptions& options) {
    return host::startDetachedProcess(
        [&](host::ReadinessReport& report) {
            return servePasteboard(displayName, contents, options, report);
        },
        confirmTimeout);
}

}  // namespace detail

bool publishPasteboard(const std::string& displayName, const PasteboardContents& contents) {
    return detail::startPasteboardOwner(displayName, contents, {}) > 0;
}

}  // namespace kiv::platform::x11
