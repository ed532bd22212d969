// Video output: see video_output.h.
#include "host/video_output.h"

#include "console/ppu.h"
#include "console/ppu_ws_config.h"
#include "host/config.h"
#include "host/desktop_host.h"
#include "host/frame_dump.h"
#include "host/host_clock.h"
#include "host/host_profile.h"
#include "host/host_report.h"
#include "host/main_loop.h"
#include "host/overlay_loops.h"
#include "host/sdl_platform.h"
#include "host/sdl_renderer.h"
#include "host/widescreen_present.h"
#include "host/window_layout.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "presentation/frame_blend.h"
#include "runtime/common_rtl.h"
#include "runtime/crc32.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

uint8_t g_my_pixels[kHostFrameBufferBytes];
RendererFuncs g_renderer_funcs;
SDL_Window *g_window;
uint32_t g_ppu_render_flags;
// The new-renderer bit of g_ppu_render_flags as it stood when PreparePpuFrame ran, read before a
// widescreen margin forces that bit on for the frame.
int g_new_ppu;
// Written only when the composed picture fits kHostStageBytes; a larger frame leaves the previous
// picture and its g_frozen_w and g_frozen_h in place.
uint8_t g_frozen_frame[kHostStageBytes];
int g_frozen_w, g_frozen_h;
// Stays 2 until host_video_fit_window settles it from WindowScale.
int g_current_window_scale = 2;

namespace {

const DesktopGameHost *s_game;
// Replaced by host_video_setup, then again by each PreparePpuFrame from the game's hooks and the
// size policy.
int s_width = 256, s_height = 224;
bool s_widescreen;
// Columns added on each side of the 256-pixel picture: (width - 256) / 2, so a 400-pixel frame has
// a margin of 72; always 0 without widescreen.
int s_margin;
double s_simulation_hz = kSnesHostDefaultSimulationHz;
int s_last_drawable_width, s_last_drawable_height;
// Compose target for frames that fit it, copied to the renderer's surface at the end of
// DrawPpuFrameWithPerf.
uint8_t s_stage[kHostStageBytes];
// Created by FrameBlendConfigure and kept across toggles until host_video_shutdown.
RedavaFrameBlend *s_blend;
// The g_present_frame last blended; 0 after any reset, so the next present counts as a new frame.
uint32_t s_blend_frame;

struct RendererRow {
    char id[32];
    char label[32];
};
// Filled once by RendererEnumerate; a row's index is what RendererChoice returns and RendererApply
// takes.
RendererRow s_renderers[kHostRendererRows];
int s_renderer_count;

struct DriverLabel {
    const char *id, *label;
};
// Display names for known SDL driver ids; a driver not listed here is shown by its raw id.
const DriverLabel kDriverLabels[] = {
    {"direct3d", "Direct3D 9"},
    {"direct3d11", "Direct3D 11"},
    {"direct3d12", "Direct3D 12"},
    {"vulkan", "Vulkan"},
    {"metal", "Metal"},
    {"gpu", "SDL3_GPU"},
    {"software", "Software"},
};

// Diagnostic switches of the present step, read once.
struct PresentSwitches {
    // Set on the first present; the other fields are valid only from then on.
    bool read;
    const char *screenshot;
    // First g_present_frame at which the single screenshot is written; 1 when unset.
    uint32_t screenshot_frame;
    bool screenshot_done;
    const char *dir;
    const char *log_path;
    // Inclusive g_present_frame range for the log and the per-present PPMs.
    uint32_t from, to;
    FILE *log;
    // Counts logged presents; it numbers the CSV rows and the PPM files, so it differs from the
    // frame number whenever a frame is presented twice.
    uint32_t index;
};
PresentSwitches s_present;

void add_renderer(const char *id, const char *label) {
    // Drivers past the last row are dropped silently.
    if (s_renderer_count >= kHostRendererRows) return;
    RendererRow &row = s_renderers[s_renderer_count++];
    snprintf(row.id, sizeof(row.id), "%s", id);
    snprintf(row.label, sizeof(row.label), "%s", label);
}

void RendererEnumerate(void) {
    // A nonzero count means the list is already built, so every caller may call this freely.
    if (s_renderer_count) return;
    add_renderer("auto", "Auto");
    add_renderer("opengl", "OpenGL");
    int count = host_sdl_render_driver_count();
    for (int i = 0; i < count; i++) {
        const char *name = host_sdl_render_driver_name(i);
        // Row 1 already offers "opengl", so SDL's OpenGL and GLES drivers get no row of their own,
        // and neither does an empty name.
        if (!*name || !strcmp(name, "opengl") || !strcmp(name, "opengles2") ||
            !strcmp(name, "opengles"))
            continue;
        const char *label = name;
        for (const DriverLabel &known : kDriverLabels)
            if (!strcmp(name, known.id)) label = known.label;
        add_renderer(name, label);
    }
}

void read_present_switches(void) {
    PresentSwitches &p = s_present;
    p.read = true;
    p.screenshot = HostGetenv("SCREENSHOT");
    const char *frame = HostGetenv("SCREENSHOT_FRAME");
    // Base 0 accepts decimal, "0x" hex or leading-zero octal, so "0x10" means frame 16.
    p.screenshot_frame = frame ? (uint32_t)strtoul(frame, nullptr, 0) : 1;
    p.dir = HostGetenv("SCREENSHOT_DIR");
    p.log_path = HostGetenv("PRESENT_LOG");
    const char *from = HostGetenv("SCREENSHOT_FROM");
    const char *to = HostGetenv("SCREENSHOT_TO");
    p.from = from ? (uint32_t)strtoul(from, nullptr, 10) : 0;
    // The default upper bound is 2147483647, so the range is open-ended unless SCREENSHOT_TO is
    // set.
    p.to = to ? (uint32_t)strtoul(to, nullptr, 10) : 2147483647u;
}

void log_present(const uint8_t *pixels, int pitch, int width, int height) {
    PresentSwitches &p = s_present;
    if (!p.log) {
        // PRESENT_LOG wins; otherwise the log goes into SCREENSHOT_DIR, which is non-null here
        // because present_diagnostics returns early when both are unset.
        std::string path = p.log_path ? p.log_path : std::string(p.dir) + "/presents.csv";
        p.log = fopen(path.c_str(), "w");
        if (!p.log) return; // tried again at the next present
        fputs("present,frame,alpha,crc32,luma\n", p.log);
    }
    uint32_t crc = 0;
    double luma = 0;
    for (int y = 0; y < height; y++) {
        const uint8_t *row = pixels + (size_t)y * pitch;
        // Each row's CRC covers only width x 4 bytes, so row padding in the pitch never changes
        // the value.
        crc = crc32_update(crc, row, (size_t)width * 4);
        for (int x = 0; x < width; x++)
            luma += (row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2]) / 3.0;
    }
    luma /= (double)width * height;
    fprintf(p.log, "%u,%u,%.4f,%08x,%.3f\n", p.index, g_present_frame, g_present_alpha, crc, luma);
    fflush(p.log);
}

