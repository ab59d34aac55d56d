#pragma once
// One Core Foundation reference, owned: released once when its owner goes. Every object the
// backend makes or copies is held in one of these from the moment it comes back, so that no path
// (an early return, a failed conversion) leaks it and none releases it twice.
//
// adoptCF takes over what a Create or Copy call returned (the caller's reference already);
// retainCF takes a reference of its own to what a Get call returned (borrowed from its owner).

#include <utility>

#include "KivMacHelper/platform/macos/frameworks.h"

namespace kiv::platform::macos {

template <typename Ref>
class CFRef {
public:
    CFRef() = default;
    CFRef(const CFRef&) = delete;
    CFRef& operator=(const CFRef&) = delete;
    CFRef(CFRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    CFRef& operator=(CFRef&& other) noexcept {
        if (this != &other) {
            reset();
            ref_ = std::exchange(other.ref_, nullptr);
        }
        return *this;
    }
    ~CFRef() { reset(); }

    // A reference the caller already owns; null is allowed and holds nothing.
    static CFRef adopt(Ref ref) { return CFRef(ref); }
    // A reference borrowed from its owner, retained here.
    static CFRef retain(Ref ref) {
        if (ref != nullptr) {
            CFRetain(ref);
        }
        return CFRef(ref);
    }

    Ref get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    // Hands the reference on to a new owner, which releases it.
    Ref release() { return std::exchange(ref_, nullptr); }

    void reset() {
        if (ref_ != nullptr) {
            CFRelease(std::exchange(ref_, nullptr));
        }
    }

private:
    explicit CFRef(Ref ref) : ref_(ref) {}

    Ref ref_ = nullptr;
};

template <typename Ref>
CFRef<Ref> adoptCF(Ref ref) {
    return CFRef<Ref>::adopt(ref);
}

template <typename Ref>
CFRef<Ref> retainCF(Ref ref) {
    return CFRef<Ref>::retain(ref);
}

}  // namespace kiv::platform::macos
