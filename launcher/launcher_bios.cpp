// The BIOS status of the launcher model (see launcher_bios.h).
#include "launcher/launcher_bios.h"

#include "launcher/launcher_model.h"

#include <stdio.h>

namespace {

void set_status(LauncherModel *model, const char *text) {
    snprintf(model->bios_status_text, sizeof(model->bios_status_text), "%s", text);
}

} // namespace

void launcher_model_refresh_bios_status(LauncherModel *model) {
    if (!model) return;
    model->bios_ok = model->bios_recognised = model->bios_needs_prepare = 0;
    model->bios_status_text[0] = '\0';
    model->bios_is_openbios = model->bios_rejected = 0;
    if (!model->bios_used) {
        model->bios_ok = 1;
        return;
    }
    const char *bios = model->settings.bios_path;
    BiosCheckResult result = {};
    int answer;
    if (model->bios_check_game_hook) {
        answer = model->bios_check_game_hook(model->bios_check_game_user, bios,
                                             model->rom_selected ? model->rom_path : "", &result);
    } else if (model->bios_check_hook) {
        answer = model->bios_check_hook(bios, &result);
    } else {
        if (!bios[0]) {
            model->bios_ok = 1;
            set_status(model, "Using OpenBIOS.");
        } else if (FILE *file = fopen(bios, "rb")) {
            fclose(file);
            model->bios_ok = 1;
        } else {
            set_status(model, "BIOS file not found.");
        }
        return;
    }
    result.status[sizeof(result.status) - 1] = '\0';
    if (!bios[0] && answer) {
        model->bios_is_openbios = result.openbios != 0;
        model->bios_ok = result.openbios || result.valid;
        model->bios_recognised = result.recognised != 0;
        const bool no_label = !model->required_bios_label || !model->required_bios_label[0];
        if (result.status[0])
            set_status(model, result.status);
        else if ((result.valid || result.openbios) && no_label)
            set_status(model, "Using OpenBIOS.");
        return;
    }
    if (!answer) {
        set_status(model, "BIOS verification failed.");
        return;
    }
    model->bios_is_openbios = result.openbios != 0;
    model->bios_ok = result.openbios || result.valid;
    model->bios_recognised = result.recognised != 0;
    model->bios_needs_prepare = result.needs_preparing != 0;
    set_status(model, result.status);
}
