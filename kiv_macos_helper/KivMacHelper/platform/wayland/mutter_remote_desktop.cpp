#include "KivMacHelper/platform/wayland/mutter_remote_desktop.h"

#include <fcntl.h>

namespace kiv::platform::wayland {
namespace {

constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* servicePath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

}  // namespace

bool MutterRemoteDesktop::offeredOn(atspi::SessionBus& bus) {
    int version = 0;
    atspi::Reply reply = bus.call(service, servicePath, "org.freedesktop.DBus.Properties", "Get",
                                  "ss", service, "Version")
                             .ofType("v");
    return reply.read("v", "i", &version) && version >= 1;
}

std::unique_ptr<MutterRemoteDesktop> MutterRemoteDesktop::start() {
    auto bus = atspi::SessionBus::connect();
    if (!bus) {
        return nullptr;
    }
    atspi::Reply created =
        bus->call(service, servicePath, service, "CreateSession", "").ofType("o");
    const char* path = nullptr;
    if (!created.read("o", &path)) {
        return nullptr;
    }
    // Signals first: a transfer may be asked for as soon as the session offers a selection.
    if (!bus->watchSignals(service, path, sessionInterface)) {
        return nullptr;
    }
    auto session = std::make_unique<MutterRemoteDesktop>(std::move(bus), path);
    if (!session->bus_->call(service, path, sessionInterface, "Start", "")) {
        return nullptr;
    }
    return session;
}

MutterRemoteDesktop::MutterRemoteDesktop(std::unique_ptr<atspi::SessionBus> bus,
                                         std::string session)
    : bus_(std::move(bus)), session_(std::move(session)) {}

MutterRemoteDesktop::~MutterRemoteDesktop() {
    bus_->call(service, session_.c_str(), sessionInterface, "Stop", "");
}

bool MutterRemoteDesktop::key(std::uint32_t code, bool pressed) {
    return bus_->send(service, session_.c_str(), sessionInterface, "NotifyKeyboardKeycode", "ub",
                      code, pressed ? 1 : 0);
}

// A question the session answers itself: the bus keeps the order of the connection's messages and
// the compositor handles them in turn, so its answer comes after every key sent before it.
bool MutterRemoteDesktop::settle() {
    return static_cast<bool>(bus_->call(service, session_.c_str(),
                                        "org.freedesktop.DBus.Properties", "Get", "ss",
                                        sessionInterface, "SessionId"));
}

bool MutterRemoteDesktop::keysym(std::uint32_t keysym, bool pressed) {
    return static_cast<bool>(bus_->call(service, session_.c_str(), sessionInterface,
                                        "NotifyKeyboardKeysym", "ub", keysym, pressed ? 1 : 0));
}

bool MutterRemoteDesktop::offerSelection(const std::vector<std::string>& mimeTypes) {
    // Switching the clipboard on tells who owned the selection so far (another session, maybe):
    // what was told before the session took the selection over is old news.
    const bool offered =
        bus_->callWithOptions(service, session_.c_str(), sessionInterface, "EnableClipboard", {}) &&
        bus_->callWithOptions(service, session_.c_str(), sessionInterface, "SetSelection",
                              {{"mime-types", mimeTypes}});
    bus_->dropSignals();
    return offered;
}

std::optional<MutterRemoteDesktop::Transfer> MutterRemoteDesktop::nextTransfer() {
    for (;;) {
        auto signal = bus_->nextSignal(-1);
        if (!signal || signal->member == "Closed") {
            return std::nullopt;
        }
        if (signal->member == "SelectionTransfer") {
            const char* mimeType = nullptr;
            std::uint32_t serial = 0;
            if (signal->values.read("su", &mimeType, &serial)) {
                return Transfer{mimeType, serial};
            }
        } else if (signal->member == "SelectionOwnerChanged") {
            // Told on every change; the session holds the selection while "session-is-owner".
            if (!signal->values.booleanOption("session-is-owner").value_or(false)) {
                return std::nullopt;
            }
        }
    }
}

host::FileDescriptor MutterRemoteDesktop::transferTarget(const Transfer& transfer) {
    atspi::Reply reply = bus_->call(service, session_.c_str(), sessionInterface, "SelectionWrite",
                                    "u", transfer.serial)
                             .ofType("h");
    int fd = -1;
    if (!reply.read("h", &fd)) {
        return host::FileDescriptor();
    }
    // The reply owns the descriptor it carries.
    return host::FileDescriptor(fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

void MutterRemoteDesktop::finishTransfer(const Transfer& transfer, bool written) {
    bus_->call(service, session_.c_str(), sessionInterface, "SelectionWriteDone", "ub",
               transfer.serial, written ? 1 : 0);
}

}  // namespace kiv::platform::wayland
