// Netplay mode chooser, sign-in page and name dialogs: see
// launcher_netplay_mode.h.
#include "launcher/ui/launcher_netplay_mode.h"

#include "launcher/launcher_display.h"
#include "launcher/launcher_i18n.h"
#include "launcher/ui/launcher_emoji_text.h"
#include "launcher/ui/launcher_lobby_snapshot.h"
#include "launcher/ui/launcher_netplay_browser.h"
#include "launcher/ui/launcher_netplay_dialogs.h"
#include "launcher/ui/launcher_network_settings.h"
#include "launcher/ui/launcher_widgets.h"

#include <algorithm>
#include <imgui.h>
#include <stdio.h>
#include <string.h>

namespace {

constexpr const char *kConnecting = "Connecting to lobby server\xE2\x80\xA6";
constexpr const char *kSigninDescription =
    "Find players on the lobby server. Sign in with Discord so your name is yours across "
    "sessions.";
constexpr const char *kChecking = "Checking your saved sign-in\xE2\x80\xA6";
constexpr const char *kWaiting = "Waiting for Discord\xE2\x80\xA6";
constexpr const char *kRejectedName = "That name can't be used. Please pick another one.";

double s_quiet_signin_since = 0.0;
double s_signin_waiting_since = 0.0;

// Wrap width is measured from the current cursor x, so `width` is the text's own width and not a
// window-relative position.
void wrapped(const LauncherTheme &theme, int index, const char *text, float width) {
    text_wrapped_colored(theme, index, text, ImGui::GetCursorPosX() + width);
}

void gap(float pixels) {
    ImGui::Dummy(ImVec2(0.0f, pixels));
}

// Returns null while netplay is disabled, even if callbacks exist, so every callback use below
// checks `table` first.
const RedavaLauncherCNetplayCallbacks *usable_table(const LauncherModel *model) {
    return model->netplay_enabled ? model->netplay_callbacks : nullptr;
}

// Gives 0 when there is no table or no `signin_state` callback; the pages treat 0 like any state
// other than 1, 2 or 3.
int signin_state(const RedavaLauncherCNetplayCallbacks *table) {
    return table && table->signin_state ? table->signin_state(table->user_data) : 0;
}

// Never returns null: a missing callback or a null answer both become an empty string, so callers
// can test `error[0]` directly.
const char *signin_error(const RedavaLauncherCNetplayCallbacks *table) {
    const char *text = table && table->signin_error ? table->signin_error(table->user_data) : "";
    return text ? text : "";
}

// A (possibly restarted) timer: `*since` becomes now when it is not running.
double elapsed(double *since) {
    const double now = ImGui::GetTime();
    if (*since <= 0.0 || now < *since) *since = now;
    return now - *since;
}

// Sets the mode and the status text before switching the view, so the browser view starts with
// both already in place.
void open_browser(LauncherModel *model, int mode, const char *status) {
    model->lobby_list_requested = 0;
    model->netplay_mode = mode;
    snprintf(model->netplay_status, sizeof(model->netplay_status), "%s", status);
    launcher_model_set_view(model, kLauncherViewNetplay);
}

// Takes N from the array type, so the size passed to `emoji_display` always matches the buffer; a
// null `text` is shown as empty.
template <size_t N>
void shown(const char *text, char (&out)[N]) {
    emoji_display(text ? text : "", out, N);
}

} // namespace

// Above 900 available pixels each card is a fixed 420 wide. Below that, two cards share the row
// after a 30-pixel allowance: 700 available gives (700 − 30) / 2 = 335.
float np_mode_card_width(float available) {
    return available > 900.0f ? 420.0f : (available - 30.0f) / 2.0f;
}

