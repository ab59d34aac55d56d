#pragma once
// A session of GNOME's compositor's remote desktop service (org.gnome.Mutter.RemoteDesktop on the
// session bus): the door mutter gives a client to its seat and its clipboard. Mutter ties the
// session to the bus connection that made it; it ends when this object goes (Stop), or at the
// latest when the connection closes.
//
// Keys are sent as evdev codes, which the compositor types with its own keymap; the session's
// keyboard is made on its first key. The session's clipboard offers an item to the desktop
// (SetSelection) and is asked for its bytes by a signal (SelectionTransfer), answered through a
// descriptor the compositor hands out (SelectionWrite).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/atspi/accessibility_bus.h"
#include "KivMacHelper/platform/host/file_descriptor.h"

namespace kiv::platform::wayland {

class MutterRemoteDesktop {
public:
    // Whether the service answers on `bus`.
    static bool offeredOn(atspi::SessionBus& bus);
    // A started session on a session bus connection of its own; nothing when the service does not
    // answer or refuses.
    static std::unique_ptr<MutterRemoteDesktop> start();
    MutterRemoteDesktop(std::unique_ptr<atspi::SessionBus> bus, std::string session);
    ~MutterRemoteDesktop();
    MutterRemoteDesktop(const MutterRemoteDesktop&) = delete;
    MutterRemoteDesktop& operator=(const MutterRemoteDesktop&) = delete;

    // Presses or releases the key of evdev code `code`, without waiting for the compositor to
    // answer (one round trip per key would cost more than the typing); false when it could not
    // be sent.
    bool key(std::uint32_t code, bool pressed);
    // Returns once the compositor has handled everything sent before; false when it did not
    // answer.
    bool settle();
    // The same for the key that types `keysym` in the compositor's keymap; the compositor drops
    // a keysym that no key carries (and still answers).
    bool keysym(std::uint32_t keysym, bool pressed);

    // What the clipboard asks of the session.
    struct Transfer {
        std::string mimeType;
        std::uint32_t serial = 0;
    };
    // Makes the session's clipboard the desktop's selection, offering `mimeTypes`.
    bool offerSelection(const std::vector<std::string>& mimeTypes);
    // Waits for the compositor's next request for the selection's bytes; nothing once another
    // client took the selection over, the session closed or the bus broke.
    std::optional<Transfer> nextTransfer();
    // The descriptor to write the bytes of `transfer` into, and the word that they were written.
    host::FileDescriptor transferTarget(const Transfer& transfer);
    void finishTransfer(const Transfer& transfer, bool written);

private:
    std::unique_ptr<atspi::SessionBus> bus_;
    std::string session_;
};

}  // namespace kiv::platform::wayland
