#include "KivMacHelper/platform/x11/display.h"

#include <X11/Xatom.h>

namespace kiv::platform::x11 {
namespace {

struct PropertyData {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
};

std::optional<PropertyData> readProperty(Display* display, Window window, Atom property) {
    PropertyData result;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    TrappedErrors errors(display);
    const int status =
        XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType,
                           &result.type, &result.format, &result.count, &bytesAfter, &data);
    result.data.reset(data);
    if (errors.failed() || status != Success || result.type == None) {
        return std::nullopt;
    }
    return result;
}

// Counted for the whole process: nested traps each compare with the count they started from.
long errorCount = 0;

int countError(Display*, XErrorEvent*) {
    ++errorCount;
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

DisplayConnection::~DisplayConnection() {
    XCloseDisplay(display_);
}

std::string DisplayConnection::name() const {
    return DisplayString(display_);
}

Atom DisplayConnection::atom(const char* name) const {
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

TrappedErrors::TrappedErrors(Display* display)
    : display_(display), previous_(XSetErrorHandler(countError)), countBefore_(0) {
    XSync(display_, False);
    countBefore_ = errorCount;
}

TrappedErrors::~TrappedErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool TrappedErrors::failed() {
    XSync(display_, False);
    return errorCount != countBefore_;
}

}  // namespace kiv::platform::x11
