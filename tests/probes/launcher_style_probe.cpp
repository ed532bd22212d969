// Draws the launcher's fixed widget scene through the shared ImGui backends
// (OpenGL 3 renderer; ImGui's input is set by hand so nothing depends on the
// pointer) in a real window under Xvfb, for the widgets' golden pictures.
//
// Usage: corvath_launcher_style_probe OUT.png SCALE
// The scene is 360 x 160 layout units drawn at SCALE pixels per unit: the
// CRT background with scan lines on the left half and without on the right,
// the "CREDITS" eyebrow, and an enabled and a disabled PLAY button with the
// play mark. Fonts are ImGui's default (no asset files). The second frame is
// read back and written as an RGB PNG. The first frame uses an atlas built
// at scale 1 and the second one rebuilt for SCALE (its font texture made
// again), so the colour-emoji line shows whether it is printed once. Exit
// status 0 unless a step failed.
#include <epoxy/gl.h>

#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_style.h"
#include "launcher/ui/launcher_widgets.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb/stb_image_write.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s OUT.png SCALE\n", argv[0]);
        return 2;
    }
    const float scale = (float)atof(argv[2]);
    const int width = 360, height = 160;
    const int pixel_width = (int)(width * scale), pixel_height = (int)(height * scale);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window *window =
        SDL_CreateWindow("style probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         pixel_width, pixel_height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        fprintf(stderr, "window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(window, context);

    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    if (!ImGui_ImplOpenGL3_Init("#version 330")) {
        fprintf(stderr, "ImGui renderer backend did not start\n");
        return 1;
    }
    LauncherTheme theme, plain;
    launcher_theme_by_name(&theme, nullptr);
    plain = theme;
    plain.background_scanlines = 0;
    // The first frame is drawn with a scale 1 atlas; the second after a
    // change to SCALE, as the launcher does when the scale changes, so its
    // text shows that the font texture was made again.
    apply_scale(theme, 1.0f, nullptr, nullptr, nullptr, nullptr);

    std::vector<unsigned char> rgba((size_t)pixel_width * pixel_height * 4);
    for (int frame = 0; frame < 2; frame++) {
        if (frame == 1) apply_scale(theme, scale, nullptr, nullptr, nullptr, nullptr);
        io.DisplaySize = ImVec2((float)width, (float)height);
        io.DisplayFramebufferScale = ImVec2(scale, scale);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        glViewport(0, 0, pixel_width, pixel_height);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        g_th = &theme;
        draw_crt_background(ImVec2(0, 0), ImVec2(width / 2.0f, (float)height));
        g_th = &plain;
        draw_crt_background(ImVec2(width / 2.0f, 0), ImVec2(width / 2.0f, (float)height));
        g_th = &theme;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2((float)width, (float)height));
        ImGui::Begin("scene", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetCursorScreenPos(ImVec2(16, 12));
        eyebrow_tracked("CREDITS");
        ImGui::SetCursorScreenPos(ImVec2(20, 70));
        neon_cta("##play", "PLAY", ImVec2(140, 40), true, true);
        ImGui::SetCursorScreenPos(ImVec2(200, 70));
        neon_cta("##play_off", "PLAY", ImVec2(140, 40), false, true);
        ImGui::End();
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (frame == 1) {
            glReadBuffer(GL_BACK);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, pixel_width, pixel_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
        SDL_GL_SwapWindow(window);
    }
    const bool gl_ok = glGetError() == GL_NO_ERROR;

    // GL rows run bottom to top; the picture's top to bottom, alpha dropped.
    std::vector<unsigned char> rgb((size_t)pixel_width * pixel_height * 3);
    for (int y = 0; y < pixel_height; y++)
        for (int x = 0; x < pixel_width; x++)
            for (int c = 0; c < 3; c++)
                rgb[((size_t)y * pixel_width + x) * 3 + c] =
                    rgba[((size_t)(pixel_height - 1 - y) * pixel_width + x) * 4 + c];
    const bool written =
        stbi_write_png(argv[1], pixel_width, pixel_height, 3, rgb.data(), pixel_width * 3) != 0;

    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return gl_ok && written ? 0 : 1;
}
