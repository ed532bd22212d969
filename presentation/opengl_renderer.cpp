// The OpenGL output backend: see opengl_renderer.h.
#include <epoxy/gl.h>

#include "presentation/opengl_renderer.h"

#include "host/bmp_file.h"
#include "host/config.h"
#include "host/desktop_host.h"
#include "host/host_main.h"
#include "host/sdl_platform.h"
#include "host/window_layout.h"
#include "platform/platform_files.h"
#include "presentation/glsl_shader.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char kVertexShader[] =
    "#version 330 core\nlayout(location = 0) in vec3 aPos; layout(location = 1) in vec2 "
    "aTexCoord; out vec2 TexCoord; void main(void) { gl_Position = vec4(aPos, 1.0); TexCoord = "
    "vec2(aTexCoord.x, aTexCoord.y); }";
const char kFragmentShader[] =
    "#version 330 core\nout vec4 FragColor; in vec2 TexCoord; uniform sampler2D texture1; void "
    "main(void) { FragColor = texture(texture1, TexCoord); }";
const char kFlashFragmentShader[] =
    "#version 330 core\nout vec4 FragColor; uniform vec4 color; void main(void) { FragColor = "
    "color; }";

// The full-window quad as a triangle strip: x, y, z, u, v. The frame's first
// row (v = 0) is at the top.
const float kVertices[] = {
    -1.0f, 1.0f,  0.0f, 0.0f, 0.0f, //
    -1.0f, -1.0f, 0.0f, 0.0f, 1.0f, //
    1.0f,  1.0f,  0.0f, 1.0f, 0.0f, //
    1.0f,  -1.0f, 0.0f, 1.0f, 1.0f, //
};

const double kFlashSeconds = 0.15;
const int kLogBytes = 512;
// Names tried for one second's screenshots: the plain one, then _2 to _999.
const int kMaxScreenshotsPerName = 999;

SDL_Window *g_window;
void *g_context;
GlTexture g_texture;
GLuint g_VAO;
GLuint g_program, g_flash_program;
uint32_t *g_screen_buffer;
size_t g_screen_buffer_size; // pixels
int g_draw_width, g_draw_height;
GlslShader *g_glsl_shader;
char g_shader_path[1024];
bool g_shader_resolved;
bool g_vsync_set;
int g_vsync_override;
bool g_want_screenshot;
HostViewportHook *g_compute_viewport;
double g_screenshot_flash_start_time = -1.0;

OpenGLPresetLoad *g_preset_load = GlslShader_CreateFromFile;
OpenGLPresetFree *g_preset_free = GlslShader_Destroy;

time_t calendar_now(void) {
    return time(nullptr);
}

OpenGLSecondsClock *g_seconds_clock = host_sdl_now;
OpenGLCalendarClock *g_calendar_clock = calendar_now;

// An override is tried as asked; a refused adaptive interval falls back to 1.
// Without one, vsync follows DisableFrameDelay.
void apply_swap_interval(void) {
    if (!g_vsync_set) {
        host_sdl_gl_set_swap_interval(g_config.DisableFrameDelay ? 0 : 1);
        return;
    }
    if (!host_sdl_gl_set_swap_interval(g_vsync_override) && g_vsync_override < 0)
        host_sdl_gl_set_swap_interval(1);
}

// Compile and link failures print the log and carry on.
GLuint compile_shader(GLenum stage, const char *source) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[kLogBytes] = "";
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        printf("%s\n", log);
    }
    return shader;
}

GLuint link_program(GLuint vertex, GLuint fragment) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[kLogBytes] = "";
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        printf("%s\n", log);
    }
    return program;
}

void create_quad(void) {
    glGenTextures(1, &g_texture.id);
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glGenVertexArrays(1, &g_VAO);
    glBindVertexArray(g_VAO);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    const GLsizei stride = 5 * sizeof(float);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void *)0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void *)(3 * sizeof(float)));
    glEnableVertexAttribArray(1);
}

void create_programs(void) {
    GLuint vertex = compile_shader(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = compile_shader(GL_FRAGMENT_SHADER, kFragmentShader);
    GLuint flash = compile_shader(GL_FRAGMENT_SHADER, kFlashFragmentShader);
    g_program = link_program(vertex, fragment);
    g_flash_program = link_program(vertex, flash);
}

// Sub-image upload while the texture keeps the frame's size; otherwise the
// texture is specified anew at the new size.
void upload_frame(void) {
    glBindTexture(GL_TEXTURE_2D, g_texture.id);
    if (g_texture.width == g_draw_width && g_texture.height == g_draw_height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g_draw_width, g_draw_height, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, g_screen_buffer);
        return;
    }
    g_texture.width = (uint16_t)g_draw_width;
    g_texture.height = (uint16_t)g_draw_height;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, g_draw_width, g_draw_height, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, g_screen_buffer);
}

