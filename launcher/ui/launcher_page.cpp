// The launcher page (see launcher_page.h).
#include "launcher/ui/launcher_page.h"

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_bios.h"
#include "launcher/launcher_display.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_mod_lists.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_rom_patch.h"
#include "launcher/launcher_sources.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_assist_tools.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_capture.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_commit.h"
#include "launcher/ui/launcher_controller_config.h"
#include "launcher/ui/launcher_footer.h"
#include "launcher/ui/launcher_mod_features.h"
#include "launcher/ui/launcher_mod_packages.h"
#include "launcher/ui/launcher_netplay_browser.h"
#include "launcher/ui/launcher_netplay_dialogs.h"
#include "launcher/ui/launcher_netplay_mode.h"
#include "launcher/ui/launcher_netplay_room.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_refusal_line.h"
#include "launcher/ui/launcher_unsaved_lines.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/ui/launcher_wizard.h"

#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// ImGui adds ItemSpacing.y after the dummy item, so the real gap is height plus that spacing;
// draw_accent_rule subtracts it to get an exact gap.
void gap(float height) {
    ImGui::Dummy(ImVec2(0.0f, height));
}

// A texture with a zero id or zero width counts as not loaded, and the brand and wordmark are then
// left out.
bool loaded(const LauncherTexture &texture) {
    return texture.id != 0 && texture.width != 0;
}

// Buttons are 34 px high, which is why draw_header_right places them 6 px below the header top and
// centres the lobby summary within that height.
bool header_button(const char *label, float width = 110.0f) {
    return ImGui::Button(launcher_i18n_text(label), ImVec2(width, 34.0f));
}

// ---- Header ----------------------------------------------------------------

void draw_brand(const LauncherModel *model, float block_height) {
    if (!loaded(g_brand)) return;
    const LauncherSystemProfile *profile = model->system_profile;
    float box_w = 44.0f, box_h = 33.0f;
    // A profile brand image keeps its aspect ratio at 32 px high with the width capped at 130: a
    // 200x100 image gives 64 px, and 800x100 would give 256, so it is capped to 130.
    if (profile && profile->brand_image && profile->brand_image[0] && g_brand.height > 0) {
        box_w = std::min(130.0f, 32.0f * (float)g_brand.width / (float)g_brand.height);
        box_h = 32.0f;
    }
    const float top = ImGui::GetCursorPosY();
    // Centres the brand within the header block; the max keeps a box taller than the block from
    // rising above the header top.
    ImGui::SetCursorPosY(top + std::max(0.0f, (block_height - box_h) * 0.5f));
    ImGui::BeginGroup();
    image_fit(g_brand, box_w, box_h);
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, 12.0f);
    // The title goes 12 px to the right at the header top, not at the brand's centred offset.
    ImGui::SetCursorPosY(top);
}

void draw_title(const LauncherModel *model, const LauncherTheme &theme) {
    ImGui::BeginGroup();
    // The 1.55 scale matches the 1.55 * line term of block_height in draw_ui, which sizes the
    // header from this title line.
    ImGui::SetWindowFontScale(1.55f);
    ImGui::TextUnformatted(model->display_name ? model->display_name : "(null)");
    ImGui::SetWindowFontScale(1.0f);
    if (loaded(g_wordmark)) {
        gap(2.0f);
        image_fit(g_wordmark, 240.0f, 20.0f);
    } else if (model->system_name && model->system_name[0]) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, model->system_name);
    }
    ImGui::EndGroup();
}

// The lobby's mods summary: the enabled features the mod pages list.
void mods_summary(const LauncherModel *model, char *out, size_t out_size) {
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    // With no mod provider, the header shows the translated "LOBBY" in place of a mods summary.
    if (!provider) {
        snprintf(out, out_size, "%s", launcher_i18n_text("LOBBY"));
        return;
    }
    int count = 0;
    // The buffer has the same size as the feature's name field, so the copy below can never be cut
    // short.
    char first[sizeof RedavaLauncherCModFeature::name] = "";
    if (provider->feature_count && provider->feature_get) {
        const int total = provider->feature_count(provider->user_data);
        for (int i = 0; i < total; i++) {
            RedavaLauncherCModFeature feature = {};
            // A feature the provider fails to return is skipped and not counted.
            if (!provider->feature_get(provider->user_data, i, &feature)) continue;
            if (!feature.enabled || !launcher_mod_feature_listed(provider, &feature)) continue;
            // Only the first listed, enabled feature's name is kept, while count goes on: three
            // such features give "Mods: A +2 more".
            if (count++ == 0) snprintf(first, sizeof first, "%s", feature.name);
        }
    }
    if (count == 0)
        snprintf(out, out_size, "Mods: vanilla match");
    else if (count == 1)
        snprintf(out, out_size, "Mods: %s", first);
    else
        snprintf(out, out_size, "Mods: %s +%d more", first, count - 1);
}

