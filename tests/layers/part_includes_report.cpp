// Compiled against the Parts' view of the sources: builds, the layers below are there.
#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/report/answer.h"
#include "KivMacHelper/text/characters.h"
