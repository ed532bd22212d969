// The first-run setup wizard: the modal "First-run setup" that leads the
// player through installing the build tools and choosing the game media
// (and generating the native build from it) before the dashboard, and the
// modal "Setup progress" that stands in for it while a background job runs.
//
// The wizard keeps no state of its own: it reads the model, enables its
// buttons by the launcher core's gates and calls the core's operations; the
// jobs run on the core's worker, which the wizard polls once per frame. The
// page shell calls draw_setup_wizard_modal before every other modal.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>

struct LauncherModel;
struct LauncherTheme;

// Once per frame: polls the job while the wizard is open or a job runs,
// then draws the progress modal while a job runs, else the wizard while the
// model keeps it open. Nothing without a wired rebuild pipeline.
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme &theme);
// Opens and draws "Setup progress" for the running job.
void draw_setup_progress_modal(LauncherModel *model, const LauncherTheme &theme);

// The console family the media page words its texts for, from the host's
// console name (letters in any case, first match wins).
enum SetupSystemKind {
    kSetupSystemGeneric = 0,
    kSetupSystemPlayStation,
    kSetupSystemGameBoyAdvance,
    kSetupSystemSnes,
};
SetupSystemKind setup_system_kind(const char *system_name);

// The progress message as the two-line block shows it: the message (at most
// 259 bytes of it, ended on a whole character) when `height_of` says it fits
// `max_height`, else its longest prefix of whole UTF-8 characters that fits
// with "…" after it (found by binary search; "…" alone when no prefix does).
std::string setup_progress_fit(const char *message, float max_height,
                               const std::function<float(const std::string &)> &height_of);
// Whether the progress message is drawn in the warning colour: it begins
// with "WARNING", or contains "Do not close" or "DO NOT".
bool setup_progress_is_warning(const char *message);

// Why the media page's confirm button is disabled, written into `out` (empty
// when no reason applies).
void setup_confirm_hint(const LauncherModel *model, char *out, size_t out_size);