// An invisible button claims a width × 150 area for clicks and focus. The background, border,
// title and description are then drawn over that same rectangle, and the cursor is left below it.
// A card that is not enabled cannot be clicked.
bool np_mode_card(const LauncherTheme &theme, const char *id, const char *title,
                  const char *description, float width, bool accent, bool enabled) {
    ImGui::PushID(id);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + 150.0f);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150.0f));
    ImGui::EndDisabled();
    // Reads the state of the invisible button, which is still the last item because `EndDisabled`
    // adds no item.
    const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImDrawList *list = ImGui::GetWindowDrawList();
    list->AddRectFilled(min, max,
                        ImGui::GetColorU32(theme_color(theme, lit ? LAUNCHER_THEME_PANEL_HOVERED
                                                                  : LAUNCHER_THEME_PANEL)),
                        10.0f);
    const int border = lit ? (accent ? LAUNCHER_THEME_STRONG_ACCENT : LAUNCHER_THEME_FOCUS)
                           : LAUNCHER_THEME_BORDER;
    list->AddRect(min, max, ImGui::GetColorU32(theme_color(theme, border)), 10.0f, 0,
                  lit ? 2.0f : 1.0f);
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(min.x + 20.0f, min.y + 18.0f));
    text_colored(theme, accent ? LAUNCHER_THEME_ACCENT : LAUNCHER_THEME_TEXT, title);
    ImGui::SetCursorScreenPos(ImVec2(min.x + 20.0f, min.y + 50.0f));
    // After `SetCursorScreenPos`, `GetCursorPosX` is the text's window-local start. Adding the
    // width and subtracting 20 + 48 leaves a 48-pixel right margin beyond the 20-pixel inset.
    text_wrapped_colored(theme, LAUNCHER_THEME_MUTED_TEXT, description,
                         ImGui::GetCursorPosX() + width - 20.0f - 48.0f);
    (void)after;
    // The title and description moved the cursor inside the card, so it is put back under the card
    // with a 14-pixel gap; the next widget depends on this.
    ImGui::SetCursorScreenPos(ImVec2(min.x, max.y + 14.0f));
    ImGui::PopID();
    return clicked;
}

// Shown only when there are at least two views, and it lists no more than 16. The choice is stored
// in `settings.netplay_mode_choice`; an out-of-range index shows an empty preview until a view is
// picked.
void np_display_size_combo(LauncherModel *model) {
    if (!model->netplay_views || model->netplay_view_count < 2) return;
    const int count = std::min(model->netplay_view_count, 16);
    int32_t &index = model->settings.netplay_mode_choice;
    const char *preview = index >= 0 && index < count ? model->netplay_views[index] : "";
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("Your display##netplay_view", preview ? preview : "")) {
        for (int i = 0; i < count; i++) {
            const char *name = model->netplay_views[i] ? model->netplay_views[i] : "";
            ImGui::PushID(i);
            if (combo_entry(name, i == index)) index = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Only changes your view. Other players can use a different size.");
    ImGui::Spacing();
}

void draw_netplay_mode_page(LauncherModel *model, const LauncherTheme &theme) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    np_display_size_combo(model);
    // Polls the client before the sign-in state is read below, so the cards reflect this frame's
    // answer.
    if (table && table->poll) table->poll(table->user_data);
    text_colored(theme, LAUNCHER_THEME_ACCENT, "NETPLAY");
    wrapped(theme, LAUNCHER_THEME_MUTED_TEXT,
            "How do you want to play? You can change this any time by coming back here.",
            std::min(760.0f, ImGui::GetContentRegionAvail().x));
    gap(18.0f);

    const float width = np_mode_card_width(ImGui::GetContentRegionAvail().x);
    // Remembered so the online card can sit beside the LAN card on the same row. The status line
    // goes at top + 190, which is 40 pixels below a 150-tall card.
    const ImVec2 top = ImGui::GetCursorPos();
    if (np_mode_card(theme, "lan", "LAN / Direct IP",
                     "Play with someone on your network, or connect straight to an address they "
                     "give you. No account, no lobby server.",
                     width, false))
        open_browser(model, 1, "");

    // Sign-in counts as offered only when `signin_start` exists and `signin_offered` reports
    // nonzero. The state is read only when the `signin_state` callback exists; otherwise it stays
    // 0.
    bool offered = false;
    int state = 0;
    if (table && table->signin_state) {
        offered = table->signin_start && table->signin_offered &&
                  table->signin_offered(table->user_data) != 0;
        state = table->signin_state(table->user_data);
    }
    const char *line = nullptr; // the muted line under the cards
    ImGui::SetCursorPos(ImVec2(top.x + width + 24.0f, top.y));
    // In state 1 the online card stays disabled and shows the checking text for the first 5
    // seconds. After that it becomes clickable, shows the normal description and the line below
    // tells the player they may continue as a guest.
    if (offered && state == 1) {
        const bool late = elapsed(&s_quiet_signin_since) > 5.0;
        line = late ? "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest."
                    : kChecking;
        if (np_mode_card(theme, "online", "Online Netplay", late ? kSigninDescription : kChecking,
                         width, true, late)) {
            // State 2 goes straight to the browser in online mode; any other state opens the
            // sign-in page.
            if (signin_state(table) == 2)
                open_browser(model, 2, kConnecting);
            else
                launcher_model_set_view(model, kLauncherViewNetplaySignIn);
        }
    } else if (offered) {
        // Resetting here means a later return to state 1 waits a full 5 seconds again.
        s_quiet_signin_since = 0.0;
        if (np_mode_card(theme, "online", "Online Netplay", kSigninDescription, width, true)) {
            if (signin_state(table) == 2)
                open_browser(model, 2, kConnecting);
            else
                launcher_model_set_view(model, kLauncherViewNetplaySignIn);
        }
    } else {
        s_quiet_signin_since = 0.0;
        // Without a sign-in offer, the card always opens the browser directly.
        if (np_mode_card(theme, "online", "Online Netplay",
                         "Find players on the lobby server. This server does not offer sign-in, so "
                         "you will play as a guest.",
                         width, true))
            open_browser(model, 2, kConnecting);
    }

    // The status line below the cards exists only when sign-in is offered.
    if (!offered) return;
    ImGui::SetCursorPos(ImVec2(top.x, top.y + 190.0f));
    // Checked in order: state 2 shows the account name, state 1 shows the checking line, state 3
    // shows the error. State 0 shows nothing.
    if (state == 2) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Signed in as");
        ImGui::SameLine(0.0f, 6.0f);
        char name[128];
        shown(table->account_name ? table->account_name(table->user_data) : "", name);
        text_colored(theme, LAUNCHER_THEME_SUCCESS, name);
    } else if (line) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, line);
    } else if (state == 3) {
        const char *error = signin_error(table);
        char text[512];
        // With an empty error this is just "Not signed in"; the dash separator is added only when
        // there is error text.
        snprintf(text, sizeof(text), "Not signed in%s%s", error[0] ? " \xE2\x80\x94 " : "", error);
        wrapped(theme, LAUNCHER_THEME_WARNING, text, 760.0f);
    }
}

