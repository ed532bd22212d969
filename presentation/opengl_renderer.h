// The OpenGL output backend: presents each finished frame through an OpenGL
// 3.3 core context. It hands the host a staging buffer of 0x00RRGGBB pixels,
// uploads it into a texture, places the picture in the window with the
// configured pixel aspect (letterboxed, a margin of at most one frame pixel
// filled), draws it with the built-in pass-through program or through the
// loaded shader preset, saves BMP screenshots on request with a short white
// flash, and swaps buffers.
//
// The host calls OpenGLRenderer_Create before it creates the window and then
// drives the backend through the RendererFuncs table and the three setters.
// Everything runs on the thread that owns the GL context. No GL or SDL header
// is needed to use it.
#pragma once

#include "host/renderer_funcs.h"

#include <stdint.h>
#include <time.h>

// A GL texture name and the size it was last specified with. The shader
// presets may swap its contents with one of their history textures after a
// frame, so the backend re-specifies whatever texture it names whenever the
// recorded size differs from the frame's.
struct GlTexture {
    uint32_t id;
    uint16_t width, height;
};

struct GlslShader;

// Asks SDL for an OpenGL 3.3 core-profile context and fills `funcs` with the
// backend's six operations.
void OpenGLRenderer_Create(RendererFuncs *funcs);
// Asks for a screenshot at the next EndDraw.
void OpenGLRenderer_RequestScreenshot(void);
// 1 while a screenshot's flash is on the window (or a requested screenshot
// is yet to be taken): the flash fades only as the window is presented, so
// a host that stops presenting (a paused game) presents again until this
// is 0.
int OpenGLRenderer_FlashShowing(void);
// The game's viewport hook, called with the picture rectangle (y counted from
// the bottom) before each frame is drawn; null for none.
void quarnel_opengl_set_viewport(HostViewportHook *viewport);
// Overrides the swap interval: 0 off, 1 on, -1 adaptive (1 when refused).
// Applied at initialisation and at each Reconfigure.
void quarnel_opengl_set_vsync(int vsync);

// The table's operations.
// Creates the context (a context that cannot be made, made current or is
// below OpenGL 3.3 ends the program through Die), sets the swap interval,
// builds the quad and the two built-in programs and applies the preset.
bool OpenGLRenderer_Init(SDL_Window *window);
// Releases nothing: the GL objects live until the process ends.
void OpenGLRenderer_Destroy(void);
// The window's size in pixels.
void OpenGLRenderer_GetOutputSize(int *width, int *height);
// Grows the staging buffer to width x height pixels when needed and hands it
// out with a pitch of width * 4; null pixels when it cannot be had.
void OpenGLRenderer_BeginDraw(int width, int height, uint8_t **pixels, int *pitch);
// Uploads the staging buffer, draws the picture, takes a requested
// screenshot, draws the flash and swaps. Draws nothing without a buffer.
void OpenGLRenderer_EndDraw(void);
// Makes the context current again, re-applies the swap interval and reloads
// the preset when the Shader setting names another path.
void OpenGLRenderer_Reconfigure(void);
// Applies the Shader setting: nothing when the same path was applied before;
// otherwise the current preset is dropped and a non-empty path loaded (a
// preset that fails to load leaves the pass-through program).
void OpenGLRenderer_ReloadPreset(void);

// The picture rectangle for a `draw_width` x `draw_height` frame in a
// `window_width` x `window_height` window under the configuration's
// IgnoreAspectRatio and DisplayAspect (y counted from the bottom).
HostRect OpenGLRenderer_PictureRect(int draw_width, int draw_height, int window_width,
                                    int window_height);

// Seams for tests. The preset loader pair (GlslShader_CreateFromFile and
// GlslShader_Destroy unless replaced; null restores them) and the clocks: the
// flash's seconds (the host's performance counter) and the calendar time in
// the screenshot's name (time()).
typedef GlslShader *OpenGLPresetLoad(const char *path);
typedef void OpenGLPresetFree(GlslShader *preset);
void OpenGLRenderer_SetPresetLoader(OpenGLPresetLoad *load, OpenGLPresetFree *release);
typedef double OpenGLSecondsClock(void);
typedef time_t OpenGLCalendarClock(void);
void OpenGLRenderer_SetClocks(OpenGLSecondsClock *seconds, OpenGLCalendarClock *calendar);
