#include "KivMacHelper/platform/macos/macos_platform.h"

namespace kiv::platform::macos {

Platform MacosPlatform::platform() {
    return {accessibility_, workspace_, pasteboard_, events_, clock_, console_, runControl_};
}

}  // namespace kiv::platform::macos