// The views whose header has "< Back" (all but the dashboard and the
// lobby), and where it leads.
bool has_back(const LauncherModel *model) {
    return model->view != kLauncherViewDashboard && model->view != kLauncherViewLobby;
}

void page_back(LauncherModel *model) {
    const LauncherView view = model->view;
    // The netplay browser and sign-in views lead back to the netplay mode page; every other view
    // that has a back leads to the dashboard.
    const bool to_mode = view == kLauncherViewNetplay || view == kLauncherViewNetplaySignIn;
    launcher_model_set_view(model, to_mode ? kLauncherViewNetplayMode : kLauncherViewDashboard);
}

void draw_header_right(LauncherModel *model, const LauncherTheme &theme, float header_top) {
    const float right = ImGui::GetWindowContentRegionMax().x;
    const LauncherView view = model->view;
    // Keeps the right-hand controls on the title's row, and their Y is reset to the header top.
    ImGui::SameLine();
    ImGui::SetCursorPosY(header_top + 6.0f);
    if (view == kLauncherViewDashboard) {
        struct Target {
            const char *label;
            LauncherView view;
            bool shown;
        };
        const Target targets[] = {
            {"Settings", kLauncherViewSettings, true},
            {"Mods", kLauncherViewMods, model->mod_provider != nullptr},
            {"Assist Tools", kLauncherViewAssistTools, model->assist_tools_offered != 0},
            {"Credits", kLauncherViewCredits, model->credits_text && model->credits_text[0]},
        };
        int n = 0;
        // Settings is always shown, so n is at least 1 and the x sum below is well defined.
        for (const Target &target : targets) n += target.shown;
        // Right-aligns n 110-px buttons with 6-px gaps: with all four, x = right - 18 - 440, and
        // each step of 116 ends the last button at right.
        float x = right - (float)(n - 1) * 6.0f - (float)n * 110.0f;
        for (const Target &target : targets) {
            if (!target.shown) continue;
            ImGui::SetCursorPos(ImVec2(x, header_top + 6.0f));
            if (header_button(target.label)) launcher_model_set_view(model, target.view);
            x += 116.0f;
        }
        return;
    }
    if (view == kLauncherViewLobby) {
        char summary[256];
        mods_summary(model, summary, sizeof summary);
        const ImVec2 size = ImGui::CalcTextSize(summary);
        // The summary's right edge is at the content edge, centred vertically within the 34-px
        // button row.
        ImGui::SetCursorPos(ImVec2(right - size.x, header_top + 6.0f + (34.0f - size.y) * 0.5f));
        text_colored(theme, LAUNCHER_THEME_ACCENT, summary);
        return;
    }
    // The player-name button of views 3 and 8 stands at right - 110 - 170 - 6.
    if (model->netplay_enabled &&
        (view == kLauncherViewNetplay || view == kLauncherViewNetplayMode)) {
        // The 170-px name button sits left of the Back button with a 6-px gap.
        ImGui::SetCursorPos(ImVec2(right - 110.0f - 170.0f - 6.0f, header_top + 6.0f));
        np_player_name_button(model);
    }
    // The lobby and dashboard views returned above, so every view that reaches here has a Back
    // button, as has_back says.
    ImGui::SetCursorPos(ImVec2(right - 110.0f, header_top + 6.0f));
    if (header_button("< Back")) page_back(model);
}

void draw_accent_rule(const LauncherTheme &theme) {
    // Subtracts the spacing that gap adds, so the rule is exactly 8 px below the header.
    gap(8.0f - ImGui::GetStyle().ItemSpacing.y);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList *list = ImGui::GetWindowDrawList();
    // Three rounded glow rectangles over the rule's left half, each larger and fainter: i=1 grows
    // 2 px at 0.05 alpha, and i=3 grows 6 px at 0.017.
    for (int i = 1; i <= 3; i++) {
        static const float kGlow[3] = {0.05f, 0.033f, 0.017f};
        const float grow = 2.0f * (float)i;
        list->AddRectFilled(
            ImVec2(p.x - grow, p.y - grow), ImVec2(p.x + w * 0.5f + grow, p.y + 2.0f + grow),
            ImGui::GetColorU32(theme_color(theme, LAUNCHER_THEME_ACCENT, kGlow[i - 1])), grow);
    }
    // The corner colours go upper-left, upper-right, bottom-right, bottom-left, so the 2-px line
    // fades from 0.9 alpha at the left to 0.15 at the right.
    list->AddRectFilledMultiColor(
        p, ImVec2(p.x + w, p.y + 2.0f),
        ImGui::GetColorU32(theme_color(theme, LAUNCHER_THEME_ACCENT, 0.9f)),
        ImGui::GetColorU32(theme_color(theme, LAUNCHER_THEME_ACCENT, 0.15f)),
        ImGui::GetColorU32(theme_color(theme, LAUNCHER_THEME_ACCENT, 0.15f)),
        ImGui::GetColorU32(theme_color(theme, LAUNCHER_THEME_ACCENT, 0.9f)));
    // Draw-list painting does not move the cursor, so this reserves the 2 px the rule covers.
    ImGui::Dummy(ImVec2(w, 2.0f));
    gap(12.0f - ImGui::GetStyle().ItemSpacing.y);
}

