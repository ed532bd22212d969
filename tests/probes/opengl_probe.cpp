// Drives the OpenGL output backend through the table it fills, in a real
// 1,024 x 700 window: run under Xvfb by the backend's tests, in a temporary
// folder (screenshots go to its screenshots/ folder). The flash's clock and
// the calendar time of the screenshot names are steered so that every run
// takes the same path:
//
// 1. at 0 s: the test pattern (256 x 224) with a screenshot request;
// 2. at 0 s: the same with another screenshot request (same second);
// 3. at 0.15 s: the pattern without a request;
// 4. a frame too large to stage (no pixels handed out, nothing drawn);
// 5. the second pattern at 320 x 224 with a screenshot request, after a
//    Reconfigure.
//
// The window is single-buffered, so after frames 1 and 3 it can read back
// the presented picture (the front buffer) into front1.raw and front3.raw: width x height pixels B,
// G, R, A, bottom row first. It prints "size W H" with the window's size in pixels and "large frame
// pixels: null" or "... handed out". Exit status 0 unless a step it relies on failed.
#include <epoxy/gl.h>

#include "host/config.h"
#include "host/renderer_funcs.h"
#include "host/sdl_platform.h"
#include "presentation/opengl_renderer.h"
#include "support/gl_test_pattern.h"

#include <SDL.h>
#include <stdio.h>
#include <vector>

namespace {

double s_now;

double steered_seconds(void) {
    return s_now;
}

time_t fixed_calendar(void) {
    return 1700000000;
}

bool draw(RendererFuncs &funcs, int width, int height, int variant) {
    uint8_t *pixels = nullptr;
    int pitch = 0;
    funcs.BeginDraw(width, height, &pixels, &pitch);
    if (!pixels) return false;
    for (int y = 0; y < height; y++) {
        uint32_t *row = (uint32_t *)(pixels + (size_t)y * pitch);
        for (int x = 0; x < width; x++) row[x] = gl_pattern_pixel(x, y, variant);
    }
    funcs.EndDraw();
    return true;
}

bool save_front(const char *path, int width, int height) {
    std::vector<uint8_t> pixels((size_t)width * height * 4);
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glReadBuffer(GL_BACK);
    FILE *file = fopen(path, "wb");
    if (!file) return false;
    bool written = fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    return fclose(file) == 0 && written;
}

} // namespace

int main() {
    if (!host_sdl_init()) {
        fprintf(stderr, "SDL: %s\n", host_sdl_error());
        return 1;
    }
    RendererFuncs funcs = {};
    OpenGLRenderer_Create(&funcs);
    // Single-buffered: the presented picture (with the flash) stays readable
    // after the swap.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 0);
    SDL_Window *window = host_sdl_create_window("opengl probe", 1024, 700, kHostWindowOpenGL);
    if (!window || !funcs.Initialize(window)) {
        fprintf(stderr, "window: %s\n", host_sdl_error());
        return 1;
    }
    OpenGLRenderer_SetClocks(steered_seconds, fixed_calendar);
    int width = 0, height = 0;
    funcs.GetOutputSize(&width, &height);
    printf("size %d %d\n", width, height);

    bool ok = true;
    OpenGLRenderer_RequestScreenshot();
    ok = ok && draw(funcs, 256, 224, 0) && save_front("front1.raw", width, height);
    OpenGLRenderer_RequestScreenshot();
    ok = ok && draw(funcs, 256, 224, 0);
    s_now = 0.15;
    ok = ok && draw(funcs, 256, 224, 0) && save_front("front3.raw", width, height);

    uint8_t *pixels = nullptr;
    int pitch = 0;
    funcs.BeginDraw(1 << 30, 1 << 30, &pixels, &pitch);
    printf("large frame pixels: %s\n", pixels ? "handed out" : "null");
    funcs.EndDraw();

    funcs.Reconfigure();
    OpenGLRenderer_RequestScreenshot();
    ok = ok && draw(funcs, 320, 224, 1);
    fflush(stdout);
    funcs.Destroy();
    host_sdl_destroy_window(window);
    host_sdl_quit();
    return ok ? 0 : 1;
}
