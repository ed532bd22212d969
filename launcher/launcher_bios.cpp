// The BIOS and setup gates of the launcher model (see launcher_bios.h).
#include "launcher/launcher_bios.h"

#include "host/host_paths.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"

#include <stdio.h>
#include <string.h>

namespace {

// Copies through "%s", so a '%' in the status text is printed as it is, and a longer text is cut
// to fit bios_status_text.
void set_status(LauncherModel *model, const char *text) {
    snprintf(model->bios_status_text, sizeof(model->bios_status_text), "%s", text);
}

// True only for a non-null pointer to a non-empty string, so null and "" are treated alike.
bool has_text(const char *text) {
    return text && text[0];
}

// The host's answer for `bios`: 1 with `result` filled, 0 for a refusal, -1
// without any hook.
int check_with_hooks(const LauncherModel *model, const char *bios, BiosCheckResult *result) {
    *result = BiosCheckResult{};
    // The per-game hook takes precedence over the plain hook; it is passed the selected ROM's
    // path, or "" when no ROM is selected.
    int answer;
    if (model->bios_check_game_hook)
        answer = model->bios_check_game_hook(model->bios_check_game_user, bios,
                                             model->rom_selected ? model->rom_path : "", result);
    else if (model->bios_check_hook)
        answer = model->bios_check_hook(bios, result);
    else
        return -1;
    // Terminates `status` in its last byte whatever the hook wrote, so a hook that filled all 160
    // bytes still yields a string that later copies stop inside.
    result->status[sizeof(result->status) - 1] = '\0';
    // Any nonzero hook answer becomes 1.
    return answer ? 1 : 0;
}

// The player's path made absolute (unchanged when it does not resolve in 259
// characters), cut to the setting's size.
void full_bios_path(const char *path, char *out, size_t size) {
    // An empty or null path is never resolved, so an empty choice stays empty and still means
    // OpenBIOS in the checks below.
    char full[260];
    if (has_text(path) && quarnel_abspath(path, full, sizeof(full)))
        safe_copy(out, size, full);
    else
        safe_copy(out, size, path);
}

// Clears the pending path and the rollback pair together; bios_previous_path only has meaning
// while the rollback is armed.
void drop_pending(LauncherModel *model) {
    model->bios_pending_path[0] = '\0';
    model->bios_rollback_armed = 0;
    model->bios_previous_path[0] = '\0';
}

// The path goes into the settings first, so the refresh checks the new BIOS, and the sidecars are
// written last with the refreshed state.
void take_bios(LauncherModel *model, const char *path) {
    safe_copy(model->settings.bios_path, sizeof(model->settings.bios_path), path);
    drop_pending(model);
    launcher_model_refresh_bios_status(model);
    lm_persist_setup_sidecars(model);
}

// A disc counts only when a ROM is selected, its path is non-empty and its size text is anything
// other than "--".
bool usable_disc(const LauncherModel *model) {
    return model->rom_selected && model->rom_path[0] && strcmp(model->rom_size_text, "--") != 0;
}

// Only systems whose profile has disc media can refuse; there, identity states 0 and 3 count as
// refused and every other state does not.
bool identity_refused(const LauncherModel *model) {
    const bool disc = model->system_profile && model->system_profile->disc_media;
    return disc && (model->disc_identity.state == 0 || model->disc_identity.state == 3);
}

} // namespace

