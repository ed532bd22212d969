// The "hotkeys" and "input" panels of the settings page and the pad labels.
#include "launcher/ui/launcher_panel_hotkeys.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_sources.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_settings_rows.h"
#include "launcher/ui/launcher_widgets.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

namespace {

// Bits 0 to 10 set, so hotkeys 0–10 are shown when the model has no system profile.
constexpr uint32_t kDefaultHotkeyMask = 0x7FF;
constexpr float kHotkeyButtonWidth = 130.0f;

// Appends `text` to the label buffer within its 95 characters.
void append(char *label, size_t size, const char *text) {
    // Nothing is added once the buffer is full. strncat's limit leaves room for the terminator;
    // for example, size 96 with 90 used appends at most 5 characters.
    const size_t used = strlen(label);
    if (used + 1 >= size) return;
    strncat(label, text, size - 1 - used);
}

bool input_switch(const char *label, bool enabled) {
    // A local copy is passed to the checkbox. The result is true only when a click changed the
    // value, so the caller applies the change through its toggle.
    bool on = enabled;
    return ImGui::Checkbox(label, &on) && on != enabled;
}

void wrapped_tooltip(const char *text) {
    // Shows the tooltip only after the normal hover delay, wrapped at 320 units.
    if (!ui_is_item_hovered(0, kUiHoverDelayNormal)) return;
    ImGui::BeginTooltip();
    text_wrapped(text, 320.0f);
    ImGui::EndTooltip();
}

} // namespace

uint32_t settings_hotkey_mask(const LauncherModel &model) {
    uint32_t mask = model.system_profile ? model.system_profile->hotkey_mask : kDefaultHotkeyMask;
    // Solar support adds hotkeys 11 to 13, and the in-game launcher adds hotkey 16, on top of the
    // profile's or default mask.
    if (model.solar_offered) mask |= (1u << 11) | (1u << 12) | (1u << 13);
    if (model.in_game_launcher) mask |= 1u << 16;
    return mask;
}

int settings_hotkey_columns(float width) {
    // One column per 280 units, from 1 to 3; for example, 700 wide gives 2.
    return std::clamp(static_cast<int>(width / 280.0f), 1, 3);
}

