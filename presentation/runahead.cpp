// Run-ahead, switched off in this game's build: see runahead.h. No frame
// count is ever stored and no buffer is ever allocated.
#include "presentation/runahead.h"

#include "presentation/env_switch.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

void refuse(int frames) {
    fprintf(stderr, "[runahead] disabled by this game build; ignoring %d frame(s)\n", frames);
}

} // namespace

int snes_runahead_active(void) {
    return 0;
}

int snes_runahead_set_frames(int frames) {
    if (frames > 0) refuse(frames);
    return 0;
}

int snes_runahead_frames(void) {
    return 0;
}

void snes_runahead_set_capture(RunaheadCaptureFn *) {}

void snes_runahead_configure(void) {
    const char *value = snes_env_given(getenv("QUARNEL_RUNAHEAD"));
    if (value) snes_runahead_set_frames((int)snes_env_number(value, INT_MIN, INT_MAX));
}

void snes_runahead_shutdown(void) {}

int snes_runahead_run_frame(uint32_t) {
    return 0;
}
