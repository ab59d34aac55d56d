// Event taps, their mach ports and run loop sources, and the run loop, over the desktop's taps:
// the desktop's tap is on while the program has it enabled, its port is valid and a source of it
// is on the run loop. The callback receives a CGEvent of the tapped input that the framework
// holds for the call; an active tap's answer, when it is another event, is the framework's to
// release.

#include <algorithm>

#include "tests/macos/emulation/framework_session.h"

using kiv::emulation::FrameworkSession;
using kiv::emulation::ObjectRegistry;
using kiv::emulation::registry;
using kiv::emulation::session;
namespace platform = kiv::platform;

namespace {

// Each location but the HID one, the annotated session tap included, is served as a session tap.
platform::EventTapLocation locationOf(CGEventTapLocation tap) {
    return tap == kCGHIDEventTap ? platform::EventTapLocation::hid
                                 : platform::EventTapLocation::session;
}

// The mode a source was added in makes no difference here: one entry in whatever mode is enough. A
// run loop already released serves nothing.
bool servedByRunLoop(const KivCFMachPort* port) {
    const KivCFRunLoop* loop = session().runLoop();
    return !loop->released &&
           std::any_of(loop->sources.begin(), loop->sources.end(),
                       [port](const auto& entry) { return entry.first->port == port; });
}

// Works out the desktop tap's state afresh from the port's flag, its validity and the run loop's
// sources, so it has to run after a change to them. An invalidated port has no tap left and is
// passed over.
void applyTapState(KivCFMachPort* port) {
    if (port->tap) {
        session().events().enableTap(*port->tap,
                                     port->enabled && port->valid && servedByRunLoop(port));
    }
}

// Copies the input's fields into a new event whose one reference belongs to the delivery;
// deliverToCallback gives it back. The cast relies on the platform's event types having the same
// numbers as CGEventType.
CGEventRef tappedEvent(platform::EventType type, const platform::TappedEvent& input) {
    auto event = std::make_unique<KivCGEvent>();
    event->type = static_cast<CGEventType>(type);
    event->flags = input.flags();
    event->keycode = input.integerValueField(platform::EventField::keyboardKeycode);
    event->autorepeat = input.integerValueField(platform::EventField::keyboardAutorepeat);
    event->button = input.integerValueField(platform::EventField::mouseButtonNumber);
    return registry().adopt(std::move(event), "the event tap's delivery");
}

// The port is kept by the registry until the session ends, so the pointer outlives the tap.
void deliverToCallback(KivCFMachPort* port, platform::EventType type,
                       const platform::TappedEvent& input) {
    const bool notice = type == platform::EventType::tapDisabledByTimeout ||
                        type == platform::EventType::tapDisabledByUserInput;
    // The flag has to drop before the callback runs: a callback that answers the notice with
    // CGEventTapEnable sets it again, and clearing it afterwards would undo that.
    if (notice) {
        port->enabled = false;
    }
    CGEventRef event = tappedEvent(type, input);
    CGEventRef answer =
        port->callback(&port->proxy, static_cast<CGEventType>(type), event, port->userInfo);
    // A listen-only tap's answer is ignored. The delivered event handed back as it came is not
    // released here, since the release below already covers it.
    if (!port->listenOnly && answer != nullptr && answer != event) {
        registry().release(answer, "the event tap's release of the callback's new event");
    }
    registry().release(event, "the event tap's release of the delivered event");
}

void dropSourcesOf(KivCFRunLoop* loop, const KivCFMachPort* port) {
    auto& sources = loop->sources;
    std::vector<CFRunLoopSourceRef> dropped;
    for (const auto& [source, mode] : sources) {
        if (source->port == port) {
            dropped.push_back(source);
        }
    }
    // The entries go before the releases because they are matched by port, and dropContents sets a
    // source's port to null. A source added in two modes stands twice in both lists, so it is
    // released twice, once for each retain made by CFRunLoopAddSource.
    std::erase_if(sources, [port](const auto& entry) { return entry.first->port == port; });
    for (CFRunLoopSourceRef source : dropped) {
        registry().release(source, "CFMachPortInvalidate's removal of its source");
    }
}

}  // namespace

void KivCFRunLoopSource::dropContents(ObjectRegistry& registry) {
    // Gives back the reference taken in CFMachPortCreateRunLoopSource. The null port then tells
    // CFRunLoopAddSource and CFRunLoopRemoveSource that there is no tap to update.
    if (port != nullptr) {
        registry.release(port, "CFRunLoopSource's release of its port");
        port = nullptr;
    }
}

void KivCFRunLoop::dropContents(ObjectRegistry& registry) {
    const auto held = std::move(sources);
    sources.clear();
    for (const auto& [source, mode] : held) {
        registry.release(source, "the run loop's release of a source");
    }
}