// ---- Mods and credits views -------------------------------------------------

void draw_rom_patch(LauncherModel *model, const LauncherTheme &theme) {
    ImGui::BeginChild("##rom_patch", ImVec2(0.0f, 170.0f), true);
    eyebrow_tracked("ROM PATCH");
    bool enabled = model->settings.rom_patch_enabled != 0;
    if (ImGui::Checkbox("Enable ROM patch", &enabled)) launcher_model_toggle_rom_patch(model);
    // Places Browse and Clear flush right: 95 + 70 plus the 8-px spacing between them.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 95.0f - 70.0f - 8.0f);
    if (ImGui::Button("Browse...", ImVec2(95.0f, 28.0f)))
        ui_pick_file(model, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                     [model](const char *chosen) {
                         // The callback may run on a later frame; a null choice (cancelled) leaves
                         // the current patch untouched.
                         if (chosen) launcher_model_set_rom_patch(model, chosen);
                     });
    ImGui::SameLine();
    const char *path = model->settings.rom_patch_path;
    // Clear is disabled while no patch path is set.
    ImGui::BeginDisabled(path[0] == '\0');
    if (ImGui::Button("Clear", ImVec2(70.0f, 28.0f))) launcher_model_clear_rom_patch(model);
    ImGui::EndDisabled();
    if (path[0]) {
        char shown[kRedavaLauncherPathChars];
        // Elides from the left so the file name at the path's end stays visible; the full path
        // shows in the hover tooltip.
        elide_left(path, ImGui::GetContentRegionAvail().x, shown, sizeof shown);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, shown);
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(path);
            ImGui::EndTooltip();
        }
    } else {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "No patch selected");
    }
    if (model->rom_patch_note && model->rom_patch_note[0]) text_wrapped(model->rom_patch_note);
    if (model->rom_patch_status[0])
        text_colored(theme, LAUNCHER_THEME_STRONG_ACCENT, model->rom_patch_status);
    ImGui::EndChild();
}

void draw_load_failures(const RedavaLauncherCModProvider *provider, const LauncherTheme &theme) {
    // The list needs both callbacks; a provider with either missing shows no failure section.
    if (!provider->load_failure_count || !provider->load_failure_get) return;
    const int count = provider->load_failure_count(provider->user_data);
    if (count <= 0) return;
    char title[96];
    // The text after "###" is the header's ID, so its open state survives a change in the count
    // shown in the label.
    snprintf(title, sizeof title,
             count == 1 ? "%d mod package could not be loaded###load_failures"
                        : "%d mod packages could not be loaded###load_failures",
             count);
    if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
        text_wrapped_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                             "These are not installed. Fix the manifest and restart, or run: "
                             "orlith validate <path>");
        for (int i = 0; i < count; i++) {
            RedavaLauncherCModLoadFailure failure = {};
            if (!provider->load_failure_get(provider->user_data, i, &failure)) continue;
            // Ends both provider-filled arrays so text that fills them to the end still prints as
            // a string.
            failure.package_name[sizeof failure.package_name - 1] = '\0';
            failure.message[sizeof failure.message - 1] = '\0';
            text_colored(theme, LAUNCHER_THEME_WARNING, failure.package_name);
            if (failure.message[0]) text_wrapped(failure.message);
        }
    }
    ImGui::Separator();
}

