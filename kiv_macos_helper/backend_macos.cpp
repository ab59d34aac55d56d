// The desktop on macOS: the backend over the system's frameworks, always there. Whether the
// helper may use accessibility and listen to input is each command's question, asked through it.

#include "KivMacHelper/platform/macos/macos_platform.h"
#include "desktop.h"

namespace kiv {

std::unique_ptr<platform::Backend> connectDesktop() {
    return std::make_unique<platform::macos::MacosPlatform>();
}

}  // namespace kiv
