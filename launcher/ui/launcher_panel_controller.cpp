// The dashboard's controller card, its player tabs, the input-source combo
// and the controller pak cards (see launcher_panel_controller.h).
#include "launcher/ui/launcher_panel_controller.h"

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_display.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_controller_config.h"
#include "launcher/ui/launcher_refusal_line.h"
#include "launcher/ui/launcher_save_panel.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

// Each entry's index equals its kind number, since controller_pak_kind's 0 or 1 indexes this table
// directly; "None" has a null body, so controller_pak_has_body is false for it.
const LauncherPakKind kPakKinds[2] = {
    {0, "None", nullptr},
    {1, "Transfer Pak", pak_body_transfer},
};

namespace {

// The selected player tab, 0-based. It lives for the process and is reset to 0 by
// panel_controller_draw whenever it falls outside the tabs shown.
int s_player_tab = 0;

// The last switch to the keyboard refused because a key of the player's
// keyboard pad belongs to another command: shown under the source combo
// until another source is chosen or the combo leaves the screen.
RefusalLine s_source_refusal;

// True, with the refusal kept and printed once, when a switch of `player`
// (0-based) to the keyboard would give a key two commands; the player keeps
// the source it has.
bool keyboard_refused(LauncherModel *model, int player) {
    // A player already on the keyboard (source 1) is not switching, so nothing is checked or
    // refused.
    if (model->settings.player_source[player] == 1) return false;
    // The binds check receives the 1-based player number and writes the clashing command's text
    // into this record's line buffer.
    RefusalLine refusal = refusal_line_make(model, player);
    if (!launcher_binds_keyboard_source_taken(model, player + 1, refusal.line,
                                              sizeof refusal.line)) {
        // A free keyboard pad clears any earlier refusal, so its line stops showing under the
        // combo.
        s_source_refusal.active = false;
        return false;
    }
    // The line is printed only when it is new or its text changed, so repeated clicks on the same
    // refused entry do not repeat it on standard error.
    if (!s_source_refusal.active || strcmp(s_source_refusal.line, refusal.line) != 0)
        fprintf(stderr, "[vxl] %s; player %d stays on %s\n", refusal.line, player + 1,
                launcher_model_player_src_label(model, player));
    s_source_refusal = refusal;
    return true;
}

// Any other source chosen ends the refusal.
void source_chosen() {
    s_source_refusal.active = false;
}

// The candidate list's capacity; add drops any gamepad past the 32nd.
constexpr int kMaxCandidates = 32;

// A missing profile or profile id counts as no match.
bool profile_is(const LauncherModel *model, const char *id) {
    const LauncherSystemProfile *profile = model->system_profile;
    return profile && profile->profile_id && strcmp(profile->profile_id, id) == 0;
}

// A null text is written as an empty string; longer text is cut to fit `size`, terminator
// included.
void copy_text(char *out, size_t size, const char *text) {
    snprintf(out, size, "%s", text ? text : "");
}

// A gamepad the combo offers.
struct SourceCandidate {
    char guid[40];
    char name[64];
    int instance;
    bool connected;
};

// Candidates are unique by guid and the first add wins. The order in build_candidates therefore
// decides which name and instance an entry keeps.
struct CandidateList {
    SourceCandidate items[kMaxCandidates];
    int count = 0;