// The page is polled every frame, and once the state reaches 2 it leaves for the online browser by
// itself. That is how the page "moves on" after the browser sign-in finishes.
void draw_netplay_signin_page(LauncherModel *model, const LauncherTheme &theme) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (table && table->poll) table->poll(table->user_data);
    const int state = signin_state(table);
    if (state == 2) {
        open_browser(model, 2, kConnecting);
        return;
    }
    text_colored(theme, LAUNCHER_THEME_ACCENT, "SIGN IN");
    wrapped(theme, LAUNCHER_THEME_MUTED_TEXT,
            "Signing in with Discord gives you a name that is yours across sessions and devices, "
            "on this server and any other that uses it.",
            640.0f);
    wrapped(theme, LAUNCHER_THEME_MUTED_TEXT,
            "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go "
            "back and pick those to play without signing in.",
            640.0f);
    gap(16.0f);
    if (state == 1) {
        const double waited = elapsed(&s_signin_waiting_since);
        text_colored(theme, LAUNCHER_THEME_ACCENT, kWaiting);
        wrapped(theme, LAUNCHER_THEME_MUTED_TEXT,
                "Finish signing in on the page that opened in your browser. This screen will move "
                "on by itself.",
                640.0f);
        // The retry offer appears only after 10 seconds of waiting. Pressing it restarts the
        // timer, which hides the offer for another 10 seconds.
        if (waited > 10.0) {
            wrapped(theme, LAUNCHER_THEME_MUTED_TEXT,
                    "Still waiting. If the browser never opened, or you closed the page, start "
                    "again:",
                    640.0f);
            if (ImGui::Button("Retry Discord Sign In", ImVec2(240.0f, 36.0f))) {
                s_signin_waiting_since = ImGui::GetTime();
                if (table && table->signin_start) table->signin_start(table->user_data);
            }
        }
    } else {
        // Outside state 1 the wait timer is stopped, so the next sign-in attempt counts from zero.
        s_signin_waiting_since = 0.0;
        // The button is always drawn, but a click does nothing without a table or `signin_start`.
        if (ImGui::Button("Sign in with Discord", ImVec2(240.0f, 40.0f)) && table &&
            table->signin_start)
            table->signin_start(table->user_data);
        const char *error = signin_error(table);
        if (state == 3 && error[0]) wrapped(theme, LAUNCHER_THEME_WARNING, error, 640.0f);
    }
    gap(20.0f);
    if (ImGui::Button("Back", ImVec2(120.0f, 34.0f)))
        launcher_model_set_view(model, kLauncherViewNetplayMode);
}

