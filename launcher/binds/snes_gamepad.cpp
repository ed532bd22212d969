// The SNES pad bindings in config.ini: [GamepadMap] Controls/ControlsP2 and
// the per-pad [Controller.<GUID>] profiles (see snes_gamepad.h).
#include "launcher/binds/snes_gamepad.h"

#include "launcher/binds/launcher_bind_holders.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_ini.h"
#include "launcher/binds/launcher_ini_lines.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

// These are the defaults in the order the Controls line holds its slots, not the order the screen
// shows them in.
const char *const kSnesGamepadDefaultControls[kSnesGamepadSlots] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb",
};

// Maps a screen button to its Controls slot: screen button 4 reads slot 6 ("B"), and screen button
// 10 reads slot 5 ("Start").
const int kSnesUiToGamepadConfig[kSnesGamepadSlots] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

namespace {

enum {
    // snprintf cuts "Controller." plus the GUID to 95 characters.
    kSectionSize = 96,
    // Used by snes_gamepad_apply_profile when a profile stores no Deadzone.
    kDefaultDeadzone = 10,
};

// Indexed by the code a kind 1 capture reports, 0 to 14.
const char *const kButtonTokens[15] = {
    "A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",     "L3",
    "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight",
};

// Player 0 gets "Controls" and any other player gets "ControlsP2".
const char *map_key(int player) {
    return player == 0 ? "Controls" : "ControlsP2";
}

// Needs `size` of at least 1; the text need not end in a NUL, and the copy always gets one.
void copy_cut(char *out, size_t size, std::string_view text) {
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), length);
    out[length] = 0;
}

void profile_section(const char *guid, char out[kSectionSize]) {
    snprintf(out, kSectionSize, "Controller.%s", guid);
}

const char *pad_guid(const LauncherModel *model, int player) {
    return model->settings.pad_guid[player];
}

// Keeps a deadzone within 0..100: -5 becomes 0 and 250 becomes 100.
int clamp_deadzone(long value) {
    return value < 0 ? 0 : value > 100 ? 100 : (int)value;
}

// Every profile operation needs a pad with a GUID.
bool has_guid(const LauncherModel *model, int player) {
    // The player range is checked before pad_guid indexes the model.
    return model && player >= 0 && player <= 1 && pad_guid(model, player)[0];
}

// The 12 tokens joined by ", ", cut to 767 characters.
std::string join_tokens(const SnesGamepadTokens tokens) {
    std::string text;
    for (int i = 0; i < kSnesGamepadSlots; i++) {
        if (i) text += ", ";
        text += tokens[i];
    }
    if (text.size() > kSnesGamepadValueSize - 1) text.resize(kSnesGamepadValueSize - 1);
    return text;
}

} // namespace

// The defaults go in first, so a missing file, a missing line or a short list leaves the remaining
// slots at their defaults.
void snes_gamepad_read_config_order(int player, SnesGamepadTokens tokens) {
    for (int i = 0; i < kSnesGamepadSlots; i++)
        snprintf(tokens[i], kSnesGamepadTokenSize, "%s", kSnesGamepadDefaultControls[i]);
    const std::string_view key = map_key(player);
    bool in_map = false;
    launcher_ini_each_line(launcher_binds_config_path(), [&](std::string_view line) {
        // Only '#' marks a comment here; snes_profile_get also skips ';'.
        if (line[0] == '#') return true;
        if (line[0] == '[') {
            in_map = launcher_ini_header_is(line, "GamepadMap");
            return true;
        }
        size_t equals = line.find('=');
        if (!in_map || equals == std::string_view::npos) return true;
        // The key must match in full, ignoring case, so "controls" matches Controls while
        // ControlsP2 never does.
        if (!launcher_ini_equal_folded(launcher_ini_trim_end(line.substr(0, equals)), key))
            return true;
        std::string_view value = line.substr(equals + 1);
        value = value.substr(0, value.find('#'));
        // The pieces fill the slots in order: "DpadUp, DpadDown" sets slots 0 and 1, slots 2 to 11
        // keep their defaults, pieces after the twelfth are ignored, and "A,,B" leaves slot 1
        // empty.
        for (int slot = 0; slot < kSnesGamepadSlots; slot++) {
            size_t comma = value.find(',');
            std::string_view piece = value.substr(0, comma);
            piece = launcher_ini_trim_end(launcher_ini_trim_start(piece), true);
            copy_cut(tokens[slot], kSnesGamepadTokenSize, piece);
            if (comma == std::string_view::npos) break;
            value = value.substr(comma + 1);
        }
        // Stops at the first matching line, so here the first line wins.
        return false;
    });
}