    SourceCandidate *find(const char *guid) {
        for (int i = 0; i < count; ++i)
            if (strcmp(items[i].guid, guid) == 0) return &items[i];
        return nullptr;
    }
    SourceCandidate *add(const char *guid, const char *name, int instance, bool connected) {
        // A null or empty guid, a full list or a guid already listed adds nothing and returns
        // null. An empty name or the generic "Gamepad" is shown as "Controller".
        if (!guid || !guid[0] || count >= kMaxCandidates || find(guid)) return nullptr;
        SourceCandidate &item = items[count++];
        copy_text(item.guid, sizeof item.guid, guid);
        copy_text(item.name, sizeof item.name,
                  !name || !name[0] || strcmp(name, "Gamepad") == 0 ? "Controller" : name);
        item.instance = instance;
        item.connected = connected;
        return &item;
    }
};

// The connected pad whose guid matches, found by a linear scan of g_pads; null for an empty guid
// or no match.
const LauncherGamepadInfo *connected_pad(const char *guid) {
    if (!guid || !guid[0]) return nullptr;
    for (int i = 0; i < g_pad_count; ++i)
        if (strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
    return nullptr;
}

bool usable_pad_name(const char *name) {
    return name && name[0] && strcmp(name, "Gamepad") != 0;
}

// For "psx", the known pads come first, then the player's own chosen pad even when disconnected,
// then every connected pad. Other profiles get only the connected pads. Duplicates are skipped, so
// a known pad keeps its place and its chosen name.
void build_candidates(const LauncherModel *model, int player, CandidateList *list) {
    if (profile_is(model, "psx")) {
        const int known = launcher_binds_psx_known_count();
        for (int i = 0; i < known; ++i) {
            char guid[40] = {};
            char name[64] = {};
            if (!launcher_binds_psx_known_at(i, guid, sizeof guid, name, sizeof name)) continue;
            const LauncherGamepadInfo *pad = connected_pad(guid);
            // The live pad's name replaces the stored one only when the pad is connected, its name
            // is not the generic one, and no custom name was saved for that guid.
            const bool take_pad_name =
                pad && usable_pad_name(pad->name) && !launcher_binds_psx_name_is_custom(guid);
            list->add(guid, take_pad_name ? pad->name : name,
                      pad ? static_cast<int>(pad->instance_id) : 0, pad != nullptr);
        }
        const char *guid = model->settings.pad_guid[player];
        // Keeps the player's current pad in the list while it is unplugged, with the model's
        // remembered instance id and name, so the selection still shows.
        if (model->settings.player_source[player] == 2 && guid[0]) {
            const LauncherGamepadInfo *pad = connected_pad(guid);
            list->add(guid, model->pad_names[player],
                      pad ? static_cast<int>(pad->instance_id) : model->pad_instance_ids[player],
                      pad != nullptr);
        }
    }
    for (int i = 0; i < g_pad_count; ++i)
        list->add(g_pads[i].guid, g_pads[i].name, static_cast<int>(g_pads[i].instance_id), true);
}

// Another shown player on a gamepad holds `guid`.
bool held_by_other(const LauncherModel *model, int player, const char *guid) {
    // Only the shown players, capped at kRedavaLauncherPlayers, are checked. A pad one of them
    // holds is disabled for everyone else, so two players never share a pad.
    const int visible = launcher_model_visible_player_count(model);
    for (int other = 0; other < visible && other < kRedavaLauncherPlayers; ++other) {
        if (other == player || model->settings.player_source[other] != 2) continue;
        if (strcmp(model->settings.pad_guid[other], guid) == 0) return true;
    }
    return false;
}

// Reapplies the profile's pad bindings after a gamepad is picked. "psx" passes the 0-based player
// and "snes" the 1-based one; other profiles get no refresh.
void after_pad_choice(LauncherModel *model, int player) {
    if (profile_is(model, "psx")) {
        launcher_binds_apply_psx_pad_profile(model, player);
        launcher_binds_refresh(model);
    } else if (profile_is(model, "n64")) {
        launcher_binds_refresh(model);
    } else if (profile_is(model, "snes")) {
        launcher_binds_apply_snes_pad_profile(model, player + 1);
        launcher_binds_refresh(model);
    }
}

// NES lists only the connected pads, with no disconnected or disabled entries. Picking one stores
// the pad's instance id, name and guid as the gamepad source.
void nes_pad_entries(LauncherModel *model, int player) {
    const RedavaLauncherCSettings &s = model->settings;
    for (int i = 0; i < g_pad_count; ++i) {
        const LauncherGamepadInfo &pad = g_pads[i];
        bool selected = false;
        if (s.player_source[player] == 2) {
            // pad_instance holds instance id + 1, so 0 means "none" and the guid decides instead.
            // For example, a pad with instance id 3 is selected when pad_instance is 4.
            selected = s.pad_instance[player] != 0
                           ? static_cast<int>(pad.instance_id) + 1 == s.pad_instance[player]
                           : pad.guid[0] && s.pad_guid[player][0] &&
                                 strcmp(pad.guid, s.pad_guid[player]) == 0;
        }
        // Every entry shares the "##pad" label, so the loop index keeps their ImGui ids apart.
        ImGui::PushID(i);
        if (text_selectable("##pad", pad.name, selected)) {
            launcher_model_set_source(model, player, 2, static_cast<int>(pad.instance_id), pad.name,
                                      pad.guid);
        }
        ImGui::PopID();
    }
}

void no_pad_entry() {
    ImGui::Selectable(launcher_i18n_text("(no gamepad connected)"), false,
                      ImGuiSelectableFlags_Disabled);
}

// The colours of a tab or pad-mode button: selected, or not (label colour
// 11, or 12 for a muted one).
struct ButtonColors {
    // Pushes four colours that the destructor pops. A selected button stays on colour 7 when
    // hovered; an unselected one uses 4, or 5 when hovered.
    ButtonColors(const LauncherTheme &theme, bool selected, bool muted) {
        const int normal = selected ? 7 : 4;
        const int hovered = selected ? 7 : 5;
        ImGui::PushStyleColor(ImGuiCol_Button, theme_color(theme, normal));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_color(theme, hovered));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_color(theme, 7));
        ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, selected ? 9 : muted ? 12 : 11));
    }
    ~ButtonColors() { ImGui::PopStyleColor(4); }
};