void present_diagnostics(const uint8_t *pixels, int pitch, int width, int height) {
    PresentSwitches &p = s_present;
    if (!p.read) read_present_switches();
    // Fires once, at the first present whose frame is at or after screenshot_frame, and
    // independently of the log switches below.
    if (p.screenshot && !p.screenshot_done && g_present_frame >= p.screenshot_frame) {
        p.screenshot_done = true;
        WritePpm(p.screenshot, pixels, pitch, width, height, g_present_frame, true);
    }
    if (!p.dir && !p.log_path) return;
    if (g_present_frame < p.from || g_present_frame > p.to) return;
    log_present(pixels, pitch, width, height);
    if (p.dir) {
        char path[1100];
        // Files are numbered by index rather than by frame, so a range of presents gives
        // consecutive names.
        snprintf(path, sizeof(path), "%s/present_%06u.ppm", p.dir, p.index);
        WritePpm(path, pixels, pitch, width, height, g_present_frame, false);
    }
    p.index++;
}

void compose(uint8_t *target, int pitch, int width, int height) {
    // The game's present_frame hook gets the first try; when it returns true, it has filled target
    // and the plain copy is skipped.
    if (s_game && s_game->present_frame &&
        s_game->present_frame(target, pitch, (const uint32_t *)g_my_pixels, width, height,
                              g_present_alpha))
        return;
    // The frame buffer is read at its real pitch, 1,024 bytes without widescreen, not at width x
    // 4.
    RtlWidescreenPresent(target, pitch, g_my_pixels, host_video_frame_pitch(), width, height);
}

