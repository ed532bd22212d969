// The launcher's automation script and screenshots (see launcher_debug.h).
#include "launcher/launcher_debug.h"

#include "launcher/launcher_display.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <initializer_list>
#include <stb/stb_image_write.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Script commands beyond 64 are dropped without notice.
constexpr int kMaxCommands = 64;

// Holds the copy of DIZ_SCRIPT, cut to 2047 bytes; g_cmds point into it after each ';' is replaced
// by a terminator, so it must outlive the commands.
char g_script[2048];
const char *g_cmds[kMaxCommands];
int g_cmd_count;
// The index of the next command to run; it equals g_cmd_count once the script is finished or has
// quit.
int g_cmd_index;
int g_wait_frames;
// Set only when the script holds at least one command; every step does nothing while it is 0.
int g_active;
// The text of the last text command: it outlives the events made from it.
char s_text[256];
// The release of the last key command, pushed on the next step: a press and
// its release handled in one frame would leave ImGui's key state up, and
// ImGui would never see the key pressed.
SDL_Event s_key_up;
bool s_key_up_pending = false;

bool starts_with(const char *text, const char *prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Clamps before narrowing, so "player:9" selects 7 and a huge strtol result cannot overflow the
// int.
int clamp_int(long value, int low, int high) {
    return value < low ? low : value > high ? high : static_cast<int>(value);
}

Uint32 window_id(const LauncherPlatform *platform) {
    return platform && platform->window ? SDL_GetWindowID(platform->window) : 0;
}

// Model commands, and any command that is not recognised, wait for a model; size, input, wait,
// shot and quit can run before a model exists.
bool needs_model(const char *command) {
    for (const char *name : {"view:", "player:", "capbtn:", "caphk:"})
        if (starts_with(command, name)) return true;
    return !(starts_with(command, "size:") || starts_with(command, "click:") ||
             starts_with(command, "key:") || starts_with(command, "text:") ||
             starts_with(command, "wait:") || starts_with(command, "shot:") ||
             strcmp(command, "quit") == 0);
}

// Unknown view names are ignored without a message.
void run_view(LauncherModel *model, const char *name) {
    static const struct {
        const char *name;
        LauncherView view;
    } kViews[] = {
        {"dashboard", kLauncherViewDashboard},
        {"settings", kLauncherViewSettings},
        {"controller", kLauncherViewController},
        {"netplay", kLauncherViewNetplay},
        {"assist_tools", kLauncherViewAssistTools},
        {"credits", kLauncherViewCredits},
        {"lobby", kLauncherViewLobby},
        {"netplay_mode", kLauncherViewNetplayMode},
    };
    for (const auto &entry : kViews) {
        if (strcmp(name, entry.name) != 0) continue;
        // The netplay page connects afresh.
        if (entry.view == kLauncherViewNetplay) model->netplay_ready = 0;
        launcher_model_set_view(model, entry.view);
        return;
    }
}

void run_size(LauncherPlatform *platform, const char *arg) {
    int width = 0, height = 0;
    // Rejects malformed or non-positive sizes such as "800x" or "0x600"; the metrics refresh keeps
    // the logical size in step with the new window.
    if (sscanf(arg, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return;
    if (!platform || !platform->window) return;
    SDL_SetWindowSize(platform->window, width, height);
    launcher_platform_refresh_metrics(platform);
}

// Coordinates are truncated to whole pixels. The motion event is pushed before the press, so the
// UI sees the pointer over the target when the button goes down.
void run_click(LauncherPlatform *platform, const char *arg) {
    float x = 0, y = 0;
    if (sscanf(arg, "%f,%f", &x, &y) != 2) return;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    if (platform && platform->window) SDL_WarpMouseInWindow(platform->window, ix, iy);
    const Uint32 id = window_id(platform);
    SDL_Event motion = {};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = ix;
    motion.motion.y = iy;
    SDL_PushEvent(&motion);
    for (Uint32 type :
         {static_cast<Uint32>(SDL_MOUSEBUTTONDOWN), static_cast<Uint32>(SDL_MOUSEBUTTONUP)}) {
        SDL_Event button = {};
        button.button.type = type;
        button.button.windowID = id;
        button.button.button = SDL_BUTTON_LEFT;
        button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        button.button.clicks = 1;
        button.button.x = ix;
        button.button.y = iy;
        SDL_PushEvent(&button);
    }
}

// Names go through SDL_GetKeyFromName, so they must be SDL key names such as "Return"; an unknown
// name is printed and nothing is pushed.
void run_key(LauncherPlatform *platform, const char *name) {
    const SDL_Keycode key = SDL_GetKeyFromName(name);
    if (key == SDLK_UNKNOWN) {
        printf("[dbg] unknown key: %s\n", name);
        fflush(stdout);
        return;
    }
    // The key's scancode comes from the keyboard layout; before video is up
    // there is none, and the name's own scancode stands in.
    SDL_Scancode scancode = SDL_GetScancodeFromKey(key);
    if (scancode == SDL_SCANCODE_UNKNOWN) scancode = SDL_GetScancodeFromName(name);
    SDL_Event event = {};
    event.key.type = SDL_KEYDOWN;
    event.key.windowID = window_id(platform);
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
    s_key_up = event;
    s_key_up.key.type = SDL_KEYUP;
    s_key_up.key.state = SDL_RELEASED;
    s_key_up_pending = true;
}

// How many bytes of `text` (at most `limit`) end on a UTF-8 character
// boundary.
size_t utf8_prefix(const char *text, size_t length, size_t limit) {
    if (length <= limit) return length;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut > 0 ? cut : limit;
}

// An SDL 2 text event holds at most 31 bytes: a longer text goes out as
// several events, never split inside a character.
void run_text(LauncherPlatform *platform, const char *text) {
    // The copy in s_text is cut to 255 bytes at a character boundary.
    const size_t keep = utf8_prefix(text, strlen(text), sizeof(s_text) - 1);
    memcpy(s_text, text, keep);
    s_text[keep] = '\0';
    SDL_Event event = {};
    // Leaves one byte of the zeroed event as the terminator; each chunk is at least one byte, so
    // the loop always advances.
    const size_t chunk_limit = sizeof(event.text.text) - 1;
    for (size_t at = 0; at < keep;) {
        const size_t chunk = utf8_prefix(s_text + at, keep - at, chunk_limit);
        event = {};
        event.text.type = SDL_TEXTINPUT;
        event.text.windowID = window_id(platform);
        memcpy(event.text.text, s_text + at, chunk);
        SDL_PushEvent(&event);
        at += chunk;
    }
}

// Runs one command; true for quit.
bool run_command(LauncherPlatform *platform, LauncherModel *model, const char *command) {
    if (starts_with(command, "view:")) {
        run_view(model, command + 5);
    } else if (starts_with(command, "player:")) {
        model->current_player = clamp_int(strtol(command + 7, nullptr, 10), 0, 7);
    } else if (starts_with(command, "capbtn:")) {
        launcher_model_begin_capture(model, static_cast<int>(strtol(command + 7, nullptr, 10)));
    } else if (starts_with(command, "caphk:")) {
        launcher_model_begin_hk_capture(model, static_cast<int>(strtol(command + 6, nullptr, 10)));
    } else if (starts_with(command, "size:")) {
        run_size(platform, command + 5);
    } else if (starts_with(command, "click:")) {
        run_click(platform, command + 6);
    } else if (starts_with(command, "key:")) {
        run_key(platform, command + 4);
    } else if (starts_with(command, "text:")) {
        run_text(platform, command + 5);
    } else if (starts_with(command, "wait:")) {
        // Waits are clamped to 0..2^30 frames, so a negative wait runs at once.
        g_wait_frames = clamp_int(strtol(command + 5, nullptr, 10), 0, 1 << 30);
    } else if (starts_with(command, "shot:")) {
        if (platform)
            launcher_capture_png(command + 5, platform->pixel_width, platform->pixel_height);
    } else if (strcmp(command, "quit") == 0) {
        return true;
    } else {
        printf("[dbg] unknown command: %s\n", command);
        fflush(stdout);
    }
    return false;
}

// Returns 1 only when the script is finished or has quit. A set exit action stops everything
// first; then a pending key release, then waiting frames, each use up a frame.
int step(LauncherPlatform *platform, LauncherModel *model) {
    if (!g_active || (model && model->exit_action != 0)) return 0;
    // A frame with a key's release runs no command, so that a next press of
    // the same key comes a frame later and counts as a press of its own.
    if (s_key_up_pending) {
        s_key_up_pending = false;
        SDL_PushEvent(&s_key_up);
        return 0;
    }
    if (g_wait_frames > 0) {
        --g_wait_frames;
        return 0;
    }
    // A finished script keeps answering 1 on every later call.
    if (g_cmd_index >= g_cmd_count) return 1;
    const char *command = g_cmds[g_cmd_index];
    // The command stays at the current index and is tried again on a later step that has a model.
    if (!model && needs_model(command)) return 0;
    ++g_cmd_index;
    if (run_command(platform, model, command)) {
        // After quit, the commands that remain are skipped.
        g_cmd_index = g_cmd_count;
        return 1;
    }
    return 0;
}

} // namespace

// Resets all state first, so a second launcher run replays its script from the start.
void launcher_debug_init(void) {
    g_cmd_count = g_cmd_index = g_wait_frames = g_active = 0;
    s_text[0] = '\0';
    s_key_up_pending = false;
    const char *script = getenv("DIZ_SCRIPT");
    if (!script || !*script) return;
    snprintf(g_script, sizeof(g_script), "%s", script);
    char *cursor = g_script;
    while (*cursor) {
        char *end = strchr(cursor, ';');
        if (end) *end = '\0';
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        // Empty segments, as in ";;", add no command.
        if (*cursor && g_cmd_count < kMaxCommands) g_cmds[g_cmd_count++] = cursor;
        if (!end) break;
        cursor = end + 1;
    }
    if (g_cmd_count == 0) return;
    g_active = 1;
    printf("[dbg] script: %d commands\n", g_cmd_count);
    fflush(stdout);
}

int launcher_debug_active(void) {
    return g_active;
}

int launcher_debug_step(LauncherPlatform *platform, LauncherModel *model) {
    if (!model) return 0;
    if (!step(platform, model)) return 0;
    // Setting exit_action to 2 also makes every later step return 0 at once.
    model->exit_action = 2;
    return 1;
}

// Runs without a model, so only commands that do not need one can advance.
int launcher_debug_step_pending(LauncherPlatform *platform) {
    return step(platform, nullptr);
}

int launcher_debug_command_count(void) {
    return g_cmd_count;
}

int launcher_debug_next_command(void) {
    return g_cmd_index;
}

// Reads the current GL read buffer at the given pixel size; a size below 1 or a failed allocation
// gives 0 and prints the failure line.
int launcher_capture_png(const char *path, int width, int height) {
    if (width < 1 || height < 1) return 0;
    const size_t row = static_cast<size_t>(width) * 3;
    unsigned char *rgba = static_cast<unsigned char *>(
        malloc(static_cast<size_t>(width) * 4 * static_cast<size_t>(height)));
    unsigned char *rgb = static_cast<unsigned char *>(malloc(row * static_cast<size_t>(height)));
    int ok = 0;
    if (rgba && rgb && path) {
        // Packing alignment 1 keeps the rows read back free of padding.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // GL returns rows bottom-up: each row is flipped top-down and its alpha byte dropped, so
        // the PNG is 3-channel RGB.
        for (int y = 0; y < height; ++y) {
            const unsigned char *from = rgba + static_cast<size_t>(height - 1 - y) * width * 4;
            unsigned char *to = rgb + static_cast<size_t>(y) * row;
            for (int x = 0; x < width; ++x) memcpy(to + x * 3, from + x * 4, 3);
        }
        // This is a global stb setting, so it stays at 8 for any later PNG written by stb.
        stbi_write_png_compression_level = 8;
        ok = stbi_write_png(path, width, height, 3, rgb, static_cast<int>(row)) != 0;
    }
    free(rgba);
    free(rgb);
    if (ok)
        printf("[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        printf("[dbg] shot FAILED -> %s\n", path ? path : "");
    fflush(stdout);
    return ok;
}
