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
//
// Usage: corvath_launcher_style_probe OUT.png SCALE verdict
// The disc verification checklist of the PlayStation profile in four cells
// of 300 x 150 units side by side (1216 x 150 with a 16-unit margin, the
// checklist 284 wide): no disc; verified with no subchannel file needed;
// verified with warnings and the subchannel file missing; failed, with no
// serial, a header mismatch and the subchannel file present. No verdict
// pictures are loaded, so the check and cross marks stand in their place.
#include <epoxy/gl.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_style.h"
#include "launcher/ui/launcher_verdict.h"
#include "launcher/ui/launcher_widgets.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <memory>
#include <stb/stb_image_write.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

constexpr float kVerdictCell = 300.0f;

// The PlayStation model of checklist cell `cell` (0..3).
void verdict_state(LauncherModel *model, int cell) {
    LauncherDiscIdentity &disc = model->disc_identity;
    disc = LauncherDiscIdentity{};
    model->rom_selected = cell != 0;
    snprintf(model->rom_path, sizeof model->rom_path, "%s", cell != 0 ? "game.cue" : "");
    if (cell == 0) return;
    if (cell != 3) snprintf(disc.serial, sizeof disc.serial, "%s", "SCUS-00001");
    snprintf(disc.region, sizeof disc.region, "%s", "NTSC-U");
    disc.identified = cell != 3;
    disc.state = cell;
    disc.sbi_state = cell == 1 ? 0 : cell == 2 ? 1 : 2;
}

void draw_verdict_scene(LauncherModel *model, const LauncherTheme &theme) {
    for (int cell = 0; cell < 4; ++cell) {
        verdict_state(model, cell);
        ImGui::PushID(cell);
        ImGui::SetCursorScreenPos(ImVec2(16.0f + cell * kVerdictCell, 12.0f));
        ImGui::BeginGroup();
        draw_verdict_block(model, theme, kVerdictCell - 16.0f);
        ImGui::EndGroup();
        ImGui::PopID();
    }
}

} // namespace

int main(int argc, char **argv) {
    const bool verdict = argc == 4 && strcmp(argv[3], "verdict") == 0;
    if (argc != 3 && !verdict) {
        fprintf(stderr, "usage: %s OUT.png SCALE [verdict]\n", argv[0]);
        return 2;
    }
    const float scale = (float)atof(argv[2]);
    const int width = verdict ? 1216 : 360, height = verdict ? 150 : 160;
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
    launcher_theme_by_name(&theme, verdict ? "PS" : nullptr);
    auto model = std::make_unique<LauncherModel>();
    if (verdict) {
        RedavaLauncherCConfig config = {};
        config.system_name = "PLAYSTATION";
        launcher_model_init(model.get(), nullptr, &config, nullptr);
    }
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
        if (verdict) {
            draw_crt_background(ImVec2(0, 0), ImVec2((float)width, (float)height));
        } else {
            draw_crt_background(ImVec2(0, 0), ImVec2(width / 2.0f, (float)height));
            g_th = &plain;
            draw_crt_background(ImVec2(width / 2.0f, 0), ImVec2(width / 2.0f, (float)height));
            g_th = &theme;
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2((float)width, (float)height));
        ImGui::Begin("scene", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoSavedSettings);
        if (verdict) {
            draw_verdict_scene(model.get(), theme);
        } else {
            ImGui::SetCursorScreenPos(ImVec2(16, 12));
            eyebrow_tracked("CREDITS");
            ImGui::SetCursorScreenPos(ImVec2(20, 70));
            neon_cta("##play", "PLAY", ImVec2(140, 40), true, true);
            ImGui::SetCursorScreenPos(ImVec2(200, 70));
            neon_cta("##play_off", "PLAY", ImVec2(140, 40), false, true);
        }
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
