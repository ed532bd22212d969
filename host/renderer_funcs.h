// The table of operations behind which each output backend (the SDL
// renderer backend of the host, the OpenGL backend of the presentation layer)
// turns a composed picture into the window's contents.
#pragma once

#include <stdint.h>

struct SDL_Window;

// A destination rectangle in output pixels.
struct HostRect {
    int x, y, w, h;
};

// The game's viewport hook: (frame width, frame height, output width, output
// height, rectangle in/out).
typedef void HostViewportHook(int frame_width, int frame_height, int output_width,
                              int output_height, HostRect *rect);

struct RendererFuncs {
    bool (*Initialize)(SDL_Window *window);
    void (*Destroy)(void);
    // 0 x 0 when the size cannot be read.
    void (*GetOutputSize)(int *width, int *height);
    // Null pixels when no surface could be had.
    void (*BeginDraw)(int width, int height, uint8_t **pixels, int *pitch);
    // Uploads and presents the picture drawn since BeginDraw.
    void (*EndDraw)(void);
    // Re-applies vsync and filtering; may be null.
    void (*Reconfigure)(void);
};
