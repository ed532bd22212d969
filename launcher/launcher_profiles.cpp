// The console profiles and the choice of one by system name (see
// launcher_profiles.h). The SNES profile is complete; the dormant profiles
// start from it and change what tells them apart. The PlayStation, Game Boy
// Advance and Nintendo DS profiles list their own pages. The other button
// names, pad-mode lists, screen kinds and page lists come with their binding
// modules and screens: until then those tables are null (the button count is
// kept, so the label tables have the right size; the screen-kind lists stay
// empty).
#include "launcher/launcher_profiles.h"

#include "launcher/launcher_records.h"

#include <initializer_list>
#include <stddef.h>
#include <strings.h>

// Twelve name and index pairs whose index equals their position, 0 for Up through 11 for Select;
// snes_profile points `pad_buttons` here with a count of 12 and the stub profiles inherit both, so
// this table and that count must change together.
const LauncherPadButton kSnesPadButtons[12] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
// With the SNES grid of 3 columns by 4 rows and cells listed column by column, this identity order
// puts indices 0..3 (Up, Down, Left, Right) in the first column, 4..7 (A, B, X, Y) in the second
// and 8..11 (L, R, Start, Select) in the third.
const int32_t kSnesGamepadBindOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Page lists carry no count: each ends with a null entry, and a reader walks until it meets it.
const char *const kPanelsDashboardCommon[] = {"game", "controller", nullptr};
const char *const kPanelsSettingsSnes[] = {"video", "audio", "hotkeys", nullptr};
// The same three pages as the SNES list but a separate array, which only the Master System and
// Virtual Boy profiles point at.
const char *const kPanelsSettingsStub[] = {"video", "audio", "hotkeys", nullptr};
const char *const kPanelsControllerCommon[] = {"controller_config", nullptr};
// Pattern lists, unlike page lists, have no terminator; their length travels in
// `file_pattern_count`, which snes_profile sets to 4 by hand.
const char *const kSnesRomPatterns[4] = {"*.sfc", "*.smc", "*.fig", "*.swc"};

