// The lobby browser's dialogs: see launcher_netplay_dialogs.h.
#include "launcher/ui/launcher_netplay_dialogs.h"

#include "launcher/launcher_media.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/ui/launcher_emoji_text.h"
#include "launcher/ui/launcher_lobby_snapshot.h"
#include "launcher/ui/launcher_netplay_browser.h"
#include "launcher/ui/launcher_network_settings.h"
#include "launcher/ui/launcher_widgets.h"

#include <algorithm>
#include <imgui.h>
#include <stdio.h>
#include <string.h>

namespace {

const RedavaLauncherCNetplayCallbacks *usable_table(const LauncherModel *model) {
    return model->netplay_enabled ? model->netplay_callbacks : nullptr;
}

void status_line(const LauncherTheme &theme, const char *text) {
    if (text[0]) text_colored(theme, LAUNCHER_THEME_WARNING, text);
}

int digits_only(ImGuiInputTextCallbackData *data) {
    return data->EventChar < '0' || data->EventChar > '9';
}

// Shown while join_lobby_open is set. Cancel clears that flag itself. Join closes the popup only
// when np_join_with_password reports success, so a failed join keeps the dialog open with
// netplay_status shown under the password.
void join_lobby_modal(LauncherModel *model, const LauncherTheme &theme) {
    if (!np_begin_modal("Join Lobby", model->join_lobby_open, 0.0f)) return;
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText("Password", model->join_password, sizeof(model->join_password),
                     ImGuiInputTextFlags_Password);
    // Draws netplay_status as a warning line, such as the reason a join failed; nothing is drawn
    // while it is empty.
    status_line(theme, model->netplay_status);
    bool close = false;
    if (dialog_cancel_button("Cancel", ImVec2(120.0f, 0.0f))) {
        model->join_lobby_open = 0;
        close = true;
    }
    ImGui::SameLine();
    // The && short-circuits, so np_join_with_password runs only on the frame the button is
    // clicked.
    if (ImGui::Button("Join", ImVec2(120.0f, 0.0f)) && np_join_with_password(model)) close = true;
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void join_direct_modal(LauncherModel *model, const LauncherTheme &theme) {
    // Same flag-driven pattern as the Join Lobby modal, but fixed at 520 wide so the long
    // explanation wraps inside it.
    if (!np_begin_modal("Join Direct", model->join_direct_open, 520.0f)) return;
    ImGui::TextWrapped(
        "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh "
        "\xE2\x80\x94 hosts announce via UDP broadcast). The host must create with LAN/Direct IP "
        "Only checked and keep the waiting room open. Use their LAN IP on the same network, or "
        "their Public IP with UDP port-forwarded to the host PC. Online (Zanq) lobbies: join from "
        "the server list instead.");
    ImGui::SetNextItemWidth(280.0f);
    ImGui::InputText("Host IP", model->direct_host_ip, sizeof(model->direct_host_ip));
    ImGui::SetNextItemWidth(160.0f);
    // digits_only returns nonzero for any character outside '0'..'9', and ImGui drops such
    // characters, so only digits are typed into the port.
    ImGui::InputText("Port", model->direct_port, sizeof(model->direct_port),
                     ImGuiInputTextFlags_CallbackCharFilter, digits_only);
    ImGui::SetNextItemWidth(280.0f);
    ImGui::InputText("Password (optional)", model->join_password, sizeof(model->join_password),
                     ImGuiInputTextFlags_Password);
    status_line(theme, model->netplay_status);
    bool close = false;
    if (dialog_cancel_button("Cancel", ImVec2(120.0f, 0.0f))) {
        model->join_direct_open = 0;
        close = true;
    }
    ImGui::SameLine();
    // Join Direct stays disabled until there is a host IP and the port passes np_port_text_valid.
    // For example, "0" or "70000" pass the digit filter but keep the button disabled.
    ImGui::BeginDisabled(!model->direct_host_ip[0] || !np_port_text_valid(model->direct_port));
    if (ImGui::Button("Join Direct", ImVec2(140.0f, 0.0f)) && np_join_direct(model)) close = true;
    ImGui::EndDisabled();
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The Host Lobby dialog's lobby type and player count rows.
void host_room_size(LauncherModel *model, const LauncherTheme &theme,
                    const RedavaLauncherCNetplayCallbacks *table) {
    void *user = table ? table->user_data : nullptr;
    // The lobby type row appears only when the client has link_lobbies_offered and it returns
    // nonzero; with no table or no callback the dialog offers only the player count.
    const bool typed =
        table && table->link_lobbies_offered && table->link_lobbies_offered(user) != 0;
    int kind = 0;
    if (typed) {
        static const char *const kKinds[2] = {"Standard \xE2\x80\x94 1 console, 2 players",
                                              "DID-Idaz \xE2\x80\x94 2 consoles, 4 players"};
        kind = table->get_lobby_kind ? table->get_lobby_kind(user) : 0;
        // Any value other than 1 counts as 0, which keeps the index into kKinds within its two
        // entries.
        kind = kind == 1 ? 1 : 0;
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Lobby Type");
        ImGui::SetNextItemWidth(220.0f);
        if (ImGui::BeginCombo("##host_lobby_kind", kKinds[kind])) {
            for (int i = 0; i < 2; i++)
                if (combo_entry(kKinds[i], i == kind)) {
                    kind = i;
                    if (table->set_lobby_kind) table->set_lobby_kind(user, i);
                }
            ImGui::EndCombo();
        }
        if (kind == 1)
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                         "P1/P2 on console A, P3/P4 on console B");
        // The lobby type fixes the count (4 for kind 1, otherwise 2), and `locked` below then
        // disables the Max Players combo.
        model->host_max_players = kind == 1 ? 4 : 2;
    }
    // lan is the room cap for the current LAN-only choice; online is the cap for an online room,
    // used only by the note further down.
    const int lan = launcher_model_netplay_room_max_players(model, model->host_lan_only);
    const int online = launcher_model_netplay_room_max_players(model, 0);
    const int top = std::min(lan, 8);
    const bool locked = lan < 3 || typed;
    // Forces the stored count into 2..8 and then under lan. For example, lan 4 with a stored 6
    // gives 4, and a stored 0 gives 2.
    model->host_max_players = std::min(lan, std::clamp((int)model->host_max_players, 2, 8));
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Max Players");
    char preview[16];
    snprintf(preview, sizeof(preview), "%d", (int)model->host_max_players);
    ImGui::SetNextItemWidth(140.0f);
    ImGui::BeginDisabled(locked);
    if (ImGui::BeginCombo("##host_max_players", preview)) {
        // The choices run from 2 to top, and top is lan capped at 8.
        for (int i = 2; i <= top; i++) {
            snprintf(preview, sizeof(preview), "%d", i);
            if (combo_entry(preview, i == model->host_max_players)) {
                model->host_max_players = i;
                if (table && table->set_max_players) {
                    const int result = table->set_max_players(user, i);
                    // A negative result leaves rollback as it was; otherwise rollback follows
                    // whether the result is nonzero.
                    if (result >= 0) model->rollback = result != 0;
                }
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    char note[96];
    // Shown when LAN-only caps the room below what an online room allows, so the host learns that
    // hosting online raises the limit.
    if (model->host_lan_only && top < online && !typed) {
        snprintf(note, sizeof(note), "(LAN / Direct IP rooms are %d-player)", top);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, note);
        snprintf(note, sizeof(note), "Host online for up to %d players.", online);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, note);
    } else if (locked) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     typed ? (kind == 1 ? "(set by lobby type)" : "(one console seats 2)")
                           : "(this game is 2-player)");
    }
    // Spectators are offered only for non-LAN rooms and only when both the getter and the setter
    // exist. The checkbox reads the client's value every frame, so the client's answer is what is
    // displayed.
    if (!model->host_lan_only && table && table->get_spectators_allowed &&
        table->set_spectators_allowed) {
        bool allowed = table->get_spectators_allowed(user) != 0;
        if (ImGui::Checkbox("Allow Spectators", &allowed))
            table->set_spectators_allowed(user, allowed ? 1 : 0);
        ImGui::SameLine();
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "up to 4, on top of the players");
    }
}