void snes_gamepad_write_config_order(int player, const SnesGamepadTokens tokens) {
    // The writer's result is not used; a refused or failed write is noted by the INI writer for
    // the screens.
    launcher_ini_kv_write(launcher_binds_config_path(), "GamepadMap", map_key(player),
                          join_tokens(tokens).c_str());
}

// Resetting writes the full default list rather than removing the line.
void snes_gamepad_reset_player(int player) {
    SnesGamepadTokens tokens;
    for (int i = 0; i < kSnesGamepadSlots; i++)
        snprintf(tokens[i], kSnesGamepadTokenSize, "%s", kSnesGamepadDefaultControls[i]);
    snes_gamepad_write_config_order(player, tokens);
}

// A kind 1 code in 0..14 gives its button token; kind 2 gives "L2" or "R2" only for codes 4 and 5
// with a value of 0 or more; anything else gives null.
const char *snes_gamepad_capture_token(int kind, int code, int value) {
    if (kind == 1 && code >= 0 && code < 15) return kButtonTokens[code];
    if (kind == 2 && value >= 0 && code == 4) return "L2";
    if (kind == 2 && value >= 0 && code == 5) return "R2";
    return nullptr;
}

bool snes_gamepad_input_taken(int player, int button, int kind, int code, int value, char *line,
                              size_t line_size) {
    if (player < 0 || player > 1 || button < 0 || button >= kSnesGamepadSlots || !line)
        return false;
    // Returns true only when the capture has a token and launcher_pad_holder names its holder;
    // `line` then reads, for example, "L2 is already used by ...".
    const char *token = snes_gamepad_capture_token(kind, code, value);
    char holder[64];
    if (!token ||
        !launcher_pad_holder(launcher_binds_config_path(), player, token, holder, sizeof holder))
        return false;
    char label[32];
    snes_gamepad_label(token, label);
    snprintf(line, line_size, "%s is already used by %s", label, holder);
    return true;
}

// The lookup ignores case, so "lb" shows as "L1"; any token not in the table, such as "A", is
// shown as it is, cut to 31 characters.
void snes_gamepad_label(const char *token, char out[32]) {
    static const struct {
        const char *token, *label;
    } kLabels[] = {
        {"DpadUp", "D-Pad Up"},
        {"DpadDown", "D-Pad Down"},
        {"DpadLeft", "D-Pad Left"},
        {"DpadRight", "D-Pad Right"},
        {"Lb", "L1"},
        {"L1", "L1"},
        {"Rb", "R1"},
        {"R1", "R1"},
        {"L2", "L2"},
        {"R2", "R2"},
        {"L3", "L3"},
        {"R3", "R3"},
        {"Back", "Back"},
        {"Guide", "Guide"},
        {"Start", "Start"},
    };
    for (const auto &entry : kLabels) {
        if (launcher_ini_equal_folded(token, entry.token)) {
            snprintf(out, 32, "%s", entry.label);
            return;
        }
    }
    snprintf(out, 32, "%s", token);
}

void snes_gamepad_fill_labels(LauncherModel *model, int player) {
    SnesGamepadTokens tokens;
    snes_gamepad_read_config_order(player, tokens);
    for (int i = 0; i < kSnesGamepadSlots; i++) {
        // Each screen button reads its slot through kSnesUiToGamepadConfig, and an empty token
        // shows as "(unbound)".
        const char *token = tokens[kSnesUiToGamepadConfig[i]];
        char *cell = model->pad_labels[player][i];
        if (token[0])
            snes_gamepad_label(token, cell);
        else
            snprintf(cell, kLauncherLabelChars, "(unbound)");
    }
}

