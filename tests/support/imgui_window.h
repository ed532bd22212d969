// A headless Dear ImGui context for widget tests: the default font atlas
// built, frames run without a renderer, each frame drawing into one window
// that covers the display from its top-left corner (no decoration, no
// padding), and a mouse click injected as hover, press and release frames.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

class ImGuiWindowFixture {
  public:
    explicit ImGuiWindowFixture(float width = 640.0f, float height = 360.0f);
    ~ImGuiWindowFixture();
    ImGuiWindowFixture(const ImGuiWindowFixture &) = delete;
    ImGuiWindowFixture &operator=(const ImGuiWindowFixture &) = delete;

    // One frame: `draw` runs inside the window, then the frame is rendered
    // (ImGui::GetDrawData() holds it until the next frame).
    void frame(const std::function<void()> &draw);
    // A left click at `at` over three frames of `draw` (hover, press,
    // release); true when any of them saw `draw` report true.
    bool click(ImVec2 at, const std::function<bool()> &draw);
    // The texts one frame of `draw` shows, in order, one line per row
    // (ImGui's text log, which ends at the end of any other top-level
    // window, such as a tooltip).
    std::string shown_text(const std::function<void()> &draw);

  private:
    ImGuiContext *context_;
};

// Whether `parts` appear in `text` in this order.
bool in_order(const std::string &text, const std::vector<std::string> &parts);
// ui.shown_text(draw).
std::string shown_text(ImGuiWindowFixture &ui, const std::function<void()> &draw);
// The enabled controls under a vertical line at x, top to bottom: each
// control's centre, found by hovering every few units down the window.
std::vector<ImVec2> controls_along(ImGuiWindowFixture &ui, float x,
                                   const std::function<void()> &draw);
// The same along a horizontal line at y, left to right.
std::vector<ImVec2> controls_across(ImGuiWindowFixture &ui, float y,
                                    const std::function<void()> &draw);
// A left click at `at` over frames of `draw`.
void press(ImGuiWindowFixture &ui, ImVec2 at, const std::function<void()> &draw);
// Whether the last frame drew anything in `colour` inside `min`..`max`
// (any vertex of its draw data).
bool drawn_in_color(ImU32 colour, ImVec2 min, ImVec2 max);
