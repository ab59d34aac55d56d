// Compiled against a backend's view of the sources: must not build, a backend knows only the
// boundary and text.
#include "KivMacHelper/context/terminal_apps.h"