void snes_gamepad_set_button(LauncherModel *model, int player, int button, int kind, int code,
                             int value) {
    if (!model || player < 0 || player > 1 || button < 0 || button >= kSnesGamepadSlots) return;
    const char *token = "";
    // Kind 0 clears the button with an empty token, while a capture with no token changes neither
    // the file nor the label.
    if (kind != 0) {
        token = snes_gamepad_capture_token(kind, code, value);
        if (!token) return;
    }
    SnesGamepadTokens tokens;
    // The whole list is read, one slot is replaced and all 12 are written back, so the other slots
    // keep their values; slots that were missing are written out as defaults.
    snes_gamepad_read_config_order(player, tokens);
    snprintf(tokens[kSnesUiToGamepadConfig[button]], kSnesGamepadTokenSize, "%s", token);
    snes_gamepad_write_config_order(player, tokens);
    // The label is set from the token itself and not read back from the file, whatever the write
    // returned.
    char *cell = model->pad_labels[player][button];
    if (token[0])
        snes_gamepad_label(token, cell);
    else
        snprintf(cell, kLauncherLabelChars, "(unbound)");
}

int snes_profile_get(const char *guid, const char *key, char *out, int out_size) {
    if (!out || out_size < 1) return 0;
    // `out` is emptied first, so a caller sees "" whenever the result is 0.
    out[0] = 0;
    if (!guid || !guid[0] || !key) return 0;
    char section[kSectionSize];
    profile_section(guid, section);
    bool in_profile = false, found = false;
    launcher_ini_each_line(launcher_binds_config_path(), [&](std::string_view line) {
        // Both '#' and ';' lines are skipped here, unlike in snes_gamepad_read_config_order.
        if (line[0] == '#' || line[0] == ';') return true;
        if (line[0] == '[') {
            in_profile = launcher_ini_header_is(line, section);
            return true;
        }
        size_t equals = line.find('=');
        if (!in_profile || equals == std::string_view::npos) return true;
        if (!launcher_ini_equal_folded(launcher_ini_trim_end(line.substr(0, equals)), key))
            return true;
        // The value is not cut at '#', so "Name = Pad #2" keeps "Pad #2"; the first matching key
        // in the section wins.
        std::string_view value = line.substr(equals + 1);
        copy_cut(out, (size_t)out_size,
                 launcher_ini_trim_end(launcher_ini_trim_start(value), true));
        found = true;
        return false;
    });
    // A key that is present but has an empty value counts as not found.
    return found && out[0] ? 1 : 0;
}

int snes_gamepad_profile_exists(const LauncherModel *model, int player) {
    if (!has_guid(model, player)) return 0;
    char value[64];
    const char *guid = pad_guid(model, player);
    // A profile exists when it stores a non-empty Controls or Name; a Deadzone alone does not
    // count.
    return snes_profile_get(guid, "Controls", value, sizeof(value)) ||
           snes_profile_get(guid, "Name", value, sizeof(value));
}

void snes_gamepad_save_profile(LauncherModel *model, int player) {
    if (!has_guid(model, player)) return;
    char section[kSectionSize];
    profile_section(pad_guid(model, player), section);
    SnesGamepadTokens tokens;
    // The profile takes a copy of the player's current [GamepadMap] line and deadzone.
    snes_gamepad_read_config_order(player, tokens);
    const char *path = launcher_binds_config_path();
    launcher_ini_kv_write(path, section, "Controls", join_tokens(tokens).c_str());
    char deadzone[16];
    snprintf(deadzone, sizeof(deadzone), "%d", clamp_deadzone(model->settings.deadzone[player]));
    launcher_ini_kv_write(path, section, "Deadzone", deadzone);
    // An empty pad name leaves any Name the profile already stores.
    if (model->pad_names[player][0])
        launcher_ini_kv_write(path, section, "Name", model->pad_names[player]);
}