void draw_mods_view(LauncherModel *model, const LauncherTheme &theme) {
    if (model->rom_patch_offered) draw_rom_patch(model, theme);
    const RedavaLauncherCModProvider *provider = model->mod_provider;
    if (!provider) return;
    if (model->rom_patch_offered) gap(8.0f);
    draw_load_failures(provider, theme);
    // The Features page needs all five feature callbacks; without them the page is forced to the
    // packages list and no radio buttons are shown.
    const bool features = provider->feature_count && provider->feature_get &&
                          provider->feature_option_get && provider->feature_enable &&
                          provider->feature_set_option;
    if (!features) {
        model->mod_page = 1;
    } else {
        if (ImGui::RadioButton("Features", model->mod_page == 0)) model->mod_page = 0;
        ImGui::SameLine();
        if (ImGui::RadioButton("Installed packages", model->mod_page == 1)) model->mod_page = 1;
    }
    if (model->mod_page == 0)
        draw_mod_features(model, theme);
    else
        draw_mod_packages(model, theme);
}

void draw_credits(const LauncherModel *model, const LauncherTheme &theme) {
    ui_begin_child_auto("credits_page", 0.0f, 0, true);
    eyebrow_tracked("CREDITS");
    const char *text = model->credits_text && model->credits_text[0]
                           ? model->credits_text
                           : "Credits have not been supplied for this title.";
    text_wrapped_colored(theme, LAUNCHER_THEME_TEXT, text);
    ui_end_child_auto();
}

void draw_body(LauncherModel *model, const LauncherTheme &theme, int width) {
    switch (model->view) {
    case kLauncherViewDashboard: draw_dashboard(model, theme, width); break;
    case kLauncherViewSettings: draw_settings(model, theme); break;
    case kLauncherViewController: {
        const LauncherSystemProfile *profile = model->system_profile;
        // The controller page is the profile's panel named "controller_config"; with no profile or
        // no such panel, the body stays empty.
        const LauncherPanel *panel = find_composed(profile ? profile->controller_panels : nullptr,
                                                   "controller_config", model);
        if (panel) panel->draw(model, &theme);
        break;
    }
    case kLauncherViewMods: draw_mods_view(model, theme); break;
    case kLauncherViewAssistTools: draw_assist_tools(model, theme); break;
    case kLauncherViewCredits: draw_credits(model, theme); break;
    case kLauncherViewNetplay: draw_netplay(model, theme); break;
    case kLauncherViewNetplayMode: draw_netplay_mode_page(model, theme); break;
    case kLauncherViewNetplaySignIn: draw_netplay_signin_page(model, theme); break;
    case kLauncherViewLobby: draw_lobby(model, theme); break;
    // Any other view draws an empty body, while the header and footer still draw.
    default: break;
    }
}

// ---- Modals ------------------------------------------------------------------

// Opens the popup `title` while `open` is set and closes it once it is
// clear; true while its contents are to be drawn (end with EndPopup).
bool modal_begin(const char *title, bool open) {
    // Opens the popup only once; on later frames the IsPopupOpen check keeps it from being opened
    // again.
    if (open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    // Centred only when it first appears, so a modal the player moved stays where it is.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    // A flag cleared while the popup is still open closes it this frame with nothing drawn.
    if (!open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

bool media_selected(const LauncherModel *model) {
    return model->rom_selected && model->rom_path[0];
}

bool generate_hook(const LauncherModel *model) {
    return model->generate_hook != nullptr;
}

// The first button of both BIOS modals; true when clicked.
bool bios_generate_button(const LauncherModel *model) {
    // When the model offers a prepare step, its button takes the place of Generate and is always
    // enabled.
    if (launcher_model_bios_prepare_available(model))
        return ImGui::Button(launcher_model_bios_prepare_button(model), ImVec2(200.0f, 32.0f));
    const bool enabled = media_selected(model) && generate_hook(model);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button("Generate & rebuild\xE2\x80\xA6", ImVec2(200.0f, 32.0f));
    ImGui::EndDisabled();
    // The tooltip shows even on the disabled button: with a generate hook, the missing piece is
    // the disc image; without one, the hook itself.
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        if (generate_hook(model)) {
            ImGui::TextUnformatted("Select a disc image first");
        } else {
            ImGui::TextUnformatted("Generate is unavailable (project/SDK not found).");
            ImGui::TextUnformatted(
                "Launch from Brevon Launcher, or run the game from its source tree (src/current).");
        }
        ImGui::EndTooltip();
    }
    return clicked;
}

void bios_selection(const LauncherModel *model, const LauncherTheme &theme, const char *label,
                    const char *path) {
    gap(8.0f);
    // A null or empty path means OpenBIOS, shown as the label plus "OpenBIOS", for example
    // "Selected: OpenBIOS".
    if (path && path[0]) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, label);
        text_wrapped(path);
    } else {
        char openbios[64];
        snprintf(openbios, sizeof openbios, "%s OpenBIOS", label);
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, openbios);
    }
    if (model->bios_status_text[0]) {
        gap(6.0f);
        text_wrapped_colored(theme, LAUNCHER_THEME_WARNING, model->bios_status_text);
    }
    gap(12.0f);
}

