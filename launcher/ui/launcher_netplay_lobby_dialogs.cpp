// The lobby room's settings and mods dialogs: see
// launcher_netplay_lobby_dialogs.h.
#include "launcher/ui/launcher_netplay_lobby_dialogs.h"

#include "launcher/launcher_mod_lists.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_mod_resources.h"
#include "launcher/ui/launcher_mod_widgets.h"
#include "launcher/ui/launcher_netplay_dialogs.h"
#include "launcher/ui/launcher_netplay_room.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include <float.h>
#include <stdio.h>
#include <string.h>

namespace {

// Short names for the palette roles that the lobby room dialogs use.
constexpr int kHeader = LAUNCHER_THEME_ACCENT;
constexpr int kMuted = LAUNCHER_THEME_MUTED_TEXT;
constexpr int kSuccess = LAUNCHER_THEME_SUCCESS;
constexpr int kWarning = LAUNCHER_THEME_WARNING;

// Texts from the client end inside their fields whatever it wrote.
template <size_t N>
void terminate(char (&field)[N]) {
    // Overwrites the last byte, so a field the client filled to capacity still ends in a NUL. An
    // earlier NUL leaves the text unchanged.
    field[N - 1] = '\0';
}

void hover_tip(const char *text) {
    // AllowWhenDisabled lets tips explain disabled controls, such as the greyed download arrow.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// A square "?" button whose tooltip explains the row beside it.
void help_button(const char *id, const char *text) {
    const float side = ImGui::GetFrameHeight();
    // The click result is ignored; the button exists only as a hover target for its tooltip.
    ImGui::Button(id, ImVec2(side, side));
    hover_tip(text);
}

// `text` in the palette colour `role`, wrapped `width` pixels from the cursor.
void wrapped(const LauncherTheme &theme, int role, const char *text, float width) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, role));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// A modal with a close box bound to `*open`: opened while the flag is set
// (and `may_open` allows), closed when it drops or the box is clicked. True
// while its contents are to be drawn, then EndPopup. It waits while another
// of the room's modals is open: opening one beside it would close that one,
// and the two would take turns every frame.
bool begin_dialog(const char *title, uint8_t *open, float width, bool may_open) {
    // The dialog is not opened while may_open is false or any other popup is open. The flag stays
    // set, so it opens on the first frame that allows it.
    if (*open && may_open && !ImGui::IsPopupOpen(title) &&
        !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        ImGui::OpenPopup(title);
    if (!ImGui::IsPopupOpen(title)) return false;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (width > 0.0f) ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
    bool keep = true;
    if (!ImGui::BeginPopupModal(
            title, &keep, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
        // BeginPopupModal returns false when the close box was clicked, so the flag is cleared to
        // keep the dialog from reopening.
        if (!keep) *open = 0;
        return false;
    }
    // Either the close box or a cleared flag ends the dialog here, which is why the caller never
    // calls EndPopup after a false return.
    if (!keep || !*open) {
        *open = 0;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

// ---- Lobby Settings ----------------------------------------------------------

const char kDelayTip[] =
    "Off (default): at match start the host sets input delay from the highest peer latency in "
    "the lobby.\n\nOn: use the frame value to the right for every player.";
const char kDelayHelp[] =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto "
    "D from max peer RTT (\xC2\xA7"
    "59/\xC2\xA7"
    "60 WAN-aware):\n  0\xE2\x80\x93"
    "50 ms \xE2\x86\x92 4, 50\xE2\x80\x93"
    "80 \xE2\x86\x92 5, 80\xE2\x80\x93"
    "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93"
    "160 \xE2\x86\x92 8, 160\xE2\x80\x93"
    "200 \xE2\x86\x92 9, 200+ \xE2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT "
    "underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D covers "
    "one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max "
    "20)\n\nToo low stalls when packets arrive late. Too high adds input lag for everyone.";
const char kPredictionTip[] =
    "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use "
    "the frame value to the right.\n\nLocked when Disable Rollback is on (delay-sync).";
const char kPredictionHelp[] =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling "
    "(phase_lock).\n\nTip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D "
    "(clamped 6..16).\nManual: keep the same relationship unless you are deliberately "
    "tuning.\n\nOutside this window the fast peer freezes until the buffer refills; sustained "
    "freezes raise delay.";
const char kMultitapTip[] =
    "Host-enforced DualShock sticks on multitap tap seats for this match "
    "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host setting at "
    "launch.";
const char kPublicIpHelp[] =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, "
    "forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP "
    "Address.\n2. Remote friends Join Direct with your Public IP and that Port.\n3. Players on "
    "your local network can keep using the LAN IP Address.\n\nRouter menus differ (Port "
    "Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";

// The match settings as the client holds them: guests every frame, the host
// once per opening of the dialog.
void sync_match_settings(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table,
                         bool host) {
    // For the host the read happens only while g_lobby_settings_synced is unset, so the host's own
    // edits are not overwritten each frame. Guests skip that check and refresh every frame.
    if (host && g_lobby_settings_synced) return;
    g_lobby_settings_synced = true;
    void *user = table->user_data;
    if (table->get_input_delay)
        model->input_delay = std::clamp(table->get_input_delay(user), 2, 20);
    if (table->get_input_prediction)
        model->input_prediction = std::clamp(table->get_input_prediction(user), 2, 16);
    if (table->get_rollback) model->rollback = table->get_rollback(user) != 0;
}

void connection_type_combo(const RedavaLauncherCNetplayCallbacks *table) {
    // All three callbacks are needed to build the combo; without any one of them the row is
    // omitted.
    if (!table->connection_type_count || !table->connection_type_get ||
        !table->connection_type_current)
        return;
    void *user = table->user_data;
    const int count = table->connection_type_count(user);
    const int current = table->connection_type_current(user);
    // This preview stays when the current type matches no named entry.
    std::string preview = "Unsupported connection type";
    for (int i = 0; i < count; i++) {
        int type = 0;
        const char *name = table->connection_type_get(user, i, &type);
        if (name && name[0] && type == current) {
            preview = name;
            break;
        }
    }
    // The names are the client's texts: drawn as written, never read as
    // labels (where "##" would hide the rest and "###" change the id).
    if (text_begin_combo("##connection_type", preview.c_str())) {
        for (int i = 0; i < count; i++) {
            int type = 0;
            const char *name = table->connection_type_get(user, i, &type);
            // Null or empty names are skipped, and PushID uses the index, so the ids stay
            // distinct.
            if (!name || !name[0]) continue;
            ImGui::PushID(i);
            // Without set_connection_type, selecting an entry changes nothing.
            if (text_selectable("##type", name, type == current) && table->set_connection_type)
                table->set_connection_type(user, type);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextUnformatted("Connection type");
}

// A "(frames)" row: its title, the manual switch, and the 140-wide frame
// field (live only while the switch is on) whose changes are clamped,
// stored in `*value` and sent through `send`.
void frames_row(const LauncherTheme &theme, const char *title, const char *check_id,
                uint8_t *manual, const char *check_tip, const char *field_id, int32_t *value,
                int low, int high, void (*send)(void *, int), void *user) {
    ImGui::TextUnformatted(title);
    ImGui::SameLine();
    text_colored(theme, kMuted, "(frames)");
    bool on = *manual != 0;
    // The checkbox itself is outside this row's disabled block, so the switch stays usable while
    // the field is locked.
    if (ImGui::Checkbox(check_id, &on)) *manual = on ? 1 : 0;
    hover_tip(check_tip);
    ImGui::SameLine();
    ImGui::BeginDisabled(!*manual);
    // The field edits a copy so the clamp runs before the value is stored and sent.
    int edited = *value;
    ImGui::SetNextItemWidth(140.0f);
    // The step is 1 and there is no fast step, so the +/- buttons move one frame at a time.
    const bool changed = ImGui::InputInt(field_id, &edited, 1, 0);
    // Both a change and a commit are clamped and sent. For example, typing 30 into the delay field
    // (2..20) stores and sends 20.
    if (changed || ImGui::IsItemDeactivatedAfterEdit()) {
        *value = std::clamp(edited, low, high);
        if (send) send(user, *value);
    }
    ImGui::EndDisabled();
}

} // namespace

void np_split_room_address(const char *address, char *ip, size_t ip_size, char *port,
                           size_t port_size) {
    const char *text = address ? address : "";
    const char *colon = strrchr(text, ':');
    if (!colon) {
        snprintf(ip, ip_size, "%s", text);
        // With no colon the whole text is the IP and the port is "7777"; a null address gives an
        // empty IP.
        snprintf(port, port_size, "7777");
        return;
    }
    snprintf(ip, ip_size, "%.*s", static_cast<int>(colon - text), text);
    snprintf(port, port_size, "%s", colon + 1);
}

void draw_lobby_room_panel(LauncherModel *model, const LauncherTheme &theme,
                           const RedavaLauncherCNetplayCallbacks *table) {
    void *user = table ? table->user_data : nullptr;
    text_colored(theme, kHeader, "ROOM");
    // Online rooms show the lobby server and relay; LAN rooms show their own addresses and then
    // return.
    if (!model->lan_room) {
        text_colored(theme, kMuted, "Lobby Server");
        const char *asked = table && table->get_lobby_url ? table->get_lobby_url(user) : nullptr;
        char server[256];
        // The client's URL comes first, then the model's lobby_url, then a generic wording.
        snprintf(server, sizeof(server), "%s",
                 asked && asked[0]          ? asked
                 : model->lobby_url[0] != 0 ? model->lobby_url
                                            : "lobby server");
        ImGui::SetNextItemWidth(-FLT_MIN);
        np_copyable_readonly_input("##lobby_server", server, sizeof(server), theme);
        // relay_text is cleared every frame, so a failing or absent relay_info leaves no old text
        // behind.
        model->relay_text[0] = '\0';
        if (table && table->relay_info &&
            table->relay_info(user, model->relay_text, sizeof(model->relay_text))) {
            terminate(model->relay_text);
            if (model->relay_text[0]) {
                text_colored(theme, kMuted, "Match Relay");
                ImGui::TextWrapped("%s", model->relay_text);
            }
        }
        return;
    }
    char ip[64], port[16];
    np_split_room_address(model->lan_room_address, ip, sizeof(ip), port, sizeof(port));
    // The flag is set before asking, so the public IP is queried once. A failure shows
    // "Unavailable" and is not retried while the flag stays set.
    if (!model->public_ip_fetched) {
        model->public_ip_fetched = 1;
        char answer[64] = {};
        const bool told =
            table && table->public_ip && table->public_ip(user, answer, sizeof(answer)) != 0;
        terminate(answer);
        snprintf(model->room_public_ip, sizeof(model->room_public_ip), "%s",
                 told && answer[0] ? answer : "Unavailable");
    }
    // The Port label and its field both start 320 pixels in, 20 pixels right of the 300-wide IP
    // field, which lines them up as a second column.
    const float port_x = ImGui::GetCursorPosX() + 320.0f;
    text_colored(theme, kMuted, "LAN IP Address");
    ImGui::SameLine(port_x);
    text_colored(theme, kMuted, "Port");
    ImGui::SetNextItemWidth(300.0f);
    np_copyable_readonly_input("##lobby_ip", ip, sizeof(ip), theme);
    ImGui::SameLine(port_x);
    ImGui::SetNextItemWidth(120.0f);
    np_copyable_readonly_input("##lobby_port", port, sizeof(port), theme);
    text_colored(theme, kMuted, "Public IP Address");
    ImGui::SetNextItemWidth(300.0f);
    np_copyable_readonly_input("##lobby_public_ip", model->room_public_ip,
                               sizeof(model->room_public_ip), theme);
    ImGui::SameLine();
    help_button("?##lobby_public_ip_help", kPublicIpHelp);
}

void draw_lobby_settings_contents(LauncherModel *model, const LauncherTheme &theme,
                                  const RedavaLauncherCNetplayCallbacks *table, bool host) {
    // Without a table neither the room panel nor the settings are drawn.
    if (!table) return;
    void *user = table->user_data;
    draw_lobby_room_panel(model, theme, table);
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    text_colored(theme, kHeader, "MATCH SETTINGS");
    if (!host) {
        ImGui::SameLine(0.0f, 0.0f);
        text_colored(theme, kMuted, " (set by the host)");
    }
    sync_match_settings(model, table, host);

    // Guests see every match setting but cannot change any of them.
    ImGui::BeginDisabled(!host);
    connection_type_combo(table);
    frames_row(theme, "Manual Input Delay", "##manual_input_delay", &model->manual_input_delay,
               kDelayTip, "##lobby_input_delay", &model->input_delay, 2, 20, table->set_input_delay,
               user);
    ImGui::SameLine();
    help_button("?##input_delay_help", kDelayHelp);
    // Prediction is locked while rollback is off. This block nests inside the host-only disable
    // above.
    ImGui::BeginDisabled(!model->rollback);
    frames_row(theme, "Manual Input Prediction", "##manual_input_prediction",
               &model->manual_input_prediction, kPredictionTip, "##lobby_input_prediction",
               &model->input_prediction, 2, 16, table->set_input_prediction, user);
    ImGui::EndDisabled();
    ImGui::SameLine();
    help_button("?##input_prediction_help", kPredictionHelp);
    if (launcher_model_multitap_analog_available(model)) {
        const bool mine = launcher_model_multitap_analog_enabled(model) != 0;
        // Shows the client's value when it has a getter; otherwise shows the launcher's own
        // multitap state.
        bool on = table->get_multitap_analog ? table->get_multitap_analog(user) != 0 : mine;
        if (ImGui::Checkbox("Multitap analog (hack)", &on)) {
            // The local setting is toggled only when the new value differs from it, which brings
            // it in line with the checkbox before the client is told.
            if (on != mine) launcher_model_toggle_multitap_analog(model);
            if (table->set_multitap_analog) table->set_multitap_analog(user, on ? 1 : 0);
        }
        hover_tip(kMultitapTip);
    }
    ImGui::EndDisabled();

    // Close only clears the flag; the wrapper closes the popup on the same frame.
    if (dialog_cancel_button("Close", ImVec2(120.0f, 0.0f))) model->lobby_settings_open = 0;
}

void draw_lobby_settings_dialog(LauncherModel *model, const LauncherTheme &theme,
                                const RedavaLauncherCNetplayCallbacks *table, bool host) {
    // may_open is true here, but begin_dialog still waits while another popup is open.
    if (!begin_dialog("Lobby Settings", &model->lobby_settings_open, 520.0f, true)) return;
    draw_lobby_settings_contents(model, theme, table, host);
    if (!model->lobby_settings_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// ---- Lobby Mods ------------------------------------------------------------------

namespace {

template <typename... Args>
void set_status(LauncherModel *model, const char *format, Args... args) {
    // Formats into mod_status; longer text is truncated to the buffer.
    snprintf(model->mod_status, sizeof(model->mod_status), format, args...);
}

// The host's list: every listed feature with its switch, its attention
// mark, its name and package, and its options while it is on.
void host_feature_list(LauncherModel *model, const LauncherTheme &theme,
                       const RedavaLauncherCNetplayCallbacks *table) {
    // draw_lobby_mods_contents calls this only when mod_provider is set, so provider is not null
    // here.
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    void *ctx = provider->user_data;
    wrapped(theme, kMuted, "Everyone in this lobby runs the mods you pick here.", 520.0f);
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520.0f, 300.0f), true);
    int shown = 0;
    const int count =
        provider->feature_count && provider->feature_get ? provider->feature_count(ctx) : 0;
    for (int i = 0; i < count; i++) {
        RedavaLauncherCModFeature f;
        // Zeroed so fields the provider does not write are empty and false.
        memset(&f, 0, sizeof(f));
        if (!provider->feature_get(ctx, i, &f)) continue;
        terminate(f.id);
        terminate(f.package_id);
        terminate(f.package_version);
        terminate(f.package_name);
        terminate(f.name);
        terminate(f.status);
        // Features that are not listed are skipped and not counted in `shown`.
        if (!launcher_mod_feature_listed(provider, &f)) continue;
        shown++;
        // Both ids are pushed, so features with the same id in different packages keep separate
        // widgets.
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        if (ImGui::Checkbox("##en", &on)) {
            if (provider->feature_enable &&
                provider->feature_enable(ctx, f.package_id, f.id, on ? 1 : 0)) {
                // Only a successful enable notifies the lobby of the change; turning a feature on
                // also offers to fetch its missing resources.
                if (table->lobby_mods_changed) table->lobby_mods_changed(table->user_data);
                if (on) prompt_missing_mod_resources(model, f.package_id, f.id, 0);
            } else {
                // On failure the checkbox value is reverted, so the feature's options are not
                // drawn this frame, and the failure is reported.
                on = f.enabled != 0;
                mod_report_failure(model);
            }
        }
        if (f.needs_attention) {
            ImGui::SameLine();
            text_colored(theme, kWarning, "!");
            if (f.status[0]) hover_tip(f.status);
        }
        ImGui::SameLine();
        ImGui::TextUnformatted(f.name);
        const char *package = f.package_name[0] ? f.package_name : f.package_id;
        if (package[0] || f.package_version[0]) {
            char origin[300];
            snprintf(origin, sizeof(origin), "(%s %s)", package, f.package_version);
            ImGui::SameLine();
            text_colored(theme, kMuted, origin);
        }
        if (on && f.option_count > 0 && provider->feature_option_get) {
            ImGui::Indent(24.0f);
            for (int k = 0; k < f.option_count; k++) {
                RedavaLauncherCModOption option;
                memset(&option, 0, sizeof(option));
                // An option the provider fails to return is skipped.
                if (provider->feature_option_get(ctx, f.package_id, f.id, k, &option))
                    draw_mod_feature_option(model, f, option);
            }
            ImGui::Unindent(24.0f);
        }
        ImGui::PopID();
        ImGui::PopID();
        ImGui::Separator();
    }
    // Chooses the message by launcher_mod_listed_feature_count: a nonzero count means features
    // exist but none were drawn.
    if (!shown)
        text_colored(theme, kMuted,
                     launcher_mod_listed_feature_count(provider) != 0
                         ? "No mods enabled \xE2\x80\x94 vanilla match."
                         : "No mod features installed.");
    ImGui::EndChild();
}

const char *mod_name(const RedavaLauncherCNetplayLobbyMod &mod) {
    return mod.title[0] ? mod.title : mod.package_id;
}

// The arrow of one plan row: fetches that mod from the host.
void download_one(LauncherModel *model, const RedavaLauncherCNetplayCallbacks *table, int index,
                  const RedavaLauncherCNetplayLobbyMod &mod) {
    // A missing download_mod counts as 1 and reports that the download could not start. -2 means
    // another download is still running, and 0 clears the status.
    const int answer = table->download_mod ? table->download_mod(table->user_data, index) : 1;
    if (answer == -2)
        set_status(model, "Already downloading \xE2\x80\x94 let it finish, then get %s.",
                   mod_name(mod));
    else if (answer != 0)
        set_status(model, "Could not start the download for %s.", mod_name(mod));
    else
        model->mod_status[0] = '\0';
}

// One row of the guest's plan list.
void plan_row(LauncherModel *model, const LauncherTheme &theme,
              const RedavaLauncherCNetplayCallbacks *table, int index,
              const RedavaLauncherCNetplayLobbyMod &mod, bool can) {
    void *user = table->user_data;
    ImGui::PushID(index);
    text_colored(theme, mod.installed ? kSuccess : kWarning, mod.installed ? "OK" : "--");
    ImGui::SameLine();
    ImGui::TextUnformatted(mod.title);
    // -1 when there is no getter. 0..99 is a download in progress, and -2 a failed one.
    const int state = table->mod_download_state ? table->mod_download_state(user, index) : -1;
    // A failed download takes precedence over the mod's unusable reason, which takes precedence
    // over "not installed". An installed, usable mod adds no state text.
    const char *state_text = state == -2              ? "download failed"
                             : mod.unusable_reason[0] ? mod.unusable_reason
                             : mod.installed          ? ""
                                                      : "not installed";
    char line[320];
    // Gives the version, then a separator and the state text only when there is one, then the
    // built-in tag.
    snprintf(line, sizeof(line), "%s%s%s%s", mod.version, state_text[0] ? "  \xE2\x80\x94 " : "",
             state_text, mod.built_in ? "  [built-in]" : "");
    ImGui::SameLine();
    text_colored(theme, kMuted, line);

    // The right-hand widgets align to the content edge: the bar is 120 wide and the arrow is
    // square at the frame height.
    const float right = ImGui::GetWindowContentRegionMax().x;
    char tip[320];
    // Only 0..99 shows a progress bar; every other state shows the arrow.
    if (state >= 0 && state <= 99) {
        ImGui::SameLine(right - 120.0f);
        ui_progress_bar(static_cast<float>(state) / 100.0f, ImVec2(120.0f, 0.0f));
        snprintf(tip, sizeof(tip), "Downloading\xE2\x80\xA6 %d%%", state);
        hover_tip(tip);
    } else {
        ImGui::SameLine(right - ImGui::GetFrameHeight());
        if (can) {
            if (ImGui::ArrowButton("##get", ImGuiDir_Down)) download_one(model, table, index, mod);
            if (mod.installed)
                snprintf(tip, sizeof(tip),
                         "Get %s %s from the host again (replaces your copy \xE2\x80\x94 use "
                         "this if the mod is not working)",
                         mod.title, mod.version);
            else
                snprintf(tip, sizeof(tip), "Download %s %s from the host", mod.title, mod.version);
        } else {
            ImGui::BeginDisabled();
            ImGui::ArrowButton("##get", ImGuiDir_Down);
            ImGui::EndDisabled();
            snprintf(tip, sizeof(tip), "%s %s cannot be downloaded from the host in this build",
                     mod.title, mod.version);
        }
        hover_tip(tip);
    }
    ImGui::Indent(24.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, kMuted));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
    // host_features is a newline-separated list. For example, "a\nb" draws two "host runs:" lines,
    // and the loop stops at the NUL.
    for (const char *at = mod.host_features; at[0];) {
        const char *end = strchr(at, '\n');
        const int length = end ? static_cast<int>(end - at) : static_cast<int>(strlen(at));
        ImGui::Text("host runs: %.*s", length, at);
        at += length + (end ? 1 : 0);
    }
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Unindent(24.0f);
    ImGui::PopID();
}

// The guest's view: the host's plan, what this machine lacks, and the
// downloads from the host.
void guest_plan(LauncherModel *model, const LauncherTheme &theme,
                const RedavaLauncherCNetplayCallbacks *table) {
    void *user = table->user_data;
    wrapped(theme, kMuted,
            "The host picks this lobby's mods. You will run this set when the match starts.",
            520.0f);
    const int count = table->lobby_mod_count ? table->lobby_mod_count(user) : 0;
    const int missing = table->missing_mod_count ? table->missing_mod_count(user) : 0;
    const int progress = table->mod_download_progress ? table->mod_download_progress(user) : -1;
    const bool can = table->can_download_mods && table->can_download_mods(user) != 0;
    bool other_dump = false;
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520.0f, 260.0f), true);
    for (int i = 0; i < count && table->lobby_mod_get; i++) {
        RedavaLauncherCNetplayLobbyMod mod;
        memset(&mod, 0, sizeof(mod));
        if (!table->lobby_mod_get(user, i, &mod)) continue;
        terminate(mod.package_id);
        terminate(mod.version);
        terminate(mod.title);
        terminate(mod.unusable_reason);
        terminate(mod.host_features);
        // Installed mods whose package the provider does not list are left out of the plan view.
        if (mod.installed && !launcher_mod_package_listed(model->mod_provider, mod.package_id))
            continue;
        // A missing mod whose reason mentions "image" sets other_dump, which adds the
        // different-dump warning below.
        if (!mod.installed && strstr(mod.unusable_reason, "image")) other_dump = true;
        plan_row(model, theme, table, i, mod, can);
    }
    // The vanilla message depends only on the client's count, so a plan whose rows were all
    // skipped shows an empty list instead.
    if (count == 0)
        text_colored(theme, kMuted,
                     "The host has not enabled any mods \xE2\x80\x94 vanilla match.");
    ImGui::EndChild();

    char line[320];
    if (missing == 0 && count > 0)
        text_colored(theme, kSuccess, "You have every mod this lobby needs.");
    if (missing > 0) {
        snprintf(line, sizeof(line),
                 "%d mod(s) unavailable. The match cannot start until they are.", missing);
        wrapped(theme, kWarning, line, 520.0f);
        if (other_dump)
            wrapped(theme, kWarning,
                    "One or more mods target a different dump of this game than yours. "
                    "Downloading will not help \xE2\x80\x94 the host and you need the same disc "
                    "image.",
                    520.0f);
        if (can) {
            snprintf(line, sizeof(line),
                     "Download All fetches the %d missing mod(s) one after another; the arrow "
                     "beside a row fetches just that one. Downloading runs the host's code on "
                     "your machine \xE2\x80\x94 only accept mods from a host you trust.",
                     missing);
            wrapped(theme, kMuted, line, 520.0f);
            // While a bulk download runs (0..99) the list shows its progress and Cancel; otherwise
            // it shows the start button, labelled in the singular for one missing mod.
            if (progress >= 0 && progress <= 99) {
                ui_progress_bar(static_cast<float>(progress) / 100.0f, ImVec2(320.0f, 0.0f));
                ImGui::SameLine();
                if (ImGui::Button("Cancel", ImVec2(100.0f, 0.0f)) && table->cancel_mod_download)
                    table->cancel_mod_download(user);
            } else if (ImGui::Button(missing == 1 ? "Download" : "Download All",
                                     ImVec2(200.0f, 0.0f))) {
                // A missing callback or a nonzero result both mean the download did not start.
                if (!table->download_all_mods || table->download_all_mods(user) != 0)
                    set_status(model, "%s",
                               "The download did not start. Leave and re-join to be offered "
                               "these mods, or install them yourself.");
                else
                    model->mod_status[0] = '\0';
            }
        } else {
            wrapped(theme, kMuted,
                    "This build cannot download mods from the host yet. Install them yourself "
                    "to play. You can stay in the lobby \xE2\x80\x94 the match simply will not "
                    "start until every player has them.",
                    520.0f);
        }
    }
    // Zeroed so that, without the callback, no transfer error is shown.
    char error[256] = {};
    if (table->mod_transfer_error) {
        table->mod_transfer_error(user, error, sizeof(error));
        terminate(error);
    }
    if (error[0]) {
        snprintf(line, sizeof(line), "Transfer failed: %s", error);
        wrapped(theme, kWarning, line, 520.0f);
    }
}

} // namespace

void draw_lobby_mods_contents(LauncherModel *model, const LauncherTheme &theme,
                              const RedavaLauncherCNetplayCallbacks *table, bool host) {
    // Needs both the callback table and a mod provider; otherwise the dialog has no body.
    if (!table || !model->mod_provider) return;
    if (host)
        host_feature_list(model, theme, table);
    else
        guest_plan(model, theme, table);
    if (model->mod_status[0]) wrapped(theme, kWarning, model->mod_status, 520.0f);
    if (dialog_cancel_button("Close", ImVec2(120.0f, 0.0f))) model->lobby_mods_open = 0;
}

bool draw_lobby_mods_dialog(LauncherModel *model, const LauncherTheme &theme,
                            const RedavaLauncherCNetplayCallbacks *table, bool host) {
    // Returns false only when there is no mod provider, and true otherwise, whether or not the
    // dialog is showing.
    if (!model->mod_provider) return false;
    // The mods dialog is not opened while the picker is open; its flag stays set until it can
    // open.
    if (!begin_dialog("Lobby Mods", &model->lobby_mods_open, 0.0f, !g_picker.is_open)) return true;
    draw_lobby_mods_contents(model, theme, table, host);
    if (!model->lobby_mods_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return true;
}
