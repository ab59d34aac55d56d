#pragma once
// A top-level window of a client of its own on a private X desktop, standing in for an
// application's: listing _NET_WM_PING among its protocols or not, answering pings or not, shown
// (and so made active by the window manager) or only created.

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "KivMacHelper/platform/x11/display.h"

namespace kiv::testing {

class ClientWindow {
public:
    ClientWindow(const std::string& display, bool answersPings)
        : connection_(platform::x11::DisplayConnection::open(display.c_str())),
          observer_(platform::x11::DisplayConnection::open(display.c_str())) {
        Display* client = connection_->get();
        window_ = XCreateSimpleWindow(client, connection_->root(), 0, 0, 50, 50, 0, 0, 0);
        if (answersPings) {
            Atom ping = XInternAtom(client, "_NET_WM_PING", False);
            XSetWMProtocols(client, window_, &ping, 1);
        }
        XSync(client, False);
    }
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;
    ~ClientWindow() { stopAnswering(); }

    Window window() const { return window_; }

    // Shows the window and returns once the window manager has made it the active one (false
    // when it has not within a few seconds).
    bool showAndWaitUntilActive() {
        XMapWindow(observer_->get(), window_);
        XSync(observer_->get(), False);
        return waitUntilActive();
    }
    // Asks the window manager to make the window active again, as a pager would.
    bool activate() {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window_;
        request.xclient.message_type = observer_->atom("_NET_ACTIVE_WINDOW");
        request.xclient.format = 32;
        request.xclient.data.l[0] = 2;
        XSendEvent(observer_->get(), observer_->root(), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XRaiseWindow(observer_->get(), window_);
        XSync(observer_->get(), False);
        return waitUntilActive();
    }
    void unmap() {
        XUnmapWindow(observer_->get(), window_);
        XSync(observer_->get(), False);
    }
    void destroy() {
        // Xlib serves one thread per connection.
        stopAnswering();
        XDestroyWindow(connection_->get(), window_);
        XSync(connection_->get(), False);
    }

    // Answers every ping as a client does: back to the root window.
    void answerPings() {
        answerer_ = std::thread([this] {
            Display* client = connection_->get();
            while (!stop_) {
                while (XPending(client) > 0) {
                    XEvent event;
                    XNextEvent(client, &event);
                    if (event.type == ClientMessage) {
                        ++pingsSeen;
                        event.xclient.window = connection_->root();
                        XSendEvent(client, connection_->root(), False,
                                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
                        XFlush(client);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    std::atomic<int> pingsSeen = 0;

private:
    bool waitUntilActive() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (observer_->windowProperty(observer_->root(), "_NET_ACTIVE_WINDOW") == window_) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void stopAnswering() {
        stop_ = true;
        if (answerer_.joinable()) {
            answerer_.join();
        }
    }

    std::unique_ptr<platform::x11::DisplayConnection> connection_;
    // The window's changes and the questions of the test go through a connection of their own:
    // the first is read by the thread that answers pings.
    std::unique_ptr<platform::x11::DisplayConnection> observer_;
    Window window_ = None;
    std::thread answerer_;
    std::atomic<bool> stop_ = false;
};

}  // namespace kiv::testing
