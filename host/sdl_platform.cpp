// The host's SDL platform layer: see sdl_platform.h.
#include "host/sdl_platform.h"

#include "host/host_keys.h"
#include "host/sdl_gamepad.h"
#include "host/window_layout.h"

#include <SDL.h>

#include <stdio.h>
#include <string.h>

namespace {

const char *or_none(const char *name) {
    return name && *name ? name : "(none)";
}

uint32_t sdl_window_flags(uint32_t flags) {
    uint32_t sdl = 0;
    if (flags & kHostWindowFullscreen) sdl |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (flags & kHostWindowOpenGL) sdl |= SDL_WINDOW_OPENGL;
    if (flags & kHostWindowBorderless) sdl |= SDL_WINDOW_BORDERLESS;
    if (flags & kHostWindowResizable) sdl |= SDL_WINDOW_RESIZABLE;
    return sdl;
}

SDL_HitTestResult hit_test(SDL_Window *window, const SDL_Point *point, void *) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
    switch (host_hit_test_region(width, height, point->x, point->y, ctrl, fullscreen)) {
    case kHostHitDraggable: return SDL_HITTEST_DRAGGABLE;
    case kHostHitTopLeft: return SDL_HITTEST_RESIZE_TOPLEFT;
    case kHostHitTopRight: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case kHostHitBottomLeft: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case kHostHitBottomRight: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    case kHostHitTop: return SDL_HITTEST_RESIZE_TOP;
    case kHostHitBottom: return SDL_HITTEST_RESIZE_BOTTOM;
    case kHostHitLeft: return SDL_HITTEST_RESIZE_LEFT;
    case kHostHitRight: return SDL_HITTEST_RESIZE_RIGHT;
    case kHostHitNormal: break;
    }
    return SDL_HITTEST_NORMAL;
}

// Keys held across a change of the keyboard focus (HostEvent::held). SDL
// lets go of every held key in the step that takes the keyboard focus from
// one of the program's windows: a run of key releases right before the
// focus-lost event. Once a window has the focus again, SDL reports a key
// still down as pressed anew: the modifiers it finds held at once (right
// after the focus-gained event, in the same step), and the last key pressed
// with the keyboard's next auto-repeat (the keyboard repeats no other). An
// event watch follows the key and window events of every window of the
// program (the in-game launcher's too) in the order SDL makes them, so that
// no time is measured: such a press of a key let go with the focus is the
// key held on, unless the player pressed another key first, which shows
// that the key was let go meanwhile. Once the step that gave a window the
// focus is over (the next poll), a modifier SDL did not find held was let go.
// The presses that are keys held on, until polled: the watch sees an event
// as SDL makes it, the poll later (maybe after the key's release).
struct HeldPress {
    int scancode;
    uint32_t timestamp;
};
enum { kHeldPresses = 16 };

struct FocusKeys {
    HeldPress held[kHeldPresses]; // a ring, the oldest overwritten first
    int next_held;
    uint8_t run[kHostKeyScancodes];        // the current run of key releases
    uint8_t let_go[kHostKeyScancodes];     // let go with a focus, not pressed since
    uint32_t let_go_at[kHostKeyScancodes]; // the focus gains counted when it was
    int last_press;                        // the last key pressed, not a modifier
    uint32_t focus_gains;
    bool finding_modifiers; // in the step of a focus-gained event
};
FocusKeys s_focus;

bool is_modifier(int scancode) {
    return scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI;
}

void note_press(const SDL_KeyboardEvent &key) {
    const int scancode = key.keysym.scancode;
    if (s_focus.let_go[scancode] || (s_focus.finding_modifiers && is_modifier(scancode))) {
        s_focus.held[s_focus.next_held] = {scancode, key.timestamp};
        s_focus.next_held = (s_focus.next_held + 1) % kHeldPresses;
        s_focus.let_go[scancode] = 0;
        return;
    }
    memset(s_focus.let_go, 0, sizeof(s_focus.let_go));
    if (!is_modifier(scancode)) s_focus.last_press = scancode;
}

void note_focus_lost(void) {
    for (int i = 0; i < kHostKeyScancodes; i++) {
        if (!s_focus.run[i] || (!is_modifier(i) && i != s_focus.last_press)) continue;
        s_focus.let_go[i] = 1;
        s_focus.let_go_at[i] = s_focus.focus_gains;
    }
}

int follow_focus(void *, SDL_Event *event) {
    bool finding_modifiers = false;
    switch (event->type) {
    case SDL_KEYUP: {
        const int scancode = event->key.keysym.scancode;
        if (scancode <= 0 || scancode >= kHostKeyScancodes) return 0;
        s_focus.run[scancode] = 1;
        s_focus.let_go[scancode] = 0;
        return 0; // the run goes on
    }
    case SDL_KEYDOWN: {
        const int scancode = event->key.keysym.scancode;
        if (scancode <= 0 || scancode >= kHostKeyScancodes || event->key.repeat) break;
        note_press(event->key);
        finding_modifiers = s_focus.finding_modifiers && is_modifier(scancode);
        break;
    }
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) note_focus_lost();
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            s_focus.focus_gains++;
            finding_modifiers = true;
        }
        break;
    default: return 0; // pointer, pad and other events leave the keys alone
    }
    memset(s_focus.run, 0, sizeof(s_focus.run));
    s_focus.finding_modifiers = finding_modifiers;
    return 0;
}