void blend(uint8_t *target, int pitch, int width, int height) {
    // A second present of the same simulated frame takes the holding path; only a new frame
    // advances the blend and is remembered.
    if (s_blend_frame == g_present_frame) {
        redava_frame_blend_apply_holding(s_blend, (uint32_t *)target, width, height, pitch);
    } else {
        redava_frame_blend_apply(s_blend, (uint32_t *)target, width, height, pitch);
        s_blend_frame = g_present_frame;
    }
}

void copy_rows(uint8_t *destination, int destination_pitch, const uint8_t *source, int source_pitch,
               int width, int height) {
    // Copies width x 4 bytes per row, so the two pitches may differ and any padding is left
    // untouched.
    for (int y = 0; y < height; y++)
        memcpy(destination + (size_t)y * destination_pitch, source + (size_t)y * source_pitch,
               (size_t)width * 4);
}

} // namespace

void host_video_setup(const DesktopGameHost *game) {
    s_game = game;
    // Sizes below 1 fall back to 256 x 224; PreparePpuFrame refines them on each frame.
    s_width = game->frame_width >= 1 ? game->frame_width : 256;
    s_height = game->frame_height >= 1 ? game->frame_height : 224;
    s_widescreen = game->widescreen != 0;
    s_simulation_hz = game->simulation_hz > 0 ? game->simulation_hz : kSnesHostDefaultSimulationHz;
    s_margin = s_widescreen ? (s_width - 256) / 2 : 0;
}

int quarnel_desktop_frame_width(void) {
    return s_width > 0 ? s_width : 256;
}

int quarnel_desktop_frame_height(void) {
    return s_height > 0 ? s_height : 224;
}

double host_video_simulation_hz(void) {
    return s_simulation_hz;
}

int host_video_widescreen_margin(void) {
    return s_margin;
}

int host_video_frame_pitch(void) {
    // Without widescreen, rows are 256 pixels x 4 bytes apart whatever the frame width.
    return s_widescreen ? s_width * 4 : 1024;
}

int host_video_vsync_request(void) {
    // A presentation_hz hook that reports a positive rate for 0.0 means the game paces
    // presentation itself, so no vsync is requested.
    bool decoupled = s_game && s_game->presentation_hz && s_game->presentation_hz(0.0) > 0;
    if (decoupled || g_config.DisableFrameDelay || g_config.VSync == 0) return 0;
    // VSync 2 asks for adaptive sync (-1); any other nonzero value asks for 1.
    return g_config.VSync == 2 ? -1 : 1;
}

void PreparePpuFrame(void) {
    int drawable_width = 0, drawable_height = 0;
    if (g_renderer_funcs.GetOutputSize)
        g_renderer_funcs.GetOutputSize(&drawable_width, &drawable_height);
    // The renderer's output size comes first, and the window size is the fallback when that gives
    // nothing.
    if (drawable_width <= 0 || drawable_height <= 0)
        host_sdl_window_size(g_window, &drawable_width, &drawable_height);
    if (drawable_width > 0 && drawable_height > 0) {
        s_last_drawable_width = drawable_width;
        s_last_drawable_height = drawable_height;
    } else {
        // When neither size is usable (both 0 or less), the last good size is used; it is 0 x 0
        // before any success.
        drawable_width = s_last_drawable_width;
        drawable_height = s_last_drawable_height;
    }
    int width = s_game && s_game->frame_width >= 1 ? s_game->frame_width : 256;
    int height = s_game && s_game->frame_height >= 1 ? s_game->frame_height : 224;
    // The game's frame_size hook may pick the frame size from the drawable size;
    // host_frame_size_policy then resets any out-of-range dimension to 256 or 224.
    if (s_game && s_game->frame_size)
        s_game->frame_size(drawable_width, drawable_height, &width, &height);
    host_frame_size_policy(&width, &height, s_widescreen);
    s_width = width;
    s_height = height;
    s_margin = s_widescreen ? (width - 256) / 2 : 0;
    g_new_ppu = g_ppu_render_flags & kPpuRenderNewRenderer;
    if (g_config.NoSpriteLimits)
        g_ppu_render_flags |= kPpuRenderNoSpriteLimits;
    else
        g_ppu_render_flags &= ~kPpuRenderNoSpriteLimits;
    // A widescreen margin needs the new renderer, which is forced here for this frame only,
    // without touching g_ppu_render_flags.
    uint32_t flags = g_ppu_render_flags | (s_margin ? kPpuRenderNewRenderer : 0);
    // Without a PPU, the sizes above are still updated, but no drawing is begun.
    if (!g_ppu) return;
    PpuBeginDrawing(g_ppu, (uint32_t *)g_my_pixels, (uint32_t)host_video_frame_pitch(), flags);
    PpuSetExtraSpace(g_ppu, (uint16_t)s_margin);
}

