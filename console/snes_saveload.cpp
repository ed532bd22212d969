// Stream version of the machine's save-state section.
#include "console/snes_saveload.h"

static int s_saveload_version = kSnesSaveloadVersion;

void snes_saveload_set_version(int version) {
    s_saveload_version = version == 0 ? kSnesSaveloadVersion : version;
}

int snes_saveload_get_version(void) {
    return s_saveload_version;
}
