#pragma once
// Holding the pasteboard, the seat's selection, after the helper has exited.
//
// On Wayland the selection's data lives in the client that set it, and the helper exits right
// after it writes the pasteboard. So the contents are handed to a small detached process that
// sets the selection through the wlroots data-control protocol, serves the bytes to whoever asks,
// and exits once another client takes the selection over or the compositor goes away.

#include <sys/types.h>

#include "KivMacHelper/platform/host/collected_pasteboard.h"

namespace kiv::platform::wayland {

// One pasteboard item: MIME types and their bytes, e.g. {"text/plain;charset=utf-8", "héllo"}.
using PasteboardContents = host::PasteboardContents;

// Makes the selection of the compositor at $WAYLAND_DISPLAY hold `contents`. Starts a detached
// process (its own session, its own Wayland connection, stdin/stdout/stderr on /dev/null and no
// other inherited descriptor) that offers each format and serves it until another client sets
// the selection or the connection breaks. Returns once that process has confirmed that the
// selection is set; false when it could not be (no compositor, no data control, no seat), and
// then no process is left behind.
//
// The new process is forked without exec, so the caller must not hold locks another thread could
// be holding at the fork (calling this from a single-threaded process is always safe). It never
// touches a connection of the caller's.
bool publishPasteboard(const PasteboardContents& contents);

namespace detail {

// publishPasteboard, returning the owner process's id on success (-1 on failure) so that tests can
// watch it.
pid_t startPasteboardOwner(const PasteboardContents& contents);

}  // namespace detail

}  // namespace kiv::platform::wayland
