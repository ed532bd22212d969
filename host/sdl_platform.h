// The host's SDL platform layer: the only host file besides the renderer
// backend, the key names and the audio device (sdl_audio.h) that calls SDL. It starts and stops
// SDL, owns the window (and makes OpenGL contexts for it), reads the clock and the keyboard, turns
// SDL's events into the host's own small event records and shows the fatal-error box.
//
// Written against SDL 2; where the program's design names SDL 3 calls the
// SDL 2 equivalents are used (64-bit performance counter, SDL_GetWindowSize
// for the window size, SDL_GL_GetDrawableSize for the window size in pixels,
// SDL_GetDisplayUsableBounds and
// SDL_GetWindowBordersSize for window placement).
#pragma once

#include <stdint.h>

struct SDL_Window;

enum HostEventType {
    kHostEventNone,
    kHostEventQuit,
    kHostEventKeyDown,
    kHostEventKeyUp,
    kHostEventShiftDoubleClick, // left button, Shift held
    kHostEventCtrlWheel,        // wheel turned with Ctrl held
    kHostEventWindowChanged,    // the window was resized, shown again or uncovered
};

struct HostEvent {
    HostEventType type;
    int32_t keycode;
    int32_t scancode;   // the key's place on the keyboard (keybinds.ini names keys so)
    uint16_t modifiers; // SDL's modifier state
    int repeat;
    // A key down that is no new press: the key was already down when the
    // window got the keyboard focus back. SDL lets go of every key when a
    // window of the program loses the focus and reports a key still held as
    // pressed again once one has it back.
    bool held;
    int wheel; // +1 up, -1 down
};

enum {
    kHostWindowFullscreen = 0x1, // desktop fullscreen
    kHostWindowOpenGL = 0x2,
    kHostWindowBorderless = 0x10,
    kHostWindowResizable = 0x20,
};

// Sets the background-joystick hint, declares the main thread ready and
// starts SDL's video and game-controller parts (the audio part is started
// apart, and only with sound on: host_sdl_audio_init). False with the reason
// in host_sdl_error().
bool host_sdl_init(void);
// Whether a window the program opens can be seen. With SDL_VIDEODRIVER
// naming a driver (dummy for a run without a window) the player chose: true
// without starting SDL. Otherwise SDL's video part is started and stopped
// again once; when the window system cannot be opened and SDL falls back on
// its own to a driver that shows nothing (offscreen, dummy), a line names
// the display it tried (DISPLAY, WAYLAND_DISPLAY) with SDL's reason, a second
// says how to run without a window, and the answer is false. A video part
// that does not start at all is left to host_sdl_init to report.
bool host_sdl_display_opens(void);
void host_sdl_quit(void);
const char *host_sdl_error(void);
// The running drivers, or "(none)".
const char *host_sdl_video_driver(void);
const char *host_sdl_audio_driver(void);
// The SDL version the program was built against and the one loaded, each as
// major, minor, patch.
void host_sdl_versions(unsigned compiled[3], unsigned linked[3]);
// Sets an SDL hint.
void host_sdl_set_hint(const char *name, const char *value);

// Creates the window (kHostWindow* flags), centred; null on failure.
SDL_Window *host_sdl_create_window(const char *title, int width, int height, uint32_t flags);
void host_sdl_destroy_window(SDL_Window *window);
// Installs the host's hit test (resize bands, Ctrl-drag).
void host_sdl_install_hit_test(SDL_Window *window);
// The window's size in screen units, 0 x 0 when unknown.
void host_sdl_window_size(SDL_Window *window, int *width, int *height);
// Whether the window is fullscreen, minimised or maximised.
bool host_sdl_window_fixed(SDL_Window *window);
bool host_sdl_window_fullscreen(SDL_Window *window);
// Desktop fullscreen on or off; the cursor is hidden in fullscreen.
void host_sdl_set_fullscreen(SDL_Window *window, bool on);
void host_sdl_set_bordered(SDL_Window *window, bool bordered);
// Hides the window, or shows and raises it (around the in-game launcher).
void host_sdl_show_window(SDL_Window *window, bool shown);
// The cursor shown or hidden; pending quit events dropped.
void host_sdl_show_cursor(bool shown);
void host_sdl_drop_quit_events(void);
// The refresh rate of the window's display mode; 0 when it cannot be read.
int host_sdl_display_hz(SDL_Window *window);
// The usable bounds of the window's display (without a window: the first
// display, where a new window opens) and the window's border sizes (31, 1,
// 1, 1 when they cannot be read, or without a window); false when the bounds
// cannot be read.
bool host_sdl_usable_bounds(SDL_Window *window, int bounds[4], int borders[4]);
// Sizes the window; centred when `centre_on_mouse` is false, else centred on
// the mouse pointer and kept inside `bounds` within its `borders`.
void host_sdl_place_window(SDL_Window *window, int width, int height, bool centre_on_mouse,
                           const int bounds[4], const int borders[4]);

// OpenGL windows (kHostWindowOpenGL). The context is SDL's opaque handle.
// Asks for an OpenGL 3.3 core-profile context for windows created from now on.
void host_sdl_gl_request_core_33(void);
// Creates a context for the window (SDL makes it current); null on failure.
void *host_sdl_gl_create_context(SDL_Window *window);
// Makes the context current on this thread; false on failure.
bool host_sdl_gl_make_current(SDL_Window *window, void *context);
// Sets the swap interval (0 off, 1 on, -1 adaptive); false when refused.
bool host_sdl_gl_set_swap_interval(int interval);
// The window's drawable size in pixels (SDL 2's SDL_GL_GetDrawableSize
// stands in for SDL 3's size in pixels); 0 x 0 without a window.
void host_sdl_gl_drawable_size(SDL_Window *window, int *width, int *height);
// Presents the back buffer.
void host_sdl_gl_swap(SDL_Window *window);

// Seconds of the performance counter.
double host_sdl_now(void);
void host_sdl_delay(uint32_t milliseconds);
// SDL's keyboard state, indexed by scancode.
const uint8_t *host_sdl_keyboard_state(void);
// The next pending event; false when none is left. Joystick and gamepad
// events go to the gamepad slots first (HandleDeviceEvent); they and events
// of no interest to the host come back as kHostEventNone.
bool host_sdl_poll_event(HostEvent *event);

// SDL's modifier state for the host's key flags (kHostKeyCtrl, kHostKeyShift,
// kHostKeyAlt of host_keys.h), as the left-hand keys.
uint16_t host_sdl_modifier_state(int host_key_flags);

// An error box with an OK button; returns at once when no display can be
// reached, else when it is answered.
void host_sdl_error_box(const char *title, const char *message);
