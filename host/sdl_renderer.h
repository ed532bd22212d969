// The SDL renderer output backend: the composed picture is written into a
// streaming texture and drawn with SDL's 2D renderer, letterboxed into the
// window (optionally through SDL's software renderer). One of the host's SDL
// platform files; SDL 2's SDL_RenderCopy stands in for SDL 3's
// SDL_RenderTexture and SDL_GetRendererOutputSize gives the output size.
#pragma once

#include "host/renderer_funcs.h"

bool SdlRenderer_Init(SDL_Window *window);
void SdlRenderer_Destroy(void);
void SdlRenderer_GetOutputSize(int *width, int *height);
void SdlRenderer_BeginDraw(int width, int height, uint8_t **pixels, int *pitch);
void SdlRenderer_EndDraw(void);
void SdlRenderer_Reconfigure(void);
// Fills the table with the six operations above.
void SdlRenderer_Create(RendererFuncs *funcs);
// Draws a black rectangle of `alpha` over the whole target with alpha
// blending and presents it once (the dimmed pause).
void SdlRenderer_DimAndPresent(int alpha);
// The same rectangle over every picture EndDraw presents from now on; 0 for
// none (a picture presented again during the dimmed pause stays dimmed).
void SdlRenderer_SetDim(int alpha);
// Whether the backend runs on SDL's software renderer.
bool SdlRenderer_IsSoftware(void);

// SDL's render drivers, in SDL's order.
int host_sdl_render_driver_count(void);
const char *host_sdl_render_driver_name(int index);
