/*
 * Finds a screen point for where the user is working and labels it with how it was found.
 * currentFocusedElementPoint tries the caret, then the centre of the focused element, and then
 * turns to currentFocusPoint, which tries window frames and ends with the mouse. The helpers
 * return an empty optional when an attribute cannot be read, which moves the search to its next
 * step. Both functions check accessibility trust first; currentMousePoint needs none.
 */
#include "KivMacHelper/context/focus_point.h"

#include <algorithm>
#include <string>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/context/applications.h"
#include "KivMacHelper/context/text_input.h"
#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/platform/rect_geometry.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::context {
namespace {

using platform::Element;
using report::FocusPointPayload;
using report::FrontmostAppPayload;

// Only the caret's own position is reliable, and both fields always say the same.
FocusPointPayload pointPayload(platform::Point point, bool reliable, bool hasTextFocus,
                               std::string textFocusState, const FrontmostAppPayload& app,
                               std::string anchorKind, std::string reason) {
    return {.x = point.x,
            .y = point.y,
            .reliable = reliable,
            .hasTextFocus = hasTextFocus,
            .textFocusState = std::move(textFocusState),
            .appName = app.name,
            .bundleIdentifier = app.bundleIdentifier,
            .focusPointReliable = reliable,
            .anchorKind = std::move(anchorKind),
            .reason = std::move(reason)};
}

// The empty application leaves appName and bundleIdentifier out of the record, and the text focus
// state is "unknown" because a mouse position says nothing about an element.
FocusPointPayload mousePayload(platform::Workspace& workspace, std::string reason) {
    return pointPayload(workspace.mouseLocation(), false, false, "unknown", {}, "mouse",
                        std::move(reason));
}

// A frame needs both position and size; if either cannot be read there is no frame, rather than
// one with a made-up part.
std::optional<platform::Rect> frameOf(platform::Accessibility& accessibility,
                                      const Element& element) {
    const auto position = attributePoint(accessibility, element, platform::ax::position);
    if (!position) {
        return std::nullopt;
    }
    const auto size = attributeSize(accessibility, element, platform::ax::size);
    if (!size) {
        return std::nullopt;
    }
    return platform::Rect{*position, *size};
}

// Focus-point only wants a point, so a missing focus is not a failure there.
std::optional<Element> focusedElementIfAny(platform::Accessibility& accessibility) {
    // Only HelperFailure is turned into an empty result; other exceptions still end the run.
    try {
        return focusedElement(accessibility);
    } catch (const report::HelperFailure&) {
        return std::nullopt;
    }
}

// A thin or empty rectangle (a caret has no width) gives a point just inside its top-left corner
// rather than on its edge; a larger one gives its centre.
platform::Point caretPoint(const platform::Rect& bounds) {
    // A caret 0 wide and 18 high at (100, 200) gives (102, 209): the minimum of 2 applies to the
    // width, while half the height exceeds 8. A rectangle of 200 by 40 at the same place gives its
    // centre, (200, 220).
    return {platform::rectMinX(bounds) + std::max(platform::rectWidth(bounds) * 0.5, 2.0),
            platform::rectMinY(bounds) + std::max(platform::rectHeight(bounds) * 0.5, 8.0)};
}

std::optional<platform::Point> caretBoundsPoint(platform::Accessibility& accessibility,
                                                const Element& element,
                                                const std::optional<platform::Range>& selection) {
    if (!selection) {
        return std::nullopt;
    }
    const auto bounds = parameterizedRangeBounds(accessibility, element, *selection);
    // A null or infinite rectangle names no place, so it counts as no caret and the caller goes on
    // to the element's frame.
    if (!bounds || platform::rectIsNull(*bounds) || platform::rectIsInfinite(*bounds)) {
        return std::nullopt;
    }
    return caretPoint(*bounds);
}

std::optional<platform::Point> elementCentre(platform::Accessibility& accessibility,
                                             const Element& element) {
    const auto frame = frameOf(accessibility, element);
    if (!frame) {
        return std::nullopt;
    }
    // A frame at (10, 20) of 300 by 40 gives (160, 40). A frame of zero size is accepted as well
    // and gives its origin.
    return platform::Point{frame->origin.x + frame->size.width * 0.5,
                           frame->origin.y + frame->size.height * 0.5};
}

// The window of the application in front, for an application that reports no focused element
// (one that publishes no accessibility at all): its focused window as the desktop knows it.
struct ApplicationWindow {
    // Kept beside the frame so that the payload can name the application that owns the window.
    Element application;
    platform::Rect frame;
};

// Walks from the system-wide element to the focused application, its focused window and that
// window's frame. The first link that is missing ends the walk with nothing.
std::optional<ApplicationWindow> focusedApplicationWindow(platform::Accessibility& accessibility) {
    const auto application = attributeElement(
        accessibility, accessibility.createSystemWideElement(), platform::ax::focusedApplication);
    // The attribute can be readable and still hold a null element, so both cases are tested before
    // the element is used.
    if (!application || *application == nullptr) {
        return std::nullopt;
    }
    const auto window = attributeElement(accessibility, *application, platform::ax::focusedWindow);
    if (!window || *window == nullptr) {
        return std::nullopt;
    }
    const auto frame = frameOf(accessibility, *window);
    if (!frame) {
        return std::nullopt;
    }
    return ApplicationWindow{*application, *frame};
}

}  // namespace