void draw_bios_switch(LauncherModel *model, const LauncherTheme &theme) {
    if (!modal_begin("Switch BIOS?", model->bios_confirm_open)) return;
    ImGui::PushTextWrapPos(420.0f);
    ImGui::TextUnformatted(
        launcher_model_bios_prepare_available(model)
            ? launcher_model_bios_prepare_note(model)
            : "This retail BIOS is not compiled into the current build yet. Generate & rebuild "
              "will emit its BIOS C and rebuild the game binary with your current disc and "
              "toolchain. OpenBIOS switches never need this \xE2\x80\x94 use Use OpenBIOS "
              "instead.");
    bios_selection(model, theme, "Selected:", model->bios_pending_path);
    ImGui::PopTextWrapPos();
    if (bios_generate_button(model)) launcher_model_bios_confirm_accept(model);
    ImGui::SameLine();
    // Leaves the confirmation and requests the empty BIOS path, the same empty path bios_selection
    // shows as OpenBIOS.
    if (ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 32.0f))) {
        launcher_model_bios_confirm_cancel(model);
        launcher_model_request_bios_path(model, "");
    }
    ImGui::SameLine();
    if (dialog_cancel_button("Cancel", ImVec2(100.0f, 32.0f)))
        launcher_model_bios_confirm_cancel(model);
    ImGui::EndPopup();
}

void draw_bios_play(LauncherModel *model, const LauncherTheme &theme) {
    if (!modal_begin("BIOS not ready to Play", model->bios_play_prompt_open)) return;
    ImGui::PushTextWrapPos(440.0f);
    ImGui::TextUnformatted(
        launcher_model_bios_prepare_available(model)
            ? launcher_model_bios_prepare_note(model)
            : "The selected retail BIOS is not compiled into this build. Generate & rebuild with "
              "it (same disc and toolchain), switch to OpenBIOS to Play without rebuilding, or "
              "cancel and keep the current selection.");
    // Unlike the switch modal, this one shows the saved selection, not a pending one.
    bios_selection(model, theme, "Current selection:", model->settings.bios_path);
    ImGui::PopTextWrapPos();
    if (bios_generate_button(model)) launcher_model_bios_play_generate(model);
    ImGui::SameLine();
    if (ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 32.0f)))
        launcher_model_bios_play_use_openbios(model);
    ImGui::SameLine();
    if (dialog_cancel_button("Cancel", ImVec2(100.0f, 32.0f)))
        launcher_model_bios_play_cancel(model);
    ImGui::EndPopup();
}

// The two rebuild confirmations share one shape.
struct RebuildModal {
    const char *title;
    const char *body;
    const char *warning;
    const char *peers;
    const char *accept_label;
    // Width of the accept button, sized to its label.
    float accept_width;
};

bool draw_rebuild_modal(const RebuildModal &modal, bool open, const LauncherTheme &theme,
                        bool *cancel) {
    *cancel = false;
    if (!modal_begin(modal.title, open)) return false;
    ImGui::PushTextWrapPos(460.0f);
    ImGui::TextUnformatted(modal.body);
    gap(8.0f);
    text_wrapped_colored(theme, LAUNCHER_THEME_WARNING, modal.warning);
    gap(6.0f);
    text_wrapped_colored(theme, LAUNCHER_THEME_MUTED_TEXT, modal.peers);
    ImGui::PopTextWrapPos();
    gap(12.0f);
    const bool accept = ImGui::Button(modal.accept_label, ImVec2(modal.accept_width, 32.0f));
    ImGui::SameLine();
    *cancel = dialog_cancel_button("Cancel", ImVec2(100.0f, 32.0f));
    ImGui::EndPopup();
    return accept;
}

const RebuildModal kPgoModal = {
    "Optimize FMV Playback?",
    "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video "
    "window open \xE2\x80\x94 do not close or interact with it), then rebuild the game with those "
    "profiles. Existing generated C is reused; the setup wizard is not run.",
    "Expect several minutes. Keep this launcher open until training finishes, then the optimized "
    "binary relaunches.",
    "Each peer may run this independently for rollback netplay. Digests must still match.",
    "Start training",
    160.0f,
};

const RebuildModal kFmvTimingModal = {
    "Apply FMV Timing Opt?",
    "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then "
    "rebuilds. It does not disable load-delay and does not run PGO training.",
    "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when "
    "done.",
    "Both peers need the same load_charge_batch setting for matching rollback digests.",
    "Generate & rebuild",
    180.0f,
};

