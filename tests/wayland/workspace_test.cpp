// The workspace's pieces that need no compositor: reading sway's tree and command replies, the
// IPC framing against a scripted socket, naming applications, and the content origin (an X
// client's too) as accessibility is told it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/wayland/sway_ipc.h"
#include "KivMacHelper/platform/wayland/wayland_desktop.h"
#include "KivMacHelper/platform/wayland/wayland_windows.h"
#include "KivMacHelper/platform/wayland/wayland_workspace.h"

namespace kiv::platform::wayland {
namespace {

// A tree as sway 1.7 reports it, cut to what matters: the scratchpad's hidden view, a split
// container holding a tiled view and a nested split, an Xwayland view (no app id, a WM_CLASS),
// and a floating view on the workspace; the focused view is the nested one.
constexpr const char* treeFixture = R"({
  "id": 1, "type": "root", "name": "root", "focused": false,
  "rect": {"x": 0, "y": 0, "width": 1280, "height": 800},
  "nodes": [
    {"id": 2, "type": "output", "name": "__i3", "nodes": [
      {"id": 3, "type": "workspace", "name": "__i3_scratch", "nodes": [], "floating_nodes": [
        {"id": 20, "type": "floating_con", "name": "hidden", "pid": 500, "app_id": "org.example.Hidden",
         "focused": false, "border": "normal", "nodes": [], "floating_nodes": []}]}]},
    {"id": 4, "type": "output", "name": "HEADLESS-1", "nodes": [
      {"id": 5, "type": "workspace", "name": "1", "focused": false, "nodes": [
        {"id": 6, "type": "con", "name": null, "layout": "splitv", "focused": false, "nodes": [
          {"id": 7, "type": "con", "name": "Untitled", "pid": 101, "app_id": "featherpad",
           "shell": "xdg_shell", "focused": false, "border": "normal",
           "rect": {"x": 0, "y": 25, "width": 640, "height": 375},
           "window_rect": {"x": 2, "y": 0, "width": 636, "height": 373},
           "geometry": {"x": 0, "y": 0, "width": 700, "height": 500},
           "nodes": [], "floating_nodes": []},
          {"id": 8, "type": "con", "layout": "splith", "nodes": [
            {"id": 9, "type": "con", "name": "Notes - Text Editor", "pid": 102,
             "app_id": "org.gnome.TextEditor", "shell": "xdg_shell", "focused": true,
             "border": "csd",
             "rect": {"x": 0, "y": 400, "width": 640, "height": 400},
             "window_rect": {"x": 0, "y": 0, "width": 640, "height": 400},
             "geometry": {"x": 0, "y": 0, "width": 640, "height": 400},
             "nodes": [], "floating_nodes": []},
            {"id": 10, "type": "con", "name": "xterm", "pid": 103, "app_id": null,
             "shell": "xwayland", "window": 4194316,
             "window_properties": {"class": "XTerm", "instance": "xterm", "title": "xterm"},
             "focused": false, "nodes": [], "floating_nodes": []}],
           "floating_nodes": []}],
         "floating_nodes": []},
        {"id": 11, "type": "con", "name": "empty split", "nodes": [], "floating_nodes": []}],
       "floating_nodes": [
        {"id": 12, "type": "floating_con", "name": "Untitled 2", "pid": 101, "app_id": "featherpad",
         "focused": false, "border": "normal",
         "rect": {"x": 300, "y": 200, "width": 500, "height": 400},
         "window_rect": {"x": 2, "y": 0, "width": 496, "height": 398},
         "geometry": {"x": 0, "y": 0, "width": 496, "height": 398},
         "nodes": [], "floating_nodes": []}]}]}]
})";

