// The SDL renderer output backend: see sdl_renderer.h.
#include "host/sdl_renderer.h"

#include "host/config.h"
#include "host/desktop_host.h"
#include "host/host_main.h"
#include "host/video_output.h"
#include "host/window_layout.h"
#include "presentation/overlays.h"

#include <SDL.h>
#include <stdio.h>
#include <string.h>

namespace {

// The main picture's state, shared by every function below: the renderer and its streaming frame
// texture, the texture's size (compared in SdlRenderer_BeginDraw to decide whether to recreate
// it), whether the renderer is software, and the source and letterbox rectangles used by both
// SdlRenderer_EndDraw and SdlRenderer_DimAndPresent.
SDL_Renderer *s_renderer;
SDL_Texture *s_texture;
int s_texture_width, s_texture_height;
bool s_software;
SDL_Rect s_source, s_destination;
// The dim alpha applied by each SdlRenderer_EndDraw; 0 or less draws no dimming rectangle.
int s_dim_alpha;

// The on-screen display's path through the renderer: one streaming texture
// for the text panel, owned by s_osd_renderer.
SDL_Renderer *s_osd_renderer;
SDL_Texture *s_osd_texture;
int s_osd_texture_width, s_osd_texture_height;

// The texture dies with its renderer: forget it without destroying it.
void forget_osd_texture(SDL_Renderer *renderer) {
    // A different renderer's destruction leaves the panel texture alone, since it belongs only to
    // s_osd_renderer.
    if (renderer != s_osd_renderer) return;
    s_osd_renderer = nullptr;
    s_osd_texture = nullptr;
    s_osd_texture_width = s_osd_texture_height = 0;
}

bool ensure_osd_texture(SDL_Renderer *renderer, int width, int height) {
    // The texture is kept only when both the renderer and the size match; any change recreates it.
    if (s_osd_texture && renderer == s_osd_renderer && width == s_osd_texture_width &&
        height == s_osd_texture_height)
        return true;
    if (s_osd_texture) SDL_DestroyTexture(s_osd_texture);
    s_osd_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, width, height);
    // On failure the renderer is still recorded but the sizes are reset to 0, so the next call
    // tries again rather than reusing a null texture.
    s_osd_renderer = renderer;
    if (!s_osd_texture) {
        s_osd_texture_width = s_osd_texture_height = 0;
        return false;
    }
    s_osd_texture_width = width;
    s_osd_texture_height = height;
    // Blending lets the panel's alpha show the game picture through it.
    SDL_SetTextureBlendMode(s_osd_texture, SDL_BLENDMODE_BLEND);
    return true;
}

