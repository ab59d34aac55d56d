#include "KivMacHelper/platform/atspi/atspi_accessibility.h"

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "KivMacHelper/platform/atspi/field_reads.h"
#include "KivMacHelper/platform/atspi/field_writes.h"
#include "KivMacHelper/platform/atspi/focus_search.h"
#include "KivMacHelper/platform/atspi/role_names.h"
#include "KivMacHelper/platform/ax_names.h"

namespace kiv::platform::atspi {
namespace {

// Carries no data: copyAttributeValue recognizes it by its type alone. The other methods get no
// reference from it and refuse it.
class SystemWideElement final : public ElementRef {};

class AtspiElement final : public ElementRef {
public:
    explicit AtspiElement(ObjectReference object) : object_(std::move(object)) {}
    const ObjectReference& object() const { return object_; }

private:
    ObjectReference object_;
};

// Null for an empty element, for the system-wide one and for an element of another implementation,
// so this one test covers them all. The pointer reaches into the element and is valid only while
// the element lives.
const ObjectReference* referenceOf(const Element& element) {
    const auto* ours = dynamic_cast<const AtspiElement*>(element.get());
    return ours != nullptr ? &ours->object() : nullptr;
}

Element wrap(ObjectReference object) {
    return std::make_shared<const AtspiElement>(std::move(object));
}

// How long an element's text and caret must stay unchanged to count as settled.
constexpr double quietInterval = 0.005;
// Half a second of checks at most: an element that keeps changing holds the request back no
// longer than that.
constexpr int maxQuietChecks = 100;

}  // namespace

AtspiAccessibility::AtspiAccessibility(Clock& clock, DesktopWindows& windows, PostedInput& input)
    : clock_(clock), windows_(windows), input_(input) {}

AccessibleObject AtspiAccessibility::objectAt(const ObjectReference& reference) {
    return AccessibleObject(*bus_, reference, &known_);
}

std::optional<ProcessId> AtspiAccessibility::activeProcess() const {
    return windows_.activeProcess();
}

SessionBus* AtspiAccessibility::session() {
    if (!session_) {
        session_ = SessionBus::connectForAccessibility();
    }
    return session_.get();
}

AccessibilityBus* AtspiAccessibility::bus() {
    // session() runs only while bus_ is still null, and its test is what makes dereferencing
    // session_ in the next step valid.
    if (!bus_ && session() != nullptr) {
        bus_ = session_->accessibilityBus();
    }
    return bus_.get();
}

// Keys reach an application through the X server and accessibility requests through the
// accessibility bus, and it may serve a request before the keys sent ahead of it: a caret moved
// then lands in the middle of the typing. So once input was posted, the element is first given
// time to take it in: the application has read the keys (posted_input.h), and its text and caret
// have stopped changing.
void AtspiAccessibility::settle(const Element& element) {
    if (!input_.settle()) {
        return;
    }
    const ObjectReference* reference = referenceOf(element);
    if (reference == nullptr || bus() == nullptr) {
        return;
    }
    const AccessibleObject object = objectAt(*reference);
    if (!object.implements(interfaces::text)) {
        return;
    }
    const auto snapshot = [&object] { return object.countAndCaret(); };
    auto previous = snapshot();
    for (int check = 0; check < maxQuietChecks; ++check) {
        clock_.sleep(quietInterval);
        const auto current = snapshot();
        if (current == previous) {
            return;
        }
        previous = current;
    }
}

// Needs only the session bus, so asking about the switch does not open the accessibility bus.
bool AtspiAccessibility::isProcessTrusted() {
    return session() != nullptr && session_->accessibilityStatus().enabled;
}

bool AtspiAccessibility::isProcessTrustedWithPrompt() {
    if (session() == nullptr) {
        return false;
    }
    const auto status = session_->accessibilityStatus();
    // Switching on is tried only when the status could be read and is off. If it could not be
    // read, the call returns without trying to change anything.
    if (status.enabled || !status.reachable) {
        return status.enabled;
    }
    return session_->enableAccessibility().enabled;
}

Element AtspiAccessibility::createSystemWideElement() {
    return std::make_shared<const SystemWideElement>();
}

AttributeResult AtspiAccessibility::focusedElement() {
    AccessibilityBus* accessibilityBus = bus();
    if (accessibilityBus == nullptr) {
        return AttributeResult::failure(axCannotComplete);
    }
    const auto pid = activeProcess();
    if (lastFocused_) {
        const AccessibleObject last = objectAt(*lastFocused_);
        if (last.hasState(state::focused) && (!pid || last.process() == *pid)) {
            return AttributeResult::success(wrap(*lastFocused_));
        }
        lastFocused_.reset();
    }
    const auto found = searchFocusedElement(*accessibilityBus, pid);
    if (!found) {
        return AttributeResult::failure(axNoValue);
    }
    learn(*found);
    lastFocused_ = *found;
    return AttributeResult::success(wrap(*found));
}

std::vector<ObjectReference> AtspiAccessibility::publishedApplications(
    std::optional<ProcessId> pid) {
    std::vector<ObjectReference> found =
        AccessibleObject(*bus_, {names::registry, names::rootPath}).children();
    // The processes not known yet, asked of the bus together.
    std::vector<ObjectReference> unknown;
    for (const ObjectReference& application : found) {
        if (!known_.processes.contains(application.busName)) {
            unknown.push_back(application);
        }
    }
    const std::vector<std::optional<int>> processes = processesOf(*bus_, unknown);
    for (std::size_t index = 0; index < unknown.size() && index < processes.size(); ++index) {
        if (processes[index]) {
            known_.processes.emplace(unknown[index].busName, *processes[index]);
        }
    }
    if (pid) {
        std::erase_if(found, [this, pid](const ObjectReference& application) {
            const auto process = known_.processes.find(application.busName);
            return process == known_.processes.end() || process->second != *pid;
        });
    }
    return found;
}

std::vector<std::pair<ObjectReference, StateBits>> AtspiAccessibility::activeWindows(
    const ObjectReference& application) {
    const std::vector<ObjectReference> windows = AccessibleObject(*bus_, application).children();
    const std::vector<std::optional<StateBits>> states = statesOf(*bus_, windows);
    std::vector<std::pair<ObjectReference, StateBits>> active;
    for (std::size_t index = 0; index < windows.size() && index < states.size(); ++index) {
        if (states[index] && hasState(*states[index], state::active)) {
            active.emplace_back(windows[index], *states[index]);
        }
    }
    return active;
}

std::optional<ObjectReference> AtspiAccessibility::searchFocusedElement(
    AccessibilityBus& accessibilityBus, std::optional<ProcessId> pid) {
    for (const ObjectReference& reference : publishedApplications(pid)) {
        // The active window first; an application that does not mark one is searched whole.
        const auto windows = activeWindows(reference);
        bool collection = true;
        for (const auto& [window, states] : windows) {
            const auto answer = AccessibleObject(accessibilityBus, window).focusedDescendant();
            if (answer.focused) {
                return answer.focused;
            }
            collection = collection && answer.answered;
        }
        // A toolkit without the Collection interface (GTK 4, Qt) lacks it on the application
        // too: its tree is walked instead.
        if (collection) {
            const auto answer = AccessibleObject(accessibilityBus, reference).focusedDescendant();
            if (answer.focused) {
                return answer.focused;
            }
            collection = answer.answered;
        }
        if (collection) {
            continue;
        }
        const BusTree tree(accessibilityBus);
        if (windows.empty()) {
            if (auto found = searchFocusedObject(tree, reference, clock_).focused) {
                return found;
            }
        }
        for (const auto& [window, states] : windows) {
            if (auto found = searchFocusedObject(tree, window, clock_, {}, states).focused) {
                return found;
            }
        }
    }
    return std::nullopt;
}

std::string AtspiAccessibility::frontmostToolkit() {
    const auto pid = activeProcess();
    if (!pid || bus() == nullptr) {
        return {};
    }
    // The application of the field found focused, when it is the one in front: its toolkit came
    // with the field's facts.
    if (lastFocused_) {
        const auto process = known_.processes.find(lastFocused_->busName);
        const auto toolkit = toolkitNames_.find(lastFocused_->busName);
        if (process != known_.processes.end() && process->second == *pid &&
            toolkit != toolkitNames_.end()) {
            return toolkit->second;
        }
    }
    const auto applications = publishedApplications(pid);
    return applications.empty() ? std::string()
                                : AccessibleObject(*bus_, applications.front())
                                      .stringProperty(interfaces::application, "ToolkitName");
}

FocusedWidget AtspiAccessibility::focusedWidget() {
    // A focus found is the one kept for the run.
    if (focusedElement().error != axSuccess || !lastFocused_) {
        return FocusedWidget::none;
    }
    const AccessibleObject object = objectAt(*lastFocused_);
    const auto role = object.role();
    return role && isEditableTextRole(*role) && object.implements(interfaces::text)
               ? FocusedWidget::textWidget
               : FocusedWidget::withoutText;
}

// Which window is active can change at any time, so the windows' states are read each time; the
// processes and names are kept. Four batches whatever the count of applications and windows.
std::vector<PublishedApplication> AtspiAccessibility::applications() {
    std::vector<PublishedApplication> found;
    if (bus() == nullptr) {
        return found;
    }
    std::vector<ObjectReference> published = publishedApplications(std::nullopt);
    std::erase_if(published, [this](const ObjectReference& application) {
        return !known_.processes.contains(application.busName);
    });
    CallBatch batch(*bus_);
    std::vector<std::string> unnamed;
    for (const ObjectReference& application : published) {
        if (!applicationNames_.contains(application.busName)) {
            batch.addProperty(application, interfaces::accessible, "Name");
            unnamed.push_back(application.busName);
        }
    }
    std::vector<Reply> names = batch.run();
    for (std::size_t index = 0; index < unnamed.size(); ++index) {
        applicationNames_.emplace(unnamed[index], stringIn(std::move(names[index])).value_or(""));
    }
    const std::vector<std::vector<ObjectReference>> windows = childrenOf(*bus_, published);
    std::vector<ObjectReference> allWindows;
    for (const auto& ofApplication : windows) {
        allWindows.insert(allWindows.end(), ofApplication.begin(), ofApplication.end());
    }
    const std::vector<std::optional<StateBits>> states = statesOf(*bus_, allWindows);
    std::size_t next = 0;
    for (std::size_t index = 0; index < published.size(); ++index) {
        bool active = false;
        const std::size_t count = index < windows.size() ? windows[index].size() : 0;
        for (std::size_t window = 0; window < count; ++window, ++next) {
            active = active || (next < states.size() && states[next] &&
                                hasState(*states[next], state::active));
        }
        found.push_back({known_.processes.at(published[index].busName),
                         applicationNames_.at(published[index].busName), active});
    }
    return found;
}

std::optional<PublishedWindow> AtspiAccessibility::activeWindow() {
    if (bus() == nullptr) {
        return std::nullopt;
    }
    for (const ObjectReference& application : publishedApplications(std::nullopt)) {
        const auto windows = activeWindows(application);
        if (!windows.empty()) {
            return PublishedWindow{windows.front().first.busName, windows.front().first.path};
        }
    }
    return std::nullopt;
}

bool AtspiAccessibility::windowStillActive(const PublishedWindow& window) {
    if (bus() == nullptr) {
        return false;
    }
    const auto states = statesOf(*bus_, {ObjectReference{window.busName, window.path}});
    // GTK 3 keeps a closed window's object, still active, until its process ends: the window is
    // no longer showing then.
    return !states.empty() && states.front() && hasState(*states.front(), state::active) &&
           hasState(*states.front(), state::showing) && !hasState(*states.front(), state::defunct);
}

// The questions a command asks of a field before it reads or writes it (its interfaces and role,
// its application's text convention) cannot change while the run lasts: asked together once.
void AtspiAccessibility::learn(const ObjectReference& object) {
    const KnownFacts::Key key{object.busName, object.path};
    const ObjectReference root{object.busName, names::rootPath};
    CallBatch batch(*bus_);
    const bool interfacesUnknown = !known_.interfaces.contains(key);
    const bool roleUnknown = !known_.roles.contains(key);
    const bool conventionUnknown = !textConventions_.contains(object.busName);
    const std::size_t interfaces =
        interfacesUnknown ? batch.add(object, interfaces::accessible, "GetInterfaces", "") : 0;
    const std::size_t role =
        roleUnknown ? batch.add(object, interfaces::accessible, "GetRole", "") : 0;
    const std::size_t toolkit =
        conventionUnknown ? batch.addProperty(root, interfaces::application, "ToolkitName") : 0;
    const std::size_t name =
        conventionUnknown ? batch.addProperty(root, interfaces::accessible, "Name") : 0;
    if (batch.size() == 0) {
        return;
    }
    std::vector<Reply> replies = batch.run();
    if (interfacesUnknown) {
        if (auto found = interfacesIn(std::move(replies[interfaces]))) {
            known_.interfaces.emplace(key, std::move(*found));
        }
    }
    if (roleUnknown) {
        if (const auto found = roleIn(std::move(replies[role]))) {
            known_.roles.emplace(key, *found);
        }
    }
    if (conventionUnknown) {
        std::string toolkitName = stringIn(std::move(replies[toolkit])).value_or("");
        textConventions_.emplace(
            object.busName,
            textConventionOf(toolkitName, stringIn(std::move(replies[name])).value_or("")));
        toolkitNames_.emplace(object.busName, std::move(toolkitName));
    }
}

TextConvention AtspiAccessibility::textConvention(const ObjectReference& object) {
    learn(object);
    return textConventions_.at(object.busName);
}

AttributeResult AtspiAccessibility::copyAttributeValue(const Element& element,
                                                       std::string_view attribute) {
    if (dynamic_cast<const SystemWideElement*>(element.get()) != nullptr) {
        return attribute == ax::focusedUIElement ? focusedElement()
                                                 : AttributeResult::failure(axAttributeUnsupported);
    }
    const ObjectReference* reference = referenceOf(element);
    if (reference == nullptr || bus() == nullptr) {
        return AttributeResult::failure(axIllegalArgument);
    }
    settle(element);
    const AccessibleObject object = objectAt(*reference);
    if (attribute == ax::role || attribute == ax::subrole) {
        const auto role = object.role();
        if (!role) {
            return AttributeResult::failure(axCannotComplete);
        }
        if (attribute == ax::role) {
            return AttributeResult::success(std::string(roleName(*role)));
        }
        // A search field says so in the roles it publishes for the web ("searchbox").
        const auto webRoles = object.attribute("xml-roles");
        const bool search =
            *role == role::entry && webRoles && webRoles->find("searchbox") != std::string::npos;
        return search ? AttributeResult::success(std::string(ax::searchFieldRole))
                      : AttributeResult::failure(axNoValue);
    }
    if (attribute == ax::value) {
        if (!object.implements(interfaces::text)) {
            return AttributeResult::failure(axAttributeUnsupported);
        }
        const auto contents = object.text(textConvention(*reference));
        return contents ? AttributeResult::success(*contents)
                        : AttributeResult::failure(axCannotComplete);
    }
    if (attribute == ax::selectedTextRange) {
        return selectedRange(object, textConvention(*reference));
    }
    if (attribute == ax::position) {
        return inScreenPixels(object, onScreen(object, componentGeometry(object, true)));
    }
    if (attribute == ax::size) {
        return inScreenPixels(object, componentGeometry(object, false));
    }
    if (attribute == ax::window) {
        const auto window = windowOf(*bus_, *reference);
        return window ? AttributeResult::success(wrap(*window))
                      : AttributeResult::failure(axNoValue);
    }
    return AttributeResult::failure(axAttributeUnsupported);
}

AttributeResult AtspiAccessibility::copyParameterizedAttributeValue(
    const Element& element, std::string_view attribute, const AttributeValue& parameter) {
    const ObjectReference* reference = referenceOf(element);
    const auto* box = std::get_if<AXValueBox>(&parameter);
    const auto* range = box != nullptr ? std::get_if<Range>(box) : nullptr;
    if (reference == nullptr || bus() == nullptr || attribute != ax::boundsForRange) {
        return AttributeResult::failure(axAttributeUnsupported);
    }
    if (range == nullptr || range->location < 0 || range->length < 0) {
        return AttributeResult::failure(axIllegalArgument);
    }
    settle(element);
    const AccessibleObject object = objectAt(*reference);
    return inScreenPixels(
        object, onScreen(object, boundsForRange(object, *range, textConvention(*reference))));
}

AXError AtspiAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                              const AttributeValue& value) {
    const ObjectReference* reference = referenceOf(element);
    if (reference == nullptr || bus() == nullptr) {
        return axIllegalArgument;
    }
    settle(element);
    const AccessibleObject object = objectAt(*reference);
    if (attribute == ax::value) {
        const auto* text = std::get_if<std::string>(&value);
        return text != nullptr ? writeText(object, *text, textConvention(*reference), clock_)
                               : axIllegalArgument;
    }
    if (attribute == ax::selectedTextRange) {
        const auto* box = std::get_if<AXValueBox>(&value);
        const auto* range = box != nullptr ? std::get_if<Range>(box) : nullptr;
        return range != nullptr
                   ? setSelectedRange(object, *range, textConvention(*reference), clock_)
                   : axIllegalArgument;
    }
    return axAttributeUnsupported;
}