// Clicking copies the current effective name into the edit buffer and clears any old error before
// opening the modal. This ensures every opening starts from the saved name.
void np_player_name_button(LauncherModel *model) {
    const char *name = np_effective_name(model);
    char label[96];
    shown(name[0] ? name : launcher_i18n_text("Set player name"), label);
    ImGui::PushID("np_player_name");
    if (ImGui::Button(label, ImVec2(170.0f, 34.0f))) {
        snprintf(model->player_name_edit, sizeof(model->player_name_edit), "%s", name);
        model->player_name_error[0] = '\0';
        model->player_name_open = 1;
    }
    ImGui::PopID();
}

// Resets the edit buffer to the effective name. When there is no name at all, it also clears
// `player_name_prompted` and returns to the dashboard instead of staying on a netplay view.
void np_player_name_cancel(LauncherModel *model) {
    const char *name = np_effective_name(model);
    snprintf(model->player_name_edit, sizeof(model->player_name_edit), "%s", name);
    model->player_name_open = 0;
    if (name[0] == '\0') {
        model->player_name_prompted = 0;
        launcher_model_set_view(model, kLauncherViewDashboard);
    }
    model->player_name_error[0] = '\0';
}

// Returns false and sets the error text, leaving the dialog open, when the client rejects the
// name. `name_rejected` is checked for everyone, and `display_name_rejected` is also checked when
// signed in.
bool np_player_name_save(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    void *user = table ? table->user_data : nullptr;
    const char *edit = model->player_name_edit;
    if (table && table->name_rejected && table->name_rejected(user, edit)) {
        snprintf(model->player_name_error, sizeof(model->player_name_error), "%s", kRejectedName);
        return false;
    }
    const bool block =
        table && table->signin_state && table->signin_offered && table->signin_offered(user) != 0;
    // Signed in with sign-in offered: only the client is told the new name, and
    // `settings.netplay_name` is left as it was.
    if (block && signin_state(table) == 2) {
        if (table->display_name_rejected && table->display_name_rejected(user, edit)) {
            snprintf(model->player_name_error, sizeof(model->player_name_error), "%s",
                     kRejectedName);
            return false;
        }
        if (table->set_player_name) table->set_player_name(user, edit);
    } else {
        char old_default[96];
        // Built before `netplay_name` is overwritten, because it must hold the old name. For
        // example, with "Ann", a lobby named "Ann's Lobby" follows the rename, but "Friday games"
        // is kept as is.
        snprintf(old_default, sizeof(old_default), "%s's Lobby", model->settings.netplay_name);
        const bool follows =
            model->host_lobby_name[0] == '\0' || strcmp(model->host_lobby_name, old_default) == 0;
        snprintf(model->settings.netplay_name, sizeof(model->settings.netplay_name), "%s", edit);
        if (follows)
            snprintf(model->host_lobby_name, sizeof(model->host_lobby_name), "%s's Lobby",
                     np_effective_name(model));
        if (table && table->set_player_name)
            table->set_player_name(user, model->settings.netplay_name);
    }
    // Closing and clearing the error happen only after a successful save.
    model->player_name_open = 0;
    model->player_name_error[0] = '\0';
    return true;
}

