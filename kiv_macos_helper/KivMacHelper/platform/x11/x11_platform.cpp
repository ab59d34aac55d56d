#include "KivMacHelper/platform/x11/x11_platform.h"

#include <dlfcn.h>

#include "KivMacHelper/platform/x11/process_toolkit.h"
#include "KivMacHelper/platform/x11/x11_module.h"

namespace kiv::platform::x11 {
namespace {

// xterm (and its Unicode start-up, uxterm) binds no key to the CLIPBOARD: Shift+Insert pastes the
// PRIMARY selection, and Control+V quotes the next key.
bool hasNoPasteKey(const RunningApplication& application) {
    const std::string name = application.localizedName.value_or("");
    return name == "XTerm" || name == "UXTerm" || name == "xterm" || name == "uxterm";
}

X11EventHooks eventHooks(X11Workspace& workspace, X11Pasteboard& pasteboard,
                         ModuleAccessibility& accessibility, TerminalTest isTerminal) {
    X11EventHooks hooks;
    hooks.frontmostUsesTerminalKeys = [&workspace, isTerminal = std::move(isTerminal)] {
        const auto application = workspace.frontmostApplication();
        return application && isTerminal(*application);
    };
    hooks.activeWindow = [&workspace] { return workspace.activeWindow(); };
    hooks.beforePost = [&pasteboard] { pasteboard.publish(); };
    hooks.frontmostToolkit = [&accessibility] { return accessibility.frontmostToolkit(); };
    hooks.frontmostProcessToolkit = [&workspace] {
        const auto application = workspace.frontmostApplication();
        return application ? processToolkit(application->pid) : std::string();
    };
    hooks.frontmostTypesPastes = [&workspace] {
        const auto application = workspace.frontmostApplication();
        return application && hasNoPasteKey(*application);
    };
    hooks.pastedText = [&pasteboard] { return pasteboard.writtenText(); };
    return hooks;
}

// The accessibility module's entry, or nothing. The module stays loaded until the process ends:
// the objects it makes live in its code.
const AccessibilityModuleEntry* loadAccessibilityModule(const std::string& folder) {
    if (folder.empty()) {
        return nullptr;
    }
    const std::string path = folder + "/" + accessibilityModuleName;
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        return nullptr;
    }
    const auto* entry =
        static_cast<const AccessibilityModuleEntry*>(dlsym(module, accessibilityEntrySymbol));
    return entry != nullptr && entry->version == moduleVersion ? entry : nullptr;
}

// What accessibility answers without its module: an element that leads nowhere.
class UnavailableElement final : public ElementRef {};

}  // namespace

ModuleAccessibility::ModuleAccessibility(std::string moduleFolder, Clock& clock,
                                         std::function<std::optional<ProcessId>()> activeProcess,
                                         std::function<bool()> settleInput)
    : moduleFolder_(std::move(moduleFolder)),
      clock_(clock),
      activeProcess_(std::move(activeProcess)),
      settleInput_(std::move(settleInput)) {}

Accessibility* ModuleAccessibility::loaded() {
    if (!triedLoading_) {
        triedLoading_ = true;
        entry_ = loadAccessibilityModule(moduleFolder_);
        if (entry_ != nullptr) {
            loaded_ = entry_->create(clock_, activeProcess_, settleInput_);
        }
    }
    return loaded_.get();
}

bool ModuleAccessibility::isProcessTrusted() {
    Accessibility* accessibility = loaded();
    return accessibility != nullptr && accessibility->isProcessTrusted();
}

bool ModuleAccessibility::isProcessTrustedWithPrompt() {
    Accessibility* accessibility = loaded();
    return accessibility != nullptr && accessibility->isProcessTrustedWithPrompt();
}

Element ModuleAccessibility::createSystemWideElement() {
    Accessibility* accessibility = loaded();
    return accessibility != nullptr ? accessibility->createSystemWideElement()
                                    : std::make_shared<const UnavailableElement>();
}

AttributeResult ModuleAccessibility::copyAttributeValue(const Element& element,
                                                        std::string_view attribute) {
    Accessibility* accessibility = loaded();
    return accessibility != nullptr ? accessibility->copyAttributeValue(element, attribute)
                                    : AttributeResult{axCannotComplete, std::monostate{}};
}

AttributeResult ModuleAccessibility::copyParameterizedAttributeValue(
    const Element& element, std::string_view attribute, const AttributeValue& parameter) {
    Accessibility* accessibility = loaded();
    return accessibility != nullptr
               ? accessibility->copyParameterizedAttributeValue(element, attribute, parameter)
               : AttributeResult{axCannotComplete, std::monostate{}};
}

AXError ModuleAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                               const AttributeValue& value) {
    Accessibility* accessibility = loaded();
    return accessibility != nullptr ? accessibility->setAttributeValue(element, attribute, value)
                                    : axCannotComplete;
}

SettableResult ModuleAccessibility::isAttributeSettable(const Element& element,
                                                        std::string_view attribute) {
    Accessibility* accessibility = loaded();
    return accessibility != nullptr ? accessibility->isAttributeSettable(element, attribute)
                                    : SettableResult{axCannotComplete, false};
}

std::optional<ProcessId> ModuleAccessibility::processIdentifier(const Element& element) {
    Accessibility* accessibility = loaded();
    return accessibility != nullptr ? accessibility->processIdentifier(element) : std::nullopt;
}

std::string ModuleAccessibility::frontmostToolkit() {
    Accessibility* accessibility = loaded();
    return accessibility != nullptr ? entry_->frontmostToolkit(*accessibility) : std::string();
}

std::unique_ptr<X11Platform> X11Platform::connect(TerminalTest isTerminal,
                                                  const char* moduleFolder) {
    auto display = DisplayConnection::open();
    if (!display) {
        return nullptr;
    }
    return std::make_unique<X11Platform>(std::move(display), std::move(isTerminal),
                                         moduleFolder != nullptr ? moduleFolder : "");
}

X11Platform::X11Platform(std::unique_ptr<DisplayConnection> display, TerminalTest isTerminal,
                         std::string moduleFolder)
    : display_(std::move(display)),
      workspace_(*display_),
      accessibility_(
          std::move(moduleFolder), clock_,
          // An application in front whose process is unknown narrows nothing.
          [this]() -> std::optional<ProcessId> {
              const auto active = workspace_.activeApplicationWindow();
              return active ? std::optional(active->pid) : std::nullopt;
          },
          [this] { return events_.settlePostedInput(); }),
      windowManagerAccessibility_(accessibility_, workspace_),
      pasteboard_(display_->name()),
      events_(*display_, clock_,
              eventHooks(workspace_, pasteboard_, accessibility_, std::move(isTerminal))) {}

}  // namespace kiv::platform::x11
