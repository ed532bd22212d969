// The host configuration: the settings record `g_config` read from config.ini
// and config.local.ini, the key map (key with modifiers -> host command) and
// the gamepad map (pad button with held buttons -> host command), and the
// writer that stores the program's own changes back into config.ini.
//
// Reading is line-based INI: every diagnostic goes to standard error and a
// value that does not parse leaves the earlier value in place. Every file text
// read stays allocated for the whole run because `Shader` points into it.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct HostConfig {
    struct {
        int32_t width, height; // 0 x 0 means "Auto"
    } WindowSize;
    bool NewRenderer;
    bool IgnoreAspectRatio;
    uint8_t DisplayAspect; // 0 "4:3", 1 "8:7", 2 "1:1"
    uint8_t Fullscreen;    // 0 windowed, 1 desktop, 2 with a mode change
    uint8_t WindowScale;
    bool EnableAudio;
    bool LinearFiltering;
    uint8_t OutputMethod; // 0 SDL renderer, 1 SDL software renderer, 2 OpenGL
    uint16_t AudioFreq;
    uint8_t AudioChannels;
    uint16_t AudioSamples;
    bool Autosave;
    bool NoSpriteLimits;
    bool Widescreen;
    bool DisplayPerfInTitle;
    bool DisableFrameDelay;
    bool SkipLauncher;
    bool ExposeCoverageMod;
    int32_t CoverageCapture; // -1 not set, 0 off, 1 on
    char PlayerName[64];
    char RewindGesture[64];
    char LauncherGesture[64];
    bool FrameBlend;
    uint8_t VSync; // 0 off, 1 on, 2 adaptive
    struct {
        bool Enabled;
        int32_t Depth;
        int32_t Interval;
    } Rewind;
    int32_t RunAhead;
    char Renderer[32];
    int32_t Volume;     // 0..100
    char *config_text;  // text of the last file read
    const char *Shader; // null when empty
    bool EnableGamepad1, EnableGamepad2;
    int32_t SourceP1, SourceP2; // 0 none, 1 keyboard, 2 gamepad
    int32_t GamepadDeadzone;
    uint8_t keyboard_controls; // bit 0: player 1's Up has a key, bit 1: player 2's
};

extern HostConfig g_config;

// Host command ids the configuration binds keys and buttons to.
enum {
    kCmdControls = 1,
    kCmdControlsP2 = 13,
    kCmdLoad = 25,
    kCmdSave = 45,
    kCmdFullscreen = 65,
    kCmdReset = 66,
    kCmdPause = 67,
    kCmdPauseDimmed = 68,
    kCmdTurbo = 69,
    kCmdWindowBigger = 70,
    kCmdWindowSmaller = 71,
    kCmdDisplayPerf = 72,
    kCmdToggleRenderer = 73,
    kCmdToggleWidescreen = 74,
    kCmdVolumeUp = 75,
    kCmdVolumeDown = 76,
    kCmdSaveStateMenu = 77,
    kCmdRewind = 78,
    kCmdScreenshot = 79,
    kCmdOpenLauncher = 80,
};

// Section ids of HandleIniConfig.
enum {
    kSectionKeyMap = 0,
    kSectionGraphics = 1,
    kSectionSound = 2,
    kSectionGeneral = 3,
    kSectionFeatures = 4,
    kSectionGamepadMap = 5,
    kSectionNetplay = 6,
    kSectionController = 7,
    kSectionControllerProfile = 8,
    kSectionVideo = 9,
    kSectionRewind = 10,
    kSectionDiagnostics = 11,
};

// Gamepad button ids: SDL's button numbers 0..14, 15 and 16 the triggers;
// player 2's ids are 17 higher.
enum { kGamepadButtonsPerPlayer = 17, kGamepadButtonIds = 34 };

// ---- Reading (config_reader.cpp) ---------------------------------------------

// The start-up reading: built-in defaults, then `path` (null: "config.ini"),
// then "config.local.ini" of the working directory over it, then the default
// keys and pad buttons of every command group no file named.
void ParseConfigFile(const char *path);
// Reads one file with its include lines; false when it cannot be read.
bool ParseOneConfigFile(const char *path, int depth);
// Applies one key of a section; false when the key cannot be applied.
bool HandleIniConfig(int section, const char *key, char *value);
// The settings a config.ini holding only `text` gives at start-up (built-in
// defaults, then the text's keys, without its includes, key map and pad
// map) into `*out`, and whether it names SourceP1 and SourceP2. `g_config`,
// the maps and the reading's other state are left as they were; the text is
// copied and kept for the run (Shader may point into it).
void ConfigSettingsOfText(const char *text, HostConfig *out, bool source_named[2]);
// Re-reads one section of `path` (null: "config.ini") and "config.local.ini".
// With `skip_pad_settings`, EnableGamepad1/2 and GamepadDeadzone are left out.
void ReloadSection(const char *path, const char *header, int section, bool skip_pad_settings);
void ConfigReloadKeyMap(const char *path);
void ConfigReloadGamepadMap(const char *path);

