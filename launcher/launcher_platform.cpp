// The launcher window on SDL 2 (see launcher_platform.h). SDL 2 names for the
// calls the window needs: game controllers for gamepads, the drawable size
// for the pixel size; it reports no display scale, so the pixel size over
// the window size stands in for it.
#include "launcher/launcher_platform.h"

#include "launcher/launcher_boot_timing.h"
#include "platform/platform_process.h"

#include <SDL.h>
#include <algorithm>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// The parts of SDL the window starts at each opening.
const Uint32 kSdlParts = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR;

// 1 by default: closing the window shuts all of SDL down; launcher_platform_set_quit_sdl(0) limits
// closing to the parts in kSdlParts, leaving a host's other SDL parts running.
int s_quit_sdl = 1;

// Each start of the window's SDL parts is paired with its stop: SDL counts
// the users of a part in 8 bits, so unpaired starts (a host that keeps SDL
// running and opens the window again and again) would at the 256th start
// it afresh and destroy the host's own window.
void quit_sdl_when_allowed() {
    if (s_quit_sdl)
        SDL_Quit();
    else
        SDL_QuitSubSystem(kSdlParts);
}

// "%dx%d" with both values positive.
bool parse_bounds(const char *text, int *width, int *height) {
    int w = 0, h = 0;
    char tail = 0;
    // The trailing %c turns any text after the height into a third match, so "800x600" passes with
    // 2 while "800x600px" gives 3 and is refused; zero or negative sizes are refused too.
    if (!text || sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0) return false;
    *width = w;
    *height = h;
    return true;
}

// The forced usable area (at 0, 0) or the usable bounds of `display`.
bool usable_area(int display, LauncherRect *out) {
    int width, height;
    // The environment override wins over the real display and is placed at the origin.
    if (parse_bounds(getenv("DIZ_FORCE_USABLE_BOUNDS"), &width, &height)) {
        *out = {0, 0, width, height};
        return true;
    }
    SDL_Rect rect;
    // A negative display index, as SDL_GetWindowDisplayIndex answers on failure, is refused before
    // SDL is asked.
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &rect) != 0 || rect.w <= 0 ||
        rect.h <= 0)
        return false;
    *out = {rect.x, rect.y, rect.w, rect.h};
    return true;
}

float forced_scale() {
    const char *text = getenv("DIZ_FORCE_SCALE");
    if (!text || !*text) return 0.0f;
    const float value = strtof(text, nullptr);
    // Only values above 1 and at most 4 count; "1", "5" or text strtof cannot read (which gives 0)
    // all mean no forced scale.
    return value > 1.0f && value <= 4.0f ? value : 0.0f;
}

} // namespace

void launcher_platform_set_icon(LauncherPlatform *platform, const char *path) {
    if (!platform || !platform->window || !path || !path[0]) return;
    int width = 0, height = 0;
    // The pitch below takes the image as tightly packed rows of width * 4 bytes.
    unsigned char *pixels = launcher_image_load_rgba(path, &width, &height);
    if (!pixels) return;
    // Bytes R, G, B, A in memory: ABGR8888 on a little-endian machine.
    const Uint32 format =
        SDL_BYTEORDER == SDL_LIL_ENDIAN ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_RGBA8888;
    // The surface borrows `pixels` without copying them, so it is freed before the pixels are;
    // SDL_FreeSurface leaves the borrowed pixels to launcher_image_free.
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4, format);
    if (surface) {
        SDL_SetWindowIcon(platform->window, surface);
        SDL_FreeSurface(surface);
    }
    launcher_image_free(pixels);
}

void launcher_platform_set_quit_sdl(int quit) {
    // Any nonzero value is stored as 1.
    s_quit_sdl = quit != 0;
}

