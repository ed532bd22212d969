// Host commands and the controller words: see host_commands.h.
#include "host/host_commands.h"

#include "host/config.h"
#include "host/desktop_host.h"
#include "host/gamepad_input.h"
#include "host/host_keys.h"
#include "host/host_report.h"
#include "host/keybinds.h"
#include "host/main_loop.h"
#include "host/sdl_platform.h"
#include "host/sdl_renderer.h"
#include "host/video_output.h"
#include "presentation/opengl_renderer.h"
#include "presentation/overlays.h"
#include "runtime/common_rtl.h"
#include "runtime/state_snapshot.h"

#include <stdio.h>

// Indexed by id minus the first control id, and holds the bit number. For example, entry 7 maps to
// bit 0 and entry 0 to bit 4.
const uint8_t kKbdRemap[12] = {4, 5, 6, 7, 2, 3, 8, 0, 9, 1, 10, 11};

uint32_t g_input_state;
uint32_t g_pad_buttons;
uint32_t g_overlay_release_mask;
bool g_savestate_menu_hotkey, g_rewind_hotkey, g_open_launcher_hotkey;
bool g_turbo, g_paused;
bool g_overlay_modal;

namespace {

// Screenshot requests closer together than this are ignored.
const double kScreenshotSeconds = 0.5;
// More keys than a keyboard reports held at once.
const int kHeldKeys = 32;

// Remembers, for each key still down, the command its press resolved to and the chord held then.
// This lets a release and the auto-repeats act on that command.
struct HeldKey {
    int32_t keycode;
    int command;
    int modifiers; // kHostKey* flags held at the press
};
// The order is not kept: a removal moves the last entry into the freed slot.
HeldKey s_held[kHeldKeys];
int s_held_count;

bool s_pause_dimmed;
bool s_screenshot_taken;
double s_last_screenshot;

void set_bit(uint32_t *word, uint32_t bit, bool on) {
    if (on)
        *word |= bit;
    else
        *word &= ~bit;
}

void load_or_save(int id) {
    // Ids from kCmdSave upward save into slot id - kCmdSave. Lower ids, which callers pass from
    // kCmdLoad upward, load slot id - kCmdLoad.
    if (id >= kCmdSave) {
        // With its picture for the save-state browser, as the browser saves.
        snes_savestate_save_slot(id - kCmdSave);
        host_loop_request_repaint(false); // its toast
        return;
    }
    RtlSaveLoad(0, id - kCmdLoad);
    // A load replaces the game state, so it goes through the same restore steps as the console
    // reset.
    host_after_state_restored();
    host_loop_request_repaint(true);
}

void toggle_fullscreen(void) {
    // The new state is read from the window, not from g_config.Fullscreen; the config is then set
    // to match.
    bool on = !host_sdl_window_fullscreen(g_window);
    host_sdl_set_fullscreen(g_window, on);
    host_mark_fullscreen_changed();
    g_config.Fullscreen = on ? 1 : 0;
}

void toggle_pause(bool dimmed) {
    g_paused = !g_paused;
    // Dimming only applies while paused, so unpausing clears it. The dim is drawn here except with
    // OutputMethod 2, the OpenGL path as screenshot() shows.
    s_pause_dimmed = g_paused && dimmed;
    if (s_pause_dimmed && g_config.OutputMethod != 2) SdlRenderer_DimAndPresent(kPauseDimAlpha);
}

void toggle_renderer(void) {
    g_ppu_render_flags ^= 1u;
    uint32_t bit = g_ppu_render_flags & 1u;
    printf("New renderer = %x\n", bit);
    // While the widescreen margin is non-zero, g_new_ppu stays 1 whatever the flipped bit says.
    g_new_ppu = host_video_widescreen_margin() != 0 ? 1 : (int)bit;
    host_loop_request_repaint(true);
}

void screenshot(void) {
    double now = host_sdl_now();
    // s_screenshot_taken keeps a first request near time 0 from being treated as too soon.
    if (s_screenshot_taken && now - s_last_screenshot < kScreenshotSeconds) return;
    s_screenshot_taken = true;
    s_last_screenshot = now;
    if (g_config.OutputMethod == 2)
        OpenGLRenderer_RequestScreenshot();
    else
        printf("Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same "
               "limitation).\n");
}

// Whether the keyboard's auto-repeat of a held key carries its command out
// again: the player buttons and Turbo stay held, and the volume and the
// window size go on stepping. Every other command (a reset, a slot, a
// toggle, a screenshot) acts once per press, however long the key is held.
bool command_repeats(int id) {
    switch (id) {
    case kCmdTurbo:
    case kCmdVolumeUp:
    case kCmdVolumeDown:
    case kCmdWindowBigger:
    case kCmdWindowSmaller: return true;
    default: return host_command_button_bit(id) != 0;
    }
}

} // namespace

