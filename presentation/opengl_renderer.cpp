// The OpenGL output backend in its least form: see opengl_renderer.h.
#include "presentation/opengl_renderer.h"

#include <stddef.h>

namespace {

HostViewportHook *s_viewport;
int s_vsync = 1;
bool s_screenshot_requested;

bool opengl_initialize(SDL_Window *) {
    return false;
}

void opengl_destroy(void) {}

void opengl_get_output_size(int *width, int *height) {
    if (width) *width = 0;
    if (height) *height = 0;
}

void opengl_begin_draw(int, int, uint8_t **pixels, int *pitch) {
    if (pixels) *pixels = nullptr;
    if (pitch) *pitch = 0;
}

void opengl_end_draw(void) {}

} // namespace

void OpenGLRenderer_Create(RendererFuncs *funcs) {
    if (!funcs) return;
    funcs->Initialize = opengl_initialize;
    funcs->Destroy = opengl_destroy;
    funcs->GetOutputSize = opengl_get_output_size;
    funcs->BeginDraw = opengl_begin_draw;
    funcs->EndDraw = opengl_end_draw;
    funcs->Reconfigure = nullptr;
}

void OpenGLRenderer_RequestScreenshot(void) {
    s_screenshot_requested = true;
}

void quarnel_opengl_set_viewport(HostViewportHook *viewport) {
    s_viewport = viewport;
}

void quarnel_opengl_set_vsync(int vsync) {
    s_vsync = vsync;
}