void launcher_platform_initial_size(int width, int height, const LauncherRect *usable,
                                    int *out_width, int *out_height) {
    *out_width = width;
    *out_height = height;
    // The outputs are set to the request first, so every early return answers it unchanged.
    if (width <= 0 || height <= 0 || !usable) return;
    // A 64-pixel margin is kept inside the usable area.
    const int aw = usable->width - 64, ah = usable->height - 64;
    // A request that already fits is kept as is.
    if (aw <= 0 || ah <= 0 || (width <= aw && height <= ah)) return;
    // Example: 2000x1000 into a 1064x664 area gives aw = 1000, ah = 600, s = min(0.5, 0.6) = 0.5,
    // so 1000x500 before the floors.
    const double s = std::min(static_cast<double>(aw) / width, static_cast<double>(ah) / height);
    if (!(s > 0.0 && s < 1.0)) return;
    const int scaled_w = static_cast<int>(width * s), scaled_h = static_cast<int>(height * s);
    // Scaled sizes below 820x600 are raised to them when the area allows; continuing the example,
    // the height 500 becomes 600, giving 1000x600 and a changed aspect.
    const int w = scaled_w < 820 && aw >= 820 ? 820 : std::min(scaled_w, aw);
    const int h = scaled_h < 600 && ah >= 600 ? 600 : std::min(scaled_h, ah);
    *out_width = w > 0 ? w : width;
    *out_height = h > 0 ? h : height;
}

LauncherPlacement launcher_platform_fit_density(int width, int height, float framebuffer_scale,
                                                const LauncherRect *usable,
                                                const LauncherBorders &borders) {
    LauncherPlacement placement = {};
    // A zero or negative scale reads as 1.
    const float f = framebuffer_scale > 0.0f ? framebuffer_scale : 1.0f;
    const int target_w = static_cast<int>(static_cast<float>(width) * f);
    const int target_h = static_cast<int>(static_cast<float>(height) * f);
    placement.width = target_w;
    placement.height = target_h;
    if (!usable) {
        // Without a usable area the size changes only for a scale other than 1, and the window is
        // re-centred rather than placed.
        placement.resize = f != 1.0f;
        return placement;
    }
    placement.resize = true;
    placement.positioned = true;
    // The margin grows with the scale: f = 1.5 gives 2 * 24 = 48 pixels.
    const int m = 2 * static_cast<int>(f * 16.0f);
    const int aw = usable->width - borders.left - borders.right - m;
    const int ah = usable->height - borders.top - borders.bottom - m;
    // Example: 1000x700 at f = 1.5 is 1500x1050; a 1920x1080 area with a 30-pixel top border and m
    // = 48 gives aw = 1872, ah = 1002, so the height is cut to 1002 and the window is maximised.
    if (aw >= 1 && ah >= 1 && !(target_w <= aw && target_h <= ah)) {
        placement.width = std::min(target_w, aw);
        placement.height = std::min(target_h, ah);
        placement.maximise = true;
    }
    // Centred inside the area less its borders but never left of or above the borders; in the
    // example x = 210 and y = 30 + 24 = 54.
    placement.x = std::max(usable->x + borders.left +
                               (usable->width - placement.width - borders.left - borders.right) / 2,
                           usable->x + borders.left);
    placement.y =
        std::max(usable->y + borders.top +
                     (usable->height - placement.height - borders.top - borders.bottom) / 2,
                 usable->y + borders.top);
    return placement;
}

