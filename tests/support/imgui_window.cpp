// The headless ImGui window of the widget tests: see imgui_window.h.
#include "support/imgui_window.h"

#include <imgui_internal.h>

#include <float.h>
#include <utility>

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

bool in_order(const std::string &text, const std::vector<std::string> &parts) {
    size_t at = 0;
    for (const std::string &part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

std::string shown_text(ImGuiWindowFixture &ui, const std::function<void()> &draw) {
    return ui.shown_text(draw);
}

std::vector<ImVec2> controls_along(ImGuiWindowFixture &ui, float x,
                                   const std::function<void()> &draw) {
    std::vector<std::pair<ImGuiID, std::vector<float>>> seen;
    ImGuiIO &io = ImGui::GetIO();
    for (float y = 1.0f; y < io.DisplaySize.y; y += 3.0f) {
        io.MousePos = ImVec2(x, y);
        ui.frame(draw);
        const ImGuiID id = GImGui->HoveredId;
        if (!id) continue;
        if (seen.empty() || seen.back().first != id) seen.push_back({id, {}});
        seen.back().second.push_back(y);
    }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    std::vector<ImVec2> centres;
    for (const auto &[id, ys] : seen) centres.push_back(ImVec2(x, (ys.front() + ys.back()) * 0.5f));
    return centres;
}

void press(ImGuiWindowFixture &ui, ImVec2 at, const std::function<void()> &draw) {
    ui.click(at, [&] {
        draw();
        return false;
    });
}