// Tab width splits the row minus the 4-unit gaps and is capped at 120. For example, 500 available
// across 4 tabs gives (500 - 12) / 4 = 122, which becomes 120.
void draw_tabs(LauncherModel *model, const LauncherTheme &theme, int tabs) {
    const float width =
        std::min((ImGui::GetContentRegionAvail().x - (tabs - 1) * 4.0f) / tabs, 120.0f);
    for (int i = 0; i < tabs; ++i) {
        if (i > 0) ImGui::SameLine(0.0f, 4.0f);
        char label[64];
        // The "###ptab" suffix keeps each tab's id fixed whatever the translated "PLAYER" text is.
        snprintf(label, sizeof label, "%s %d###ptab%d", launcher_i18n_text("PLAYER"), i + 1, i);
        bool pressed = false;
        {
            // The scope pops the colours right after the button. A player whose source is none (0)
            // gets the muted label colour.
            ButtonColors colors(theme, i == s_player_tab, model->settings.player_source[i] == 0);
            pressed = ImGui::Button(label, ImVec2(width, 30.0f));
        }
        if (pressed) s_player_tab = i;
    }
    ImGui::Dummy(ImVec2(0.0f, theme.space_y));
}

} // namespace

// Without a netplay table or user data, the seat is 1.
int controller_card_local_seat(const LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = model->netplay_callbacks;
    if (!table || !table->user_data) return 1;
    if (table->launch_fetch) {
        // The zeroed block reads as not valid if launch_fetch writes nothing. The block holds a
        // 32-bit validity flag followed by the 0-based seat.
        alignas(8) unsigned char block[kRedavaLauncherNetplayLaunchBytes] = {};
        if (table->launch_fetch(table->user_data,
                                reinterpret_cast<RedavaLauncherCNetplayLaunch *>(block))) {
            int32_t valid = 0, seat = -1;
            memcpy(&valid, block, sizeof valid);
            memcpy(&seat, block + sizeof valid, sizeof seat);
            // The 0-based seat becomes 1-based; for example, seat 2 is shown as 3.
            if (valid != 0 && seat >= 0) return seat + 1;
        }
    }
    // No negotiated match: the member of the room that carries the local
    // player's name.
    char name[sizeof model->settings.netplay_name] = {};
    // A local copy of the name, so the client's name can fill it when the settings' name is empty.
    snprintf(name, sizeof name, "%s", model->settings.netplay_name);
    if (!name[0] && table->get_player_name) {
        const char *client = table->get_player_name(table->user_data);
        if (client) snprintf(name, sizeof name, "%s", client);
    }
    // With no name to match, or no member functions, the seat falls back to 1.
    if (!name[0] || !table->member_count || !table->member_get) return 1;
    const int count = table->member_count(table->user_data);
    for (int i = 0; i < count; ++i) {
        RedavaLauncherCNetplayMember member = {};
        if (!table->member_get(table->user_data, i, &member)) continue;
        // Forces a terminator so the comparison cannot run past the member's name buffer.
        member.name[sizeof member.name - 1] = '\0';
        if (member.name[0] && strcmp(member.name, name) == 0)
            return member.index >= 0 ? member.index + 1 : i + 1;
    }
    return 1;
}

