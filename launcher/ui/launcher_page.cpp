// The launcher page (see launcher_page.h).
#include "launcher/ui/launcher_page.h"

#include <imgui.h>

void draw_ui(LauncherModel *, const LauncherTheme &, int) {
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##launcher_page", nullptr, flags);
    ImGui::End();
}