void launcher_model_refresh_bios_status(LauncherModel *model) {
    if (!model) return;
    // All derived flags and the status are cleared first, so a failing check leaves nothing from
    // an earlier one.
    model->bios_ok = model->bios_recognised = model->bios_needs_prepare = 0;
    model->bios_status_text[0] = '\0';
    model->bios_is_openbios = model->bios_rejected = 0;
    if (!model->bios_used) {
        model->bios_ok = 1;
        return;
    }
    const char *bios = model->settings.bios_path;
    BiosCheckResult result;
    const int answer = check_with_hooks(model, bios, &result);
    // Without hooks: an empty path is OpenBIOS and passes, a readable file passes with no status
    // text, and anything else fails.
    if (answer < 0) {
        if (!bios[0]) {
            model->bios_ok = 1;
            set_status(model, "Using OpenBIOS.");
        } else if (lm_file_readable(bios)) {
            model->bios_ok = 1;
        } else {
            set_status(model, "BIOS file not found.");
        }
        return;
    }
    // An empty path that the hook accepted trusts the hook's flags; bios_needs_prepare stays 0
    // here, and the OpenBIOS text is only a fallback for an empty hook status when no BIOS label
    // is required.
    if (!bios[0] && answer) {
        model->bios_is_openbios = result.openbios != 0;
        model->bios_ok = result.openbios || result.valid;
        model->bios_recognised = result.recognised != 0;
        if (result.status[0])
            set_status(model, result.status);
        else if ((result.valid || result.openbios) && !has_text(model->required_bios_label))
            set_status(model, "Using OpenBIOS.");
        return;
    }
    // Also reached for an empty path that the hook refused, so OpenBIOS can fail verification too.
    if (!answer) {
        set_status(model, "BIOS verification failed.");
        return;
    }
    model->bios_is_openbios = result.openbios != 0;
    model->bios_ok = result.openbios || result.valid;
    model->bios_recognised = result.recognised != 0;
    model->bios_needs_prepare = result.needs_preparing != 0;
    // The hook's status is copied even when empty, which leaves bios_status_text empty.
    set_status(model, result.status);
}

void launcher_model_set_bios_path(LauncherModel *model, const char *path) {
    if (!model) return;
    // Sized to the settings field, so the resolved path is cut to what the setting can hold.
    char full[sizeof(model->settings.bios_path)];
    full_bios_path(path, full, sizeof(full));
    take_bios(model, full);
}

void launcher_model_request_bios_path(LauncherModel *model, const char *path) {
    if (!model) return;
    char candidate[sizeof(model->settings.bios_path)];
    full_bios_path(path, candidate, sizeof(candidate));
    // A non-empty choice is compared without regard to letter case, so "C:\BIOS\A.BIN" against a
    // current "c:\bios\a.bin" returns unchanged; an empty choice matches only when the current
    // path is already empty.
    if (candidate[0] ? lps_streq_ci(candidate, model->settings.bios_path)
                     : !model->settings.bios_path[0])
        return;
    BiosCheckResult result;
    const int answer = check_with_hooks(model, candidate, &result);
    // Without hooks, and for OpenBIOS, the choice is taken without any check.
    if (answer < 0 || !candidate[0]) {
        take_bios(model, candidate);
        return;
    }
    // A refusal is turned into a needs-preparing result, so an unverifiable file goes pending
    // instead of being rejected.
    if (answer == 0) {
        result = BiosCheckResult{};
        result.needs_preparing = 1;
        safe_copy(result.status, sizeof(result.status), "BIOS verification failed.");
    }
    // The settings keep the current BIOS, and no refresh runs, so only the status text and
    // bios_rejected change.
    if (!result.valid && !result.needs_preparing) {
        set_status(model, result.status[0] ? result.status : "That file is not a usable BIOS.");
        model->bios_rejected = 1;
        return;
    }
    if (result.needs_preparing) {
        safe_copy(model->bios_pending_path, sizeof(model->bios_pending_path), candidate);
        set_status(model, result.status[0]
                              ? result.status
                              : "This retail BIOS is not compiled into the current build. "
                                "Generate & rebuild to add it (or Use OpenBIOS).");
        // Outside the wizard the choice waits for the confirmation dialog, and the settings keep
        // the current BIOS.
        if (!model->wizard_open) {
            model->bios_confirm_open = 1;
            return;
        }
        // Inside the wizard the candidate is applied at once; the previous path is saved only on
        // the first arming, so a second pending choice still rolls back to the original BIOS.
        if (!model->bios_rollback_armed)
            safe_copy(model->bios_previous_path, sizeof(model->bios_previous_path),
                      model->settings.bios_path);
        safe_copy(model->settings.bios_path, sizeof(model->settings.bios_path), candidate);
        model->bios_rollback_armed = 1;
        // The refresh may leave no status text; the preparing message set above is then put back.
        char previous[sizeof(model->bios_status_text)];
        safe_copy(previous, sizeof(previous), model->bios_status_text);
        launcher_model_refresh_bios_status(model);
        if (!model->bios_status_text[0]) set_status(model, previous);
        return;
    }
    take_bios(model, candidate);
}