TEST(SwayTree, ViewsInTreeOrderWithTheirProcessApplicationAndPlace) {
    const auto views = parseSwayTree(treeFixture);
    ASSERT_TRUE(views);
    std::vector<std::int64_t> ids;
    for (const SwayView& view : *views) {
        ids.push_back(view.id);
    }
    // Containers that show no client (outputs, workspaces, splits, an empty one) are no views.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{20, 7, 9, 10, 12}));

    const SwayView& tiled = (*views)[1];
    EXPECT_EQ(tiled.pid, 101);
    EXPECT_EQ(tiled.appId, "featherpad");
    EXPECT_EQ(tiled.title, "Untitled");
    EXPECT_FALSE(tiled.focused);
    EXPECT_FALSE(tiled.floating);
    EXPECT_EQ(tiled.rect, (Rect{{0, 25}, {640, 375}}));
    EXPECT_EQ(tiled.windowRect, (Rect{{2, 0}, {636, 373}}));
    EXPECT_EQ(tiled.geometry, (Rect{{0, 0}, {700, 500}}));

    const SwayView& focused = (*views)[2];
    EXPECT_TRUE(focused.focused);
    EXPECT_EQ(focused.pid, 102);
    EXPECT_EQ(focused.border, "csd");
    EXPECT_EQ(std::count_if(views->begin(), views->end(), [](const auto& v) { return v.focused; }),
              1);

    const SwayView& xwayland = (*views)[3];
    EXPECT_TRUE(xwayland.xwayland);
    EXPECT_EQ(xwayland.appId, "XTerm");

    const SwayView& floating = (*views)[4];
    EXPECT_TRUE(floating.floating);
    EXPECT_EQ(floating.pid, 101);
    EXPECT_TRUE((*views)[0].floating);  // the scratchpad's
}

TEST(SwayTree, MalformedRepliesGiveNothingAndOddFieldsReadAsAbsent) {
    EXPECT_FALSE(parseSwayTree(""));
    EXPECT_FALSE(parseSwayTree("{\"nodes\": ["));
    EXPECT_FALSE(parseSwayTree("[]"));
    EXPECT_FALSE(parseSwayTree("\"root\""));

    // Fields of the wrong type, a view without a process, children that are no array: no throw.
    const auto views = parseSwayTree(R"({"type": "root", "floating_nodes": 7, "nodes": [
        {"type": "con", "pid": "12", "app_id": "a"},
        {"type": "con", "pid": 0, "app_id": "b"},
        {"type": "con", "pid": 13, "app_id": 5, "name": [], "focused": "yes",
         "rect": {"x": "1", "y": 2.5, "width": null}, "window_properties": 3, "nodes": {}}]})");
    ASSERT_TRUE(views);
    ASSERT_EQ(views->size(), 1U);
    EXPECT_EQ((*views)[0].pid, 13);
    EXPECT_EQ((*views)[0].appId, "");
    EXPECT_EQ((*views)[0].title, "");
    EXPECT_FALSE((*views)[0].focused);
    EXPECT_EQ((*views)[0].rect, (Rect{{0, 2.5}, {0, 0}}));
}

TEST(SwayCommand, SucceedsOnlyWhenEveryCommandDid) {
    const struct {
        const char* reply;
        bool succeeded;
    } cases[] = {
        {R"([{"success": true}])", true},
        {R"([{"success": true}, {"success": true}])", true},
        {R"([{"success": true}, {"success": false, "error": "No matching node"}])", false},
        {R"([{"success": false, "parse_error": true}])", false},
        {R"([])", false},
        {R"({"success": true})", false},
        {R"([{"success": "true"}])", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandSucceeded(c.reply), c.succeeded) << c.reply;
    }
}

