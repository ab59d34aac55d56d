#include "KivMacHelper/platform/atspi/loaded_accessibility.h"

#include "KivMacHelper/platform/host/module_loader.h"

namespace kiv::platform::atspi {

Accessibility& LoadedAccessibility::target() {
    if (!triedLoading_) {
        triedLoading_ = true;
        const auto module =
            host::loadModule<ModuleEntry>({moduleFolder_}, moduleFileName, moduleEntrySymbol);
        if (module.entry != nullptr) {
            entry_ = module.entry;
            loaded_ = entry_->create(clock_, windows_, input_);
        }
    }
    return loaded_ ? *loaded_ : switchedOff_;
}

std::string LoadedAccessibility::frontmostToolkit() {
    // target() must run before `loaded_` is tested, since it is what fills `loaded_` and `entry_`.
    Accessibility& accessibility = target();
    return loaded_ ? entry_->frontmostToolkit(accessibility) : std::string();
}

FocusedWidget LoadedAccessibility::focusedWidget() {
    Accessibility& accessibility = target();
    return loaded_ ? entry_->focusedWidget(accessibility) : FocusedWidget::none;
}

std::vector<PublishedApplication> LoadedAccessibility::applications() {
    Accessibility& accessibility = target();
    return loaded_ ? entry_->applications(accessibility) : std::vector<PublishedApplication>{};
}

std::optional<PublishedWindow> LoadedAccessibility::activeWindow() {
    Accessibility& accessibility = target();
    return loaded_ ? entry_->activeWindow(accessibility) : std::nullopt;
}

bool LoadedAccessibility::windowStillActive(const PublishedWindow& window) {
    Accessibility& accessibility = target();
    return loaded_ && entry_->windowStillActive(accessibility, window);
}

}  // namespace kiv::platform::atspi
