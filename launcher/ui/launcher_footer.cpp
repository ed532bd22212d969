// The launcher footer and PLAY's mod commit (see launcher_footer.h).
#include "launcher/ui/launcher_footer.h"

#include "launcher/launcher_bios.h"
#include "launcher/launcher_display.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_rom_patch.h"
#include "launcher/launcher_sources.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_commit.h"
#include "launcher/ui/launcher_netplay_browser.h"
#include "launcher/ui/launcher_netplay_room.h"
#include "launcher/ui/launcher_widgets.h"

#include <SDL.h>
#include <exception>
#include <imgui.h>
#include <stdio.h>
#include <string.h>

namespace {

// Fallback text used when a caught exception's what() is null or empty.
const char kFailed[] = "The mod operation failed.";

bool has_text(const char *text) {
    return text && text[0];
}

// Cut to the status field at its size (a longer text loses its end).
void set_status(LauncherModel *model, const char *text) {
    // The length is bounded to one less than the field so the terminator always fits at index
    // `length`. A null text gives length 0 and an empty status. For example, a 300-character text
    // into a 256-byte field keeps its first 255 characters.
    const size_t length = text ? strnlen(text, sizeof(model->mod_status) - 1) : 0;
    if (length) memcpy(model->mod_status, text, length);
    model->mod_status[length] = '\0';
}

// The success step. It clears any earlier failure text and sets exit_action 1, the value
// launcher_footer_play's callers read as a launch.
void launched(LauncherModel *model) {
    model->mod_status[0] = '\0';
    model->exit_action = 1;
}

// The failure step: the preparation's own text, else the job's, shown on
// the Mods view.
void failed(LauncherModel *model, const LauncherModPreparation &preparation) {
    // An empty preparation error falls back to the job's error, so the text comes from whichever
    // stage failed.
    set_status(model, preparation.error[0] ? preparation.error : preparation.job.error);
    launcher_model_set_view(model, kLauncherViewMods);
}

// A synchronous commit; the failure text goes into `error`.
bool commit_now(const RedavaLauncherCModProvider *provider, const char *path, char *error,
                size_t error_size) {
    try {
        // The provider receives an empty string, never null, when no ROM path is in effect. A
        // false return is turned into text through the provider's last_error hook.
        if (provider->commit(provider->user_data, path ? path : "")) return true;
        launcher_mod_error_text(provider->last_error, provider->user_data, error, error_size);
    } catch (const std::exception &failure) {
        // Exceptions from the provider are turned into the error text here, so none escapes into
        // the frame loop.
        snprintf(error, error_size, "%s", has_text(failure.what()) ? failure.what() : kFailed);
    } catch (...) {
        snprintf(error, error_size, "%s", "The mod operation raised an exception.");
    }
    return false;
}

// Chooses one of four routes. With no provider or no commit callback, it launches at once. In a
// game, with no async support or with no preparation record, it commits synchronously. When the
// request and observe callbacks exist, it runs the revision-based request. Otherwise it sets up a
// worker job.
void commit(LauncherModel *model, LauncherModPreparation *preparation) {
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    if (!provider || !provider->commit) {
        launched(model);
        return;
    }
    const char *path = launcher_model_effective_rom_path(model);
    // A running game always takes the synchronous route, even when the provider supports async
    // preparation.
    if (model->in_game || !provider->async_preparation || !preparation) {
        char error[1024] = "";
        if (commit_now(provider, path, error, sizeof(error))) {
            launched(model);
        } else {
            set_status(model, error);
            launcher_model_set_view(model, kLauncherViewMods);
        }
        return;
    }
    if (provider->preparation_request && provider->preparation_observe) {
        uint64_t revision = 0;
        try {
            // The revision is read before observe and request so that both see the same provider
            // state. A throw here fails the launch before anything is requested.
            revision = provider->preparation_observe(provider->user_data);
        } catch (const std::exception &failure) {
            snprintf(preparation->error, sizeof(preparation->error), "%s",
                     has_text(failure.what()) ? failure.what() : kFailed);
            failed(model, *preparation);
            return;
        } catch (...) {
            snprintf(preparation->error, sizeof(preparation->error), "%s",
                     "The mod preparation callback raised an exception.");
            failed(model, *preparation);
            return;
        }
        // A false from observe is treated as a failure whose reason is expected in the
        // preparation's error fields, which failed() shows.
        if (!preparation->observe(provider, path, revision)) {
            failed(model, *preparation);
            return;
        }
        // 1 launches now and 3 fails. Any other answer leaves the decision to the frame loop.
        const int answer = preparation->request(provider, path, true);
        if (answer == 1) launched(model);
        if (answer == 3) failed(model, *preparation);
        return; // 2: the frame loop starts the worker and answers on success
    }
    // The flag is set before the job is set up so that the frame loop launches when the job
    // finishes, rather than only committing.
    preparation->launch_when_done = true;
    if (!preparation->set_up_job(provider, path)) failed(model, *preparation);
}

bool any_popup_open() {
    // Matches any open popup at any nesting level, not just one opened from the current window.
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// Start, the right face button or Backspace moves the keyboard focus to
// the footer, unless the player is typing or working a control or popup.
bool focus_shortcut() {
    // These checks keep Backspace in a text field, or B used inside a popup, from also pulling
    // focus to the footer.
    if (ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive() || any_popup_open()) return false;
    return ui_gamepad_button_pressed(SDL_CONTROLLER_BUTTON_START) ||
           ui_gamepad_button_pressed(SDL_CONTROLLER_BUTTON_B) ||
           ui_key_pressed(ImGuiKey_Backspace, false);
}

void left_control(LauncherModel *model, float x0, float y) {
    if (model->view == kLauncherViewDashboard) {
        const float frame = ImGui::GetFrameHeight();
        // Centres the checkbox vertically in PLAY's row. With a 26-pixel frame height the offset
        // is (46 - 26) / 2 = 10 pixels.
        ImGui::SetCursorScreenPos(ImVec2(x0, y + (kFooterPlayHeight - frame) * 0.5f));
        bool skip = model->settings.skip_launcher != 0;
        // The click only requests a toggle from the model. The local copy is not written back, so
        // the setting changes only if the model accepts.
        if (ImGui::Checkbox("Skip launcher on boot", &skip))
            launcher_model_request_skip_toggle(model);
    } else if (model->view == kLauncherViewSettings && launcher_model_can_restore_defaults(model)) {
        ImGui::SetCursorScreenPos(ImVec2(x0, y + 6.0f));
        if (ImGui::Button("Restore Defaults",
                          ImVec2(button_width_for("Restore Defaults", 150.0f), 34.0f)))
            launcher_model_request_restore_defaults(model);
    }
}

} // namespace

const char *launcher_footer_play_hint(const LauncherModel *model, char *out, size_t out_size) {
    // A null or zero-sized buffer is returned untouched, with nothing written.
    if (!out || out_size == 0) return out;
    const char *noun = has_text(model->media_noun) ? model->media_noun : "ROM";
    // Reasons are checked in order: a missing required BIOS first, then (when no BIOS is used or
    // it is fine) the ROM checks, else an invalid BIOS.
    if (has_text(model->required_bios_label) && launcher_model_bios_missing(model)) {
        snprintf(out, out_size, "Select the %s first", model->required_bios_label);
    } else if (!model->bios_used || model->bios_ok) {
        const bool checklist = model->system_profile && model->system_profile->disc_checklist == 1;
        const int verdict = model->disc_identity.state;
        // A size text of "--" counts as no valid ROM, the same as no selection.
        if (!model->rom_selected || strcmp(model->rom_size_text, "--") == 0)
            snprintf(out, out_size, "Select a valid %s first", noun);
        else if (checklist && (verdict == 0 || verdict == 3))
            snprintf(out, out_size, "Select a verified %s first", noun);
        else if (model->job_running)
            snprintf(out, out_size, "%s", "Wait for the current setup job to finish");
        else
            snprintf(out, out_size, "Select a valid %s first", noun);
    } else {
        snprintf(out, out_size, "%s",
                 "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
    }
    return out;
}

void launcher_footer_play(LauncherModel *model, LauncherModPreparation *preparation) {
    // Clicks are ignored while the preparation's job is running, so a second commit cannot start.
    if (!model || (preparation && preparation->job.running)) return;
    // A blocking BIOS shows its prompt instead of launching. This is why draw_footer enables PLAY
    // in that state.
    if (launcher_model_bios_blocks_play(model)) {
        launcher_model_bios_play_prompt(model);
        return;
    }
    if (!launcher_model_prepare_rom_patch(model)) {
        // The Mods view opens only when a patch was offered and is enabled. Otherwise a failed
        // preparation just returns, with the view unchanged.
        if (model->rom_patch_offered && model->settings.rom_patch_enabled)
            launcher_model_set_view(model, kLauncherViewMods);
        return;
    }
    if (preparation) {
        // Clears the previous attempt's failure so that failed() shows only this attempt's text.
        preparation->failed = false;
        preparation->error[0] = '\0';
    }
    commit(model, preparation);
}

void draw_footer(LauncherModel *model, const LauncherTheme &theme) {
    if (!model) return;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float x0 = top.x, width = ImGui::GetContentRegionAvail().x;
    const float y = top.y + kFooterRowOffset;
    const ImU32 left =
        ImGui::ColorConvertFloat4ToU32(theme_color(theme, LAUNCHER_THEME_BORDER, 0.2f));
    const ImU32 right =
        ImGui::ColorConvertFloat4ToU32(theme_color(theme, LAUNCHER_THEME_ACCENT, 0.7f));
    // A 1.5-pixel rule shading from the dimmed border colour at the left to the accent at the
    // right. The corner colours go upper-left, upper-right, lower-right, lower-left.
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(top, ImVec2(x0 + width, top.y + 1.5f), left,
                                                        right, right, left);

    const LauncherView view = model->view;
    // The lobby browser's and the lobby room's own footers stand here.
    if (view == kLauncherViewNetplay && model->netplay_enabled && model->netplay_callbacks)
        draw_netplay_footer_actions(model, theme, x0, y, width);
    if (view == kLauncherViewLobby && model->netplay_enabled && model->netplay_callbacks)
        draw_lobby_footer(model, theme, x0, y, width);
    if (view != kLauncherViewNetplay && view != kLauncherViewLobby) {
        left_control(model, x0, y);

        // Read once per frame so that the side button and PLAY act on the same press.
        const bool shortcut = focus_shortcut();
        const float play_x = x0 + width - kFooterPlayWidth;
        // With x0 0 and width 1000: play_x = 790 and side_x = 790 - 170 - 12 = 608.
        const float side_x = play_x - kFooterSideWidth - kFooterSideGap;
        const bool netplay = !model->in_game && model->netplay_enabled &&
                             (view == kLauncherViewDashboard || view == kLauncherViewSettings ||
                              view == kLauncherViewController);
        if (model->in_game || netplay) {
            ImGui::SetCursorScreenPos(ImVec2(side_x, y));
            // Focus goes to the side button when one is shown. Otherwise the shortcut focuses
            // PLAY, at the check below.
            if (shortcut) ImGui::SetKeyboardFocusHere();
            if (model->in_game) {
                if (ImGui::Button("QUIT GAME", ImVec2(kFooterSideWidth, kFooterPlayHeight)))
                    model->exit_action = 2;
            } else if (ImGui::Button("NETPLAY", ImVec2(kFooterSideWidth, kFooterPlayHeight))) {
                launcher_model_set_view(model, kLauncherViewNetplayMode);
            }
        }
        if (view != kLauncherViewNetplayMode) {
            ImGui::SetCursorScreenPos(ImVec2(play_x, y));
            if (shortcut && !(model->in_game || netplay)) ImGui::SetKeyboardFocusHere();
            // PLAY stays enabled when only the BIOS blocks it, so that the click can reach the
            // BIOS prompt.
            const bool enabled =
                launcher_model_can_launch(model) || launcher_model_bios_blocks_play(model);
            const char *label = model->in_game ? "RESUME" : "PLAY";
            const ImVec2 size(kFooterPlayWidth, kFooterPlayHeight);
            if (neon_cta("##play", label, size, enabled, true))
                launcher_footer_play(model, s_launch_commit);
            // Makes PLAY the default navigation focus when the window first gains focus.
            ImGui::SetItemDefaultFocus();
            if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                char hint[256];
                ImGui::SetTooltip("%s", launcher_footer_play_hint(model, hint, sizeof(hint)));
                // Clicking the disabled PLAY opens the wizard, but only when the pipeline is
                // wired.
                if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && model->pipeline_wired)
                    model->wizard_open = 1;
            }
        }
    }
    // Puts the cursor back and reserves the footer's whole height, 23.75 + 46 = 69.75 pixels,
    // because the buttons were placed at absolute positions that do not advance the layout.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, kFooterRowOffset + kFooterPlayHeight));
}