void DrawPpuFrameWithPerf(void) {
    double started = host_profile_begin();
    PreparePpuFrame();
    int width = s_width, height = s_height;
    uint8_t *surface = nullptr;
    int surface_pitch = 0;
    g_renderer_funcs.BeginDraw(width, height, &surface, &surface_pitch);
    host_profile_end(kStageSurfaceAcquire, started);
    // EndDraw still follows BeginDraw even though nothing is composed or presented.
    if (!surface) {
        g_renderer_funcs.EndDraw();
        return;
    }
    started = host_profile_begin();
    size_t bytes = (size_t)width * height * 4;
    // Blending needs the option, a blender and a frame no larger than kHostBlendLimitBytes; 256 x
    // 224 is 229,376 bytes and qualifies, while 512 x 480 (983,040) is staged but not blended.
    bool blending = g_config.FrameBlend && s_blend && bytes <= kHostBlendLimitBytes;
    // When blending is on, the frame always fits the stage, since the blend limit is below
    // kHostStageBytes; unstaged frames are composed straight into the surface.
    bool staged = blending || bytes <= kHostStageBytes;
    uint8_t *target = staged ? s_stage : surface;
    int pitch = staged ? width * 4 : surface_pitch;
    compose(target, pitch, width, height);
    if (blending) blend(target, pitch, width, height);
    // The overlay copy is taken after blending but before the OSD, so overlays get the picture
    // without the OSD.
    if (bytes <= kHostStageBytes) {
        copy_rows(g_frozen_frame, width * 4, target, pitch, width, height);
        g_frozen_w = width;
        g_frozen_h = height;
    }
    // Drawn after the blend, so the OSD itself is never blended into later frames.
    ComposeOsd(target, pitch, width, height, 2);
    // The counter already names the next frame; a counter of 0 gives 0 instead of wrapping.
    uint32_t dump_frame = snes_frame_counter ? snes_frame_counter - 1 : 0;
    FrameDump_Present(dump_frame, target, pitch, width, height);
    FrameDump_Ppu(dump_frame, g_ppu);
    present_diagnostics(target, pitch, width, height);
    // The staged picture reaches the surface only after every step above has drawn into it.
    if (staged) copy_rows(surface, surface_pitch, target, pitch, width, height);
    host_profile_end(kStageCompose, started);
    started = host_profile_begin();
    g_renderer_funcs.EndDraw();
    host_profile_end(kStageUploadPresent, started);
    host_profile_note_present(g_present_frame, host_sdl_now(), RtlLastFramePeriods());
}

void RtlDrawPpuFrame(uint8_t *pixels, int pitch) {
    if (!pixels) return;
    // Composes only: no blend, OSD, dumps or diagnostics; a null buffer is ignored.
    compose(pixels, pitch, s_width, s_height);
}

int RendererChoice(void) {
    return RendererChoiceOf(&g_config);
}

int RendererChoiceOf(const HostConfig *config) {
    RendererEnumerate();
    const char *wanted = config->Renderer;
    // "auto" (what the writer stores for the Auto row) leaves the choice to
    // OutputMethod, as an empty value does: an OutputMethod edited in
    // config.ini afterwards still takes effect.
    if (!*wanted || !strcmp(wanted, "auto"))
        wanted = config->OutputMethod == 2   ? "opengl"
                 : config->OutputMethod == 1 ? "software"
                                             : "auto";
    // For example, an empty Renderer with OutputMethod 2 looks for "opengl" and returns row 1.
    for (int i = 0; i < s_renderer_count; i++)
        if (!strcmp(s_renderers[i].id, wanted)) return i;
    // An unknown id falls back to row 0, with a message unless it was "auto".
    if (strcmp(wanted, "auto") != 0)
        fprintf(stderr, "[video] Renderer '%s' is not available in this build; using Auto\n",
                wanted);
    return 0;
}