// After a poll, every step SDL took is over: a modifier let go with the
// focus before the last focus gain and not found held then is up.
void settle_focus(void) {
    s_focus.finding_modifiers = false;
    for (int i = SDL_SCANCODE_LCTRL; i <= SDL_SCANCODE_RGUI; i++)
        if (s_focus.let_go[i] && s_focus.let_go_at[i] < s_focus.focus_gains) s_focus.let_go[i] = 0;
}

// Whether a polled press is one the watch took for a key held on.
bool held_on(const SDL_KeyboardEvent &key) {
    if (key.repeat) return false;
    for (HeldPress &held : s_focus.held)
        if (held.scancode == key.keysym.scancode && held.timestamp == key.timestamp) {
            held = {};
            return true;
        }
    return false;
}

void translate(const SDL_Event &sdl, HostEvent *event) {
    *event = {};
    switch (sdl.type) {
    case SDL_QUIT: event->type = kHostEventQuit; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event->type = sdl.type == SDL_KEYDOWN ? kHostEventKeyDown : kHostEventKeyUp;
        event->keycode = sdl.key.keysym.sym;
        event->scancode = sdl.key.keysym.scancode;
        event->modifiers = sdl.key.keysym.mod;
        event->repeat = sdl.key.repeat;
        event->held = sdl.type == SDL_KEYDOWN && held_on(sdl.key);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (sdl.button.button == SDL_BUTTON_LEFT && sdl.button.clicks == 2 &&
            (SDL_GetModState() & KMOD_SHIFT))
            event->type = kHostEventShiftDoubleClick;
        break;
    case SDL_WINDOWEVENT:
        switch (sdl.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: event->type = kHostEventWindowChanged; break;
        default: break;
        }
        break;
    case SDL_MOUSEWHEEL:
        if (sdl.wheel.y != 0 && (SDL_GetModState() & KMOD_CTRL)) {
            event->type = kHostEventCtrlWheel;
            event->wheel = sdl.wheel.y > 0 ? 1 : -1;
        }
        break;
    default: break;
    }
}

bool named(const char *value) {
    return value && *value;
}

// Drivers SDL falls back to when no window system opens: they draw into
// memory and show nothing.
bool shows_nothing(const char *driver) {
    static const char *const kBlind[] = {"offscreen", "dummy", "evdev"};
    for (const char *blind : kBlind)
        if (driver && !strcmp(driver, blind)) return true;
    return false;
}

// Names each display the environment offers, with SDL's reason for not
// opening it; false when one of them opens after all. `fallback` is the
// driver SDL chose instead.
bool report_no_display(const char *fallback) {
    const struct {
        const char *variable, *kind, *driver;
    } systems[] = {{"DISPLAY", "X", "x11"}, {"WAYLAND_DISPLAY", "Wayland", "wayland"}};
    bool any = false;
    for (const auto &system : systems) {
        const char *display = SDL_getenv(system.variable);
        if (!named(display)) continue;
        any = true;
        SDL_ClearError();
        if (SDL_VideoInit(system.driver) == 0) return false;
        fprintf(stderr, "No display: the %s display \"%s\" (%s) cannot be opened: %s\n",
                system.kind, display, system.variable, SDL_GetError());
    }
    if (!any)
        fprintf(stderr,
                "No display: neither DISPLAY nor WAYLAND_DISPLAY names one, and SDL found only "
                "its %s driver, which shows nothing\n",
                fallback);
    fprintf(stderr, "To run without a window, set SDL_VIDEODRIVER=dummy\n");
    return true;
}

} // namespace

bool host_sdl_display_opens(void) {
    if (named(SDL_getenv("SDL_VIDEODRIVER"))) return true;
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return true;
    char chosen[32];
    SDL_strlcpy(chosen, or_none(SDL_GetCurrentVideoDriver()), sizeof(chosen));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!shows_nothing(chosen)) return true;
    const bool missing = report_no_display(chosen);
    SDL_Quit();
    return !missing;
}

bool host_sdl_init(void) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) return false;
    s_focus = {};
    SDL_DelEventWatch(follow_focus, nullptr);
    SDL_AddEventWatch(follow_focus, nullptr);
    return true;
}

void host_sdl_quit(void) {
    SDL_DelEventWatch(follow_focus, nullptr);
    SDL_Quit();
}

const char *host_sdl_error(void) {
    return SDL_GetError();
}

const char *host_sdl_video_driver(void) {
    return or_none(SDL_GetCurrentVideoDriver());
}

const char *host_sdl_audio_driver(void) {
    return or_none(SDL_GetCurrentAudioDriver());
}