namespace {

// Uses the generic picture when the profile has no analog image. Otherwise it uses the digital
// picture for a keyboard player when the profile has no mode list, or for pad mode 2. All other
// cases use the analog picture.
const LauncherTexture &pad_picture(const LauncherModel *model, int player) {
    const LauncherSystemProfile *profile = model->system_profile;
    if (!profile || !profile->pad_analog_image) return g_pad;
    if (model->settings.player_source[player] == 1 && profile->pad_mode_count <= 0)
        return g_pad_digital;
    return model->settings.pad_mode[player] == 2 ? g_pad_digital : g_pad_analog;
}

// Fits the texture inside 120 x 78, keeping its aspect ratio, and centres it on the card. For
// example, 240 x 100 scales by min(0.5, 0.78) = 0.5 to 120 x 50. An unusable texture still
// reserves a blank 120 x 78.
void draw_pad_picture(const LauncherTexture &texture, float card_width) {
    const bool usable = texture.id != 0 && texture.width > 0 && texture.height > 0;
    float w = 120.0f, h = 78.0f;
    if (usable) {
        const float scale = std::min(120.0f / texture.width, 78.0f / texture.height);
        w = texture.width * scale;
        h = texture.height * scale;
    }
    if (card_width > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (card_width - w) * 0.5f);
    if (usable)
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture.id)),
                     ImVec2(w, h));
    else
        ImGui::Dummy(ImVec2(w, h));
}

// Uses the profile's own mode list, capped at 8, or the two defaults, Analog (1) and D-Pad (2).
// Buttons share the width minus 4-unit gaps; for example, 300 across 2 gives 148 each.
void draw_pad_modes(LauncherModel *model, const LauncherTheme &theme, int player, float width) {
    static const LauncherPadMode kDefaultModes[2] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
    const LauncherSystemProfile *profile = model->system_profile;
    const bool own_list = profile && profile->pad_modes && profile->pad_mode_count > 0;
    const LauncherPadMode *modes = own_list ? profile->pad_modes : kDefaultModes;
    const int count = own_list ? std::min(profile->pad_mode_count, 8) : 2;
    const float button_w = (width - (count - 1) * 4.0f) / count;
    for (int i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine(0.0f, 4.0f);
        const LauncherPadMode &mode = modes[i];
        // Only with the default list is Analog blocked for a keyboard player. It is drawn greyed
        // and disabled, and its press is never read.
        const bool keyboard_blocked =
            !own_list && mode.id == 1 && model->settings.player_source[player] == 1;
        const bool selected = model->settings.pad_mode[player] == mode.id;
        ImGui::PushID(i);
        bool pressed = false;
        if (keyboard_blocked) {
            ImGui::PushStyleColor(ImGuiCol_Button, theme_color(theme, 4));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_color(theme, 4));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_color(theme, 4));
            ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, 12));
            ImGui::BeginDisabled();
            ImGui::Button(launcher_i18n_text(mode.label), ImVec2(button_w, 28.0f));
            ImGui::EndDisabled();
            ImGui::PopStyleColor(4);
        } else {
            ButtonColors colors(theme, selected, false);
            pressed = ImGui::Button(launcher_i18n_text(mode.label), ImVec2(button_w, 28.0f));
        }
        // Only the enabled branch can set `pressed`, so a blocked mode never reaches the model.
        if (pressed) launcher_model_set_pad_mode(model, player, mode.id);
        ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

// Whether the game can read the player's source now: the keyboard, or a
// gamepad that is connected: the player's own pad when one was chosen, else
// one left over once the game has handed the connected pads out in player
// order to the players on a gamepad.
bool source_readable(const LauncherModel *model, int player) {
    // The keyboard is always readable and "none" never is. A gamepad with a chosen guid or
    // instance id is readable only if controller_player_pad finds its pad.
    const RedavaLauncherCSettings &s = model->settings;
    if (s.player_source[player] == 1) return true;
    if (s.player_source[player] != 2) return false;
    if (s.pad_guid[player][0] || model->pad_instance_ids[player])
        return controller_player_pad(model, player) != nullptr;
    // Without a chosen pad, the second player needs a spare pad when the first player is also on a
    // gamepad. For example, one connected pad with both on gamepads gives 1 > 1, so the second
    // player shows not connected.
    const int before = player == 1 && s.player_source[0] == 2 ? 1 : 0;
    return g_pad_count > before;
}