void RendererApply(int index) {
    RendererEnumerate();
    // An out-of-range index selects row 0, "auto".
    if (index < 0 || index >= s_renderer_count) index = 0;
    const char *id = s_renderers[index].id;
    static_assert(sizeof(g_config.Renderer) == sizeof(s_renderers[0].id), "renderer ids");
    // Both arrays are 32 bytes, so the whole id is copied, terminator included.
    memcpy(g_config.Renderer, id, sizeof(g_config.Renderer));
    // OutputMethod mirrors the choice (2 opengl, 1 software, 0 otherwise), so RendererChoiceOf
    // maps "auto", "opengl" and "software" back to the same row.
    g_config.OutputMethod = !strcmp(id, "opengl") ? 2 : !strcmp(id, "software") ? 1 : 0;
    // Auto sets no hint and leaves the driver to SDL.
    if (strcmp(id, "auto") != 0) {
        host_sdl_set_hint("SDL_RENDER_DRIVER", id);
        host_report_breadcrumb("renderer request: %s ([Graphics] Renderer)", id);
    }
}

int host_renderer_count(void) {
    RendererEnumerate();
    return s_renderer_count;
}

const char *host_renderer_id(int index) {
    RendererEnumerate();
    // An index outside the list gives an empty string, never null.
    return index >= 0 && index < s_renderer_count ? s_renderers[index].id : "";
}

const char *host_renderer_label(int index) {
    RendererEnumerate();
    return index >= 0 && index < s_renderer_count ? s_renderers[index].label : "";
}

void FrameBlendConfigure(void) {
    if (g_config.FrameBlend) {
        // Creation failure switches FrameBlend off, so later frames never try to blend.
        if (!s_blend) s_blend = redava_frame_blend_create();
        if (!s_blend) {
            fprintf(stderr, "[video] frame blending unavailable (out of memory)\n");
            g_config.FrameBlend = false;
            return;
        }
        redava_frame_blend_reset(s_blend);
        s_blend_frame = 0;
        host_report_breadcrumb("frame blending on ([Graphics] FrameBlend)");
    } else {
        // When switched off, the blender's history is cleared, but the blender is kept for a later
        // switch back on.
        redava_frame_blend_reset(s_blend);
        s_blend_frame = 0;
    }
}

void host_video_blend_restart(void) {
    redava_frame_blend_reset(s_blend);
    s_blend_frame = 0;
}

void host_video_shutdown(void) {
    redava_frame_blend_destroy(s_blend);
    s_blend = nullptr;
    if (s_present.log) fclose(s_present.log);
    // The log is closed and every switch is cleared, so a later present reads the environment
    // again.
    s_present = {};
}

int RunaheadCapture(uint32_t *frame, int mode) {
    const RtlGameInfo *info = g_rtl_game_info;
    // Mode 0 only runs the game's draw, with no frame preparation or hooks, and returns 0.
    if (mode == 0) {
        if (info && info->draw_ppu_frame) info->draw_ppu_frame();
        return 0;
    }
    // The hooks get the next frame's number: *frame 41 gives 42, and a null frame gives 1.
    uint32_t number = (frame ? *frame : 0) + 1;
    PreparePpuFrame();
    if (s_game && s_game->before_draw) s_game->before_draw(number);
    if (info && info->draw_ppu_frame) info->draw_ppu_frame();
    if (s_game && s_game->after_draw) s_game->after_draw((uint32_t *)g_my_pixels, number);
    return 1;
}