int launcher_platform_open(LauncherPlatform *platform, const char *title, int width, int height) {
    if (!platform) return 0;
    // Zeroed first, so after a failed open the window and context read as null.
    memset(platform, 0, sizeof(*platform));
    launcher_boot_timing_mark("vxl:platform_open:begin");
    // SDL is started without its own main wrapper, so it is told main is ready before SDL_Init.
    SDL_SetMainReady();
    // Set before SDL_Init so the joystick subsystem reads the hint as it starts.
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    if (SDL_Init(kSdlParts) != 0) {
        fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return 0;
    }
    SDL_version version;
    SDL_GetVersion(&version);
    fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", version.major, version.minor,
            version.patch, SDL_GetRevision());
    // GL attributes must be set before SDL_CreateWindow: a 3.3 core context, double-buffered, with
    // no depth buffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // The window starts hidden only when both environment variables are set.
    if (getenv("DIZ_SCRIPT") && getenv("DIZ_TEST_HIDDEN")) flags |= SDL_WINDOW_HIDDEN;

    LauncherRect usable;
    // Before the window exists only display 0 can be asked; the placement after creation uses the
    // window's own display.
    const bool has_usable = usable_area(0, &usable);
    int open_w = width, open_h = height;
    launcher_platform_initial_size(width, height, has_usable ? &usable : nullptr, &open_w, &open_h);
    platform->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, open_w, open_h, flags);
    if (!platform->window) {
        fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        // Each failure after SDL_Init stops SDL again, keeping starts and stops paired.
        quit_sdl_when_allowed();
        return 0;
    }
    platform->gl_context = SDL_GL_CreateContext(platform->window);
    if (!platform->gl_context) {
        fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(platform->window);
        platform->window = nullptr;
        quit_sdl_when_allowed();
        return 0;
    }
    SDL_GL_MakeCurrent(platform->window, platform->gl_context);
    // Swaps wait for vertical sync.
    SDL_GL_SetSwapInterval(1);
    // Refreshed here because the placement below reads framebuffer_scale.
    launcher_platform_refresh_metrics(platform);

    // A zero or negative request skips the density fit and keeps SDL's centred window.
    if (width > 0 && height > 0) {
        LauncherRect area;
        const bool has_area = usable_area(SDL_GetWindowDisplayIndex(platform->window), &area);
        LauncherBorders borders = {};
        // Without a window manager (Xvfb) there are no borders to read.
        if (SDL_GetWindowBordersSize(platform->window, &borders.top, &borders.left, &borders.bottom,
                                     &borders.right) != 0)
            borders = {};
        const LauncherPlacement placement = launcher_platform_fit_density(
            width, height, platform->framebuffer_scale, has_area ? &area : nullptr, borders);
        // No resize means no move or maximise either.
        if (placement.resize) {
            SDL_SetWindowSize(platform->window, placement.width, placement.height);
            if (placement.positioned)
                SDL_SetWindowPosition(platform->window, placement.x, placement.y);
            else
                SDL_SetWindowPosition(platform->window, SDL_WINDOWPOS_CENTERED,
                                      SDL_WINDOWPOS_CENTERED);
            if (placement.maximise) SDL_MaximizeWindow(platform->window);
            // Measured again since resizing or maximising changes the window and drawable sizes.
            launcher_platform_refresh_metrics(platform);
        }
    }
    launcher_boot_timing_mark("vxl:platform_open:window+gl_ready");
    return 1;
}