void draw_netplay_player_modal(LauncherModel *model, const LauncherTheme &theme) {
    // Returns early when `np_begin_modal` reports the popup is not showing; `EndPopup` below is
    // reached only when it began.
    if (!np_begin_modal("Player Name", model->player_name_open, 0.0f)) return;
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    void *user = table ? table->user_data : nullptr;
    // The sign-in section is drawn only under the same offer test used on the mode page.
    const bool block =
        table && table->signin_state && table->signin_offered && table->signin_offered(user) != 0;
    const char *label = "Player name";
    if (block) {
        const int state = signin_state(table);
        if (state == 2) {
            const char *account = table->account_name ? table->account_name(user) : nullptr;
            if (!account || !account[0]) account = "Signed in";
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Signed in as");
            char name[128];
            shown(account, name);
            text_colored(theme, LAUNCHER_THEME_SUCCESS, name);
            const char *handle =
                table->account_handle ? table->account_handle(user, account) : nullptr;
            if (handle && handle[0]) {
                char text[160], at[140];
                shown(handle, at);
                snprintf(text, sizeof(text), "@%s", at);
                text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, text);
            }
            if (ImGui::Button("Sign out", ImVec2(120.0f, 0.0f))) {
                if (table->sign_out) table->sign_out(user);
                model->player_name_error[0] = '\0';
            }
            // Signed-in players edit a display name, so the input label changes to say so.
            label = "Display name (other players see this)";
        } else if (state == 1) {
            text_colored(theme, LAUNCHER_THEME_ACCENT, kWaiting);
            wrapped(theme, LAUNCHER_THEME_MUTED_TEXT,
                    "Finish signing in on the page that opened in your browser, then come back "
                    "here.",
                    360.0f);
        } else {
            wrapped(
                theme, LAUNCHER_THEME_MUTED_TEXT,
                "Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 "
                "you can play as a guest.",
                360.0f);
            if (ImGui::Button("Sign in with Discord##player_name", ImVec2(200.0f, 0.0f)) &&
                table->signin_start) {
                // A nonzero return is treated as failure. The client's error is shown, or a
                // generic message when it gives none; zero clears the error.
                if (table->signin_start(user)) {
                    const char *error = signin_error(table);
                    snprintf(model->player_name_error, sizeof(model->player_name_error), "%s",
                             error[0] ? error : "Could not start the sign-in.");
                } else {
                    model->player_name_error[0] = '\0';
                }
            }
            const char *error = signin_error(table);
            if (state == 3 && error[0]) wrapped(theme, LAUNCHER_THEME_WARNING, error, 360.0f);
        }
        ImGui::Separator();
    }
    ImGui::TextUnformatted(label);
    ImGui::SetNextItemWidth(320.0f);
    const bool entered =
        ImGui::InputText("##player_name", model->player_name_edit, sizeof(model->player_name_edit),
                         ImGuiInputTextFlags_EnterReturnsTrue);
    // Editing clears the error at once. The error is shown only on frames where the text did not
    // change.
    if (ImGui::IsItemEdited())
        model->player_name_error[0] = '\0';
    else if (model->player_name_error[0])
        wrapped(theme, LAUNCHER_THEME_WARNING, model->player_name_error, 320.0f);
    bool close = false;
    if (dialog_cancel_button("Cancel", ImVec2(120.0f, 0.0f))) {
        np_player_name_cancel(model);
        close = true;
    }
    ImGui::SameLine();
    // Save is disabled for an empty name, and Enter on an empty field is ignored by the check
    // below.
    ImGui::BeginDisabled(model->player_name_edit[0] == '\0');
    const bool save = ImGui::Button("Save", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // The popup closes only if the save succeeds; a rejected name keeps it open with the error
    // showing.
    if ((save || (entered && model->player_name_edit[0])) && np_player_name_save(model))
        close = true;
    // Must run before `EndPopup` while this popup is still current.
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_network_settings_modal(LauncherModel *model, const LauncherTheme &theme) {
    if (!np_begin_modal("Network Settings", model->network_settings_open, 520.0f)) return;
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Lobby server URL");
    ImGui::SetNextItemWidth(440.0f);
    const bool entered =
        ImGui::InputText("##lobby_server_url", model->lobby_url, sizeof(model->lobby_url),
                         ImGuiInputTextFlags_EnterReturnsTrue);
    bool close = false;
    if (dialog_cancel_button("Cancel", ImVec2(120.0f, 0.0f))) {
        // Cancel drops the typed URL and restores the client's stored one, or an empty field when
        // the client has none.
        const char *url =
            table && table->get_lobby_url ? table->get_lobby_url(table->user_data) : nullptr;
        snprintf(model->lobby_url, sizeof(model->lobby_url), "%s", url ? url : "");
        close = true;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(model->lobby_url[0] == '\0');
    const bool save = ImGui::Button("Save", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // Saving passes the URL to the client, stores the settings, then connects and lists lobbies in
    // that order.
    if (save || (entered && model->lobby_url[0])) {
        if (table && table->set_lobby_url) table->set_lobby_url(table->user_data, model->lobby_url);
        np_save_network_settings(model);
        np_connect_and_list(model);
        close = true;
    }
    // The open flag is cleared together with closing the popup, so the next frame does not begin
    // it again.
    if (close) {
        model->network_settings_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