void host_address(LauncherModel *model, const LauncherTheme &theme) {
    if (!ImGui::BeginTable("##host_lan_conn", 2)) return;
    ImGui::TableSetupColumn("Advertised IP Address", ImGuiTableColumnFlags_WidthFixed, 300.0f);
    ImGui::TableSetupColumn("Port", ImGuiTableColumnFlags_WidthFixed, 120.0f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Advertised IP Address");
    ImGui::TableSetColumnIndex(1);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Port");
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // Each host_addresses entry holds two strings: the address at the start and its label at
    // offset `half`. An empty label shows the bare address.
    const size_t half = sizeof(model->host_addresses[0]) / 2;
    // The count is clamped to 0..8 before it indexes host_addresses.
    const int count = std::clamp((int)model->host_address_count, 0, 8);
    ImGui::SetNextItemWidth(-1.0f);
    // With fewer than two addresses there is nothing to choose, so host_ip is shown as read-only
    // copyable text.
    if (count < 2) {
        np_copyable_readonly_input("##host_ip", model->host_ip, sizeof(model->host_ip), theme);
    } else {
        int current = 0;
        // current becomes the last entry equal to host_ip. It stays 0 when none matches, so the
        // combo then previews the first address.
        for (int i = 0; i < count; i++)
            if (strcmp(model->host_addresses[i], model->host_ip) == 0) current = i;
        auto entry = [&](int i, char *out, size_t size) {
            const char *label = model->host_addresses[i] + half;
            if (label[0])
                snprintf(out, size, "%s (%s)", model->host_addresses[i], label);
            else
                snprintf(out, size, "%s", model->host_addresses[i]);
        };
        char text[160];
        entry(current, text, sizeof(text));
        if (ImGui::BeginCombo("##host_ip", text)) {
            for (int i = 0; i < count; i++) {
                entry(i, text, sizeof(text));
                // PushID(i) keeps two entries with the same text from sharing an ImGui id.
                ImGui::PushID(i);
                if (combo_entry(text, i == current)) {
                    // A choice writes both host_ip and preferred_ip and saves them, so
                    // np_refresh_host_ip selects the same address again after a rebuild.
                    snprintf(model->host_ip, sizeof(model->host_ip), "%s",
                             model->host_addresses[i]);
                    snprintf(model->preferred_ip, sizeof(model->preferred_ip), "%s",
                             model->host_addresses[i]);
                    np_save_network_settings(model);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##host_port", model->host_port, sizeof(model->host_port),
                     ImGuiInputTextFlags_CallbackCharFilter, digits_only);
    // The port is saved only when the field loses focus after an edit, not on every keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(model);
    ImGui::EndTable();
}

} // namespace

void np_copyable_readonly_input(const char *id, char *text, size_t size,
                                const LauncherTheme &theme) {
    const float *c = theme.colors[LAUNCHER_THEME_CONTROL];
    // The background is the control colour scaled to 65% with its alpha kept, so the field reads
    // as darker than editable inputs.
    const ImVec4 dark(c[0] * 0.65f, c[1] * 0.65f, c[2] * 0.65f, c[3]);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, LAUNCHER_THEME_MUTED_TEXT));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, dark);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, dark);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, dark);
    // ReadOnly still lets the user select and copy the text; ImGui takes a non-const buffer even
    // though it never changes it here.
    ImGui::InputText(id, text, size, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
}