namespace {

// Only the PlayStation, Game Boy Advance and Nintendo DS profiles reach these internal page lists.
const char *const kPanelsDashboardPsx[] = {"game", "controller", "save", nullptr};
const char *const kPanelsSettingsPsx[] = {"video", "audio", "system", "input", "hotkeys", nullptr};
const char *const kPanelsSettingsGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char *const kPanelsDashboardNds[] = {"game", "controller", "identity", nullptr};
const char *const kPanelsSettingsNds[] = {"video", "audio", "hotkeys", nullptr};

// Each count comes from the array's size through dormant's template parameter, so this list gives
// the PlayStation profile a `file_pattern_count` of 5 with no hand-kept number.
const char *const kPsxPatterns[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char *const kN64Patterns[] = {"*.z64", "*.n64", "*.v64"};
const char *const kNesPatterns[] = {"*.nes"};
const char *const kGenesisPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char *const kGbaPatterns[] = {"*.gba"};
// Both Game Boy lists hold the same two patterns in opposite orders; gameboy_profile accepts only
// arrays of exactly two, so a third pattern here stops compilation until that signature changes.
const char *const kGbcPatterns[] = {"*.gbc", "*.gb"};
const char *const kGbPatterns[] = {"*.gb", "*.gbc"};
const char *const kNdsPatterns[] = {"*.nds", "*.srl"};

// Sets one bit per listed number, e.g. {0, 2} gives 0b101 = 5; it is used only in constant
// expressions, where a number of 32 or more would be an invalid shift and stop compilation.
constexpr uint32_t hotkeys(std::initializer_list<int> bits) {
    uint32_t mask = 0;
    for (int bit : bits) mask |= 1u << bit;
    return mask;
}

// Bits 0..10 give 0x7FF and bits 14 and 15 add 0xC000, so the SNES mask is 0xC7FF; the basic mask
// stops at 0x7FF.
constexpr uint32_t kHotkeysSnes = hotkeys({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15});
constexpr uint32_t kHotkeysBasic = hotkeys({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

// Starts from a value-initialised record, so every field not set here is null or zero: no pad
// modes, analog or digital pad pictures, memory-card or disc hooks, screen kinds, renderer names,
// brand or wordmark. Being constexpr lets the constinit records below be built at compile time.
constexpr LauncherSystemProfile snes_profile() {
    LauncherSystemProfile p{};
    p.profile_id = "snes";
    p.system_name = "SUPER NINTENDO";
    p.binding_module_id = nullptr;
    p.media_noun = "ROM";
    p.pad_buttons = kSnesPadButtons;
    p.pad_button_count = 12;
    p.pad_image = "pad.tga";
    p.max_players = 2;
    p.binding_slots = 1;
    p.pad_bindings_on_page = 1;
    p.bind_grid_order = kSnesGamepadBindOrder;
    p.bind_grid_columns = 3;
    p.bind_grid_rows = 4;
    // A save kind of 1 gives the single battery-save row; only 2 selects memory-card slots.
    p.save_kind = 1;
    p.memcard_slots = 1;
    p.hotkey_mask = kHotkeysSnes;
    p.dashboard_panels = kPanelsDashboardCommon;
    p.settings_panels = kPanelsSettingsSnes;
    p.controller_panels = kPanelsControllerCommon;
    p.file_patterns = kSnesRomPatterns;
    p.file_pattern_count = 4;
    p.file_filter_desc = "SNES ROM (.sfc .smc .fig .swc)";
    return p;
}

// A dormant profile: the SNES values with another identity, button count,
// player cap and media filter; its own button names and pages come later.
template <size_t N>
constexpr LauncherSystemProfile dormant(const char *id, const char *name, int buttons, int players,
                                        const char *const (&patterns)[N], const char *filter) {
    // Copies the whole SNES record first, so whatever neither this function nor its caller
    // overrides (pad picture, grid size, save kind, hotkeys, dashboard and controller pages) stays
    // SNES.
    LauncherSystemProfile p = snes_profile();
    p.profile_id = id;
    p.system_name = name;
    p.binding_module_id = id;
    // The count set below stays non-zero while the names are null, so code reading a profile must
    // test this pointer, not the count, before indexing names.
    p.pad_buttons = nullptr;
    p.pad_button_count = buttons;
    p.max_players = players;
    // The grid stays 3 by 4 from SNES even though its order table is dropped; only the N64 profile
    // resizes it.
    p.bind_grid_order = nullptr;
    // Only the PlayStation, Game Boy Advance and Nintendo DS profiles put settings pages back, so
    // NES, Genesis, N64 and both Game Boys keep none.
    p.settings_panels = nullptr;
    p.file_patterns = patterns;
    p.file_pattern_count = static_cast<int32_t>(N);
    p.file_filter_desc = filter;
    return p;
}

// 24 buttons and 8 players equal kRedavaLauncherPadButtons and kRedavaLauncherPlayers, the widest
// the settings arrays go. Hotkey bits 0, 4, 7, 8, 9, 14, 15 and 17 make 0x2C391, the only mask
// here using bit 17.
constexpr LauncherSystemProfile psx_profile() {
    LauncherSystemProfile p = dormant("psx", "PLAYSTATION", 24, 8, kPsxPatterns,
                                      "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)");
    p.media_noun = "Disc";
    p.pad_analog_image = "pad_analog.tga";
    p.pad_digital_image = "pad_digital.tga";
    p.binding_slots = 2;
    p.save_kind = 2;
    p.memcard_slots = 2;
    p.disc_media = 1;
    p.disc_checklist = 1;
    p.hotkey_mask = hotkeys({0, 4, 7, 8, 9, 14, 15, 17});
    p.dashboard_panels = kPanelsDashboardPsx;
    p.settings_panels = kPanelsSettingsPsx;
    p.brand_image = "brand_psx.tga";
    return p;
}

// The 3 by 6 grid gives 18 cells, one per button, though dormant leaves `bind_grid_order` null; a
// null `dashboard_panels` drops the common dashboard every other profile keeps.
constexpr LauncherSystemProfile n64_profile() {
    LauncherSystemProfile p =
        dormant("n64", "NINTENDO 64", 18, 4, kN64Patterns, "N64 ROM (.z64 .n64 .v64)");
    p.pad_image = "pad_n64.tga";
    p.bind_grid_columns = 3;
    p.bind_grid_rows = 6;
    p.own_pak_list = 1;
    p.dashboard_panels = nullptr;
    p.wordmark_image = "wordmark_n64.tga";
    return p;
}

constexpr LauncherSystemProfile nes_profile() {
    LauncherSystemProfile p =
        dormant("nes", "NINTENDO ENTERTAINMENT SYSTEM", 8, 4, kNesPatterns, "NES ROM (.nes)");
    p.pad_image = "pad_nes.tga";
    p.hides_sample_rate = 1;
    p.brand_image = "brand_nes.tga";
    return p;
}

constexpr LauncherSystemProfile genesis_profile() {
    LauncherSystemProfile p = dormant("genesis", "SEGA GENESIS", 12, 4, kGenesisPatterns,
                                      "Sega Genesis ROM (.bin/.md/.gen/.smd)");
    p.pad_image = "pad_genesis.tga";
    p.brand_image = "brand_genesis.tga";
    return p;
}

// One player, and hotkey bits 0, 2 and 4..9, which make 0x3F5.
constexpr LauncherSystemProfile gba_profile() {
    LauncherSystemProfile p =
        dormant("gba", "GAME BOY ADVANCE", 10, 1, kGbaPatterns, "Game Boy Advance ROM (.gba)");
    p.pad_image = "pad_gba.tga";
    p.hotkey_mask = hotkeys({0, 2, 4, 5, 6, 7, 8, 9});
    p.settings_panels = kPanelsSettingsGba;
    return p;
}

// Shared by Game Boy and Game Boy Color: 8 buttons, 1 player and 2 keyboard bindings per button,
// with only identity, patterns and pictures differing.
constexpr LauncherSystemProfile gameboy_profile(const char *id, const char *name,
                                                const char *const (&patterns)[2],
                                                const char *filter, const char *pad,
                                                const char *brand) {
    LauncherSystemProfile p = dormant(id, name, 8, 1, patterns, filter);
    p.pad_image = pad;
    p.binding_slots = 2;
    p.brand_image = brand;
    return p;
}

constexpr LauncherSystemProfile nds_profile() {
    LauncherSystemProfile p =
        dormant("nds", "NINTENDO DS", 12, 1, kNdsPatterns, "Nintendo DS ROM (.nds .srl)");
    p.pad_image = "pad_nds.tga";
    p.hides_sample_rate = 1;
    p.dashboard_panels = kPanelsDashboardNds;
    p.settings_panels = kPanelsSettingsNds;
    p.brand_image = "brand_nds.tga";
    return p;
}

// Master System and Virtual Boy: SNES buttons and pages, no media filter.
constexpr LauncherSystemProfile stub_profile(const char *id, const char *name) {
    LauncherSystemProfile p = snes_profile();
    p.profile_id = id;
    p.system_name = name;
    p.hotkey_mask = kHotkeysBasic;
    p.settings_panels = kPanelsSettingsStub;
    p.file_patterns = nullptr;
    p.file_pattern_count = 0;
    p.file_filter_desc = nullptr;
    return p;
}

// Compares the whole string ignoring ASCII letter case: "super nintendo" matches "SUPER NINTENDO"
// but "SUPER NINTENDO 2" does not. `name` must not be null, which the caller ensures.
bool name_is(const char *name, const char *expected) {
    return strcasecmp(name, expected) == 0;
}

} // namespace

// constinit requires each record to be a compile-time constant, so code in other files that reads
// these records during its own static initialisation never sees them unbuilt; a builder that stops
// being constexpr fails compilation here.
constinit const LauncherSystemProfile kSystemProfileSnes = snes_profile();
constinit const LauncherSystemProfile kSystemProfilePsx = psx_profile();
constinit const LauncherSystemProfile kSystemProfileN64 = n64_profile();
constinit const LauncherSystemProfile kSystemProfileNes = nes_profile();
constinit const LauncherSystemProfile kSystemProfileGenesis = genesis_profile();
constinit const LauncherSystemProfile kSystemProfileGba = gba_profile();
constinit const LauncherSystemProfile kSystemProfileGbc =
    gameboy_profile("gbc", "GAME BOY COLOR", kGbcPatterns, "Game Boy Color ROM (.gbc/.gb)",
                    "pad_gbc.tga", "brand_gbc.tga");
constinit const LauncherSystemProfile kSystemProfileGb = gameboy_profile(
    "gb", "GAME BOY", kGbPatterns, "Game Boy ROM (.gb/.gbc)", "pad_gb.tga", "brand_gb.tga");
constinit const LauncherSystemProfile kSystemProfileNds = nds_profile();
constinit const LauncherSystemProfile kSystemProfile_smsgg = stub_profile("smsgg", "MASTER SYSTEM");
constinit const LauncherSystemProfile kSystemProfile_vb = stub_profile("vb", "VIRTUAL BOY");

const LauncherSystemProfile *launcher_profile_for_config(const RedavaLauncherCConfig *config) {
    if (!config) return &kSystemProfileSnes;
    // A null system name becomes empty, which matches no entry below, so it falls through to the
    // capability test.
    const char *name = config->system_name ? config->system_name : "";
    struct Choice {
        const char *name;
        const LauncherSystemProfile *profile;
    };
    // Several names lead to one profile: "genesis" and "SEGA GENESIS" to Genesis; "nintendo",
    // "FAMICOM" and "FAMICOM DISK SYSTEM" to NES. Comparisons are whole, so "GAME BOY" never
    // catches "GAME BOY COLOR" whatever the order.
    static const Choice kChoices[] = {
        {"PLAYSTATION", &kSystemProfilePsx},
        {"SUPER NINTENDO", &kSystemProfileSnes},
        {"NINTENDO 64", &kSystemProfileN64},
        {"SEGA GENESIS", &kSystemProfileGenesis},
        {"genesis", &kSystemProfileGenesis},
        {"GAME BOY ADVANCE", &kSystemProfileGba},
        {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes},
        {"nintendo", &kSystemProfileNes},
        {"FAMICOM", &kSystemProfileNes},
        {"FAMICOM DISK SYSTEM", &kSystemProfileNes},
        {"GAME BOY COLOR", &kSystemProfileGbc},
        {"GAME BOY", &kSystemProfileGb},
        {"NINTENDO DS", &kSystemProfileNds},
        {"MASTER SYSTEM", &kSystemProfile_smsgg},
        {"VIRTUAL BOY", &kSystemProfile_vb},
    };
    for (const Choice &choice : kChoices)
        if (name_is(name, choice.name)) return choice.profile;
    // Internal resolutions count only with both a positive count and a label array; a count
    // without labels does not pick PlayStation.
    const bool internal_resolutions =
        config->internal_resolution_count > 0 && config->internal_resolution_labels;
    // Example: an unknown name "ARCADE" with `bios_used` 1 gives PlayStation; the same name with
    // every one of these words zero gives SNES.
    if (config->pad_modes_offered || config->window_size_offered || config->renderer_offered ||
        config->bios_used || internal_resolutions)
        return &kSystemProfilePsx;
    return &kSystemProfileSnes;
}
