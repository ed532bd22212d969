// Video output: the frame buffer the PPU draws into and its size policy, the
// composition of each presented picture (game hook or plain copy, frame
// blending, the frozen copy for the overlays), the screenshot and
// present-log diagnostics, the choice of renderer and the output backend's
// table of operations.
//
// Main thread only.
#pragma once

#include "host/renderer_funcs.h"

#include <stdint.h>

struct HostConfig;

enum {
    kHostFrameBufferBytes = 768000, // 800 x 240 pixels
    kHostStageBytes = 983040,
    kHostBlendLimitBytes = 768000,
    kHostRendererRows = 12,
};

struct DesktopGameHost;

// The frame buffer: 0x00RRGGBB pixels, rows 1,024 bytes apart without the
// widescreen capability, frame width x 4 with it.
extern uint8_t g_my_pixels[kHostFrameBufferBytes];
extern RendererFuncs g_renderer_funcs;
extern SDL_Window *g_window;
// Bit 0 new renderer, bit 3 no sprite limits.
extern uint32_t g_ppu_render_flags;
extern int g_new_ppu;
// The composed picture before the OSD, rows packed, for the overlay loops.
extern uint8_t g_frozen_frame[kHostStageBytes];
extern int g_frozen_w, g_frozen_h;

// Start-up: the descriptor's frame size (defaults 256 x 224), the widescreen
// capability and the simulation rate.
void host_video_setup(const DesktopGameHost *game);
double host_video_simulation_hz(void);
int host_video_widescreen_margin(void);
// The frame buffer's row pitch in bytes.
int host_video_frame_pitch(void);
// The vsync request of the configuration: 0 when the game decouples
// presentation or frame delay is off or VSync is 0, -1 for adaptive, else 1.
int host_video_vsync_request(void);

void PreparePpuFrame(void);
void DrawPpuFrameWithPerf(void);
void RtlDrawPpuFrame(uint8_t *pixels, int pitch);

// The renderer list: row 0 "auto", row 1 "opengl", then SDL's drivers.
// The row the configuration's Renderer (or, for "auto" and empty,
// OutputMethod) chooses: of g_config, or of another settings record.
int RendererChoice(void);
int RendererChoiceOf(const HostConfig *config);
void RendererApply(int index);
int host_renderer_count(void);
const char *host_renderer_id(int index);
const char *host_renderer_label(int index);

void FrameBlendConfigure(void);
// After a state restore: forget the previous picture and the blend counter.
void host_video_blend_restart(void);
void host_video_shutdown(void);
int RunaheadCapture(uint32_t *frame, int mode);

// Writes a binary PPM through a temporary file; false when it cannot be
// written ("screenshot: cannot open %s").
bool WritePpm(const char *path, const uint8_t *pixels, int pitch, int width, int height,
              uint32_t frame, bool announce);

// The window's current scale (set at start-up) and its change by `delta`,
// nothing while the window is fullscreen, minimised or maximised.
extern int g_current_window_scale;
void ChangeWindowScale(int delta);
// The window the configuration asks for, fitted to the usable area of the
// display `window` is on (the first display before the window is made), or
// to the largest window the video system takes when that area cannot be
// read. WindowScale (at most 10; 0 is settled before) becomes the current
// scale. A WindowSize that gives both sizes is made smaller at its own aspect
// when it is larger; without one the current scale is held to the largest
// that fits, as the window-size keys hold it. A fit holds for this run only: the configuration
// keeps its value (config.ini keeps what the player wrote or chose), and a
// line names that value and what the window takes.
void host_video_fit_window(SDL_Window *window, int *width, int *height);
// The unscaled window size for the current frame width: the game's hooks, or
// (width x 5 + 2) / 4 by 240.
void host_video_unscaled_window(int *width, int *height);