bool create_texture(int width, int height) {
    if (s_texture) SDL_DestroyTexture(s_texture);
    s_texture = SDL_CreateTexture(s_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    if (!s_texture) return false;
    s_texture_width = width;
    s_texture_height = height;
    // No blending, so the frame replaces whatever the clear left behind; the scale mode follows
    // LinearFiltering and is set again by SdlRenderer_Reconfigure.
    SDL_SetTextureBlendMode(s_texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(s_texture,
                            g_config.LinearFiltering ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return true;
}

// SDL 2's SDL_RenderSetVSync: adaptive (-1) is refused there and falls back
// to 1.
void apply_vsync(void) {
    int vsync = host_video_vsync_request();
    // Example: a request of -1 is refused, so 1 is set; a refused 0 or 1 is not retried.
    if (SDL_RenderSetVSync(s_renderer, vsync) != 0 && vsync == -1)
        SDL_RenderSetVSync(s_renderer, 1);
}

int current_vsync(void) {
    SDL_RendererInfo info;
    // Returns -2 when the renderer cannot be read, else 1 or 0 from the present-vsync flag; used
    // only in the announce line.
    if (SDL_GetRendererInfo(s_renderer, &info) != 0) return -2;
    return (info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0;
}

void announce(SDL_Window *window) {
    // Prints nothing unless HOST_PROFILE or FRAME_TIMING is set.
    if (!HostGetenv("HOST_PROFILE") && !HostGetenv("FRAME_TIMING")) return;
    SDL_RendererInfo info;
    const char *name = SDL_GetRendererInfo(s_renderer, &info) == 0 ? info.name : "(unknown)";
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window);
    // 60 Hz is shown when the display's rate is unknown or reported as 0.
    double display_hz =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : 60.0;
    printf("Renderer: %s (vsync=%d display_hz=%.3f simulation_hz=%.6f)\n", name, current_vsync(),
           display_hz, host_video_simulation_hz());
}

// A black rectangle of `alpha` over the whole target.
void dim_target(int alpha) {
    SDL_SetRenderDrawBlendMode(s_renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(s_renderer, 0, 0, 0, (Uint8)alpha);
    // A null rectangle fills the whole render target, letterbox bars included.
    SDL_RenderFillRect(s_renderer, nullptr);
}

} // namespace

bool SdlRenderer_Init(SDL_Window *window) {
    if (g_config.Shader) printf("Warning: Shaders are supported only with the OpenGL backend\n");
    // OutputMethod 1 selects SDL's software renderer; any other value lets SDL pick, and only then
    // is vsync applied.
    s_software = g_config.OutputMethod == 1;
    if (s_software) {
        s_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    } else {
        s_renderer = SDL_CreateRenderer(window, -1, 0);
        if (s_renderer) apply_vsync();
    }
    if (!s_renderer) {
        printf("Failed to create renderer: %s\n", SDL_GetError());
        return false;
    }
    announce(window);
    // The first texture is sized to the desktop frame; SdlRenderer_BeginDraw resizes it when
    // frames of another size arrive.
    if (!create_texture(quarnel_desktop_frame_width(), quarnel_desktop_frame_height())) {
        printf("Failed to create texture: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void SdlRenderer_Destroy(void) {
    if (s_texture) SDL_DestroyTexture(s_texture);
    if (s_renderer) {
        // The panel texture dies with this renderer, so it is forgotten first, before its pointer
        // could be destroyed a second time.
        forget_osd_texture(s_renderer);
        SDL_DestroyRenderer(s_renderer);
    }
    s_texture = nullptr;
    s_renderer = nullptr;
}

void SdlRenderer_GetOutputSize(int *width, int *height) {
    *width = *height = 0;
    // A failed query leaves 0 x 0 rather than partial values.
    if (!s_renderer || SDL_GetRendererOutputSize(s_renderer, width, height) != 0)
        *width = *height = 0;
}

void SdlRenderer_BeginDraw(int width, int height, uint8_t **pixels, int *pitch) {
    *pixels = nullptr;
    *pitch = 0;
    // A size change that cannot get a new texture ends the program through Die.
    if ((width != s_texture_width || height != s_texture_height) && !create_texture(width, height))
        Die("SDL texture allocation failed");
    int out_width = 0, out_height = 0;
    SdlRenderer_GetOutputSize(&out_width, &out_height);
    HostRect rect = host_letterbox_rect(width, height, out_width, out_height,
                                        g_config.DisplayAspect, g_config.IgnoreAspectRatio);
    const DesktopGameHost *game = quarnel_desktop_game();
    // The game's viewport hook may replace the letterbox rectangle computed just above.
    if (game && game->viewport) game->viewport(width, height, out_width, out_height, &rect);
    s_source = {0, 0, width, height};
    s_destination = {rect.x, rect.y, rect.w, rect.h};
    void *locked = nullptr;
    // Callers must check for null pixels: on a failed lock nothing is drawn into and the pitch
    // stays 0.
    if (SDL_LockTexture(s_texture, &s_source, &locked, pitch) != 0) {
        printf("Failed to lock texture: %s\n", SDL_GetError());
        *pitch = 0;
        return;
    }
    *pixels = (uint8_t *)locked;
}

void SdlRenderer_EndDraw(void) {
    // The texture must be unlocked before SDL_RenderCopy can read it.
    SDL_UnlockTexture(s_texture);
    SDL_RenderClear(s_renderer);
    SDL_RenderCopy(s_renderer, s_texture, &s_source, &s_destination);
    // The dim rectangle is drawn after the copy so it covers the picture.
    if (s_dim_alpha > 0) dim_target(s_dim_alpha);
    SDL_RenderPresent(s_renderer);
}

void SdlRenderer_SetDim(int alpha) {
    // Takes effect at the next SdlRenderer_EndDraw.
    s_dim_alpha = alpha;
}

void SdlRenderer_Reconfigure(void) {
    if (!s_renderer) return;
    // SDL 2's OpenGL renderer sets the swap interval and a texture's filter
    // in whatever OpenGL context is current, and after the in-game launcher
    // that is not the renderer's own: the filter ticked there would never
    // reach the texture. A flushed clear makes the renderer's context
    // current first (the next picture clears the target anyway).
    SDL_RenderClear(s_renderer);
    SDL_RenderFlush(s_renderer);
    // A software renderer never had vsync applied, so it is left untouched here too.
    if (!s_software) apply_vsync();
    if (s_texture)
        SDL_SetTextureScaleMode(s_texture, g_config.LinearFiltering ? SDL_ScaleModeLinear
                                                                    : SDL_ScaleModeNearest);
}

void SdlRenderer_Create(RendererFuncs *funcs) {
    // Fills the host's renderer function table; Initialize must run before BeginDraw and EndDraw,
    // which use s_renderer and s_texture.
    funcs->Initialize = SdlRenderer_Init;
    funcs->Destroy = SdlRenderer_Destroy;
    funcs->GetOutputSize = SdlRenderer_GetOutputSize;
    funcs->BeginDraw = SdlRenderer_BeginDraw;
    funcs->EndDraw = SdlRenderer_EndDraw;
    funcs->Reconfigure = SdlRenderer_Reconfigure;
}

bool SdlRenderer_IsSoftware(void) {
    return s_software;
}

int host_sdl_render_driver_count(void) {
    int count = SDL_GetNumRenderDrivers();
    // A negative error count from SDL becomes 0 drivers.
    return count > 0 ? count : 0;
}

const char *host_sdl_render_driver_name(int index) {
    SDL_RendererInfo info;
    // An empty string stands for a driver whose details SDL cannot give.
    if (SDL_GetRenderDriverInfo(index, &info) != 0 || !info.name) return "";
    return info.name;
}

void SdlRenderer_DimAndPresent(int alpha) {
    if (!s_renderer) return;
    // The back buffer is undefined after a present: draw the last picture
    // again under the rectangle.
    SDL_RenderClear(s_renderer);
    // Reuses the source and destination of the last SdlRenderer_BeginDraw.
    if (s_texture) SDL_RenderCopy(s_renderer, s_texture, &s_source, &s_destination);
    dim_target(alpha);
    SDL_RenderPresent(s_renderer);
}

void snes_osd_draw_sdl(SDL_Renderer *renderer) {
    const uint32_t *panel;
    int width, height;
    if (renderer && snes_osd_image(&panel, &width, &height) && width > 0 && height > 0 &&
        ensure_osd_texture(renderer, width, height)) {
        // The pitch is width * 4 because ARGB8888 uses 4 bytes a pixel: a 200-pixel-wide panel has
        // 800-byte rows.
        SDL_UpdateTexture(s_osd_texture, nullptr, panel, width * 4);
        // SDL 2's SDL_RenderCopy stands in for SDL 3's SDL_RenderTexture.
        SDL_Rect destination = {8, 8, width, height};
        // The panel sits 8 pixels in from the top-left corner at its own size, unscaled.
        SDL_RenderCopy(renderer, s_osd_texture, nullptr, &destination);
    }
    // Called whether or not a panel was drawn, including on a null renderer or a failed texture.
    snes_osd_present_done();
}
