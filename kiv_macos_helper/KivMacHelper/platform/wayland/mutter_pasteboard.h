#pragma once
// The pasteboard on GNOME: the desktop's selection, offered by a remote desktop session of the
// compositor's (mutter_remote_desktop.h) that a process of its own holds once the item matters
// (host/collected_pasteboard.h). The compositor asks that session for the bytes whenever a client
// pastes, and only while it is there: the helper exits right after a paste, so the session lives
// in a detached process (host/detached_process.h) that serves the item until another client takes
// the selection over or the session ends.
//
// Plain text is offered as text/plain;charset=utf-8 and text/plain (the compositor offers X
// clients the names they know for them).

#include "KivMacHelper/platform/host/collected_pasteboard.h"

namespace kiv::platform::wayland {

class MutterPasteboard final : public host::CollectedPasteboard {
public:
    MutterPasteboard();
};

// Makes the desktop's selection hold `contents` through a remote desktop session in a detached
// process; returns once that process says the selection is set; false when it could not be (no
// remote desktop service), and then no process is left behind.
bool publishThroughRemoteDesktop(const host::PasteboardContents& contents);

}  // namespace kiv::platform::wayland
