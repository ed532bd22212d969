// Console profiles: one static, read-only record per console the launcher
// library can front (names, media, bindable buttons, pictures, file patterns,
// page panels, per-console switches), and the choice of one by the host's
// system name. This program's host names "SUPER NINTENDO", so the SNES
// profile is the live one; the others stay selectable and carry only the
// values that tell them apart.
#pragma once

#include <stdint.h>

struct LauncherModel;
struct RedavaLauncherCConfig;

struct LauncherPadButton {
    const char *name;
    int32_t index;
};

struct LauncherPadMode {
    int32_t id;
    const char *label;
    int32_t button_count;
};

// Dormant profiles may have null `pad_buttons` beside a non-zero count: their
// button names come with their binding modules.
struct LauncherSystemProfile {
    const char *profile_id; // "snes", "psx", ...: picks the binding module
    const char *system_name;
    const char *binding_module_id; // null: the generic key bindings
    const char *media_noun;        // "ROM", "Disc"
    const LauncherPadButton *pad_buttons;
    int32_t pad_button_count;
    const char *pad_image;
    const char *pad_analog_image;  // null without pad modes
    const char *pad_digital_image; // null without pad modes
    int32_t max_players;           // caps the host's player count
    int32_t binding_slots;         // keyboard bindings per button, 1 or 2
    int32_t pad_bindings_on_page;  // the controller page lists pad bindings
    const LauncherPadMode *pad_modes;
    int32_t pad_mode_count;
    const int32_t *bind_grid_order; // cells listed column by column
    int32_t bind_grid_columns;
    int32_t bind_grid_rows;
    int32_t own_pak_list; // lists its own controller paks
    int32_t save_kind;    // 2 memory-card slots, else one battery-save row
    int32_t memcard_slots;
    // Block usage of a card slot that was not inspected; null when none.
    int (*memcard_usage)(LauncherModel *model, int slot);
    int32_t disc_checklist;          // the disc verification checklist
    int32_t widescreen_cells_option; // the widescreen_cells setting applies
    int32_t disc_media;              // the medium is a disc image
    // Identifies a disc image into the model's disc identity; null when none.
    int (*disc_identify)(LauncherModel *model, const char *path);
    uint32_t hotkey_mask;                // bit i: hotkey i (of 18) is offered
    const char *const *dashboard_panels; // null-terminated panel ids
    const char *const *settings_panels;
    const char *const *controller_panels;
    const char *const *screen_kind_names;
    int32_t screen_kind_count;
    const char *const *file_patterns;
    int32_t file_pattern_count;
    const char *file_filter_desc;
    const char *const *renderer_names; // names of renderers 0 and 1, or null
    int32_t hides_sample_rate;         // the audio panel hides its rate row
    const char *brand_image;
    const char *wordmark_image;
};

extern const LauncherSystemProfile kSystemProfileSnes;
extern const LauncherSystemProfile kSystemProfilePsx;
extern const LauncherSystemProfile kSystemProfileN64;
extern const LauncherSystemProfile kSystemProfileNes;
extern const LauncherSystemProfile kSystemProfileGenesis;
extern const LauncherSystemProfile kSystemProfileGba;
extern const LauncherSystemProfile kSystemProfileGbc;
extern const LauncherSystemProfile kSystemProfileGb;
extern const LauncherSystemProfile kSystemProfileNds;
extern const LauncherSystemProfile kSystemProfile_smsgg;
extern const LauncherSystemProfile kSystemProfile_vb;

extern const LauncherPadButton kSnesPadButtons[12];
extern const int32_t kSnesGamepadBindOrder[12];
extern const char *const kPanelsDashboardCommon[];
extern const char *const kPanelsSettingsSnes[];
extern const char *const kPanelsSettingsStub[];
extern const char *const kPanelsControllerCommon[];
extern const char *const kSnesRomPatterns[4];

// The profile for a configuration record (null: no configuration at all):
// the system name compared whole and without letter case, first match wins;
// an unknown or missing name gives the PlayStation profile when the host
// offers pad modes, a window size, a renderer choice, a BIOS or internal
// resolutions, else the SNES profile.
const LauncherSystemProfile *launcher_profile_for_config(const RedavaLauncherCConfig *config);
