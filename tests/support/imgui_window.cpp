// The headless ImGui window of the widget tests: see imgui_window.h.
#include "support/imgui_window.h"

#include <imgui_internal.h>

#include <float.h>

ImGuiWindowFixture::ImGuiWindowFixture(float width, float height) {
    context_ = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

ImGuiWindowFixture::~ImGuiWindowFixture() {
    ImGui::DestroyContext(context_);
}

void ImGuiWindowFixture::frame(const std::function<void()> &draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("fixture", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    draw();
    ImGui::End();
    ImGui::Render();
}

bool ImGuiWindowFixture::click(ImVec2 at, const std::function<bool()> &draw) {
    ImGuiIO &io = ImGui::GetIO();
    bool reported = false;
    io.MousePos = at;
    for (bool down : {false, true, false}) {
        io.MouseDown[0] = down;
        frame([&] { reported |= draw(); });
    }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    return reported;
}

std::string ImGuiWindowFixture::shown_text(const std::function<void()> &draw) {
    std::string text;
    frame([&] {
        ImGui::LogToBuffer();
        draw();
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    });
    return text;
}
