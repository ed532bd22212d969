// Loads and renders shader presets on a real OpenGL 3.3 context, driven by a
// script of commands, for the shader preset tests (run under Xvfb in a
// temporary folder that holds the presets). Everything it reports goes to
// standard error, in order with the preset loader's own messages.
//
// Commands, one a line (colours are RRGGBB in hexadecimal; pixel coordinates
// count from the bottom-left corner, as GL does):
//   target W H           a W x H RGBA8 framebuffer object to render into
//   filter 0|1           the LinearFiltering setting
//   load PATH            GlslShader_CreateFromFile; prints "@ load PATH" and
//                        then "failed", or "loaded" with a description of the
//                        preset (passes, lookup textures, parameters)
//   frame W H COLOUR     the input frame: one colour, "ramp" (red = 16 x,
//                        green = 32 y, blue = 8 (x + y)) or "blocks" (2 x 2
//                        blocks, each the ramp's colour at its odd corner
//                        x | 1, y | 1), uploaded the way the OpenGL backend
//                        uploads its frames
//   render X Y W H       clears the target to black and renders the input
//                        through the preset into the rectangle; prints the
//                        input record's size afterwards ("input W H")
//   pixels X Y W H       prints "pixel X Y RRGGBB" for each pixel of that
//                        rectangle of the target, row by row from the bottom
//   window W H           opens the OpenGL backend in a W x H window (its
//                        picture filling the window) for the commands below
//   shader PATH          sets the Shader setting and reconfigures the backend
//   present W H COLOUR   draws a frame through the backend
//   screen X Y           prints "screen X Y RRGGBB" of the presented picture
// Exit status 0, or 1 when the context or a command fails.
#include <epoxy/gl.h>

#include "host/config.h"
#include "host/renderer_funcs.h"
#include "host/sdl_platform.h"
#include "presentation/glsl_shader.h"
#include "presentation/opengl_renderer.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

GLuint s_target_framebuffer, s_target_texture;
int s_target_width, s_target_height;
GlslShader *s_preset;
GlTexture s_input;
std::vector<uint32_t> s_pixels;
RendererFuncs s_funcs;
SDL_Window *s_window;
std::string s_shader_setting;

void fill_frame(std::vector<uint32_t> &pixels, int width, int height, const char *colour) {
    pixels.assign((size_t)width * height, 0);
    bool blocks = strcmp(colour, "blocks") == 0;
    bool ramp = blocks || strcmp(colour, "ramp") == 0;
    uint32_t solid = (uint32_t)strtoul(colour, nullptr, 16);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32_t value = solid;
            int rx = blocks ? x | 1 : x, ry = blocks ? y | 1 : y;
            if (ramp)
                value = (uint32_t)(rx * 16 & 0xFF) << 16 | (uint32_t)(ry * 32 & 0xFF) << 8 |
                        (uint32_t)((rx + ry) * 8 & 0xFF);
            pixels[(size_t)y * width + x] = value;
        }
    }
}

// As the backend does: in place while the record keeps the frame's size,
// otherwise specified anew (a recycled history texture comes back empty).
void upload_input(int width, int height) {
    glBindTexture(GL_TEXTURE_2D, s_input.id);
    if (s_input.width == width && s_input.height == height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        s_pixels.data());
        return;
    }
    s_input.width = (uint16_t)width;
    s_input.height = (uint16_t)height;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 s_pixels.data());
}

void make_target(int width, int height) {
    if (!s_target_framebuffer) {
        glGenFramebuffers(1, &s_target_framebuffer);
        glGenTextures(1, &s_target_texture);
    }
    glBindTexture(GL_TEXTURE_2D, s_target_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, s_target_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_target_texture,
                           0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_target_width = width;
    s_target_height = height;
}

uint32_t read_pixel(int x, int y) {
    uint8_t rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return (uint32_t)rgba[0] << 16 | (uint32_t)rgba[1] << 8 | rgba[2];
}

const char *wrap_name(uint32_t wrap) {
    switch (wrap) {
    case GL_REPEAT: return "repeat";
    case GL_CLAMP_TO_EDGE: return "clamp_to_edge";
    case GL_CLAMP_TO_BORDER: return "clamp_to_border";
    default: return "other";
    }
}

const char *filter_name(uint32_t filter) {
    return filter == GL_LINEAR ? "linear" : filter == GL_NEAREST ? "nearest" : "unset";
}

void describe(const GlslShader *preset) {
    fprintf(stderr, "loaded passes=%d luts=%d params=%d history=%d\n", preset->pass_count,
            preset->lut_count, preset->parameter_count, preset->history_count);
    for (int i = 1; i <= preset->pass_count; i++) {
        const GlslPass &p = preset->passes[i];
        fprintf(stderr,
                "pass %d path=%s type=%d,%d scale=%g,%g filter=%s wrap=%s mod=%d float=%d "
                "srgb=%d mipmap=%d\n",
                i, p.path, p.scale_type_x, p.scale_type_y, p.scale_x, p.scale_y,
                filter_name(p.filter), wrap_name(p.wrap_mode), p.frame_count_mod,
                p.float_framebuffer, p.srgb_framebuffer, p.mipmap_input);
    }
    for (int i = 0; i < preset->lut_count; i++) {
        const GlslLut &l = preset->luts[i];
        fprintf(stderr, "lut %s path=%s filter=%s wrap=%s mipmap=%d\n", l.name,
                l.path ? l.path : "-", filter_name(l.filter), wrap_name(l.wrap_mode), l.mipmap);
    }
    for (int i = 0; i < preset->parameter_count; i++) {
        const GlslParam &p = preset->parameters[i];
        fprintf(stderr, "param %s value=%g min=%g max=%g preset=%d\n", p.name, p.value, p.minimum,
                p.maximum, p.set_by_preset);
    }
}

bool open_backend(int width, int height) {
    if (s_window) return true;
    g_config.IgnoreAspectRatio = true;
    s_window = host_sdl_create_window("glsl probe", width, height, kHostWindowOpenGL);
    // Single-buffered (asked for before the context): the presented picture
    // stays readable after the swap.
    return s_window && s_funcs.Initialize(s_window);
}

bool present(int width, int height, const char *colour) {
    uint8_t *pixels = nullptr;
    int pitch = 0;
    s_funcs.BeginDraw(width, height, &pixels, &pitch);
    if (!pixels) return false;
    std::vector<uint32_t> frame;
    fill_frame(frame, width, height, colour);
    for (int y = 0; y < height; y++)
        memcpy(pixels + (size_t)y * pitch, &frame[(size_t)y * width], (size_t)width * 4);
    s_funcs.EndDraw();
    return true;
}

uint32_t read_screen(int x, int y) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_FRONT);
    uint32_t colour = read_pixel(x, y);
    glReadBuffer(GL_BACK);
    return colour;
}

