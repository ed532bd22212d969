// Draws the in-game settings menu with ImGui through the shared backends
// (SDL 2 platform, OpenGL 3 renderer) in a real 640 x 480 window: run under
// Xvfb by the menu's ImGui tests. Each frame clears to (204, 102, 51) and
// draws the open menu; after the third frame it reads back the pixel at the
// window's bottom-left corner (outside the menu's window, under the
// backdrop) and prints "corner R G B". Exit status 0 unless a step failed.
#include <epoxy/gl.h>

#include "presentation/runtime_ui_imgui.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stdio.h>

namespace {

int get_value(void *, const RedavaRuntimeUiItem *, int *out) {
    *out = 1;
    return 1;
}

} // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window *window = SDL_CreateWindow("menu probe", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, 640, 480, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        fprintf(stderr, "window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(window, context);

    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    if (!ImGui_ImplSDL2_InitForOpenGL(window, context) || !ImGui_ImplOpenGL3_Init("#version 330")) {
        fprintf(stderr, "ImGui backends did not start\n");
        return 1;
    }

    const RedavaRuntimeUiItem item = {
        "audio.enabled", "Audio", "Audio", nullptr, REDAVA_RUNTIME_UI_TOGGLE, 0, 1, 1,
        nullptr,         0,       nullptr};
    RedavaRuntimeUiConfig config = {};
    config.items = &item;
    config.item_count = 1;
    config.get_value = get_value;
    RedavaRuntimeUi *ui = redava_runtime_ui_create(&config);
    redava_runtime_ui_open(ui);

    unsigned char corner[4] = {};
    for (int frame = 0; frame < 3; frame++) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(204 / 255.0f, 102 / 255.0f, 51 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        redava_runtime_ui_render_imgui(ui);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (frame == 2) {
            glReadBuffer(GL_BACK);
            glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        }
        SDL_GL_SwapWindow(window);
    }
    printf("corner %d %d %d\n", corner[0], corner[1], corner[2]);
    const bool ok = glGetError() == GL_NO_ERROR;

    redava_runtime_ui_destroy(ui);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return ok ? 0 : 1;
}