std::optional<platform::Rect> focusedWindowFrame(platform::Accessibility& accessibility,
                                                 const Element& element) {
    // An element without a window attribute stands in for its own window, which also covers an
    // element that is itself a window.
    const Element window =
        attributeElement(accessibility, element, platform::ax::window).value_or(element);
    if (const auto frame = frameOf(accessibility, window)) {
        return frame;
    }
    // Reached when the window's frame is unreadable; the element's own frame is then the nearest
    // substitute.
    return frameOf(accessibility, element);
}

FocusPointPayload currentFocusedElementPoint(platform::Platform& platform) {
    platform::Accessibility& accessibility = platform.accessibility;
    requireAccessibilityTrust(accessibility);
    const Element element = focusedElement(accessibility);
    // The selection is read once and used twice: as evidence that the element takes text, and as
    // the range whose bounds locate the caret.
    const auto selection = attributeRange(accessibility, element, platform::ax::selectedTextRange);
    const bool hasText = elementHasTextInputSemantics(accessibility, element, selection);
    std::string state = textFocusState(accessibility, element, hasText);
    const FrontmostAppPayload app = owningApplicationPayload(platform, element);

    // Readable caret bounds settle the matter: text focus is reported as true and "focused",
    // whatever hasText and state say.
    if (const auto caret = caretBoundsPoint(accessibility, element, selection)) {
        return pointPayload(*caret, true, true, "focused", app, "caret",
                            "selected-text-range-bounds");
    }
    // The centre only shows which element has the focus, not where typing happens, so the point is
    // marked unreliable even for a text control.
    if (const auto centre = elementCentre(accessibility, element)) {
        return pointPayload(*centre, false, hasText, std::move(state), app,
                            hasText ? "text-control" : "focused-element",
                            hasText ? "text-control-frame" : "focused-element-frame");
    }
    // Neither caret nor element frame was readable. currentFocusPoint looks up the focus again by
    // itself; its coordinates are used, and its anchorKind and reason only when hasText is false.
    FocusPointPayload fallback = currentFocusPoint(platform);
    // The point may be the mouse; the application is still the focused element's.
    return pointPayload({fallback.x, fallback.y}, false, hasText, std::move(state), app,
                        hasText ? "focused-window" : std::move(fallback.anchorKind),
                        hasText ? "text-focus-window-fallback" : std::move(fallback.reason));
}

FocusPointPayload currentFocusPoint(platform::Platform& platform) {
    platform::Accessibility& accessibility = platform.accessibility;
    requireAccessibilityTrust(accessibility);
    // The owner serves only to look up the application; the point comes from the frame alone.
    const auto windowPayload = [&platform](const platform::Rect& frame, const Element& owner) {
        return pointPayload({platform::rectMidX(frame), platform::rectMidY(frame)}, false, false,
                            "unknown", owningApplicationPayload(platform, owner), "focused-window",
                            "focused-window-frame");
    };
    // A focused element without any readable frame does not end the search; it goes on to the
    // application's focused window, just as when no element has the focus.
    if (const auto element = focusedElementIfAny(accessibility)) {
        if (const auto frame = focusedWindowFrame(accessibility, *element)) {
            return windowPayload(*frame, *element);
        }
    }
    if (const auto window = focusedApplicationWindow(accessibility)) {
        return windowPayload(window->frame, window->application);
    }
    // The mouse position depends on no accessibility attribute, so it closes the chain and yields
    // a point instead of an error.
    return mousePayload(platform.workspace, "mouse-fallback");
}

// Differs from the fallback above only in its reason, which lets the host tell a requested mouse
// position from a last resort.
FocusPointPayload currentMousePoint(platform::Workspace& workspace) {
    return mousePayload(workspace, "mouse-location");
}

}  // namespace kiv::context
