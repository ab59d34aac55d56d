#include "KivMacHelper/platform/x11/display.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <array>
#include <map>

namespace kiv::platform::x11 {
namespace {

// Every atom the backend names; interned in one go (see DisplayConnection::atom).
constexpr std::array knownAtoms = {
    "_NET_ACTIVE_WINDOW",      "_NET_WM_PID",  "WM_CLASS",     "_GTK_APPLICATION_ID",
    "_NET_CLIENT_LIST",        "WM_PROTOCOLS", "_NET_WM_PING", "_KIV_MACOS_HELPER_LENT_KEYS",
    "_KIV_MACOS_HELPER_LENDER"};

struct PropertyData {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
};

// A request with a reply reports its own failure (a window that has gone): no need to wait for the
// server beyond the reply.
std::optional<PropertyData> readProperty(Display* display, Window window, Atom property) {
    PropertyData result;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType,
                           &result.type, &result.format, &result.count, &bytesAfter, &data);
    result.data.reset(data);
    if (status != Success || result.type == None) {
        return std::nullopt;
    }
    return result;
}

// What XResQueryClientIds hands back, freed with it.
class ClientIds {
public:
    ClientIds() = default;
    ClientIds(const ClientIds&) = delete;
    ClientIds& operator=(const ClientIds&) = delete;
    ~ClientIds() {
        if (values != nullptr) {
            XResClientIdsDestroy(count, values);
        }
    }

    long count = 0;
    XResClientIdValue* values = nullptr;
};

// Xlib has one error handler for the whole process, with nothing to tell it which object is
// interested: the serial of the latest failed request of each of our connections.
std::map<Display*, unsigned long>& latestFailures() {
    static std::map<Display*, unsigned long> failures;
    return failures;
}
int (*outerHandler)(Display*, XErrorEvent*) = nullptr;

int noteError(Display* display, XErrorEvent* error) {
    auto& failures = latestFailures();
    const auto ours = failures.find(display);
    if (ours == failures.end()) {
        return outerHandler != nullptr ? outerHandler(display, error) : 0;
    }
    ours->second = std::max(ours->second, error->serial);
    return 0;
}

}  // namespace

std::unique_ptr<DisplayConnection> DisplayConnection::open(const char* name) {
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        return nullptr;
    }
    return std::make_unique<DisplayConnection>(display);
}

DisplayConnection::DisplayConnection(Display* display)
    : display_(display), previousHandler_(XSetErrorHandler(noteError)) {
    if (previousHandler_ != noteError) {
        outerHandler = previousHandler_;
    }
    latestFailures()[display_] = 0;
}

DisplayConnection::~DisplayConnection() {
    XCloseDisplay(display_);
    latestFailures().erase(display_);
    XSetErrorHandler(previousHandler_);
}

std::string DisplayConnection::name() const {
    return DisplayString(display_);
}

Atom DisplayConnection::atom(const char* name) const {
    if (!atomsInterned_) {
        atomsInterned_ = true;
        std::array<char*, knownAtoms.size()> names{};
        std::array<Atom, knownAtoms.size()> atoms{};
        for (std::size_t index = 0; index < knownAtoms.size(); ++index) {
            // Xlib only reads the names; its prototype predates const.
            names[index] = const_cast<char*>(knownAtoms[index]);
        }
        // Xlib keeps what it interns, so the call below finds these without asking the server.
        XInternAtoms(display_, names.data(), static_cast<int>(names.size()), False, atoms.data());
    }
    return XInternAtom(display_, name, False);
}

std::optional<std::vector<unsigned long>> DisplayConnection::cardinals(Window window,
                                                                       const char* property,
                                                                       Atom type) const {
    auto data = readProperty(display_, window, atom(property));
    if (!data || data->type != type || data->format != 32) {
        return std::nullopt;
    }
    // Xlib hands format-32 items back as longs, whatever their width on the wire.
    const auto* items = reinterpret_cast<const unsigned long*>(data->data.get());
    return std::vector<unsigned long>(items, items + data->count);
}

std::optional<Window> DisplayConnection::windowProperty(Window window, const char* property) const {
    const auto items = cardinals(window, property, XA_WINDOW);
    if (!items || items->empty() || items->front() == None) {
        return std::nullopt;
    }
    return items->front();
}

std::optional<std::string> DisplayConnection::bytes(Window window, const char* property) const {
    auto data = readProperty(display_, window, atom(property));
    if (!data || data->format != 8) {
        return std::nullopt;
    }
    const auto* begin = reinterpret_cast<const char*>(data->data.get());
    return std::string(begin, begin + data->count);
}

std::optional<pid_t> DisplayConnection::clientProcess(Window window) const {
    // Asking a server without the extension would make Xlib print a complaint on standard error.
    int eventBase = 0;
    int errorBase = 0;
    if (!XResQueryExtension(display_, &eventBase, &errorBase)) {
        return std::nullopt;
    }
    // The server takes any resource of a client as naming that client; a window that has gone
    // names none. A server older than this request answers with an error, which ends up in the
    // status (the connection's handler only notes it).
    XResClientIdSpec wanted{window, XRES_CLIENT_ID_PID_MASK};
    ClientIds ids;
    if (XResQueryClientIds(display_, 1, &wanted, &ids.count, &ids.values) != Success) {
        return std::nullopt;
    }
    for (long index = 0; index < ids.count; ++index) {
        if (XResGetClientIdType(&ids.values[index]) == XRES_CLIENT_ID_PID) {
            const pid_t pid = XResGetClientPid(&ids.values[index]);
            if (pid > 0) {
                return pid;
            }
        }
    }
    return std::nullopt;
}

void DisplayConnection::listenOnRoot(long mask) const {
    if ((rootMask_ | mask) != rootMask_) {
        rootMask_ |= mask;
        XSelectInput(display_, root(), rootMask_);
    }
}

TrappedErrors::TrappedErrors(Display* display)
    : display_(display), firstSerial_(NextRequest(display)) {}

bool TrappedErrors::failed() {
    XSync(display_, False);
    return failedSoFar();
}

bool TrappedErrors::failedSoFar() const {
    const auto& failures = latestFailures();
    const auto ours = failures.find(display_);
    return ours != failures.end() && ours->second >= firstSerial_;
}

}  // namespace kiv::platform::x11