extern "C" {

CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo) {
    if (callback == nullptr) {
        registry().misuse("CGEventTapCreate: given no callback");
        return nullptr;
    }
    // Listening to the user's input takes the permission too.
    if (!session().accessibility().isProcessTrusted()) {
        return nullptr;
    }
    auto port = std::make_unique<KivCFMachPort>();
    // The desktop's callback needs the port's address before the registry owns it; moving the
    // unique_ptr later leaves the object where it is.
    KivCFMachPort* raw = port.get();
    auto simulated = session().events().createEventTap(
        locationOf(tap),
        place == kCGHeadInsertEventTap ? platform::EventTapPlacement::headInsert
                                       : platform::EventTapPlacement::tailAppend,
        options == kCGEventTapOptionListenOnly ? platform::EventTapOptions::listenOnly
                                               : platform::EventTapOptions::defaultTap,
        eventsOfInterest, [raw](platform::EventType type, const platform::TappedEvent& input) {
            deliverToCallback(raw, type, input);
        });
    // The port has not been adopted yet, so a refusal destroys it here and the registry has no
    // object to count as leaked.
    if (!simulated) {
        return nullptr;
    }
    port->tap = std::move(simulated);
    port->callback = callback;
    port->userInfo = userInfo;
    port->listenOnly = options == kCGEventTapOptionListenOnly;
    return registry().adopt(std::move(port), "CGEventTapCreate");
}

void CGEventTapEnable(CFMachPortRef tap, bool enable) {
    auto* port = registry().live<KivCFMachPort>(tap, "CGEventTapEnable");
    if (port == nullptr) {
        return;
    }
    // The program's wish is kept even when the port is not on the run loop yet; CFRunLoopAddSource
    // applies it later.
    port->enabled = enable;
    applyTapState(port);
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef, CFMachPortRef port, CFIndex) {
    if (registry().live<KivCFMachPort>(port, "CFMachPortCreateRunLoopSource") == nullptr) {
        return nullptr;
    }
    auto source = std::make_unique<KivCFRunLoopSource>();
    // The source's own reference lets the caller release the port before the source.
    registry().retain(port, "CFMachPortCreateRunLoopSource");
    source->port = port;
    return registry().adopt(std::move(source), "CFMachPortCreateRunLoopSource");
}

// An invalid port's tap is gone for good, and its sources leave every run loop.
void CFMachPortInvalidate(CFMachPortRef port) {
    auto* live = registry().live<KivCFMachPort>(port, "CFMachPortInvalidate");
    if (live == nullptr || !live->valid) {
        return;
    }
    live->valid = false;
    // The tap is destroyed, not just switched off, so a later CGEventTapEnable changes the flag
    // alone.
    live->tap.reset();
    dropSourcesOf(session().runLoop(), live);
}

CFRunLoopRef CFRunLoopGetCurrent(void) {
    return session().runLoop();
}

void CFRunLoopAddSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    const char* function = "CFRunLoopAddSource";
    auto* loop = registry().live<KivCFRunLoop>(runLoop, function);
    auto* live = registry().live<KivCFRunLoopSource>(source, function);
    const auto* modeName = registry().live<KivCFString>(mode, function);
    if (loop == nullptr || live == nullptr || modeName == nullptr || live->port == nullptr ||
        !live->port->valid) {
        return;
    }
    // Modes are compared by their text, not by pointer. A repeated pair of source and mode is
    // ignored, while the same source under another mode gets an entry and a retain of its own.
    const bool present =
        std::any_of(loop->sources.begin(), loop->sources.end(), [&](const auto& entry) {
            return entry.first == source && entry.second == modeName->units;
        });
    if (present) {
        return;
    }
    registry().retain(source, function);
    loop->sources.emplace_back(source, modeName->units);
    // Has to follow the insertion, since servedByRunLoop looks through the list.
    applyTapState(live->port);
}

void CFRunLoopRemoveSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    const char* function = "CFRunLoopRemoveSource";
    auto* loop = registry().live<KivCFRunLoop>(runLoop, function);
    auto* live = registry().live<KivCFRunLoopSource>(source, function);
    const auto* modeName = registry().live<KivCFString>(mode, function);
    if (loop == nullptr || live == nullptr || modeName == nullptr) {
        return;
    }
    const auto found =
        std::find_if(loop->sources.begin(), loop->sources.end(), [&](const auto& entry) {
            return entry.first == source && entry.second == modeName->units;
        });
    // A source not listed under this mode has no run loop reference to give back, so a release
    // here would take away someone else's.
    if (found == loop->sources.end()) {
        return;
    }
    loop->sources.erase(found);
    // Comes before the release, which may be the last one and clear the source's port. A source
    // still listed under another mode keeps its tap served.
    if (live->port != nullptr) {
        applyTapState(live->port);
    }
    registry().release(source, function);
}

// Returns at once when the run loop has nothing to serve, as the framework's does; else the
// desktop's run loop serves the taps.
void CFRunLoopRun(void) {
    if (session().runLoop()->sources.empty()) {
        return;
    }
    session().events().runLoopRun();
}

}  // extern "C"