void launcher_platform_refresh_metrics(LauncherPlatform *platform) {
    if (!platform || !platform->window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(platform->window, &w, &h);
    // The drawable size is in pixels and can exceed the window size on high-density backends.
    SDL_GL_GetDrawableSize(platform->window, &platform->pixel_width, &platform->pixel_height);
    // Example: a 1600-wide window with a 3200-wide drawable gives 2; a drawable no wider than the
    // window gives 1.
    float scale = w > 0 && platform->pixel_width > w
                      ? static_cast<float>(platform->pixel_width) / static_cast<float>(w)
                      : 1.0f;
    const float forced = forced_scale();
    if (forced > 0.0f) scale = forced;
    platform->ui_scale = scale;
    platform->framebuffer_scale = 1.0f;
    platform->logical_width = w;
    platform->logical_height = h;
    // Only when a forced scale meets a backend that does not scale: a 1600x1000 window and
    // drawable with scale 2 give a logical 800x500 and a framebuffer_scale of 2.
    if (scale > 1.0f && w > 0 && w == platform->pixel_width) {
        platform->logical_width =
            static_cast<int>(static_cast<float>(platform->pixel_width) / scale);
        platform->logical_height =
            static_cast<int>(static_cast<float>(platform->pixel_height) / scale);
        if (platform->logical_width > 0)
            platform->framebuffer_scale =
                static_cast<float>(w) / static_cast<float>(platform->logical_width);
    }
}

void launcher_platform_pump_events(LauncherPlatform *platform) {
    if (!platform) return;
    SDL_Event event;
    // Waits up to 16 ms for the first event, then drains the queue without waiting, so an idle
    // loop turns about every 16 ms.
    bool got = SDL_WaitEventTimeout(&event, 16) != 0;
    while (got) {
        // Only quit and window-close requests are kept; every other event is dropped.
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
            platform->close_requested = 1;
        got = SDL_PollEvent(&event) != 0;
    }
}

void launcher_platform_present(LauncherPlatform *platform) {
    if (platform && platform->window) SDL_GL_SwapWindow(platform->window);
}

int launcher_platform_has_global_mouse(void) {
    // Entries are compared as prefixes of the driver name, so a driver whose name begins with
    // "x11" matches too.
    static const char *const kWhitelist[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver) return 0;
    for (const char *entry : kWhitelist)
        if (strncmp(driver, entry, strlen(entry)) == 0) return 1;
    return 0;
}

int launcher_platform_global_mouse(const LauncherPlatform *platform, float *x, float *y) {
    if (!platform || !platform->window || !launcher_platform_has_global_mouse()) return 0;
    // Without keyboard focus 0 is answered and `x` and `y` are left untouched.
    if (SDL_GetKeyboardFocus() != platform->window) return 0;
    int global_x = 0, global_y = 0, window_x = 0, window_y = 0;
    SDL_GetGlobalMouseState(&global_x, &global_y);
    SDL_GetWindowPosition(platform->window, &window_x, &window_y);
    const float scale = platform->framebuffer_scale > 0.0f ? platform->framebuffer_scale : 1.0f;
    // Global minus window position gives window coordinates, divided into logical units: a
    // 200-pixel offset at scale 2 gives 100.
    if (x) *x = static_cast<float>(global_x - window_x) / scale;
    if (y) *y = static_cast<float>(global_y - window_y) / scale;
    return 1;
}

int launcher_platform_minimised(const LauncherPlatform *platform) {
    return platform && platform->window &&
                   (SDL_GetWindowFlags(platform->window) & SDL_WINDOW_MINIMIZED) != 0
               ? 1
               : 0;
}

namespace {
// When set, replaces xdg-open for every URL.
int (*s_url_opener)(const char *url) = nullptr;

// Hands `url` to the desktop's opener, xdg-open found on PATH, as its one
// argument: started through the program's own process starter (no shell,
// SIGPIPE back to its default action), in a session of its own so that it
// may outlive the launcher. 1 once it is started; 0 with the reason in
// `reason` otherwise.
int start_url_opener(const char *url, char *reason, int reason_size) {
    if (!url || !url[0]) return 0;
    const std::string program = platform_find_program("xdg-open");
    // ENOENT stands when xdg-open is not found, so the reason then names a missing file.
    int error = ENOENT;
    if (!program.empty()) {
        const char *argv[] = {program.c_str(), url, nullptr};
        PlatformRunOptions options;
        options.detached = true;
        // 0 means the process started; any other value is the error code reported in `reason`.
        error = platform_run_process(argv, options, nullptr);
        if (error == 0) return 1;
    }
    if (reason && reason_size > 0)
        snprintf(reason, (size_t)reason_size, "xdg-open could not be started (%s)",
                 strerror(error));
    return 0;
}
} // namespace

int launcher_platform_open_url(const char *url) {
    // The replacement's answer is returned as is.
    if (s_url_opener) return s_url_opener(url);
    return start_url_opener(url, nullptr, 0);
}

int launcher_platform_open_url_reason(const char *url, char *reason, int reason_size) {
    // Cleared first, so the reason is empty whenever no failure text is written, including on the
    // replacement's path.
    if (reason && reason_size > 0) reason[0] = '\0';
    if (!url || !url[0]) return 0;
    if (s_url_opener) return s_url_opener(url);
    return start_url_opener(url, reason, reason_size);
}

void launcher_platform_set_url_opener(int (*opener)(const char *url)) {
    s_url_opener = opener;
}

void launcher_platform_close(LauncherPlatform *platform) {
    if (!platform) return;
    // Controllers are closed while SDL is still running, before SDL is stopped below.
    launcher_input_shutdown();
    if (platform->gl_context) SDL_GL_DeleteContext(platform->gl_context);
    if (platform->window) SDL_DestroyWindow(platform->window);
    platform->gl_context = nullptr;
    platform->window = nullptr;
    quit_sdl_when_allowed();
}

namespace {

// At most this many gamepads are opened and reported per poll.
constexpr int kOpenSlots = 8;

struct OpenPad {
    SDL_JoystickID instance_id;
    SDL_GameController *pad; // null: free slot
    // Tracks whether the gyro was enabled, so it is switched off only when it is on.
    bool gyro_on;
};

OpenPad s_open[kOpenSlots];

// Ids are compared unsigned, as LauncherGamepadInfo stores them.
OpenPad *find_open(uint32_t instance_id) {
    for (OpenPad &slot : s_open)
        if (slot.pad && static_cast<uint32_t>(slot.instance_id) == instance_id) return &slot;
    return nullptr;
}

void close_slot(OpenPad *slot) {
    // The gyro is switched off before the controller is closed, then the slot is zeroed as free.
    if (slot->gyro_on) SDL_GameControllerSetSensorEnabled(slot->pad, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(slot->pad);
    *slot = {};
}

void open_pad(int device, SDL_JoystickID instance_id, const LauncherGamepadInfo &info) {
    OpenPad *free_slot = nullptr;
    for (OpenPad &slot : s_open) {
        if (!slot.pad) {
            free_slot = &slot;
            break;
        }
    }
    // With all slots taken the device is still listed by launcher_input_poll but never opened, so
    // it reports no buttons and no gyro.
    if (!free_slot) return;
    SDL_GameController *pad = SDL_GameControllerOpen(device);
    if (!pad) return;
    *free_slot = {instance_id, pad, false};
    char *mapping = SDL_GameControllerMapping(pad);
    fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
            static_cast<unsigned>(instance_id), info.name, info.guid[0] ? info.guid : "unknown",
            mapping ? mapping : "");
    // SDL allocates the mapping text, and SDL_free releases it; a null mapping is accepted.
    SDL_free(mapping);
}

void poll_gyro(OpenPad *slot, LauncherGamepadInfo *info, bool want_gyro) {
    // Not wanted: the sensor is switched off if on and no rate is reported.
    if (!want_gyro) {
        if (slot->gyro_on)
            SDL_GameControllerSetSensorEnabled(slot->pad, SDL_SENSOR_GYRO, SDL_FALSE);
        slot->gyro_on = false;
        return;
    }
    // Enabling is tried on each poll while off and present, so a failed attempt is retried on the
    // next poll.
    if (!slot->gyro_on && SDL_GameControllerHasSensor(slot->pad, SDL_SENSOR_GYRO))
        slot->gyro_on =
            SDL_GameControllerSetSensorEnabled(slot->pad, SDL_SENSOR_GYRO, SDL_TRUE) == 0;
    float rates[3];
    if (slot->gyro_on &&
        SDL_GameControllerGetSensorData(slot->pad, SDL_SENSOR_GYRO, rates, 3) == 0) {
        info->has_gyro = 1;
        // The third of SDL's three gyro rates is the one reported.
        info->gyro_rate = rates[2];
    }
}

} // namespace

int launcher_input_poll(LauncherGamepadInfo *pads, int capacity, int want_gyro) {
    if (!pads || capacity < 1) return 0;
    // Capacity is capped at the slot count, so no more than 8 entries are filled.
    if (capacity > kOpenSlots) capacity = kOpenSlots;
    // Zeroed so every entry starts with no gyro and unused entries stay empty.
    memset(pads, 0, sizeof(*pads) * static_cast<size_t>(capacity));
    // Updates controller state so the readings below are current even without an event pump in
    // between.
    SDL_GameControllerUpdate();
    int filled = 0;
    const int devices = SDL_NumJoysticks();
    for (int device = 0; device < devices && filled < capacity; ++device) {
        if (!SDL_IsGameController(device)) continue;
        const SDL_JoystickID instance_id = SDL_JoystickGetDeviceInstanceID(device);
        // Devices without a valid instance id are skipped and take no entry.
        if (instance_id < 0) continue;
        LauncherGamepadInfo *info = &pads[filled++];
        info->instance_id = static_cast<uint32_t>(instance_id);
        const char *name = SDL_GameControllerNameForIndex(device);
        snprintf(info->name, sizeof(info->name), "%s", name && *name ? name : "Gamepad");
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), info->guid,
                                  static_cast<int>(sizeof(info->guid)));
        // A pad is opened once per instance id; the second lookup matters because opening can
        // fail.
        if (!find_open(info->instance_id)) open_pad(device, instance_id, *info);
        if (OpenPad *slot = find_open(info->instance_id)) poll_gyro(slot, info, want_gyro != 0);
    }
    // Open pads not listed this call (unplugged, or beyond `capacity`) are closed; with capacity 2
    // and three pads, the third is closed.
    for (OpenPad &slot : s_open) {
        if (!slot.pad) continue;
        bool listed = false;
        for (int i = 0; i < filled; ++i)
            listed = listed || pads[i].instance_id == static_cast<uint32_t>(slot.instance_id);
        if (!listed) close_slot(&slot);
    }
    return filled;
}