TEST(Applications, NamedAfterTheAppIdElseTheExecutable) {
    const struct {
        std::string appId;
        std::optional<std::string> name;
        std::optional<std::string> identifier;
    } cases[] = {
        {"org.gnome.TextEditor", "TextEditor", "org.gnome.TextEditor"},
        {"featherpad", "featherpad", "featherpad"},
        {"kiv-test-app", "kiv-test-app", "kiv-test-app"},
        {"XTerm", "XTerm", "XTerm"},
        {"odd.", "odd.", "odd."},
    };
    for (const auto& c : cases) {
        const RunningApplication application = describeApplication(c.appId, 42);
        EXPECT_EQ(application.pid, 42);
        EXPECT_EQ(application.localizedName, c.name) << c.appId;
        EXPECT_EQ(application.bundleIdentifier, c.identifier) << c.appId;
    }
    // No app id: the executable's name, which the kernel knows for this very process.
    const RunningApplication self = describeApplication("", getpid());
    EXPECT_FALSE(self.bundleIdentifier);
    EXPECT_EQ(self.localizedName, std::string(program_invocation_short_name).substr(0, 15));
    // No app id and no process to ask: nothing to name it by.
    EXPECT_EQ(describeApplication("", 0), (RunningApplication{0, std::nullopt, std::nullopt}));
}

TEST(ContentOrigin, ContainerPlusContentBoxLessTheGeometryOffset) {
    SwayView view;
    view.rect = {{640, 25}, {640, 775}};
    view.windowRect = {{2, 0}, {636, 773}};
    view.geometry = {{0, 0}, {700, 500}};
    EXPECT_EQ(contentOrigin(view), (Point{642, 25}));
    view.geometry.origin = {26, 23};  // a compositor that tells the shadow
    EXPECT_EQ(contentOrigin(view), (Point{616, 2}));
    view.geometry.origin = {};
    view.floating = true;  // floating, decorated by sway: no shadow
    EXPECT_EQ(contentOrigin(view), (Point{642, 25}));
    view.border = "csd";  // floating with its own decorations: a shadow of unknown size
    EXPECT_EQ(contentOrigin(view), std::nullopt);
    view.floating = false;
    view.windowRect = {};  // never laid out
    EXPECT_EQ(contentOrigin(view), std::nullopt);
}

// KWin 5.27 tells a window's frame only; where the content lies follows from the size the
// toolkit reports for its window (the sizes measured there: a Qt window of 700x500 in a frame of
// 708x533).
TEST(DecoratedContentOrigin, TitleBarOnTopAndBordersOfOneWidthElsewhere) {
    struct Case {
        Size content;
        Point origin;
    };
    const Rect frame{{286, 133}, {708, 533}};
    for (const Case& c : {
             Case{{700, 500}, {290, 162}},  // 4-pixel borders, a 29-pixel title bar
             Case{{708, 500}, {286, 166}},  // no side borders
             Case{{708, 533}, {286, 133}},  // drawn by the client, or undecorated
             Case{{760, 585}, {286, 133}},  // a toolkit that counts its shadows in
             Case{{700, 540}, {286, 133}},  // not smaller both ways: no decoration to place
         }) {
        EXPECT_EQ(decoratedContentOrigin(frame, c.content), c.origin)
            << c.content.width << "x" << c.content.height;
    }
}

// An X client's extents count from Xwayland's root, which is known to lie at the layout's 0,0
// only while no output is scaled and none lies left of or above that origin; and whatever the
// desktop tells of the window's own place is not added to them.
TEST(XwaylandRootOrigin, KnownOnlyForUnscaledOutputsFromTheOrigin) {
    struct Case {
        Rect layout;
        int largestScale;
        std::optional<Point> origin;
    };
    for (const Case& c : {
             Case{{{0, 0}, {1280, 800}}, 1, Point{0, 0}},
             Case{{{0, 0}, {2560, 800}}, 1, Point{0, 0}},       // two outputs side by side
             Case{{{0, 0}, {640, 400}}, 2, std::nullopt},       // a scaled output
             Case{{{-1280, 0}, {2560, 800}}, 1, std::nullopt},  // one left of the origin
             Case{{{0, -400}, {1280, 1200}}, 1, std::nullopt},  // one above it
             Case{{}, 0, std::nullopt},                         // no output known
         }) {
        EXPECT_EQ(xwaylandRootOrigin(c.layout, c.largestScale), c.origin)
            << c.layout.origin.x << "," << c.layout.origin.y << " scale " << c.largestScale;
    }
    const FrontWindow window = xClientWindow(42, Point{0, 0});
    EXPECT_TRUE(window.xClient);
    EXPECT_EQ(window.pid, 42);
    // A frame would have the content's place worked out from it: an X client has none.
    EXPECT_EQ(contentOriginOf(window, Size{700, 500}), (Point{0, 0}));
    EXPECT_EQ(contentOriginOf(xClientWindow(42, std::nullopt), Size{700, 500}), std::nullopt);
}