// One bound item of a [KeyMap] or [GamepadMap] line, as the reading binds it.
struct ConfigBinding {
    const char *key;   // the line's key ("Load")
    int item;          // the item's place in the line, 0 first
    int command;       // the command it binds (0 for the Null key)
    uint16_t key_code; // [KeyMap]: the encoded key (see ConfigEncodeKeyName)
    int button;        // [GamepadMap]: the pad button id (player 2's for ControlsP2)
    uint32_t held;     // [GamepadMap]: the buttons held with it
    bool by_default;   // [KeyMap]: a default key of a line no file has
};
typedef void (*ConfigBindingVisit)(const ConfigBinding *binding, void *user);
// Calls `visit` for each item of the [KeyMap] (`section` kSectionKeyMap) or
// [GamepadMap] (kSectionGamepadMap) lines of `path` (null: "config.ini"),
// then of "config.local.ini", that the reading would bind: items it cannot
// read are left out. [KeyMap] then goes on with the default keys the
// reading adds for the lines neither file has (`by_default` set, `key` the
// line's name). Binds nothing and prints nothing; an unreadable file gives
// no items of its own.
void ConfigEachBinding(const char *path, int section, ConfigBindingVisit visit, void *user);
// The command a [KeyMap] key of one command binds ("Rewind": kCmdRewind);
// -1 for an unknown key or a key of a group (Controls, Load, Save, Null).
int ConfigCommandOfKey(const char *key);
// The key item the reading binds `command` to when no file names its line
// ("F12" for kCmdRewind, "F8" under the save-state-menu layout); null when
// the command has no default key.
const char *ConfigDefaultKeyItem(int command);
// A command as config.ini names it, into `out`: the key of a one-command
// line ("Turbo"), "Load slot 5" or "Save slot 5" for a slot (counted from
// 1 as the save-state browser counts them: the fifth key of the Load line,
// F5, whose file is saves/save4.sav), "Controls A" or "ControlsP2 A" for a
// controller button.
void ConfigCommandName(int command, char *out, size_t size);
// Parses a [GamepadMap] item "Name+...+Name" into the last name's button id
// and the mask of the others; false for an unknown name.
bool ConfigParsePadItem(const char *item, int *button, uint32_t *held);

// A value for a 16-bit field (AudioFreq, AudioSamples), or 0 when it lies
// outside 0..65535: the host then applies its fallback in place of a value
// cut to 16 bits that could pass its range check.
uint16_t ConfigU16OrZero(int value);

bool ConfigKeyMapMigrated(void);
bool ConfigDeadzoneMigrated(void);
// Makes the writer store the [Rewind] keys.
void ConfigEnableRewindKeys(void);
bool ConfigRewindKeysEnabled(void);
// Whether a file gave SourceP1 (player 0) or SourceP2 (player 1).
bool ConfigHasPlayerSource(int player);
// Default-key layouts, applied before the first read.
void ConfigUseStateMenuDefaults(void);
void ConfigUseInGameLauncherDefaults(void);

// ---- Key and gamepad maps (config_bindings.cpp) -------------------------------

// The command of an SDL keycode with SDL's modifier state; 0 when unbound.
int FindCmdForSdlKey(int32_t keycode, uint16_t modifier_state);
// The command of button 0..33 with `held` buttons down; 0 when unbound.
int FindCmdForGamepadButton(int button, uint32_t held);
// Adds an encoded key; false when the key is taken (see ConfigKeysClash).
bool KeyMapHash_Add(uint16_t key, uint16_t command);
// Whether the key map refuses a key for `command` that `held` has already
// ("Duplicate key"): always, except between a save or load slot and an
// overlay command (SaveStateMenu, Rewind), which take the key from the slot.
bool ConfigKeysClash(int held, int command);
void GamepadMap_Add(int button, uint32_t held_mask, uint16_t command);
// Empties a map (the reader starts and reloads from empty maps).
void KeyMapHash_Clear(void);
void GamepadMap_Clear(void);
// Encodes "Shift+Ctrl+Alt+<SDL key name>" (prefixes any case, any order) into
// the key map's 16-bit key; false when the key name is unknown. `name_out`,
// when given, receives the key name after the prefixes.
bool ConfigEncodeKeyName(const char *item, uint16_t *key_out, const char **name_out);

// ---- Writing (config_writer.cpp) --------------------------------------------

// Stores the program's settings into `path` (null: "config.ini"), keeping every
// other line of the file; written through a temporary file and a rename. A
// file this process's user may not write is left as it is, with a line on
// standard error.
void WriteConfigFile(const char *path);

// The default config.ini text, and the variant with the save-state-menu keys.
extern const char kDefaultConfigIniContent[];
// Writes the save-state-menu variant of the default text into `out`; false
// when it does not fit.
bool ConfigStateMenuDefaultText(char *out, int size);