SettableResult AtspiAccessibility::isAttributeSettable(const Element& element,
                                                       std::string_view attribute) {
    const ObjectReference* reference = referenceOf(element);
    if (reference == nullptr || bus() == nullptr) {
        return {axIllegalArgument, false};
    }
    const AccessibleObject object = objectAt(*reference);
    if (attribute == ax::value) {
        return {axSuccess, object.implements(interfaces::editableText) &&
                               object.hasState(state::editable) &&
                               textConvention(*reference).takesTextWrites};
    }
    if (attribute == ax::selectedTextRange) {
        return {axSuccess,
                object.implements(interfaces::text) &&
                    (object.hasState(state::editable) || object.hasState(state::selectableText))};
    }
    return {axSuccess, false};
}

namespace {

// The frame of the window that holds `object`, as its toolkit reports it: the extents of the
// application's child that `object` descends from (or is). With `unrooted`, also those of the
// last ancestor of a chain that ends before the application (LibreOffice's document window).
std::optional<Rect> windowFrameOf(AccessibilityBus& bus, const AccessibleObject& object,
                                  bool unrooted = false) {
    ObjectReference current = object.reference();
    std::optional<ObjectReference> above = object.parent();
    // A bound against a tree whose parents loop.
    for (int depth = 0; above && depth < 100; ++depth) {
        const AccessibleObject parent(bus, *above);
        if (parent.role() == role::application) {
            return AccessibleObject(bus, current).componentExtents();
        }
        current = *above;
        above = parent.parent();
        if (!above && unrooted) {
            return parent.componentExtents();
        }
    }
    return std::nullopt;
}

// The frame of the window that holds an object, read (with unrooted chains) when first asked.
class WindowOfObject final : public ToolkitFrame {
public:
    WindowOfObject(AccessibilityBus& bus, const AccessibleObject& object)
        : bus_(bus), object_(object) {}