void draw_pass_through(const HostRect &rect) {
    glViewport(rect.x, rect.y, rect.w, rect.h);
    glUseProgram(g_program);
    GLint filter = g_config.LinearFiltering ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindVertexArray(g_VAO);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// White over the whole window, fading from half opacity to nothing.
void draw_flash(int width, int height) {
    if (g_screenshot_flash_start_time < 0) return;
    double t = g_seconds_clock() - g_screenshot_flash_start_time;
    if (t >= kFlashSeconds) {
        g_screenshot_flash_start_time = -1.0;
        return;
    }
    float alpha = (float)((1.0 - t / kFlashSeconds) * 0.5);
    glViewport(0, 0, width, height);
    glUseProgram(g_flash_program);
    glUniform4f(glGetUniformLocation(g_flash_program, "color"), 1.0f, 1.0f, 1.0f, alpha);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(g_VAO);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The frame's own pixels carry alpha 0: the next picture must not blend.
    glDisable(GL_BLEND);
}

// Creates the screenshot file for this second without replacing an earlier
// one: "_2", "_3", ... go before ".bmp" while the name is taken. Null with
// the last name tried in `path` when none can be created.
FILE *create_screenshot_file(char *path, size_t size) {
    time_t now = g_calendar_clock();
    struct tm local;
    memset(&local, 0, sizeof(local));
    if (!localtime_r(&now, &local)) memset(&local, 0, sizeof(local));
    char stem[64];
    snprintf(stem, sizeof(stem), "screenshots/screenshot_%04d%02d%02d_%02d%02d%02d",
             local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
             local.tm_sec);
    for (int n = 1; n <= kMaxScreenshotsPerName; n++) {
        if (n == 1)
            snprintf(path, size, "%s.bmp", stem);
        else
            snprintf(path, size, "%s_%d.bmp", stem, n);
        FILE *file = fopen(path, "wbx");
        // The umask's share of 0666, its owner always keeping read and
        // write (0477 would leave a picture its owner cannot open).
        if (file) platform_keep_owner_access(fileno(file));
        if (file || errno != EEXIST) return file;
    }
    return nullptr;
}

// Saves the window's pixels (the back buffer, before the flash) as a 32-bit
// bottom-up BMP under screenshots/ and starts the flash.
void SaveScreenshotBmp(int width, int height) {
    if (width <= 0 || height <= 0) return;
    size_t bytes = (size_t)width * (size_t)height * 4;
    uint8_t *pixels = (uint8_t *)malloc(bytes);
    if (!pixels) return;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    MkDir("screenshots");
    char path[128];
    FILE *file = create_screenshot_file(path, sizeof(path));
    if (!file) {
        fprintf(stderr, "Screenshot: couldn't open '%s' for writing\n", path);
        free(pixels);
        return;
    }
    uint8_t header[kBmpHeaderBytes];
    bmp_header(header, width, height, 32, (uint32_t)bytes);
    bool written =
        fwrite(header, sizeof(header), 1, file) == 1 && fwrite(pixels, 1, bytes, file) == bytes;
    written = fclose(file) == 0 && written;
    free(pixels);
    if (!written) {
        // A short file is no screenshot: removed and reported like one
        // that could not be created.
        remove(path);
        fprintf(stderr, "Screenshot: couldn't open '%s' for writing\n", path);
        return;
    }
    printf("Screenshot saved: %s\n", path);
    g_screenshot_flash_start_time = g_seconds_clock();
}

} // namespace

bool OpenGLRenderer_Init(SDL_Window *window) {
    g_window = window;
    g_context = host_sdl_gl_create_context(window);
    // Without a current context every later GL call would fault: the same end
    // as a context below 3.3.
    if (!g_context || !host_sdl_gl_make_current(window, g_context)) Die("You need OpenGL 3.3");
    apply_swap_interval();
    if (epoxy_gl_version() < 33) Die("You need OpenGL 3.3");
    create_quad();
    create_programs();
    OpenGLRenderer_ReloadPreset();
    return true;
}

void OpenGLRenderer_Destroy(void) {}

void OpenGLRenderer_GetOutputSize(int *width, int *height) {
    host_sdl_gl_drawable_size(g_window, width, height);
}