bool host_pause_dimmed(void) {
    return s_pause_dimmed;
}

uint32_t host_command_button_bit(int id) {
    // Id kCmdControls + 4 gives kKbdRemap[4] = 2, so the result is 1 << 2. The same offset from
    // kCmdControlsP2 gives 1 << 14.
    if (id >= kCmdControls && id < kCmdControls + 12) return 1u << kKbdRemap[id - kCmdControls];
    if (id >= kCmdControlsP2 && id < kCmdControlsP2 + 12)
        return 1u << (kKbdRemap[id - kCmdControlsP2] + 12);
    return 0;
}

int host_key_command(int32_t keycode, uint16_t modifiers, bool pressed, bool repeat) {
    HeldKey *held = nullptr;
    for (int i = 0; i < s_held_count && !held; i++)
        if (s_held[i].keycode == keycode) held = &s_held[i];
    if (!pressed) {
        // A release with no remembered press (the table was full, or the press came before a
        // reset) is looked up with the modifiers held now.
        if (!held) return FindCmdForSdlKey(keycode, modifiers);
        int command = held->command;
        *held = s_held[--s_held_count];
        return command;
    }
    int command;
    const int chord = host_keys_held_modifiers(keycode, modifiers);
    if (held && repeat) {
        // The chord let go (Ctrl+Up with Ctrl up, Up held): the bare key
        // repeats nothing.
        if (held->modifiers != chord) return 0;
        command = held->command;
    } else {
        command = FindCmdForSdlKey(keycode, modifiers);
        // When all kHeldKeys entries are in use, the press still returns its command but is not
        // remembered.
        if (!held && s_held_count < kHeldKeys) held = &s_held[s_held_count++];
        if (held) *held = {keycode, command, chord};
    }
    // A held Ctrl+Up repeats the window step, while a repeat of a save-slot key yields 0.
    return repeat && !command_repeats(command) ? 0 : command;
}

uint32_t host_keyboard_word(const uint8_t *keys) {
    uint32_t word = 0;
    if (g_config.SourceP1 == 1) word |= keybinds_read_player_runner(keys, 1);
    // Player 2's buttons sit 12 bits higher, so both players share one word.
    if (g_config.SourceP2 == 1) word |= (uint32_t)keybinds_read_player_runner(keys, 2) << 12;
    return word;
}