void host_sdl_versions(unsigned compiled[3], unsigned linked[3]) {
    SDL_version built, loaded;
    SDL_VERSION(&built);
    SDL_GetVersion(&loaded);
    compiled[0] = built.major, compiled[1] = built.minor, compiled[2] = built.patch;
    linked[0] = loaded.major, linked[1] = loaded.minor, linked[2] = loaded.patch;
}

void host_sdl_set_hint(const char *name, const char *value) {
    SDL_SetHint(name, value);
}

SDL_Window *host_sdl_create_window(const char *title, int width, int height, uint32_t flags) {
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                            sdl_window_flags(flags));
}

void host_sdl_destroy_window(SDL_Window *window) {
    if (window) SDL_DestroyWindow(window);
}

void host_sdl_install_hit_test(SDL_Window *window) {
    SDL_SetWindowHitTest(window, hit_test, nullptr);
}

void host_sdl_window_size(SDL_Window *window, int *width, int *height) {
    *width = *height = 0;
    if (window) SDL_GetWindowSize(window, width, height);
}

bool host_sdl_window_fixed(SDL_Window *window) {
    uint32_t flags = window ? SDL_GetWindowFlags(window) : 0;
    return (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) != 0;
}

bool host_sdl_window_fullscreen(SDL_Window *window) {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void host_sdl_set_fullscreen(SDL_Window *window, bool on) {
    if (window) SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
}

void host_sdl_show_window(SDL_Window *window, bool shown) {
    if (!window) return;
    if (!shown) {
        SDL_HideWindow(window);
        return;
    }
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}

void host_sdl_show_cursor(bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void host_sdl_drop_quit_events(void) {
    SDL_FlushEvent(SDL_QUIT);
}

void host_sdl_set_bordered(SDL_Window *window, bool bordered) {
    SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
}

int host_sdl_display_hz(SDL_Window *window) {
    SDL_DisplayMode mode;
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

bool host_sdl_usable_bounds(SDL_Window *window, int bounds[4], int borders[4]) {
    borders[0] = 31; // top, left, bottom, right
    borders[1] = borders[2] = borders[3] = 1;
    int top, left, bottom, right;
    if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
        borders[0] = top;
        borders[1] = left;
        borders[2] = bottom;
        borders[3] = right;
    }
    SDL_Rect usable;
    // A window not made yet opens centred on the first display.
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return false;
    bounds[0] = usable.x;
    bounds[1] = usable.y;
    bounds[2] = usable.w;
    bounds[3] = usable.h;
    return true;
}

void host_sdl_place_window(SDL_Window *window, int width, int height, bool centre_on_mouse,
                           const int bounds[4], const int borders[4]) {
    SDL_SetWindowSize(window, width, height);
    if (!centre_on_mouse) {
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        return;
    }
    int mouse_x = 0, mouse_y = 0;
    SDL_GetGlobalMouseState(&mouse_x, &mouse_y);
    int x = host_clamp_window_edge(mouse_x - width / 2, width, bounds[0], bounds[2], borders[1],
                                   borders[3]);
    int y = host_clamp_window_edge(mouse_y - height / 2, height, bounds[1], bounds[3], borders[0],
                                   borders[2]);
    SDL_SetWindowPosition(window, x, y);
}

void host_sdl_gl_request_core_33(void) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
}

void *host_sdl_gl_create_context(SDL_Window *window) {
    return window ? SDL_GL_CreateContext(window) : nullptr;
}

bool host_sdl_gl_make_current(SDL_Window *window, void *context) {
    return window && context && SDL_GL_MakeCurrent(window, (SDL_GLContext)context) == 0;
}

bool host_sdl_gl_set_swap_interval(int interval) {
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void host_sdl_gl_drawable_size(SDL_Window *window, int *width, int *height) {
    *width = *height = 0;
    if (window) SDL_GL_GetDrawableSize(window, width, height);
}

void host_sdl_gl_swap(SDL_Window *window) {
    SDL_GL_SwapWindow(window);
}

double host_sdl_now(void) {
    return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency();
}

void host_sdl_delay(uint32_t milliseconds) {
    SDL_Delay(milliseconds);
}

const uint8_t *host_sdl_keyboard_state(void) {
    return SDL_GetKeyboardState(nullptr);
}

bool host_sdl_poll_event(HostEvent *event) {
    SDL_Event sdl;
    const bool polled = SDL_PollEvent(&sdl) != 0;
    settle_focus();
    if (!polled) return false;
    if (HandleDeviceEvent(&sdl)) {
        *event = {};
        return true;
    }
    translate(sdl, event);
    return true;
}

uint16_t host_sdl_modifier_state(int host_key_flags) {
    uint16_t state = 0;
    if (host_key_flags & kHostKeyCtrl) state |= KMOD_LCTRL;
    if (host_key_flags & kHostKeyShift) state |= KMOD_LSHIFT;
    if (host_key_flags & kHostKeyAlt) state |= KMOD_LALT;
    return state;
}

void host_sdl_error_box(const char *title, const char *message) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, nullptr);
}
