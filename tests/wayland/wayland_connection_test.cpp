// The connection's round trip against a peer that is no compositor: one that never answers, and
// one that has gone. Neither may hold the run for longer than the quiet limit.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {
namespace {

// A connection over one end of a socket pair; the other end is the test's "compositor".
struct PeerConnection {
    PeerConnection() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        peer = ends[1];
        wl_display* display = wl_display_connect_to_fd(ends[0]);
        EXPECT_NE(display, nullptr);
        connection = std::make_unique<WaylandConnection>(display, 200);
    }
    ~PeerConnection() {
        connection.reset();
        closePeer();
    }
    void closePeer() {
        if (peer >= 0) {
            ::close(peer);
            peer = -1;
        }
    }

    int peer = -1;
    std::unique_ptr<WaylandConnection> connection;
};

TEST(WaylandConnection, ARoundTripFailsWhenTheCompositorStaysSilentOrHasGone) {
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "silent");
        PeerConnection c;
        if (gone) {
            c.closePeer();
        }
        EXPECT_FALSE(c.connection->roundtrip());
    }
}

}  // namespace
}  // namespace kiv::platform::wayland
