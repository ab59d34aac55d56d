#pragma once
// Holding the pasteboard, the X CLIPBOARD selection, after the helper has exited.
//
// An X selection lives only as long as the client that owns it, and the helper exits right after
// it writes the pasteboard. So the contents are handed to a small detached process that owns the
// selection, answers requests for it, and exits once another client takes the selection over.

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "KivMacHelper/platform/host/collected_pasteboard.h"

namespace kiv::platform::x11 {

// One pasteboard item: X selection targets and their bytes, e.g. {"UTF8_STRING", "héllo"}.
using PasteboardContents = host::PasteboardContents;

// Makes CLIPBOARD hold `contents` on display `displayName` (empty: $DISPLAY). Starts a detached
// process (its own session, its own X connection, stdin/stdout/stderr on /dev/null and no other
// inherited descriptor) that owns and serves the selection until another client takes it or the
// display goes away. Returns once that process has confirmed it owns the selection; false when it
// could not, and then no process is left behind.
//
// The new process is forked without exec, so the caller must not hold locks another thread could
// be holding at the fork (calling this from a single-threaded process is always safe).
bool publishPasteboard(const std::string& displayName, const PasteboardContents& contents);

// A client message of this type sent to the holder's window, carrying a token, is answered once
// every request that reached the holder before it has been: the holder writes the token as a
// property of this name (INTEGER) on its window. The property holds 0 from the start, which tells
// the holder's window from another owner's.
inline constexpr const char* holderSyncName = "KIV_PASTEBOARD_SYNC";

namespace detail {

struct OwnerOptions {
    // Values larger than this go through INCR; 0 derives the limit from the server's maximum
    // request size. Tests set a small value to exercise incremental transfers cheaply.
    std::size_t maxChunkBytes = 0;
};

// publishPasteboard, returning the owner process's id on success (-1 on failure) so that tests can
// watch it.
pid_t startPasteboardOwner(const std::string& displayName, const PasteboardContents& contents,
                           const OwnerOptions& options);

}  // namespace detail

}  // namespace kiv::platform::x11
