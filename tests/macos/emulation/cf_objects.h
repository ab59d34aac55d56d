#pragma once
// The emulated frameworks' objects. Every reference the emulation hands out points at one of
// these; the registry (object_registry.h) counts their references and keeps each one, released or
// not, until the session ends, so that a late use or release is caught instead of reaching freed
// memory. The framework's constants (the booleans, the option and mode strings) are immortal.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/macos/frameworks.h"

namespace kiv::emulation {

class ObjectRegistry;

enum class Kind {
    string,
    boolean,
    number,
    dictionary,
    element,
    box,
    eventSource,
    event,
    machPort,
    runLoopSource,
    runLoop,
};

// The type names a report uses, and the numbers CFGetTypeID answers.
const char* kindName(Kind kind);
CFTypeID typeIdOf(Kind kind);

struct CfObject {
    explicit CfObject(Kind objectKind) : kind(objectKind) {}
    virtual ~CfObject() = default;
    CfObject(const CfObject&) = delete;
    CfObject& operator=(const CfObject&) = delete;

    // Lets go of what the object holds once its last reference goes: the references it took on
    // other objects, the simulated desktop's handles.
    virtual void dropContents(ObjectRegistry& /*registry*/) {}
    // A short account of the object for a report: its type and what it holds.
    virtual std::string describe() const { return kindName(kind); }

    const Kind kind;
    long references = 1;
    bool released = false;
    bool immortal = false;
    // The call that made it, for the report of a leak.
    std::string origin;
};

}  // namespace kiv::emulation

// The opaque types of the declarations, defined here.

struct KivCFString final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::string;
    explicit KivCFString(std::u16string stringUnits, bool isConstant = false)
        : CfObject(objectKind), units(std::move(stringUnits)) {
        immortal = isConstant;
    }
    std::string describe() const override;
    std::u16string units;
};

struct KivCFBoolean final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::boolean;
    explicit KivCFBoolean(bool booleanValue) : CfObject(objectKind), value(booleanValue) {
        immortal = true;
    }
    const bool value;
};

struct KivCFNumber final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::number;
    KivCFNumber(bool isDouble, std::int64_t integerValue, double doubleValue)
        : CfObject(objectKind), holdsDouble(isDouble), integer(integerValue), real(doubleValue) {}
    std::string describe() const override;
    const bool holdsDouble;
    const std::int64_t integer;
    const double real;
};

struct KivCFDictionary final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::dictionary;
    KivCFDictionary() : CfObject(objectKind) {}
    void dropContents(kiv::emulation::ObjectRegistry& registry) override;
    // Each key and value holds a reference taken by the dictionary.
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

struct KivAXUIElement final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::element;
    explicit KivAXUIElement(kiv::platform::Element simulated)
        : CfObject(objectKind), element(std::move(simulated)) {}
    void dropContents(kiv::emulation::ObjectRegistry&) override { element.reset(); }
    kiv::platform::Element element;
};

struct KivAXValue final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::box;
    explicit KivAXValue(kiv::platform::AXValueBox valueBox) : CfObject(objectKind), box(valueBox) {}
    std::string describe() const override;
    const kiv::platform::AXValueBox box;
};

struct KivCGEventSource final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::eventSource;
    explicit KivCGEventSource(std::unique_ptr<kiv::platform::EventSource> simulated)
        : CfObject(objectKind), source(std::move(simulated)) {}
    void dropContents(kiv::emulation::ObjectRegistry&) override { source.reset(); }
    std::unique_ptr<kiv::platform::EventSource> source;
};

// An event the program made (it holds the simulated desktop's event, and a reference to its
// source), or one a tap's callback receives (its fields copied from the tapped input).
struct KivCGEvent final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::event;
    KivCGEvent() : CfObject(objectKind) {}
    void dropContents(kiv::emulation::ObjectRegistry& registry) override;
    std::string describe() const override;
    std::unique_ptr<kiv::platform::Event> event;
    CGEventSourceRef source = nullptr;
    CGEventType type = kCGEventNull;
    CGEventFlags flags = 0;
    std::int64_t keycode = 0;
    std::int64_t autorepeat = 0;
    std::int64_t button = 0;
};

struct KivCGEventTapProxy {};

// An event tap. The simulated desktop's tap is on while the program has it enabled, its port is
// valid and a source of it is on the run loop: on a Mac a tap whose port no run loop serves sees
// nothing.
struct KivCFMachPort final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::machPort;
    KivCFMachPort() : CfObject(objectKind) {}
    void dropContents(kiv::emulation::ObjectRegistry&) override { tap.reset(); }
    std::unique_ptr<kiv::platform::EventTap> tap;
    CGEventTapCallBack callback = nullptr;
    void* userInfo = nullptr;
    bool listenOnly = false;
    bool enabled = true;  // taps are enabled when created
    bool valid = true;
    KivCGEventTapProxy proxy;
};

struct KivCFRunLoopSource final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::runLoopSource;
    KivCFRunLoopSource() : CfObject(objectKind) {}
    void dropContents(kiv::emulation::ObjectRegistry& registry) override;
    CFMachPortRef port = nullptr;  // a reference the source holds
};

// The run's one run loop. It holds a reference to each source added to it, per mode.
struct KivCFRunLoop final : kiv::emulation::CfObject {
    static constexpr kiv::emulation::Kind objectKind = kiv::emulation::Kind::runLoop;
    KivCFRunLoop() : CfObject(objectKind) {}
    void dropContents(kiv::emulation::ObjectRegistry& registry) override;
    std::vector<std::pair<CFRunLoopSourceRef, std::u16string>> sources;
};