// A desktop that tells only which window is in front.
class FrontOnlyDesktop final : public WaylandDesktop {
public:
    explicit FrontOnlyDesktop(std::optional<FrontWindow> front) : front_(front) {}

    Workspace& workspace() override { return workspace_; }
    host::CollectedPasteboard& pasteboard() override { return pasteboard_; }
    std::optional<FrontWindow> frontWindow() override { return front_; }
    WindowWatch& windowWatch() override { return watch_; }
    std::unique_ptr<KeyboardDevice> makeKeyboard() override { return nullptr; }
    std::unique_ptr<PointerDevice> makePointer() override { return nullptr; }

private:
    struct NoWatch final : WindowWatch {
        bool pin() override { return false; }
        bool holds() override { return false; }
    };
    std::optional<FrontWindow> front_;
    host::NoDesktopWorkspace workspace_;
    host::CollectedPasteboard pasteboard_{{"text/plain"}, [](const auto&) { return true; }};
    NoWatch watch_;
};

// What accessibility adds to a toolkit's extents: where the window in front lies, and only when
// the process asked about owns it; an X client's frame already counts from Xwayland's root.
TEST(WaylandWindows, TheWindowOriginIsTheFrontWindowsWhenItsProcessIsAsked) {
    struct Case {
        const char* name;
        std::optional<FrontWindow> front;
        ProcessId asked;
        std::optional<Point> origin;
    };
    const Rect toolkitFrame{{10, 20}, {700, 500}};
    const std::vector<Case> cases = {
        {"the content's place told", FrontWindow(42, Point{300, 200}), 42, Point{300, 200}},
        {"only the frame told", FrontWindow(42, std::nullopt, Rect{{286, 133}, {708, 533}}), 42,
         Point{290, 162}},
        {"nothing told of its place", FrontWindow(42), 42, std::nullopt},
        {"another process in front", FrontWindow(42, Point{300, 200}), 43, std::nullopt},
        {"no window in front", std::nullopt, 42, std::nullopt},
        {"an X client", xClientWindow(42, Point{0, 0}), 42, Point{10, 20}},
        {"an X client on an unknown root", xClientWindow(42, std::nullopt), 42, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontOnlyDesktop desktop(c.front);
        WaylandWindows windows(desktop);
        EXPECT_EQ(windows.activeProcess(),
                  c.front ? std::optional(c.front->pid) : std::optional<ProcessId>());
        EXPECT_EQ(windows.windowOrigin(c.asked, toolkitFrame), c.origin);
    }
}

// A sway stand-in on a socket of its own: takes one message, checks its framing, answers as told.
class ScriptedSway {
public:
    ScriptedSway() {
        directory_ = std::filesystem::temp_directory_path() /
                     ("kiv-sway-ipc-" + std::to_string(getpid()) + "-" + std::to_string(count_++));
        std::filesystem::create_directories(directory_);
        path_ = (directory_ / "sock").string();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
    }
    ~ScriptedSway() {
        finish();
        ::close(listener_);
        std::filesystem::remove_all(directory_);
    }
    const std::string& path() const { return path_; }
    // Waits until the connection is over (the client closed it): what it received is then read.
    void finish() {
        if (server_.joinable()) {
            server_.join();
        }
    }

    // Serves one connection: reads one message into `received`, then writes `reply` in pieces of
    // at most `pieceSize` bytes, then holds the connection until the client closes it.
    void serve(std::string reply, std::size_t pieceSize = 1 << 20) {
        server_ = std::thread([this, reply = std::move(reply), pieceSize] {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            char header[14];
            if (readAll(client, header, sizeof(header))) {
                std::uint32_t length = 0;
                std::memcpy(&length, header + 6, 4);
                std::memcpy(&receivedType, header + 10, 4);
                receivedMagic.assign(header, 6);
                received.resize(length);
                readAll(client, received.data(), length);
                for (std::size_t at = 0; at < reply.size(); at += pieceSize) {
                    const std::string piece = reply.substr(at, pieceSize);
                    if (::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) {
                        break;
                    }
                }
            }
            char rest;
            while (::read(client, &rest, 1) > 0) {
            }
            ::close(client);
        });
    }

    static std::string frame(std::uint32_t type, const std::string& payload) {
        std::string message = "i3-ipc";
        const auto length = static_cast<std::uint32_t>(payload.size());
        message.append(reinterpret_cast<const char*>(&length), 4);
        message.append(reinterpret_cast<const char*>(&type), 4);
        return message + payload;
    }

    std::string receivedMagic;
    std::uint32_t receivedType = 99;
    std::string received;

private:
    static bool readAll(int fd, char* into, std::size_t count) {
        while (count > 0) {
            const ssize_t got = ::read(fd, into, count);
            if (got <= 0) {
                return false;
            }
            into += got;
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

    static inline int count_ = 0;
    std::filesystem::path directory_;
    std::string path_;
    int listener_ = -1;
    std::thread server_;
};

TEST(SwayIpc, FramesTheRequestAndReassemblesAReplyThatComesInPieces) {
    ScriptedSway server;
    const std::string tree = treeFixture;
    server.serve(ScriptedSway::frame(4, tree), 5);
    {
        auto ipc = SwayIpc::connect(server.path());
        ASSERT_TRUE(ipc);
        const auto views = ipc->views();
        ASSERT_TRUE(views);
        EXPECT_EQ(views->size(), 5U);
    }
    server.finish();
    EXPECT_EQ(server.receivedMagic, "i3-ipc");
    EXPECT_EQ(server.receivedType, 4U);
    EXPECT_EQ(server.received, "");

    ScriptedSway commands;
    commands.serve(ScriptedSway::frame(0, R"([{"success": true}])"));
    {
        auto ipc = SwayIpc::connect(commands.path());
        ASSERT_TRUE(ipc);
        EXPECT_TRUE(ipc->run("[pid=42] focus"));
    }
    commands.finish();
    EXPECT_EQ(commands.receivedType, 0U);
    EXPECT_EQ(commands.received, "[pid=42] focus");
}

TEST(SwayIpc, GivesUpOnSilenceCutRepliesAndRepliesOutOfStep) {
    const struct {
        const char* what;
        std::string reply;
    } cases[] = {
        {"no answer at all", ""},
        {"a reply cut short", ScriptedSway::frame(4, treeFixture).substr(0, 40)},
        {"a reply to another message", ScriptedSway::frame(0, R"([{"success": true}])")},
        {"no magic", "i3-ipx" + ScriptedSway::frame(4, "{}").substr(6)},
        {"an absurd length", ScriptedSway::frame(4, "{}").replace(6, 4, "\xff\xff\xff\x7f")},
    };
    for (const auto& c : cases) {
        ScriptedSway server;
        server.serve(c.reply);
        auto ipc = SwayIpc::connect(server.path(), 300);
        ASSERT_TRUE(ipc);
        EXPECT_FALSE(ipc->request(SwayIpc::MessageType::getTree, {})) << c.what;
        // The stream is out of step from then on: no later request trusts it.
        EXPECT_FALSE(ipc->views()) << c.what;
    }
    EXPECT_FALSE(SwayIpc::connect("/nonexistent/sway-ipc.sock"));
    EXPECT_FALSE(SwayIpc::connect(std::string(200, 'x')));
}

}  // namespace
}  // namespace kiv::platform::wayland