bool np_begin_modal(const char *title, uint8_t open, float width) {
    // The flag is the source of truth: the popup is opened on any frame where the flag is set and
    // the popup is not yet open.
    if (open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    if (!ImGui::IsPopupOpen(title)) return false;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // A width of 0 leaves the size to AlwaysAutoResize; the height is always automatic.
    if (width > 0.0f) ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
    // Passing nullptr for p_open gives no close box, so the dialog closes only through the flag or
    // its own buttons.
    if (!ImGui::BeginPopupModal(
            title, nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize))
        return false;
    // When the flag dropped while the popup was open, it closes here and returns false, so the
    // caller does not draw contents or call EndPopup.
    if (!open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

int np_offer_countdown_role(int seconds_left) {
    // For example, 6 seconds left gives LAUNCHER_THEME_TEXT, and 5 gives LAUNCHER_THEME_WARNING.
    return seconds_left > 5 ? LAUNCHER_THEME_TEXT : LAUNCHER_THEME_WARNING;
}

void draw_netplay_join_modals(LauncherModel *model, const LauncherTheme &theme) {
    join_lobby_modal(model, theme);
    join_direct_modal(model, theme);
}

void draw_netplay_host_modal(LauncherModel *model, const LauncherTheme &theme) {
    if (!np_begin_modal("Host Lobby", model->host_dialog_open, 520.0f)) {
        // The create status is cleared on every frame the dialog is hidden, so an old error is not
        // shown the next time it opens.
        np_host_create_status()[0] = '\0';
        return;
    }
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Lobby name");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_lobby_name", model->host_lobby_name, sizeof(model->host_lobby_name));
    // Editing the name clears lobby_name_error; otherwise a pending error is shown under the
    // field, wrapped at the field's 430-pixel width.
    if (ImGui::IsItemEdited()) {
        model->lobby_name_error[0] = '\0';
    } else if (model->lobby_name_error[0]) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 430.0f);
        text_colored(theme, LAUNCHER_THEME_WARNING, model->lobby_name_error);
        ImGui::PopTextWrapPos();
    }
    host_room_size(model, theme, table);
    host_address(model, theme);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Password (optional)");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_password", model->host_password, sizeof(model->host_password),
                     ImGuiInputTextFlags_Password);
    bool close = false;
    if (dialog_cancel_button("Cancel", ImVec2(120.0f, 0.0f))) {
        model->host_dialog_open = 0;
        np_host_create_status()[0] = '\0';
        close = true;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!np_host_create_enabled(model));
    if (ImGui::Button("Create Lobby", ImVec2(150.0f, 0.0f)) && np_host_create(model)) close = true;
    ImGui::EndDisabled();
    // The hover test applies to the Create Lobby button, the last item drawn. AllowWhenDisabled
    // shows the disc hint exactly when that button is disabled.
    if (!launcher_model_netplay_disc_ok(model) &&
        ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", "Mount the supported .cue dump for netplay.");
    status_line(theme, np_host_create_status());
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_netplay_automatch_modal(LauncherModel *model, const LauncherTheme &theme) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    void *user = table ? table->user_data : nullptr;
    if (np_begin_modal("Automatch", model->automatch_open, 520.0f)) {
        ImGui::TextWrapped(
            "Pick a queue. The server owns these settings for the whole match -- both players "
            "agreed to them by queueing here, so neither side can change them once a pair is "
            "found.");
        const int count =
            table && table->automatch_queue_count ? table->automatch_queue_count(user) : 0;
        if (count == 0)
            text_colored(theme, LAUNCHER_THEME_WARNING, "This server has no automatch queues.");
        bool close = false;
        // Rechecking table and automatch_queue_get here means a missing getter draws no buttons
        // even when the count is nonzero.
        for (int i = 0; i < count && table && table->automatch_queue_get; i++) {
            RedavaLauncherCNetplayQueue queue = {};
            // A queue the client fails to return is skipped. PushID still uses i, so the ids of
            // the other buttons stay unique.
            if (!table->automatch_queue_get(user, i, &queue)) continue;
            np_terminate_texts(&queue);
            ImGui::PushID(i);
            char label[96];
            // The button shows display_name, or the key when that name is empty; emoji_display
            // keeps the client's text out of format parsing.
            emoji_display(queue.display_name[0] ? queue.display_name : queue.key, label,
                          sizeof(label));
            if (ImGui::Button(label, ImVec2(280.0f, 34.0f))) {
                // Passes the chosen queue's key, then clears automatch_open and closes the dialog
                // in the same frame.
                np_automatch_queue(model, queue.key);
                model->automatch_open = 0;
                close = true;
            }
            if (queue.description[0])
                text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, queue.description);
            if (queue.release[0]) {
                char release[96];
                snprintf(release, sizeof(release), "Release %s", queue.release);
                text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, release);
            }
            ImGui::PopID();
        }
        if (dialog_cancel_button("Cancel", ImVec2(120.0f, 0.0f))) {
            model->automatch_open = 0;
            close = true;
        }
        if (close) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // State comes from the client and is 0 when there is no table or callback. Only states 2 and 3
    // count as an offer.
    const int state = table && table->automatch_state ? table->automatch_state(user) : 0;
    const bool offer = state == 2 || state == 3;
    // match_found_open follows the offer: it is cleared as soon as the state leaves 2 and 3, which
    // lets np_begin_modal close the dialog, and it is set when an offer appears.
    if (!offer) model->match_found_open = 0;
    const bool opening = offer && !model->match_found_open;
    if (opening) model->match_found_open = 1;
    if (!np_begin_modal("Match found", model->match_found_open, 0.0f)) return;
    RedavaLauncherCNetplayMatchOffer record = {};
    // Reaching this line needs an offer, and an offer comes only from table->automatch_state, so
    // table is non-null here.
    const bool filled = table->match_offer_get && table->match_offer_get(user, &record);
    if (filled) np_terminate_texts(&record);
    char text[160];
    if (filled) {
        np_draw_country_flag(theme, record.country);
        emoji_display(record.opponent[0] ? record.opponent : "Opponent", text, sizeof(text));
        ImGui::TextUnformatted(text);
        if (record.handle[0]) {
            char handle[96];
            emoji_display(record.handle, handle, sizeof(handle));
            snprintf(text, sizeof(text), "@%s", handle);
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, text);
        }
        if (record.queue_name[0]) {
            snprintf(text, sizeof(text), "Queue: %s", record.queue_name);
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, text);
        }
        // A negative latency_ms is shown as unknown; any other value is shown as an estimate with
        // "~".
        if (record.latency_ms < 0)
            snprintf(text, sizeof(text), "%s", "Estimated latency: unknown");
        else
            snprintf(text, sizeof(text), "Estimated latency: ~%d ms", (int)record.latency_ms);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, text);
    } else {
        ImGui::TextUnformatted("An opponent is ready.");
    }
    // State 3 shows only the waiting text. In state 2 the countdown is shown, but only when the
    // offer record was filled.
    if (state == 3) {
        char name[96];
        emoji_display(filled && record.opponent[0] ? record.opponent : "the other player", name,
                      sizeof(name));
        snprintf(text, sizeof(text), "Waiting for %s to accept...", name);
        text_colored(theme, LAUNCHER_THEME_ACCENT, text);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     "If they decline you go back to the front of the queue, not the back.");
    } else if (filled) {
        snprintf(text, sizeof(text), "Auto-declines in %ds", (int)record.seconds_left);
        text_colored(theme, np_offer_countdown_role(record.seconds_left), text);
    }
    // Accept and Decline appear only in state 2 and send 1 or 0 through match_offer_answer. The
    // dialog goes away once the client's state leaves 2 and 3.
    if (state == 2) {
        if (ImGui::Button("Accept", ImVec2(140.0f, 34.0f)) && table->match_offer_answer)
            table->match_offer_answer(user, 1);
        ImGui::SameLine();
        if (ImGui::Button("Decline", ImVec2(140.0f, 34.0f)) && table->match_offer_answer)
            table->match_offer_answer(user, 0);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                     "Declining or letting this lapse puts you on a short queue cooldown.");
    }
    ImGui::EndPopup();
}