// The status right of Configure: a dot and "connected", "not connected" (a
// gamepad source without its pad) or "not assigned", centred in
// `half_width` from `left` and on the 32-unit line from `line_top` (window
// coordinates).
void draw_status(const LauncherModel *model, const LauncherTheme &theme, int player, float left,
                 float half_width, float line_top) {
    const bool connected = source_readable(model, player);
    const char *text =
        launcher_i18n_text(connected                                    ? "connected"
                           : model->settings.player_source[player] == 2 ? "not connected"
                                                                        : "not assigned");
    const float text_w = ImGui::CalcTextSize(text).x;
    const float line_h = ImGui::GetTextLineHeight();
    // A fresh line: no frame padding of the button shifts the text down.
    ImGui::SetCursorPos(ImVec2(left + std::max(0.0f, (half_width - (text_w + 18.0f)) * 0.5f),
                               line_top + (32.0f - line_h) * 0.5f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec4 tint = theme_color(theme, connected ? 13 : 12);
    const ImU32 dot = ImGui::ColorConvertFloat4ToU32(tint);
    const ImVec2 centre(at.x + 5.0f, at.y + line_h * 0.5f);
    ImDrawList *draw = ImGui::GetWindowDrawList();
    // A filled dot marks a readable source and an outlined dot an unreadable one.
    if (connected)
        draw->AddCircleFilled(centre, 5.0f, dot);
    else
        draw->AddCircle(centre, 5.0f, dot, 0, 1.5f);
    // Reserves the dot's space so the text follows it 8 units to the right.
    ImGui::Dummy(ImVec2(10.0f, line_h));
    ImGui::SameLine(0.0f, 8.0f);
    ImGui::TextColored(tint, "%s", text);
    // The next line starts below the button's line.
    ImGui::SetCursorPosY(line_top + 32.0f);
    // An item after SetCursorPosY makes the moved cursor count toward the window's content size.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

} // namespace

int controller_player_tab(void) {
    return s_player_tab;
}

// No clamping happens here; panel_controller_draw brings an out-of-range tab back to 0 on its next
// draw.
void controller_set_player_tab(int tab) {
    s_player_tab = tab;
}

// Only two kinds exist, so a Transfer Pak enabled on the port is kind 1 and anything else is kind
// 0.
int controller_pak_kind(const LauncherModel *model, int port) {
    return launcher_model_tpak_enabled(model, port) ? 1 : 0;
}

bool controller_pak_has_body(const LauncherModel *model, int port) {
    return kPakKinds[controller_pak_kind(model, port)].body != nullptr;
}

void draw_source_selectables(LauncherModel *model, int player) {
    if (!model) return;
    // An out-of-range player is clamped into the settings arrays instead of rejected.
    player = std::clamp(player, 0, kRedavaLauncherPlayers - 1);
    const RedavaLauncherCSettings &s = model->settings;
    const int source = s.player_source[player];
    const bool psx = profile_is(model, "psx");

    // Choosing None clears any refusal and sets source 0. A "psx" profile also refreshes its
    // binds.
    if (combo_entry(launcher_i18n_text("None"), source == 0)) {
        source_chosen();
        launcher_model_set_source(model, player, 0, 0, nullptr, nullptr);
        if (psx) launcher_binds_refresh(model);
    }
    // A keyboard pad whose key another command holds would fire both at one
    // press: the switch is refused, with the line, as a capture is.
    if (player == 0 && model->mouse_offered) {
        if (combo_entry(launcher_i18n_text("Keyboard + Mouse"),
                        source == 1 && s.mouse_source != 0) &&
            !keyboard_refused(model, player))
            launcher_model_set_mouse_source(model, 1);
        if (combo_entry(launcher_i18n_text("Keyboard"), source == 1 && s.mouse_source == 0) &&
            !keyboard_refused(model, player))
            launcher_model_set_mouse_source(model, 0);
    } else if (combo_entry(launcher_i18n_text("Keyboard"), source == 1) &&
               !keyboard_refused(model, player)) {
        launcher_model_set_source(model, player, 1, 0, nullptr, nullptr);
        if (psx) launcher_binds_refresh(model);
    }

    // NES pads come from its own listing, so the candidate list is never built for it.
    if (profile_is(model, "nes")) {
        if (g_pad_count <= 0)
            no_pad_entry();
        else
            nes_pad_entries(model, player);
        return;
    }

    CandidateList list;
    build_candidates(model, player, &list);
    // With no candidate at all, a single disabled placeholder stands in for the pad entries.
    if (list.count == 0) {
        no_pad_entry();
        return;
    }
    for (int i = 0; i < list.count; ++i) {
        const SourceCandidate &item = list.items[i];
        // A name of up to 63 characters plus the translated "(disconnected)" suffix fits in 160.
        char label[160];
        if (item.connected)
            snprintf(label, sizeof label, "%s", item.name);
        else
            snprintf(label, sizeof label, "%s %s", item.name, launcher_i18n_text("(disconnected)"));
        const bool selected =
            source == 2 && s.pad_guid[player][0] && strcmp(s.pad_guid[player], item.guid) == 0;
        // A pad another shown player holds is listed but disabled.
        const ImGuiSelectableFlags flags =
            held_by_other(model, player, item.guid) ? ImGuiSelectableFlags_Disabled : 0;
        // All entries share the "##candidate" label, so the loop index keeps their ids apart.
        ImGui::PushID(i);
        if (text_selectable("##candidate", label, selected, flags)) {
            source_chosen();
            launcher_model_set_source(model, player, 2, item.instance, item.name, item.guid);
            after_pad_choice(model, player);
        }
        ImGui::PopID();
    }
}

void draw_source_refusal(const LauncherModel *model, const LauncherTheme &theme, int player) {
    // Draws the refusal kept by keyboard_refused, with the hint on how to resolve it.
    draw_refusal_line(&s_source_refusal, model, theme, player,
                      "Rebind one of the two to play on the keyboard.");
}

void draw_player_panel(LauncherModel *model, const LauncherTheme &theme, int player, float width) {
    if (!model) return;
    player = std::clamp(player, 0, kRedavaLauncherPlayers - 1);
    char id[32];
    // The child id "player<n>" keeps each player's card state separate.
    snprintf(id, sizeof id, "player%d", player);
    ui_begin_child_auto_bordered(id, width);
    const float card_w = ImGui::GetContentRegionAvail().x;

    char title[96];
    // In netplay, player 1's title shows the seat from controller_card_local_seat instead of 1.
    if (player == 0 && model->netplay_enabled)
        snprintf(title, sizeof title, "%s %d / %s", launcher_i18n_text("PLAYER"),
                 controller_card_local_seat(model), launcher_i18n_text("NETPLAY"));
    else
        snprintf(title, sizeof title, "%s %d", launcher_i18n_text("PLAYER"), player + 1);
    eyebrow_tracked(launcher_i18n_text(title));

    draw_pad_picture(pad_picture(model, player), card_w);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    // The mode row needs both flags: modes offered and switching offered.
    if (model->pad_modes_offered && model->pad_mode_switch_offered)
        draw_pad_modes(model, theme, player, card_w);

    ImGui::SetNextItemWidth(card_w);
    if (text_begin_combo("##src",
                         launcher_i18n_text(launcher_model_player_src_label(model, player)))) {
        draw_source_selectables(model, player);
        ImGui::EndCombo();
    }
    draw_source_refusal(model, theme, player);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));

    // Configure takes half the width left after a space_y gap, and the status fills the other
    // half. The cursor is saved first so the status lines up with the button's top.
    const float half = (card_w - theme.space_y) * 0.5f;
    const ImVec2 line = ImGui::GetCursorPos();
    if (ImGui::Button(launcher_i18n_text("Configure"), ImVec2(half, 32.0f)))
        launcher_model_open_config(model, player);
    draw_status(model, theme, player, line.x + half + theme.space_y, half, line.y);

    // Only players within the pak ports get the pak kind combo.
    if (player < launcher_model_pak_ports(model)) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        pak_kind_picker(model, player, card_w);
    }
    ui_end_child_auto();
}

