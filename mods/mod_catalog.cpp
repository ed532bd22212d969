// The empty mod catalog: see mod_catalog.h.
#include "mods/mod_catalog.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

char s_last_error[256];

int fail(const char *reason) {
    snprintf(s_last_error, sizeof(s_last_error), "%s", reason);
    return 0;
}

} // namespace

int snes_mod_runtime_initialize_c(const char *, const char *, const char *) {
    s_last_error[0] = 0;
    return 1;
}

int snes_mod_runtime_commit_c(const char *) {
    s_last_error[0] = 0;
    // No enabled feature names an MSU-1 pack.
    if (setenv("QUARNEL_MSU1", "", 1) != 0) return fail("cannot clear MSU-1 resource environment");
    return 1;
}

const char *snes_mod_runtime_last_error_c(void) {
    return s_last_error;
}

const RedavaLauncherCModProvider *snes_mod_runtime_launcher_provider_c(void) {
    return nullptr;
}