uint32_t launcher_input_gamepad_button_mask(uint32_t instance_id) {
    const OpenPad *slot = find_open(instance_id);
    if (!slot) return 0;
    uint32_t mask = 0;
    // Buttons SDL 2 does not have (its count is below 26) read as up.
    for (int button = 0; button < 26 && button < SDL_CONTROLLER_BUTTON_MAX; ++button)
        if (SDL_GameControllerGetButton(slot->pad, static_cast<SDL_GameControllerButton>(button)))
            mask |= 1u << button;
    // Bit i is set while SDL button i is held.
    return mask;
}

int launcher_input_gamepad_at_rest(uint32_t instance_id) {
    const OpenPad *slot = find_open(instance_id);
    if (!slot) return 1;
    // Any held button means not at rest.
    if (launcher_input_gamepad_button_mask(instance_id) != 0) return 0;
    // Any of the six axes beyond ±7999 counts as moved, so a trigger pressed past that also breaks
    // the rest.
    for (int axis = 0; axis < 6; ++axis) {
        const int value =
            SDL_GameControllerGetAxis(slot->pad, static_cast<SDL_GameControllerAxis>(axis));
        if (value < -7999 || value > 7999) return 0;
    }
    return 1;
}

void launcher_input_shutdown(void) {
    for (OpenPad &slot : s_open)
        if (slot.pad) close_slot(&slot);
}

const char *launcher_platform_gamepad_button_name(int button) {
    // Only button numbers 0..14 are named; others get an empty string.
    if (button < 0 || button > 14) return "";
    const char *name =
        SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    return name ? name : "";
}

const char *launcher_platform_gamepad_axis_name(int axis) {
    // Only axes 0..5 are named; others get an empty string.
    if (axis < 0 || axis > 5) return "";
    const char *name =
        SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
    return name ? name : "";
}

const char *launcher_platform_key_name(int32_t keycode) {
    const char *name = SDL_GetKeyName(static_cast<SDL_Keycode>(keycode));
    return name ? name : "";
}

int32_t launcher_platform_key_of_scancode(int32_t scancode) {
    // Out-of-range scancodes and scancodes without a key both answer 0.
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    const SDL_Keycode keycode = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    return keycode == SDLK_UNKNOWN ? 0 : static_cast<int32_t>(keycode);
}