void snes_gamepad_rename_profile(LauncherModel *model, int player, const char *name) {
    if (!has_guid(model, player) || !name || !name[0]) return;
    char section[kSectionSize];
    profile_section(pad_guid(model, player), section);
    const char *path = launcher_binds_config_path();
    // A name the file cannot hold (a line break) leaves the profile and the
    // model as they were.
    if (!launcher_ini_kv_write(path, section, "Name", name)) return;
    // NameCustom is written only after Name itself was written.
    launcher_ini_kv_write(path, section, "NameCustom", "1");
    copy_cut(model->pad_names[player], sizeof(model->pad_names[player]), name);
}

void snes_gamepad_delete_profile(LauncherModel *model, int player) {
    if (!has_guid(model, player)) return;
    char section[kSectionSize];
    profile_section(pad_guid(model, player), section);
    const char *path = launcher_binds_config_path();
    // The values are emptied rather than the lines removed, so snes_gamepad_profile_exists then
    // returns 0.
    launcher_ini_kv_write(path, section, "Controls", "");
    launcher_ini_kv_write(path, section, "Name", "");
    launcher_ini_kv_write(path, section, "NameCustom", "0");
    launcher_ini_kv_write(path, section, "Deadzone", "");
}

bool snes_gamepad_apply_profile(LauncherModel *model, int player) {
    if (!has_guid(model, player)) return false;
    const char *guid = pad_guid(model, player);
    char value[kSnesGamepadValueSize];
    // The stored Controls replace the player's [GamepadMap] line only when they are not empty.
    if (snes_profile_get(guid, "Controls", value, sizeof(value)))
        launcher_ini_kv_write(launcher_binds_config_path(), "GamepadMap", map_key(player), value);
    // A missing or empty Deadzone gives 10, and text such as "abc" parses to 0.
    model->settings.deadzone[player] = snes_profile_get(guid, "Deadzone", value, sizeof(value))
                                           ? clamp_deadzone(strtol(value, nullptr, 10))
                                           : kDefaultDeadzone;
    if (snes_profile_get(guid, "Name", value, sizeof(value)))
        copy_cut(model->pad_names[player], sizeof(model->pad_names[player]), value);
    // Returns true for any pad with a GUID, even when its profile stores nothing.
    return true;
}

void snes_gamepad_hydrate(LauncherModel *model, const LauncherGamepadInfo *pads, int count) {
    if (!model) return;
    RedavaLauncherCSettings &s = model->settings;
    if (pads && count > 0) {
        for (int player = 0; player <= 1; player++) {
            const int other = 1 - player;
            // The first pass only fills a player whose source is 2 and who has no GUID yet; player
            // 0 goes first and takes the first usable pad.
            if (s.player_source[player] != 2 || s.pad_guid[player][0]) continue;
            for (int i = 0; i < count; i++) {
                const LauncherGamepadInfo &pad = pads[i];
                if (!pad.guid[0]) continue;
                // A pad the other player already holds is skipped, so both players never get the
                // same GUID.
                if (s.player_source[other] == 2 && !strcmp(pad.guid, s.pad_guid[other])) continue;
                launcher_model_set_source(model, player, 2, (int)pad.instance_id, pad.name,
                                          pad.guid);
                // The player is passed to launcher_binds_apply_snes_pad_profile as player + 1.
                launcher_binds_apply_snes_pad_profile(model, player + 1);
                break;
            }
        }
    }
    for (int player = 0; player <= 1; player++) {
        if (s.player_source[player] != 2 || !s.pad_guid[player][0]) continue;
        char name[64];
        // A stored profile Name wins over the device name; on that path pad_instance_ids is not
        // refreshed.
        if (snes_profile_get(s.pad_guid[player], "Name", name, sizeof(name))) {
            copy_cut(model->pad_names[player], sizeof(model->pad_names[player]), name);
            continue;
        }
        // Otherwise the connected pad with the same GUID supplies both the name and the instance
        // id.
        for (int i = 0; pads && i < count; i++) {
            if (strcmp(pads[i].guid, s.pad_guid[player])) continue;
            copy_cut(model->pad_names[player], sizeof(model->pad_names[player]), pads[i].name);
            model->pad_instance_ids[player] = (int32_t)pads[i].instance_id;
            break;
        }
    }
}
