// The launcher window's platform layer, the launcher's only SDL file: SDL
// start-up, the resizable OpenGL 3.3 core window sized to fit the display,
// its logical size, pixel size and UI scale for the screens, buffer swaps,
// and closing (quitting SDL unless a host that keeps using it asked not to).
//
// The two size fits are pure functions over the request, the usable area,
// the window borders and the scale, so they are checked without a display.
#pragma once

#include <stdint.h>

struct SDL_Window;

struct LauncherPlatform {
    SDL_Window *window; // null when closed
    void *gl_context;
    int logical_width, logical_height; // UI layout units
    int pixel_width, pixel_height;     // drawable size
    float ui_scale;                    // content scale of the UI
    float framebuffer_scale;           // pixels per layout unit
    uint8_t close_requested;           // the player closed the window
};

// Opens the window (title null: "Launcher") at about width x height; 1 on
// success, 0 after printing why it failed.
int launcher_platform_open(LauncherPlatform *platform, const char *title, int width, int height);
void launcher_platform_refresh_metrics(LauncherPlatform *platform);
// Waits up to 16 ms for an event, then handles every pending one: a quit
// request or a close of the window sets `close_requested`.
void launcher_platform_pump_events(LauncherPlatform *platform);
void launcher_platform_present(LauncherPlatform *platform);
// Destroys context and window; quits SDL unless told to keep it.
void launcher_platform_close(LauncherPlatform *platform);
// Whether closing (or a failed open) quits SDL; on at start.
void launcher_platform_set_quit_sdl(int quit);

struct LauncherRect {
    int x, y, width, height;
};

struct LauncherBorders {
    int top, left, bottom, right;
};

// The size the window is created with: the request scaled down to fit the
// usable area less 64 units each way (null area: the request), at least
// 820 x 600 where that room exists.
void launcher_platform_initial_size(int width, int height, const LauncherRect *usable,
                                    int *out_width, int *out_height);

struct LauncherPlacement {
    int width, height; // the window's new size
    int x, y;          // its position (when `positioned`)
    bool resize;       // false: leave the window as it is
    bool positioned;   // false: centre it on its display
    bool maximise;
};

// The density fit after the window exists: the request times the pixel
// scale, kept inside the usable area less the borders and a margin, centred;
// a target too big for the area is cut to it and the window maximised.
LauncherPlacement launcher_platform_fit_density(int width, int height, float framebuffer_scale,
                                                const LauncherRect *usable,
                                                const LauncherBorders &borders);
