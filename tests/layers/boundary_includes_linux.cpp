// Compiled against the boundary's own view: must not build, the words only the Linux backends
// share sit below the boundary's folder, not in it.
#include "KivMacHelper/platform/linux/keysyms.h"
