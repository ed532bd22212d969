// The headless ImGui window of the widget tests: see imgui_window.h.
#include "support/imgui_window.h"

#include <imgui_internal.h>

#include <float.h>
#include <utility>

ImGuiWindowFixture::ImGuiWindowFixture(float width, float height) {
    context_ = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    // A null IniFilename stops ImGui from reading or writing an imgui.ini file.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    // A mouse position of -FLT_MAX tells ImGui that no mouse is present, so nothing is hovered
    // until a test moves it.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    unsigned char *pixels;
    int w, h;
    // Asking for the texture data builds the font atlas, which NewFrame requires; the pixels
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

ImGuiWindowFixture::~ImGuiWindowFixture() {
    ImGui::DestroyContext(context_);
}

void ImGuiWindowFixture::frame(const std::function<void()> &draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    // The padding is read by Begin, so it is pushed before Begin and can be popped right after;
    // content then starts at the window's origin.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("fixture", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    draw();
    ImGui::End();
    // Render fills ImGui::GetDrawData, which drawn_in_color inspects afterwards.
    ImGui::Render();
}

bool ImGuiWindowFixture::click(ImVec2 at, const std::function<bool()> &draw) {
    ImGuiIO &io = ImGui::GetIO();
    bool reported = false;
    io.MousePos = at;
    // Three frames with the button up, down and up: hover, press, release, since a button reports
    // its click on release over the item it was pressed on. Every frame's answer is ORed into
    // `reported`.
    for (bool down : {false, true, false}) {
        io.MouseDown[0] = down;
        frame([&] { reported |= draw(); });
    }
    // The mouse is moved off the display again, so later frames see no hover.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    return reported;
}

std::string ImGuiWindowFixture::shown_text(const std::function<void()> &draw) {
    std::string text;
    frame([&] {
        ImGui::LogToBuffer();
        draw();
        // The log buffer is copied before LogFinish ends the capture.
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    });
    return text;
}

bool in_order(const std::string &text, const std::vector<std::string> &parts) {
    size_t at = 0;
    for (const std::string &part : parts) {
        // Each search starts after the previous match, so the parts must appear in order without
        // overlapping: "a b c" passes {"a", "c"} but fails {"c", "a"}.
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

std::string shown_text(ImGuiWindowFixture &ui, const std::function<void()> &draw) {
    return ui.shown_text(draw);
}

namespace {

// Hovers the points from `from` in steps of `step` while inside the display
// and answers the centre of each control met, in the order met.
std::vector<ImVec2> controls_on_line(ImGuiWindowFixture &ui, ImVec2 from, ImVec2 step,
                                     const std::function<void()> &draw) {
    // Consecutive hits on the same control are grouped together; the same control met again after
    // a different one starts a new entry.
    std::vector<std::pair<ImGuiID, std::vector<ImVec2>>> seen;
    ImGuiIO &io = ImGui::GetIO();
    for (ImVec2 at = from; at.x < io.DisplaySize.x && at.y < io.DisplaySize.y;
         at = ImVec2(at.x + step.x, at.y + step.y)) {
        io.MousePos = at;
        ui.frame(draw);
        // A disabled item is hovered too, but marked so.
        const ImGuiID id = GImGui->HoveredIdDisabled ? 0 : GImGui->HoveredId;
        if (!id) continue;
        if (seen.empty() || seen.back().first != id) seen.push_back({id, {}});
        seen.back().second.push_back(at);
    }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    std::vector<ImVec2> centres;
    for (const auto &[id, points] : seen)
        centres.push_back(ImVec2((points.front().x + points.back().x) * 0.5f,
                                 (points.front().y + points.back().y) * 0.5f));
    return centres;
}

} // namespace

std::vector<ImVec2> controls_along(ImGuiWindowFixture &ui, float x,
                                   const std::function<void()> &draw) {
    // The scan starts 1 pixel into the display and moves 3 pixels per frame.
    return controls_on_line(ui, ImVec2(x, 1.0f), ImVec2(0.0f, 3.0f), draw);
}

std::vector<ImVec2> controls_across(ImGuiWindowFixture &ui, float y,
                                    const std::function<void()> &draw) {
    return controls_on_line(ui, ImVec2(1.0f, y), ImVec2(3.0f, 0.0f), draw);
}

void press(ImGuiWindowFixture &ui, ImVec2 at, const std::function<void()> &draw) {
    ui.click(at, [&] {
        draw();
        return false;
    });
}

bool drawn_in_color(ImU32 colour, ImVec2 min, ImVec2 max) {
    const ImDrawData *data = ImGui::GetDrawData();
    if (!data) return false;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        // Only an exact packed colour matches, on a vertex inside the box or on its edge, and only
        // in the draw data of the last frame rendered.
        for (const ImDrawVert &v : data->CmdLists[l]->VtxBuffer)
            if (v.col == colour && v.pos.x >= min.x && v.pos.x <= max.x && v.pos.y >= min.y &&
                v.pos.y <= max.y)
                return true;
    }
    return false;
}