bool WritePpm(const char *path, const uint8_t *pixels, int pitch, int width, int height,
              uint32_t frame, bool announce) {
    char header[32];
    // For a 256 x 224 picture this header is "P6\n256 224\n255\n".
    int header_length = snprintf(header, sizeof(header), "P6\n%d %d\n255\n", width, height);
    std::string data(header, (size_t)header_length);
    data.reserve(data.size() + (size_t)width * height * 3);
    for (int y = 0; y < height; y++) {
        const uint8_t *row = pixels + (size_t)y * pitch;
        for (int x = 0; x < width; x++) {
            // Bytes 2, 1 and 0 of each 4-byte pixel become red, green and blue; the fourth byte is
            // dropped.
            data.push_back((char)row[x * 4 + 2]);
            data.push_back((char)row[x * 4 + 1]);
            data.push_back((char)row[x * 4]);
        }
    }
    // Through the writer of every player's file, which names a failure.
    if (!platform_save_file(path, data.data(), data.size())) {
        host_report_breadcrumb("screenshot: cannot open %s", path);
        return false;
    }
    // Per-present dumps pass false, so only the single screenshot is announced.
    if (announce)
        host_report_breadcrumb("screenshot: wrote %s (%dx%d) at frame %u", path, width, height,
                               frame);
    return true;
}

void host_video_unscaled_window(int *width, int *height) {
    int frame_width = quarnel_desktop_frame_width();
    *width = s_game && s_game->window_width ? s_game->window_width(frame_width)
                                            : (frame_width * 5 + 2) / 4;
    *height = s_game && s_game->window_height ? s_game->window_height() : 240;
}

void host_video_fit_window(SDL_Window *window, int *width, int *height) {
    int bounds[4], borders[4];
    // Null when the usable area cannot be read; the fit helpers then use kHostLargestWindow.
    const int *display = host_sdl_usable_bounds(window, bounds, borders) ? bounds : nullptr;
    char asked[64], took[32];
    // The window-size keys step from this scale with a WindowSize too.
    const int wanted = g_config.WindowScale > 10 ? 10 : g_config.WindowScale;
    g_current_window_scale = wanted;
    if (g_config.WindowSize.width > 0 && g_config.WindowSize.height > 0) {
        *width = g_config.WindowSize.width;
        *height = g_config.WindowSize.height;
        // A WindowSize that already fits is used as written, and no line is printed.
        if (!host_fit_window_size(width, height, display, borders)) return;
        snprintf(asked, sizeof(asked), "WindowSize = %dx%d is", g_config.WindowSize.width,
                 g_config.WindowSize.height);
        snprintf(took, sizeof(took), "%dx%d", *width, *height);
    } else {
        int unscaled_width, unscaled_height;
        host_video_unscaled_window(&unscaled_width, &unscaled_height);
        const int largest =
            host_max_window_scale(unscaled_width, unscaled_height, display, borders);
        // The scale is held between 1 and the largest that fits: WindowScale 6 where only 4 fits
        // gives 4.
        g_current_window_scale = host_next_window_scale(wanted, 0, largest);
        *width = g_current_window_scale * unscaled_width;
        *height = g_current_window_scale * unscaled_height;
        // A line is printed only when the scale was lowered.
        if (g_current_window_scale >= wanted) return;
        snprintf(asked, sizeof(asked), "WindowScale = %d makes a window", g_config.WindowScale);
        snprintf(took, sizeof(took), "scale %d", g_current_window_scale);
    }
    char where[96];
    if (display)
        snprintf(where, sizeof(where), "the display (%dx%d usable)", bounds[2], bounds[3]);
    else
        snprintf(where, sizeof(where), "the largest window the video system takes (%dx%d)",
                 kHostLargestWindow, kHostLargestWindow);
    printf("[video] %s larger than %s; the window takes %s for this run only\n", asked, where,
           took);
}

void ChangeWindowScale(int delta) {
    // A fixed window (fullscreen, minimised or maximised) keeps its scale.
    if (!g_window || host_sdl_window_fixed(g_window)) return;
    int unscaled_width, unscaled_height;
    host_video_unscaled_window(&unscaled_width, &unscaled_height);
    int bounds[4], borders[4];
    bool have_bounds = host_sdl_usable_bounds(g_window, bounds, borders);
    int largest = host_max_window_scale(unscaled_width, unscaled_height,
                                        have_bounds ? bounds : nullptr, borders);
    // The new scale is clamped to the range 1 to largest before the window is placed.
    g_current_window_scale = host_next_window_scale(g_current_window_scale, delta, largest);
    host_sdl_place_window(g_window, g_current_window_scale * unscaled_width,
                          g_current_window_scale * unscaled_height, have_bounds, bounds, borders);
}