void HandleCommand(int id, bool pressed) {
    // Player buttons follow the key both ways: set on press, cleared on release.
    if (uint32_t bit = host_command_button_bit(id)) {
        set_bit(&g_input_state, bit, pressed);
        return;
    }
    if (id == kCmdTurbo) {
        g_turbo = pressed;
        return;
    }
    // Every command below acts on a press only.
    if (!pressed) return;
    if (id >= kCmdLoad && id < kCmdSave + 20) {
        load_or_save(id);
        return;
    }
    switch (id) {
    case kCmdFullscreen:
        toggle_fullscreen();
        host_loop_request_repaint(false);
        break;
    case kCmdReset:
        host_report_breadcrumb("console reset");
        RtlReset(kRtlResetKeepBatteryRam);
        host_after_state_restored();
        host_loop_request_repaint(true);
        break;
    case kCmdPause: toggle_pause(false); break;
    case kCmdPauseDimmed: toggle_pause(true); break;
    case kCmdWindowBigger:
    case kCmdWindowSmaller:
        ChangeWindowScale(id == kCmdWindowBigger ? 1 : -1);
        host_loop_request_repaint(false);
        break;
    case kCmdVolumeUp:
    case kCmdVolumeDown:
        host_change_volume(id == kCmdVolumeUp ? 5 : -5);
        host_loop_request_repaint(false);
        break;
    case kCmdDisplayPerf:
        snes_osd_toggle_fps();
        host_loop_request_repaint(false);
        break;
    case kCmdToggleRenderer: toggle_renderer(); break;
    case kCmdToggleWidescreen:
        printf("Widescreen is a per-title presentation setting; see the launcher's Mods page.\n");
        break;
    case kCmdSaveStateMenu: g_savestate_menu_hotkey = true; break;
    case kCmdRewind: g_rewind_hotkey = true; break;
    case kCmdOpenLauncher: {
        const DesktopGameHost *game = quarnel_desktop_game();
        // Without an in-game launcher for the game, the hotkey is ignored.
        if (game && game->ingame_launcher) g_open_launcher_hotkey = true;
        break;
    }
    case kCmdScreenshot:
        screenshot();
        host_loop_request_repaint(false); // the OpenGL backend takes it at a present
        break;
    default: break;
    }
}

void host_after_state_restored(void) {
    const DesktopGameHost *game = quarnel_desktop_game();
    if (game && game->on_state_restored) game->on_state_restored();
    host_video_blend_restart();
    quarnel_desktop_request_clock_reset();
}

uint32_t host_build_pad_word(uint32_t script_buttons, uint32_t script_controllers) {
    uint32_t keys = g_input_state;
    uint32_t stick1 = g_gamepad[0].stick_dpad;
    uint32_t stick2 = g_gamepad[1].stick_dpad;
    // 0xF0 covers player 1's Up, Down, Left and Right bits, and 0xF0000 covers player 2's. While
    // any such key is held, that player's stick directions are dropped.
    if (keys & 0xF0u) stick1 = 0;
    if (keys & 0xF0000u) stick2 = 0;
    uint32_t filtered = snes_savestate_menu_filter_guest_input(keys | g_pad_buttons | stick1);
    // A bit leaves the release mask as soon as its button is up, so the next press reaches the
    // game again.
    g_overlay_release_mask &= filtered;
    // Player 2's stick and the script buttons skip both the browser filter and the release mask.
    uint32_t word = (filtered & ~g_overlay_release_mask) | stick2 << 12 | script_buttons;
    // Bit 30 marks player 1 as driven: the keyboard is its source, a joystick is in slot 0, or the
    // script drives it. Bit 31 is the same for player 2.
    if (g_config.SourceP1 == 1 || g_gamepad[0].joystick_id != -1 || (script_controllers & 1))
        word |= 1u << 30;
    if (g_config.SourceP2 == 1 || g_gamepad[1].joystick_id != -1 || (script_controllers & 2))
        word |= 1u << 31;
    return word;
}

// Clears the held-key table, so a release of a key pressed before this is looked up afresh.
void host_commands_reset(void) {
    s_screenshot_taken = false;
    s_last_screenshot = 0;
    s_held_count = 0;
    g_input_state = g_pad_buttons = g_overlay_release_mask = 0;
    g_savestate_menu_hotkey = g_rewind_hotkey = g_open_launcher_hotkey = false;
    g_turbo = g_paused = g_overlay_modal = false;
    s_pause_dimmed = false;
}
