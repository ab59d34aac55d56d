#pragma once
// The workspace and the pasteboard as AppKit answers them (appkit.h): each call is one question
// to it, passed on unchanged.

#include "KivMacHelper/platform/pasteboard.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::macos {

class MacosWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(ProcessId pid) override;
    bool activate(ProcessId pid, ActivationOptions options) override;
    std::optional<std::string> mainBundleIdentifier() override;
    Point mouseLocation() override;
};

// The general pasteboard, whose server keeps the item after the run: nothing to hand over.
class MacosPasteboard final : public Pasteboard {
public:
    std::int64_t clearContents() override;
    bool setString(std::string_view string, std::string_view type) override;
    bool setData(std::string_view bytes, std::string_view type) override;
};

}  // namespace kiv::platform::macos
