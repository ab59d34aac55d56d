// The desktop on macOS: the backend over the system's frameworks, always there. Whether the
// helper may use accessibility and watch input is each command's question, answered through it.

#include "KivMacHelper/platform/macos/macos_platform.h"
#include "desktop.h"

namespace kiv {
namespace {

class MacosDesktop final : public platform::Backend {
public:
    platform::Platform platform() override { return macos_.platform(); }

private:
    platform::macos::MacosPlatform macos_;
};

}  // namespace

std::unique_ptr<platform::Backend> connectDesktop() {
    return std::make_unique<MacosDesktop>();
}

}  // namespace kiv