// Clears the dialog and the pending path but not an armed rollback; the refresh restores the
// status text that the request overwrote.
void launcher_model_bios_confirm_cancel(LauncherModel *model) {
    if (!model) return;
    model->bios_confirm_open = 0;
    model->bios_pending_path[0] = '\0';
    // A confirmation opened from the wizard returns to the wizard.
    if (model->regen_from_wizard) {
        model->wizard_open = 1;
        model->regen_from_wizard = 0;
    }
    launcher_model_refresh_bios_status(model);
}

// A BIOS applies only while one is in use and the last check did not find OpenBIOS.
int launcher_model_bios_applies(const LauncherModel *model) {
    return model && model->bios_used && !model->bios_is_openbios;
}

int launcher_model_bios_missing(const LauncherModel *model) {
    return launcher_model_bios_applies(model) && !model->bios_ok;
}

// Never blocks without a BIOS in use, during a job, without a usable disc, for a refused disc
// identity, or on OpenBIOS (empty path). Otherwise it blocks when preparing is needed, or when the
// BIOS is not usable and no BIOS label is required.
int launcher_model_bios_blocks_play(const LauncherModel *model) {
    if (!model || !model->bios_used || model->job_running || !usable_disc(model)) return 0;
    if (identity_refused(model) || !model->settings.bios_path[0]) return 0;
    return model->bios_needs_prepare || (!has_text(model->required_bios_label) && !model->bios_ok);
}

void launcher_model_bios_play_prompt(LauncherModel *model) {
    if (model) model->bios_play_prompt_open = 1;
}

void launcher_model_bios_play_cancel(LauncherModel *model) {
    if (model) model->bios_play_prompt_open = 0;
}

void launcher_model_bios_play_use_openbios(LauncherModel *model) {
    if (!model) return;
    model->bios_play_prompt_open = 0;
    // The empty path is taken directly by the request (no hook check), unless the settings already
    // hold OpenBIOS.
    launcher_model_request_bios_path(model, "");
}

int launcher_model_setup_media_confirm_only(const LauncherModel *model) {
    return model && model->pipeline_wired && !model->setup_required &&
           (model->generate_hook || model->generate_progress_hook);
}

// Requires a non-empty BIOS path, so OpenBIOS never needs a regeneration.
int launcher_model_setup_needs_bios_regen(const LauncherModel *model) {
    return model && model->pipeline_wired && model->bios_used && model->settings.bios_path[0] &&
           model->bios_needs_prepare;
}

int launcher_model_bios_prepare_available(const LauncherModel *model) {
    return model && model->pipeline_wired && model->bios_prepare_hook;
}

const char *launcher_model_bios_prepare_title(const LauncherModel *model) {
    // The host's text is used when set and non-empty; a null model also gets the default.
    return model && has_text(model->bios_prepare_title) ? model->bios_prepare_title
                                                        : "Prepare this BIOS";
}

const char *launcher_model_bios_prepare_note(const LauncherModel *model) {
    return model && has_text(model->bios_prepare_note)
               ? model->bios_prepare_note
               : "This BIOS is not part of the build yet. Preparing it compiles a backend from "
                 "your own image on this machine, once; no disc or rebuild is needed. Or switch "
                 "back to OpenBIOS to play now.";
}

const char *launcher_model_bios_prepare_button(const LauncherModel *model) {
    return model && has_text(model->bios_prepare_button) ? model->bios_prepare_button
                                                         : "Prepare BIOS";
}

// Checks run in order and the first reason wins. With a prepare hook only a running job blocks;
// the generate and disc checks apply only without it.
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *model) {
    if (!launcher_model_setup_needs_bios_regen(model)) return nullptr;
    if (model->job_running) return "Wait for the current job to finish";
    if (model->bios_prepare_hook) return nullptr;
    if (!model->generate_hook && !model->generate_progress_hook)
        return "Generate is unavailable (project/SDK not found)";
    if (!usable_disc(model)) return "Select a disc image first";
    // For a set of two or more discs every disc must be located; with 3 discs and 2 ready this
    // blocks.
    if (model->disc_count >= 2 && launcher_model_discs_ready_count(model) < model->disc_count)
        return "Locate every disc of the set first";
    if (identity_refused(model)) return "Disc image not accepted";
    return nullptr;
}

int launcher_model_can_start_bios_regen(const LauncherModel *model) {
    return launcher_model_setup_needs_bios_regen(model) &&
           !launcher_model_setup_bios_regen_blocker(model);
}