    std::optional<Rect> read() const override { return windowFrameOf(bus_, object_, true); }

private:
    AccessibilityBus& bus_;
    const AccessibleObject& object_;
};

}  // namespace

// A toolkit counts its extents from where it takes its window to be: GTK from 0,0, Qt from the top
// left of the output it shows the window on. Its window's own extents say which, and the desktop
// says where the window really is; without either, no position is answered rather than a guess.
AttributeResult AtspiAccessibility::onScreen(const AccessibleObject& object,
                                             AttributeResult result) {
    auto* box = std::get_if<AXValueBox>(&result.value);
    if (windows_.toolkitExtents() != ToolkitExtents::fromTheirWindow || result.error != axSuccess ||
        box == nullptr) {
        return result;
    }
    const auto process = object.process();
    const std::optional<Rect> window = process ? windowFrameOf(*bus_, object) : std::nullopt;
    if (!window) {
        return AttributeResult::failure(axCannotComplete);
    }
    const auto origin = windows_.windowOrigin(*process, *window);
    if (!origin) {
        return AttributeResult::failure(axCannotComplete);
    }
    const Point shift{origin->x - window->origin.x, origin->y - window->origin.y};
    std::visit(
        [&shift](auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Point>) {
                value = {value.x + shift.x, value.y + shift.y};
            } else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Rect>) {
                value.origin = {value.origin.x + shift.x, value.origin.y + shift.y};
            }
        },
        *box);
    return result;
}

AttributeResult AtspiAccessibility::inScreenPixels(const AccessibleObject& object,
                                                   AttributeResult result) {
    auto* box = std::get_if<AXValueBox>(&result.value);
    if (windows_.toolkitExtents() != ToolkitExtents::inTheirUnits || result.error != axSuccess ||
        box == nullptr) {
        return result;
    }
    const WindowOfObject toolkitFrame(*bus_, object);
    const auto units = windows_.toolkitUnits(toolkitFrame);
    if (!units) {
        return AttributeResult::failure(axCannotComplete);
    }
    std::visit(
        [&units](auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Point> || std::is_same_v<Value, Size> ||
                          std::is_same_v<Value, Rect>) {
                value = toScreen(*units, value);
            }
        },
        *box);
    return result;
}

std::optional<ProcessId> AtspiAccessibility::processIdentifier(const Element& element) {
    const ObjectReference* reference = referenceOf(element);
    if (reference == nullptr || bus() == nullptr) {
        return std::nullopt;
    }
    return objectAt(*reference).process();
}

}  // namespace kiv::platform::atspi
