// The launcher window's platform layer: SDL start-up, the resizable OpenGL
// 3.3 core window sized to fit the display, its icon, its logical size,
// pixel size and UI scale for the screens, buffer swaps, and closing
// (quitting SDL unless a host that keeps using it asked not to); the
// images and textures the screens and the icon are made from; the gamepads
// the screens read.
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
// The SDL video drivers that report the mouse outside the window
// (`kWhitelist`: "windows", "cocoa", "x11", "DIVE", "VMAN"): 1 when the
// running driver's name begins with one of them.
int launcher_platform_has_global_mouse(void);
// The mouse position in layout units read from the desktop's global mouse
// state: ((global - window position) / framebuffer_scale). 1 when it was
// read: the driver has a global mouse and the window has keyboard focus.
int launcher_platform_global_mouse(const LauncherPlatform *platform, float *x, float *y);
// 1 while the window is minimised.
int launcher_platform_minimised(const LauncherPlatform *platform);
// Hands an address to the desktop: xdg-open (found on PATH) is started with
// the address as its one argument, without a shell, and does not hold the
// launcher; 1 once it is started.
int launcher_platform_open_url(const char *url);
// The same, with the reason for a failure copied into `reason` (empty when
// there is none).
int launcher_platform_open_url_reason(const char *url, char *reason, int reason_size);
// For tests: every address launcher_platform_open_url(_reason) receives
// goes to `opener` in place of the desktop (null: the desktop again).
void launcher_platform_set_url_opener(int (*opener)(const char *url));
// Destroys context and window; quits SDL unless told to keep it, and then
// stops the parts of SDL the opening started (the host's stay running).
void launcher_platform_close(LauncherPlatform *platform);
// Whether closing (or a failed open) quits SDL; on at start.
void launcher_platform_set_quit_sdl(int quit);
// Sets the window icon from an image file; nothing for a closed window, a
// null or empty path or an image that cannot be decoded.
void launcher_platform_set_icon(LauncherPlatform *platform, const char *path);

// Images (PNG, JPEG, TGA). Pixels are 8-bit RGBA, rows top to bottom; null
// for a null or empty path or a file that cannot be decoded. The sizes are
// stored where the pointers are not null (0 on failure).
unsigned char *launcher_image_load_rgba(const char *path, int *width, int *height);
void launcher_image_free(unsigned char *pixels);
// The colour key: every pixel whose largest R, G or B difference to the
// top-left pixel is at most `tolerance` (negative counts as 0) gets alpha 0,
// the top-left pixel included.
void launcher_image_apply_colorkey(unsigned char *pixels, int width, int height, int tolerance);

struct LauncherTexture {
    uint32_t id; // GL texture name, 0 = none
    int width, height;
};

// Textures need the launcher's current GL context. All fields are 0 when
// the file cannot be decoded.
LauncherTexture launcher_texture_load(const char *path);
LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance);
// Deletes the texture and sets `id` to 0; nothing for null.
void launcher_texture_free(LauncherTexture *texture);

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

// Gamepads, kept open while the launcher runs (at most eight at a time).
struct LauncherGamepadInfo {
    uint32_t instance_id; // SDL joystick instance id
    char name[64];        // SDL's name, or "Gamepad"
    char guid[40];        // SDL's GUID as text
    int has_gyro;         // a gyroscope reading was taken this poll
    float gyro_rate;      // rotation about the z axis, radians per second
};

// Fills `pads` (capacity capped at 8) with the connected gamepads in SDL's
// order, opens new ones (logging each once) and closes those that vanished;
// switches gyroscopes on or off as `want_gyro` says. Answers the count
// filled; 0 for a null array or a capacity below 1.
int launcher_input_poll(LauncherGamepadInfo *pads, int capacity, int want_gyro);
// Bit i set while button i (0..25) is down on that open pad; 0 for a pad
// that is not open.
uint32_t launcher_input_gamepad_button_mask(uint32_t instance_id);
// 1 when the open pad has no button down and all six axes within
// -7,999..7,999, or when it is not open; else 0.
int launcher_input_gamepad_at_rest(uint32_t instance_id);
// Switches gyroscopes off and closes every open pad.
void launcher_input_shutdown(void);

// SDL's short names: gamepad button 0..14 ("a", "dpup", "leftshoulder",
// "back") and axis 0..5 ("leftx", "lefttrigger"); "" for any other number.
// A key code's name ("Return", "F8", "Keypad +"); "" when SDL has none.
// None of them needs SDL to be started.
const char *launcher_platform_gamepad_button_name(int button);
const char *launcher_platform_gamepad_axis_name(int axis);
const char *launcher_platform_key_name(int32_t keycode);
// The key code the current keyboard layout gives the key with `scancode`;
// 0 for a scancode out of range or a key without one.
int32_t launcher_platform_key_of_scancode(int32_t scancode);