void OpenGLRenderer_BeginDraw(int width, int height, uint8_t **pixels, int *pitch) {
    *pixels = nullptr;
    *pitch = 0;
    g_draw_width = g_draw_height = 0;
    if (width <= 0 || height <= 0) return;
    size_t needed = (size_t)width * (size_t)height;
    if (needed > g_screen_buffer_size) {
        // Free, then allocate: nothing is copied. A failed allocation leaves
        // no buffer and a capacity of 0.
        free(g_screen_buffer);
        g_screen_buffer_size = 0;
        g_screen_buffer = (uint32_t *)malloc(needed * 4);
        if (!g_screen_buffer) return;
        g_screen_buffer_size = needed;
    }
    g_draw_width = width;
    g_draw_height = height;
    *pixels = (uint8_t *)g_screen_buffer;
    *pitch = width * 4;
}

void OpenGLRenderer_EndDraw(void) {
    if (!g_screen_buffer || g_draw_width <= 0 || g_draw_height <= 0) return;
    int width = 0, height = 0;
    host_sdl_gl_drawable_size(g_window, &width, &height);
    HostRect rect = OpenGLRenderer_PictureRect(g_draw_width, g_draw_height, width, height);
    if (g_compute_viewport) g_compute_viewport(g_draw_width, g_draw_height, width, height, &rect);
    upload_frame();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (g_glsl_shader)
        GlslShader_Render(g_glsl_shader, &g_texture, rect.x, rect.y, rect.w, rect.h);
    else
        draw_pass_through(rect);
    if (g_want_screenshot) {
        g_want_screenshot = false;
        SaveScreenshotBmp(width, height);
    }
    draw_flash(width, height);
    host_sdl_gl_swap(g_window);
}

void OpenGLRenderer_Reconfigure(void) {
    host_sdl_gl_make_current(g_window, g_context);
    apply_swap_interval();
    OpenGLRenderer_ReloadPreset();
}

void OpenGLRenderer_ReloadPreset(void) {
    const char *path = g_config.Shader ? g_config.Shader : "";
    if (g_shader_resolved && strcmp(path, g_shader_path) == 0) return;
    if (g_glsl_shader) g_preset_free(g_glsl_shader);
    g_glsl_shader = nullptr;
    snprintf(g_shader_path, sizeof(g_shader_path), "%s", path);
    g_shader_resolved = true;
    if (*path) g_glsl_shader = g_preset_load(path);
}

HostRect OpenGLRenderer_PictureRect(int draw_width, int draw_height, int window_width,
                                    int window_height) {
    // The host's letterbox rule counts y from the edge the bars are measured
    // from; here that edge is the bottom, as GL's viewport counts it.
    return host_letterbox_rect(draw_width, draw_height, window_width, window_height,
                               g_config.DisplayAspect, g_config.IgnoreAspectRatio);
}

void OpenGLRenderer_Create(RendererFuncs *funcs) {
    host_sdl_gl_request_core_33();
    if (!funcs) return;
    funcs->Initialize = OpenGLRenderer_Init;
    funcs->Destroy = OpenGLRenderer_Destroy;
    funcs->GetOutputSize = OpenGLRenderer_GetOutputSize;
    funcs->BeginDraw = OpenGLRenderer_BeginDraw;
    funcs->EndDraw = OpenGLRenderer_EndDraw;
    funcs->Reconfigure = OpenGLRenderer_Reconfigure;
}

void OpenGLRenderer_RequestScreenshot(void) {
    g_want_screenshot = true;
}

int OpenGLRenderer_FlashShowing(void) {
    return g_want_screenshot || g_screenshot_flash_start_time >= 0;
}

void quarnel_opengl_set_viewport(HostViewportHook *viewport) {
    g_compute_viewport = viewport;
}

void quarnel_opengl_set_vsync(int vsync) {
    g_vsync_set = true;
    g_vsync_override = vsync;
}

void OpenGLRenderer_SetPresetLoader(OpenGLPresetLoad *load, OpenGLPresetFree *release) {
    g_preset_load = load ? load : GlslShader_CreateFromFile;
    g_preset_free = release ? release : GlslShader_Destroy;
}

void OpenGLRenderer_SetClocks(OpenGLSecondsClock *seconds, OpenGLCalendarClock *calendar) {
    g_seconds_clock = seconds ? seconds : host_sdl_now;
    g_calendar_clock = calendar ? calendar : calendar_now;
}
