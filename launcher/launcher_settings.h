// The launcher's share of config.ini: 26 keys read into the settings record
// before the launcher window opens and written back, one key at a time, when
// it has closed. One static table, kSettings, names each key's section,
// field, kind, range and the host capability word that gates it; table order
// is write order. Only the SNES road uses the table: for any other system
// name both routines do nothing.
#pragma once

#include "launcher/launcher_records.h"

#include <stddef.h>
#include <stdint.h>

enum LauncherSettingKind {
    kSettingInteger = 0,
    kSettingBoolean = 1,
    kSettingText = 2,
    kSettingOutputMethod = 3, // "SDL", "SDL-Software", "OpenGL"
    kSettingVsync = 4,        // 1 "1", 2 "0", 3 "adaptive"
    kSettingDisplayAspect = 5 // "4:3", "8:7", "1:1"
};

struct LauncherSettingRow {
    const char *section;
    const char *key;
    size_t offset;                        // of the field in RedavaLauncherCSettings
    size_t size;                          // 4 for numbers, the array length for texts
    int32_t RedavaLauncherCConfig::*gate; // null: always read and written
    LauncherSettingKind kind;
    int32_t min, max;
};

extern const LauncherSettingRow kSettings[26];

// 1 when the configuration's system name is "SUPER NINTENDO" (any case).
int launcher_settings_supported(const RedavaLauncherCConfig *config);

// Reads the table's keys from `config_path` (or "config.ini") into
// `settings`; lines that do not parse, gated-off keys and unknown keys are
// skipped, an unreadable file changes nothing.
void launcher_settings_load(RedavaLauncherCSettings *settings, const RedavaLauncherCConfig *config);

// Whether launcher_settings_save would write a key of the table for these two
// records (gates left aside).
bool launcher_settings_differ(const RedavaLauncherCSettings *current,
                              const RedavaLauncherCSettings *before);

// Writes each key whose value in `current` differs from `snapshot` (texts
// holding a line break are never written), then [GamepadMap]
// EnableGamepad1/2 for a player whose source changed. Returns the number of
// keys written.
int launcher_settings_save(const RedavaLauncherCSettings *current,
                           const RedavaLauncherCSettings *snapshot,
                           const RedavaLauncherCConfig *config);
