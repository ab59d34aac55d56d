#pragma once
// The C frameworks the macOS backend calls: the system's own headers on a Mac; elsewhere our own
// declarations of exactly what the backend uses (declared/), which the tests' emulation of the
// frameworks defines.

#if defined(__APPLE__)
#include <ApplicationServices/ApplicationServices.h>
#else
#include "KivMacHelper/platform/macos/declared/accessibility_api.h"
#include "KivMacHelper/platform/macos/declared/core_foundation.h"
#include "KivMacHelper/platform/macos/declared/core_graphics.h"
#endif