void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme) {
    if (!model || !theme) return;
    ui_begin_child_auto_bordered("hotkeys", 0.0f);
    eyebrow_tracked(launcher_i18n_text("HOTKEYS"));
    const uint32_t mask = settings_hotkey_mask(*model);
    // The widest translated name among the shown hotkeys, so every binding button starts at the
    // same offset.
    float name_width = 0.0f;
    for (int i = 0; i < kLauncherHotkeys; i++) {
        if (mask & (1u << i)) {
            name_width = std::max(
                name_width, ImGui::CalcTextSize(launcher_i18n_text(launcher_hotkey_name(i))).x);
        }
    }
    const int columns = settings_hotkey_columns(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginTable("hk", columns)) {
        for (int i = 0; i < kLauncherHotkeys; i++) {
            // Hidden hotkeys are skipped before TableNextColumn, so the shown ones fill the cells
            // without gaps.
            if (!(mask & (1u << i))) continue;
            ImGui::TableNextColumn();
            ImGui::PushID(i);
            const float start = ImGui::GetCursorPosX();
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(theme_color(*theme, 12), "%s",
                               launcher_i18n_text(launcher_hotkey_name(i)));
            // SameLine's offset counts from the table cell, GetCursorPosX
            // from the window: place the button from the window's side.
            ImGui::SameLine();
            ImGui::SetCursorPosX(start + name_width + 16.0f);
            const bool capturing = model->hk_capture_active && model->hk_capture_index == i;
            const char *label = capturing                    ? launcher_i18n_text("[ press... ]")
                                : model->hotkey_labels[i][0] ? model->hotkey_labels[i]
                                                             : launcher_i18n_text("(unbound)");
            // The button being captured is highlighted with colour 7 and reads "[ press... ]". A
            // click starts capture for that hotkey.
            if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_color(*theme, 7));
            const bool pressed = text_button("##hotkey", label, ImVec2(kHotkeyButtonWidth, 0.0f));
            if (capturing) ImGui::PopStyleColor();
            if (pressed) launcher_model_begin_hk_capture(model, i);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ui_end_child_auto();
}

void panel_input_draw(LauncherModel *model, const LauncherTheme *theme) {
    if (!model || !theme) return;
    ui_begin_child_auto_bordered("input", 0.0f);
    eyebrow_tracked(launcher_i18n_text("INPUT"));
    bool first = true;
    // Adds spacing only between rows that are actually drawn, never before the first.
    auto gap = [&] {
        if (!first) ImGui::Dummy(ImVec2(0.0f, theme->space_y));
        first = false;
    };
    if (launcher_model_multitap_available(model)) {
        gap();
        if (input_switch("Multitap", launcher_model_multitap_enabled(model) != 0)) {
            launcher_model_toggle_multitap(model);
        }
        wrapped_tooltip(
            "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native "
            "controller ports. Netplay lobbies with 3 or more players always use multitap.");
    }
    if (launcher_model_multitap_analog_available(model)) {
        gap();
        if (input_switch("Multitap analog (hack)",
                         launcher_model_multitap_analog_enabled(model) != 0)) {
            launcher_model_toggle_multitap_analog(model);
        }
        wrapped_tooltip(
            "Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles "
            "expect "
            "digital taps). Saved to game.toml / settings. Netplay hosts can enforce this for the "
            "lobby.");
    }
    if (launcher_model_virtual_stylus_available(model)) {
        gap();
        if (input_switch("Virtual Stylus", launcher_model_virtual_stylus_enabled(model) != 0)) {
            launcher_model_toggle_virtual_stylus(model);
        }
    }
    ui_end_child_auto();
}

const char *settings_pad_button_label(int button) {
    const char *name =
        SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    // An unknown button, or one with an empty SDL name, is shown as "button".
    if (!name || !*name) return "button";
    static const struct {
        const char *sdl;
        const char *shown;
    } kRenamed[] = {{"back", "select"},
                    {"leftstick", "l3"},
                    {"rightstick", "r3"},
                    {"leftshoulder", "l1"},
                    {"rightshoulder", "r1"}};
    // A few SDL names are shown under other labels; all other names pass through unchanged.
    for (const auto &rename : kRenamed) {
        if (strcmp(name, rename.sdl) == 0) return rename.shown;
    }
    return name;
}

void settings_pad_label(int code, char *out, size_t out_size) {
    if (!out || out_size == 0) return;
    char label[96] = {};
    // Codes 1–99 are buttons stored as button + 1, so code 1 is SDL button 0.
    if (code >= 1 && code <= 99) {
        append(label, sizeof label, settings_pad_button_label(code - 1));
    } else if (code >= 100 && code <= 999) {
        // Codes 100–999 encode an axis in the upper bits and its direction in the low bit. For
        // example, code 103 gives 51 - 50 = axis 1, and because it is odd, "+".
        const int axis = (code >> 1) - 50;
        const char *name =
            SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
        snprintf(label, sizeof label, "%s%c", name && *name ? name : "axis",
                 (code & 1) ? '+' : '-');
    } else if (code >= 1000) {
        // Codes from 1000 up are a mask of buttons joined by " + ". For example, 1003 gives mask
        // 3, which is buttons 0 and 1.
        const uint32_t mask = static_cast<uint32_t>(code - 1000);
        for (int i = 0; i < 32; i++) {
            if (!(mask & (1u << i))) continue;
            if (label[0]) append(label, sizeof label, " + ");
            append(label, sizeof label, settings_pad_button_label(i));
        }
    }
    // Zero, negative codes and codes that produce no text read "(unbound)". The result is cut to
    // fit `out`.
    if (!label[0]) snprintf(label, sizeof label, "%s", "(unbound)");
    snprintf(out, out_size, "%s", label);
}
