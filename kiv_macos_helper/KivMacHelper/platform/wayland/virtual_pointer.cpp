#include "KivMacHelper/platform/wayland/virtual_pointer.h"

#include <linux/input-event-codes.h>

#include "KivMacHelper/platform/wayland/seat_devices.h"

namespace kiv::platform::wayland {
namespace {

constexpr std::uint32_t pointerManagerVersion = 1;

}  // namespace

std::unique_ptr<VirtualPointer> VirtualPointer::create(WaylandConnection& connection,
                                                       Clock& clock) {
    const auto manager =
        ownProxy(connection.bindAs<zwlr_virtual_pointer_manager_v1>(
                     zwlr_virtual_pointer_manager_v1_interface, pointerManagerVersion),
                 zwlr_virtual_pointer_manager_v1_destroy);
    if (!manager || connection.seat() == nullptr) {
        return nullptr;
    }
    auto pointer = ownProxy(
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager.get(), connection.seat()),
        zwlr_virtual_pointer_v1_destroy);
    if (!pointer || !connection.roundtrip()) {
        return nullptr;
    }
    if (!connection.seatHadPointer()) {
        clock.sleep(newSeatDeviceWait);
        connection.roundtrip();
    }
    return std::make_unique<VirtualPointer>(connection, clock, std::move(pointer));
}

VirtualPointer::VirtualPointer(WaylandConnection& connection, Clock& clock,
                               OwnedProxy<zwlr_virtual_pointer_v1> pointer)
    : connection_(connection), clock_(clock), pointer_(std::move(pointer)) {}

// On a seat that has no pointer but ours, the pointer's going takes the seat's pointer away,
// and a client that learns so before it has handled the click drops the click with the device:
// the clients are given the time to handle it first.
VirtualPointer::~VirtualPointer() {
    if (!connection_.seatHadPointer() && connection_.roundtrip()) {
        clock_.sleep(newSeatDeviceWait);
    }
    pointer_.reset();
    connection_.roundtrip();
}

bool VirtualPointer::post(MouseEventType type, Point location) {
    const auto motion = absoluteMotionTo(connection_.layout(), location);
    if (!motion) {
        return false;
    }
    const auto time = static_cast<std::uint32_t>(static_cast<std::uint64_t>(clock_.now() * 1000.0));
    zwlr_virtual_pointer_v1_motion_absolute(pointer_.get(), time, motion->x, motion->y,
                                            motion->xExtent, motion->yExtent);
    if (type != MouseEventType::mouseMoved) {
        zwlr_virtual_pointer_v1_button(pointer_.get(), time, BTN_LEFT,
                                       type == MouseEventType::leftMouseDown
                                           ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
    }
    zwlr_virtual_pointer_v1_frame(pointer_.get());
    return connection_.flush();
}

}  // namespace kiv::platform::wayland