bool run_command(char *line) {
    char word[32] = "", text[1024] = "";
    int a = 0, b = 0, c = 0, d = 0;
    if (sscanf(line, "%31s", word) != 1) return true;
    if (strcmp(word, "target") == 0 && sscanf(line, "%*s %d %d", &a, &b) == 2) {
        make_target(a, b);
    } else if (strcmp(word, "filter") == 0 && sscanf(line, "%*s %d", &a) == 1) {
        g_config.LinearFiltering = a != 0;
    } else if (strcmp(word, "load") == 0 && sscanf(line, "%*s %1023[^\n]", text) == 1) {
        GlslShader_Destroy(s_preset);
        fprintf(stderr, "@ load %s\n", text);
        s_preset = GlslShader_CreateFromFile(text);
        if (s_preset)
            describe(s_preset);
        else
            fprintf(stderr, "failed\n");
    } else if (strcmp(word, "frame") == 0 && sscanf(line, "%*s %d %d %63s", &a, &b, text) == 3) {
        fill_frame(s_pixels, a, b, text);
        upload_input(a, b);
    } else if (strcmp(word, "render") == 0 &&
               sscanf(line, "%*s %d %d %d %d", &a, &b, &c, &d) == 4) {
        if (!s_preset || !s_target_framebuffer) return false;
        glBindFramebuffer(GL_FRAMEBUFFER, s_target_framebuffer);
        glViewport(0, 0, s_target_width, s_target_height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GlslShader_Render(s_preset, &s_input, a, b, c, d);
        fprintf(stderr, "input %d %d\n", s_input.width, s_input.height);
    } else if (strcmp(word, "pixels") == 0 &&
               sscanf(line, "%*s %d %d %d %d", &a, &b, &c, &d) == 4) {
        glBindFramebuffer(GL_FRAMEBUFFER, s_target_framebuffer);
        for (int y = b; y < b + d; y++)
            for (int x = a; x < a + c; x++)
                fprintf(stderr, "pixel %d %d %06x\n", x, y, read_pixel(x, y));
    } else if (strcmp(word, "window") == 0 && sscanf(line, "%*s %d %d", &a, &b) == 2) {
        return open_backend(a, b);
    } else if (strcmp(word, "shader") == 0 && sscanf(line, "%*s %1023[^\n]", text) == 1) {
        s_shader_setting = text;
        g_config.Shader = s_shader_setting.c_str();
        s_funcs.Reconfigure();
    } else if (strcmp(word, "present") == 0 && sscanf(line, "%*s %d %d %63s", &a, &b, text) == 3) {
        return present(a, b, text);
    } else if (strcmp(word, "screen") == 0 && sscanf(line, "%*s %d %d", &a, &b) == 2) {
        fprintf(stderr, "screen %d %d %06x\n", a, b, read_screen(a, b));
    } else {
        fprintf(stderr, "bad command: %s\n", line);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: corvath_glsl_probe SCRIPT\n");
        return 1;
    }
    FILE *script = fopen(argv[1], "r");
    if (!script || !host_sdl_init()) {
        fprintf(stderr, "cannot start: %s\n", host_sdl_error());
        return 1;
    }
    OpenGLRenderer_Create(&s_funcs);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 0);
    // The loader's own context: a hidden window of its own.
    SDL_Window *hidden = host_sdl_create_window("glsl probe context", 64, 64, kHostWindowOpenGL);
    void *context = hidden ? host_sdl_gl_create_context(hidden) : nullptr;
    if (!context || !host_sdl_gl_make_current(hidden, context)) {
        fprintf(stderr, "no GL context: %s\n", host_sdl_error());
        return 1;
    }
    glGenTextures(1, &s_input.id);
    bool ok = true;
    char line[1200];
    while (ok && fgets(line, sizeof(line), script)) ok = run_command(line);
    fclose(script);
    GlslShader_Destroy(s_preset);
    if (s_window) host_sdl_destroy_window(s_window);
    host_sdl_destroy_window(hidden);
    host_sdl_quit();
    return ok ? 0 : 1;
}