void draw_skip_modal(LauncherModel *model) {
    if (!modal_begin("Skip the launcher on boot?", model->skip_confirm_open)) return;
    text_wrapped_at_blanks("The launcher will no longer appear - the game boots straight in. "
                           "Run with \"--launcher\" or set \"SkipLauncher = 0\" in config.ini "
                           "to bring it back.",
                           ImGui::GetFontSize() * 28.0f);
    // Each button tells the model and closes the popup at once, not waiting for modal_begin to see
    // the flag cleared.
    if (dialog_cancel_button("Cancel", ImVec2(120.0f, 0.0f))) {
        launcher_model_skip_cancel(model);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Skip on Boot", ImVec2(140.0f, 0.0f))) {
        launcher_model_skip_confirm(model);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The built-in browser of a request no desktop dialog could answer, centred,
// 720 wide and as tall as its contents (the setup wizard draws nested ones).
// Its title bar shows the request's title; the popup's id is the part from
// "###" on, the same whatever the title (a "###" in the title comes before
// the last one, which is the one that counts).
void draw_picker_modal(LauncherModel *model, const LauncherTheme &theme) {
    // Nested pickers are drawn by the setup wizard inside its own modal, so none is opened here.
    if (!g_picker.is_open || g_picker.nested) return;
    static const char kPickerId[] = "###builtin_picker_modal";
    ImGui::OpenPopup(kPickerId);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(720.0f, 0.0f));
    // The title part of the name changes with each request, but the ID after "###" does not, so
    // the same popup stays open.
    const std::string name = std::string(g_picker.title) + kPickerId;
    if (ImGui::BeginPopupModal(name.c_str(), nullptr, ImGuiWindowFlags_NoMove)) {
        draw_builtin_rom_picker_contents(model, theme, true);
        ImGui::EndPopup();
    }
}

// The last Restore Defaults refused because the defaults would give a key
// two commands: shown between the settings page's body and its footer
// until the next try or the page left.
RefusalLine s_restore_refusal;
// The advice refusal_line_text adds after the restore refusal's line.
constexpr const char *kRestoreHint = "Rebind one of the two to restore the defaults.";

// True, with the refusal kept and printed once, when the defaults would
// put a player on the keyboard whose keys another command holds (the rule
// of a switch to the keyboard on the player's card): nothing is restored.
bool restore_refused(LauncherModel *model) {
    RefusalLine refusal = refusal_line_make(model, 0);
    // Only the defaults' two player sources are checked against the inputs other commands hold.
    const int32_t sources[2] = {model->defaults.player_source[0], model->defaults.player_source[1]};
    if (!launcher_binds_sources_taken(model, sources, refusal.line, sizeof refusal.line)) {
        // A restore that would be allowed clears any earlier refusal, so its line leaves the page.
        s_restore_refusal.active = false;
        return false;
    }
    // Logs only a new or changed refusal, so pressing Restore again with the same conflict does
    // not repeat it.
    if (!s_restore_refusal.active || strcmp(s_restore_refusal.line, refusal.line) != 0)
        fprintf(stderr, "[vxl] %s; the default settings are not restored\n", refusal.line);
    s_restore_refusal = refusal;
    return true;
}

void draw_restore_modal(LauncherModel *model) {
    if (!modal_begin("Restore default settings?", model->restore_defaults_confirm)) return;
    text_wrapped("This resets display, audio, controller, and launcher choices. Your "
                 "selected ROM, SRAM, and save states are not changed.",
                 ImGui::GetFontSize() * 28.0f);
    if (dialog_cancel_button("Cancel", ImVec2(120.0f, 0.0f))) {
        launcher_model_cancel_restore_defaults(model);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Restore Defaults",
                      ImVec2(button_width_for("Restore Defaults", 150.0f), 0.0f))) {
        // A refused restore is cancelled with nothing changed; the popup closes either way, and
        // the refusal line stays between the body and the footer.
        if (restore_refused(model))
            launcher_model_cancel_restore_defaults(model);
        else
            launcher_model_restore_defaults(model);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The waiting capture's refusal with what the player may do next.
bool capture_refusal_text(const LauncherModel *model, char *out, size_t size) {
    const char *refusal = launcher_capture_refusal(model);
    if (!refusal) return false;
    // The pad wording applies only to an active pad capture; otherwise the key wording is used, as
    // in "<refusal>. Press another key, or Esc to cancel."
    const bool pad = model->capture_active && model->capture_is_pad;
    snprintf(out, size, "%s. %s", refusal,
             launcher_i18n_text(pad ? "Press another button, or Esc to cancel."
                                    : "Press another key, or Esc to cancel."));
    return true;
}

// The refused lines the page shows between its body and its footer, in
// view however far the body is scrolled: a waiting capture's, and the
// page's last refused Reset to Defaults or Restore Defaults.
struct PageRefusals {
    int count = 0;
    // At most two lines: a capture's refusal and one reset or restore refusal.
    char text[2][256];
};

PageRefusals page_refusals(LauncherModel *model) {
    PageRefusals refusals;
    if (capture_refusal_text(model, refusals.text[0], sizeof refusals.text[0])) refusals.count++;
    // Points to the slot after the capture's line, so without a capture refusal the reset or
    // restore line lands in slot 0.
    char *next = refusals.text[refusals.count];
    // The || means a controller reset refusal is shown in preference to the restore refusal, never
    // both.
    if (controller_reset_refusal_text(model, next, sizeof refusals.text[0]) ||
        refusal_line_text(&s_restore_refusal, model, 0, kRestoreHint, next,
                          sizeof refusals.text[0]))
        refusals.count++;
    return refusals;
}

void draw_modals(LauncherModel *model, const LauncherTheme &theme) {
    // While a launch commit job runs, no modal is drawn at all.
    if (s_launch_commit && s_launch_commit->job.running) return;
    draw_setup_wizard_modal(model, theme);
    draw_bios_switch(model, theme);
    draw_bios_play(model, theme);
    // draw_rebuild_modal resets cancel on every call, so the FMV modal never sees the PGO modal's
    // cancel.
    bool cancel = false;
    if (draw_rebuild_modal(kPgoModal, model->pgo_confirm_open, theme, &cancel))
        launcher_model_pgo_confirm_accept(model);
    if (cancel) launcher_model_pgo_confirm_cancel(model);
    if (draw_rebuild_modal(kFmvTimingModal, model->fmv_timing_confirm_open, theme, &cancel))
        launcher_model_fmv_timing_confirm_accept(model);
    if (cancel) launcher_model_fmv_timing_confirm_cancel(model);
    // 6: the built-in file browser's modal.
    draw_picker_modal(model, theme);
    draw_skip_modal(model);
    // 8 to 13: the netplay modals (player name, network settings, host,
    // join lobby, join direct, automatch).
    draw_netplay_player_modal(model, theme);
    draw_network_settings_modal(model, theme);
    draw_netplay_host_modal(model, theme);
    draw_netplay_join_modals(model, theme);
    draw_netplay_automatch_modal(model, theme);
    draw_moderation_list_modal(model, theme);
    draw_netplay_report_modal(model, theme);
    draw_restore_modal(model);
}

// The page the last frame drew, in which ImGui context and frame (each
// launcher run has its own context, which may get the address of an
// earlier one, and counts its frames from 0).
struct DrawnPage {
    const ImGuiContext *context = nullptr;
    // -1 never equals a real frame or view, so the first drawn frame always counts as a page shown
    // anew.
    int frame = -1;
    int view = -1;
};
DrawnPage s_drawn_page;

// The pages left for another one, each with the item that opened the next
// (the last one left on top): going back to one rings that item again.
struct LeftPage {
    int view;
    UiNavFocus opener;
};
std::vector<LeftPage> s_left_pages;

// A page shown anew takes the keyboard focus to its first item (the
// header's first button), so that the ring the player followed shows there
// at once and the arrow keys start from it; a page gone back to takes it to
// the item that opened the page left. The first page of a run keeps the
// footer's default focus. Waits while a popup has the focus.
void focus_new_page(const LauncherModel *model) {
    const ImGuiContext *context = ImGui::GetCurrentContext();
    const int frame = ImGui::GetFrameCount();
    // A new context at a reused address restarts its frame count, so a frame not beyond the stored
    // one marks a new run: frame 1 after an old frame 500 is not the same run.
    const bool same_run = s_drawn_page.context == context && frame > s_drawn_page.frame;
    const int view = static_cast<int>(model->view);
    // With the same page, or with a popup open, only the frame moves on; the stored view stays the
    // old one, so a page change made under a popup is handled once the popup closes.
    if (same_run &&
        (s_drawn_page.view == view ||
         ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))) {
        s_drawn_page.frame = frame;
        return;
    }
    // A new run drops the old run's stack and changes no focus, which leaves the footer's default
    // focus on its first page.
    if (!same_run) s_left_pages.clear();
    if (same_run) {
        ui_nav_forget_child_focus();
        // Back to the page left last: its opener. Elsewhere the page left
        // is noted with its opener (the item the focus is still on).
        auto back = std::find_if(s_left_pages.rbegin(), s_left_pages.rend(),
                                 [view](const LeftPage &page) { return page.view == view; });
        if (back != s_left_pages.rend()) {
            const UiNavFocus opener = back->opener;
            // Finding the view at depth k erases it and every page left after it: with [dashboard,
            // settings], returning to dashboard empties the stack and restores dashboard's opener.
            s_left_pages.erase(std::prev(back.base()), s_left_pages.end());
            // An opener that can no longer be focused falls back to the page's first item.
            if (!ui_nav_focus_restore(opener)) ui_nav_focus_first_item();
        } else {
            // The focus has not moved yet this frame, so it is still on the item that opened the
            // new page.
            s_left_pages.push_back({s_drawn_page.view, ui_nav_focus_now()});
            ui_nav_focus_first_item();
        }
    }
    s_drawn_page = {context, frame, view};
}

// An Escape no control, dialog or capture took goes back from the page, as
// its "< Back" does.
void escape_steps_back(LauncherModel *model) {
    // Steps back only for an Escape nothing else took, on a page with a back, with no popup open.
    if (!ui_nav_escape_take() || !has_back(model) ||
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return;
    page_back(model);
}

} // namespace

void draw_ui(LauncherModel *model, const LauncherTheme &theme, int width) {
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    // The window covers the whole viewport, drawn over the CRT background.
    ImGui::SetNextWindowSize(viewport->Size);
    draw_crt_background(viewport->Pos, viewport->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoSavedSettings;
    ImGui::Begin("##launcher", nullptr, flags);
    // Popped after Begin, which has already read the transparent background colour.
    ImGui::PopStyleColor();
    focus_new_page(model);
    // Run before the header is drawn, so a change of view it makes applies to this whole frame.
    if (model->netplay_enabled) np_lobby_shell_rule(model);

    const float line = ImGui::GetTextLineHeight();
    // The title line at 1.55 scale, the spacing and a normal line: with 16-px lines and 4-px
    // spacing this gives 24.8 + 4 + 16 = 44.8 px.
    const float block_height = line * 1.55f + ImGui::GetStyle().ItemSpacing.y + line;
    const float header_top = ImGui::GetCursorPosY();
    const float left = ImGui::GetCursorPosX();
    draw_brand(model, block_height);
    draw_title(model, theme);
    // The title group's bottom edge in window coordinates, matching the cursor positions used
    // below.
    const float header_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y;
    draw_header_right(model, theme, header_top);
    // The body starts below the taller of the drawn header and the computed block.
    ImGui::SetCursorPos(ImVec2(left, std::max(header_bottom, header_top + block_height)));
    // An item after SetCursorPos makes the window's layout take the new position.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    draw_accent_rule(theme);

    // A page's "Not saved" lines, the line of a capture that waits because
    // another command holds the input it got, and that of a refused reset
    // or restore stand between its body and the footer, so they show
    // however far the body is scrolled and whatever the window's size.
    const int unsaved = unsaved_lines_update(model);
    const PageRefusals refusals = page_refusals(model);
    float refusal_h = 0.0f;
    // Each refusal line's height is measured wrapped to the content width, plus the item spacing.
    for (int i = 0; i < refusals.count; i++)
        refusal_h +=
            ImGui::CalcTextSize(refusals.text[i], nullptr, false, ImGui::GetContentRegionAvail().x)
                .y +
            ImGui::GetStyle().ItemSpacing.y;
    const float unsaved_h = static_cast<float>(unsaved) * ImGui::GetTextLineHeightWithSpacing();
    // Leaves 92 px for the footer plus room for the lines below the body, but never less than 80:
    // with 600 px free, two unsaved lines of 21 px and no refusals, the body is 466 px.
    const float body_h =
        std::max(80.0f, ImGui::GetContentRegionAvail().y - 92.0f - unsaved_h - refusal_h);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("body", ImVec2(0.0f, body_h), false);
    draw_body(model, theme, width);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // Drawn in the same order whose heights were subtracted from the body, so they fit between the
    // body and the footer.
    for (int i = 0; i < refusals.count; i++) refusal_text_draw(theme, refusals.text[i]);
    unsaved_lines_draw(theme);
    draw_footer(model, theme);

    // Modals come after the page so they draw over it.
    draw_modals(model, theme);
    // Checked after the body and the modals, so any control or dialog that took Escape this frame
    // has already done so.
    escape_steps_back(model);
    ImGui::End();
    // Every window of the frame is drawn: the ring reaches and shows items
    // scrolled out of view.
    ui_nav_follow_out_of_view();
}