void pak_kind_picker(LauncherModel *model, int port, float width) {
    if (!model) return;
    // The "pak" id scope keeps the combo's id apart from other "##pakkind" uses in the same
    // window.
    ImGui::PushID("pak");
    ImGui::SetNextItemWidth(width);
    const int kind = controller_pak_kind(model, port);
    if (ImGui::BeginCombo("##pakkind", launcher_i18n_text(kPakKinds[kind].label))) {
        for (const LauncherPakKind &entry : kPakKinds) {
            // Picking a different kind flips the Transfer Pak with one toggle, which works because
            // there are only two kinds. Picking the current kind does nothing.
            if (combo_entry(launcher_i18n_text(entry.label), entry.kind == kind) &&
                entry.kind != kind)
                launcher_model_toggle_tpak(model, port);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void draw_pak_card(LauncherModel *model, const LauncherTheme &theme, int port, float width) {
    if (!model) return;
    const LauncherPakKind &kind = kPakKinds[controller_pak_kind(model, port)];
    char id[16];
    snprintf(id, sizeof id, "pk%d", port);
    // A transparent outer child of the given width holds a bordered inner child. The inner child's
    // width of 0 lets it fill the outer one, and the two end calls and the colour pop below close
    // them in reverse order.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ui_begin_child_auto(id, width);
    // The id buffer is reused: "pk<n>" names the outer child and "pak<n>" the inner one.
    snprintf(id, sizeof id, "pak%d", port);
    ui_begin_child_auto_bordered(id, 0.0f);
    ImGui::PushID(port);
    char title[96];
    snprintf(title, sizeof title, "%s %d - %s", launcher_i18n_text("PLAYER"), port + 1,
             launcher_i18n_text(kind.label));
    // Only ASCII a–z are uppercased, so translated non-ASCII letters keep their case.
    for (char *c = title; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    eyebrow_tracked(title);
    if (kind.body) kind.body(model, theme, port);
    ImGui::PopID();
    ui_end_child_auto();
    ui_end_child_auto();
    ImGui::PopStyleColor();
}

void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme_in) {
    // In pak panel mode this panel draws nothing.
    if (!model || !theme_in || model->pak_panel_mode) return;
    const LauncherTheme &theme = *theme_in;
    const int players = launcher_model_visible_player_count(model);
    const int tabs = std::clamp(players, 1, 8);
    // Resets a tab left out of range, for example tab 3 after the shown players drop to 2.
    if (s_player_tab >= tabs || s_player_tab < 0) s_player_tab = 0;
    if (players > 1) draw_tabs(model, theme, tabs);

    const int p = s_player_tab;
    const float gap = theme.space_x;
    const float w = ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // The wrapper is no stop of its own for the arrow keys: the ring goes
    // straight to the card, and Space there reaches the card's controls.
    ui_begin_child_auto("pc", 0.0f, ImGuiWindowFlags_NavFlattened);
    if (p < launcher_model_pak_ports(model)) {
        const bool body = controller_pak_has_body(model, p);
        // Cards sit side by side when both can be about 300 wide. For example, w 640 with gap 16
        // gives halves of 312; narrower widths stack the pak card below with a gap.
        if (w >= 600.0f + gap) {
            const float half = (w - gap) * 0.5f;
            draw_player_panel(model, theme, p, half);
            if (body) {
                ImGui::SameLine(0.0f, gap);
                draw_pak_card(model, theme, p, half);
            }
        } else {
            draw_player_panel(model, theme, p, w);
            if (body) {
                ImGui::Dummy(ImVec2(0.0f, gap));
                draw_pak_card(model, theme, p, w);
            }
        }
    } else {
        draw_player_panel(model, theme, p, w);
    }
    ui_end_child_auto();
    ImGui::PopStyleColor();
}

void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme_in) {
    if (!model || !theme_in) return;
    const LauncherTheme &theme = *theme_in;
    int ports[4];
    int count = 0;
    const int pak_ports = launcher_model_pak_ports(model);
    // Collects at most 4 ports whose pak kind has a body; if there are none, nothing is drawn.
    for (int port = 0; port < pak_ports && count < 4; ++port)
        if (controller_pak_has_body(model, port)) ports[count++] = port;
    if (count == 0) return;
    const float avail = ImGui::GetContentRegionAvail().x;
    // Columns are sized for cards of at least 300 and capped at the card count. For example, 932
    // available with gap 16 gives 948 / 316 = 3 columns of (932 - 32) / 3 = 300.
    const int columns =
        std::clamp(static_cast<int>((avail + theme.space_x) / (300.0f + theme.space_x)), 1, count);
    float card_w = (avail - (columns - 1) * theme.space_x) / columns;
    if (card_w < 1.0f) card_w = avail;
    for (int i = 0; i < count; ++i) {
        // Every `columns` cards, a gap starts a new row; otherwise the next card stays on the same
        // line.
        if (i > 0) {
            if (i % columns != 0)
                ImGui::SameLine(0.0f, theme.space_x);
            else
                ImGui::Dummy(ImVec2(0.0f, theme.space_x));
        }
        draw_pak_card(model, theme, ports[i], card_w);
    }
}
