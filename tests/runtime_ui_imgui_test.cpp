// The settings menu drawn with Dear ImGui: window geometry of the desktop
// and touch layouts in headless ImGui frames (no renderer backend; windows
// read through imgui_internal.h), what the item rows show (the glyphs in
// the draw lists decoded back into text), clicks on "+", text entry with
// Escape and Enter through simulated keys, the toast alone, and one real
// frame through the shared backends under Xvfb whose backdrop is read back.
#include "presentation/runtime_ui_imgui.h"
#include "support/child_process.h"
#include "support/host_files.h"
#include "support/runtime_ui_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

using Ui = RedavaRuntimeUi;

const std::string kBuild = CORVATH_BINARY_DIR;

// A menu opened on the shared test host, in the given layout.
struct Menu : RuntimeUiMenu {
    explicit Menu(std::vector<RedavaRuntimeUiItem> list, unsigned flags = 0)
        : RuntimeUiMenu(std::move(list),
                        [=](RedavaRuntimeUiConfig &config) { config.flags = flags; }) {}
};

// One glyph found in the draw data, with the centre of its quad.
struct Glyph {
    char c;
    ImVec2 centre;
};

// A headless ImGui context of the given display size: the default font
// atlas built, every named key mapped to its own index, frames run without
// a renderer. Input goes through io.MousePos, io.MouseDown and
// io.KeysDown[io.KeyMap[key]] (1.87 and later: io.AddKeyEvent and friends).
class ImGuiFrames {
  public:
    ImGuiFrames(float width, float height) {
        context_ = ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char *pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        for (int key = 0; key < ImGuiKey_COUNT; key++) io.KeyMap[key] = key + 1;
    }
    ~ImGuiFrames() { ImGui::DestroyContext(context_); }

    void frame(Ui *ui, int count = 1) {
        for (int i = 0; i < count; i++) {
            ImGui::NewFrame();
            redava_runtime_ui_render_imgui(ui);
            ImGui::Render();
        }
    }
    // A click at the point: hover, press, release.
    void click(Ui *ui, ImVec2 at) {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = at;
        frame(ui);
        io.MouseDown[0] = true;
        frame(ui);
        io.MouseDown[0] = false;
        frame(ui);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    void key(Ui *ui, ImGuiKey key) {
        ImGuiIO &io = ImGui::GetIO();
        io.KeysDown[io.KeyMap[key]] = true;
        frame(ui);
        io.KeysDown[io.KeyMap[key]] = false;
        frame(ui);
    }

    // The window begun in the last frame whose name holds `part` (child
    // windows are named "parent/name_id"), or null.
    static ImGuiWindow *window(const char *part) {
        for (ImGuiWindow *w : GImGui->Windows)
            if (w->Active && strstr(w->Name, part)) return w;
        return nullptr;
    }

    // The last frame's text: glyph quads of every draw list in order, found
    // by their texture coordinates in the default font.
    static std::vector<Glyph> glyphs() {
        const ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
        std::vector<Glyph> out;
        ImDrawData *data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; l++) {
            const ImVector<ImDrawVert> &v = data->CmdLists[l]->VtxBuffer;
            for (int i = 0; i + 3 < v.Size; i++) {
                for (const ImFontGlyph &g : font->Glyphs) {
                    if (!g.Visible || v[i].uv.x != g.U0 || v[i].uv.y != g.V0 ||
                        v[i + 2].uv.x != g.U1 || v[i + 2].uv.y != g.V1)
                        continue;
                    out.push_back({(char)g.Codepoint, ImVec2((v[i].pos.x + v[i + 2].pos.x) / 2,
                                                             (v[i].pos.y + v[i + 2].pos.y) / 2)});
                    i += 3;
                    break;
                }
            }
        }
        return out;
    }
    static std::string text() {
        std::string s;
        for (const Glyph &g : glyphs()) s += g.c;
        return s;
    }

  private:
    ImGuiContext *context_;
};

TEST(RuntimeUiImgui, DesktopAndTouchLayoutsHaveThePartsSizes) {
    struct Case {
        const char *what;
        float width, height;
        unsigned flags;
        float window_w, window_h;
        float sections_w; // 0: single column
    } cases[] = {
        {"desktop 1280 x 720", 1280, 720, 0, 780, 672, 190},
        {"desktop 600 wide", 600, 720, 0, 552, 672, 0},
        {"touch 1920 x 1080", 1920, 1080, REDAVA_RUNTIME_UI_FLAG_TOUCH, 1866, 1026, 373},
        {"touch 800 x 1280", 800, 1280, REDAVA_RUNTIME_UI_FLAG_TOUCH, 760, 1240, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImGuiFrames imgui(c.width, c.height);
        Menu menu({runtime_ui_item("a", "Video", "a", 0), runtime_ui_item("b", "Sound", "b", 0)},
                  c.flags);
        imgui.frame(menu.ui, 2);
        ImGuiWindow *window = ImGuiFrames::window("##recomp-runtime-ui");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Size.x, c.window_w);
        EXPECT_EQ(window->Size.y, c.window_h);
        EXPECT_FLOAT_EQ(window->Pos.x, (c.width - c.window_w) / 2);
        ImGuiWindow *sections = ImGuiFrames::window("##sections");
        if (c.sections_w > 0) {
            ASSERT_NE(sections, nullptr);
            EXPECT_EQ(sections->Size.x, c.sections_w);
            EXPECT_NE(ImGuiFrames::window("##items"), nullptr);
            EXPECT_EQ(ImGuiFrames::window("##content"), nullptr);
        } else {
            EXPECT_EQ(sections, nullptr);
            EXPECT_NE(ImGuiFrames::window("##content"), nullptr);
            // Inside a section the single column offers "< Back".
            EXPECT_EQ(ImGuiFrames::text().find("<Back"), std::string::npos);
            redava_runtime_ui_enter_section(menu.ui, 0);
            imgui.frame(menu.ui);
            EXPECT_NE(ImGuiFrames::text().find("<Back"), std::string::npos);
        }
    }
}

TEST(RuntimeUiImgui, ToastAloneAtTheTopCentre) {
    ImGuiFrames imgui(1280, 720);
    Menu menu({runtime_ui_item("a", "Video", "a", 0)});
    redava_runtime_ui_close(menu.ui);
    redava_runtime_ui_set_toast(menu.ui, "Saved", "Slot 2");
    imgui.frame(menu.ui, 3);
    EXPECT_EQ(ImGuiFrames::window("##recomp-runtime-ui/"), nullptr);
    ImGuiWindow *main_window = ImGui::FindWindowByName("##recomp-runtime-ui");
    EXPECT_TRUE(main_window == nullptr || !main_window->Active);
    ImGuiWindow *toast = ImGui::FindWindowByName("##recomp-runtime-ui-toast");
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->Active);
    EXPECT_EQ(toast->Pos.y, 24.0f);
    EXPECT_NEAR(toast->Pos.x + toast->Size.x / 2, 640.0f, 0.5f);
    EXPECT_EQ(ImGuiFrames::text(), "SavedSlot2");

    // After a touch menu the toast takes the scaled metrics: 24 x 92 / 44
    // (window positions are whole pixels).
    ImGuiFrames touch(1920, 1080);
    Menu touch_menu({runtime_ui_item("a", "Video", "a", 0)}, REDAVA_RUNTIME_UI_FLAG_TOUCH);
    redava_runtime_ui_set_toast(touch_menu.ui, "Saved", "");
    touch.frame(touch_menu.ui, 3);
    toast = ImGui::FindWindowByName("##recomp-runtime-ui-toast");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->Pos.y, floorf(24.0f * 92 / 44));
}

TEST(RuntimeUiImgui, RangeRowsShowButtonsAndClicksGoThroughTheMenu) {
    ImGuiFrames imgui(1280, 720);
    Menu menu(
        {runtime_ui_item("audio.volume", "Audio", "audio.volume", REDAVA_RUNTIME_UI_RANGE, 0, 100,
                         5),
         runtime_ui_item("off.level", "Audio", "off.level", REDAVA_RUNTIME_UI_RANGE, 0, 100, 5),
         runtime_ui_item("input.gyro_sensitivity", "Audio", "input.gyro_sensitivity",
                         REDAVA_RUNTIME_UI_RANGE, 0, 400, 10)});
    menu.host.disabled = {"off.level"};
    menu.host.values = {{"audio.volume", 50}, {"off.level", 30}, {"input.gyro_sensitivity", 150}};
    imgui.frame(menu.ui, 2);
    std::vector<Glyph> glyphs = ImGuiFrames::glyphs();
    std::string text = ImGuiFrames::text();
    EXPECT_NE(text.find("1.50x"), std::string::npos) << text;
    EXPECT_NE(text.find("30"), std::string::npos) << text;
    // "-" and "+" for the two enabled ranges only, each right of its value.
    std::vector<Glyph> minus, plus;
    const size_t rows = text.find("audio.volume");
    ASSERT_NE(rows, std::string::npos) << text;
    for (const Glyph &g : std::vector<Glyph>(glyphs.begin() + rows, glyphs.end())) {
        if (g.c == '-') minus.push_back(g);
        if (g.c == '+') plus.push_back(g);
    }
    ASSERT_EQ(minus.size(), 2u) << text;
    ASSERT_EQ(plus.size(), 2u) << text;
    size_t fifty = text.find("50");
    ASSERT_NE(fifty, std::string::npos);
    EXPECT_LT(glyphs[fifty + 1].centre.x, minus[0].centre.x);
    EXPECT_LT(minus[0].centre.x, plus[0].centre.x);
    EXPECT_NEAR(glyphs[fifty].centre.y, plus[0].centre.y, 22.0f); // the same 44-high row

    imgui.click(menu.ui, plus[0].centre);
    EXPECT_EQ(menu.host.values["audio.volume"], 55);
    EXPECT_EQ(menu.host.log, std::vector<std::string>({"set audio.volume 55"}));
    EXPECT_STREQ(menu.ui->status, "Saved");
    imgui.click(menu.ui, minus[0].centre);
    imgui.click(menu.ui, minus[0].centre);
    EXPECT_EQ(menu.host.values["audio.volume"], 45);
    // The click's own frame already counts the new status down once.
    EXPECT_EQ(menu.ui->status_frames, 89);
    imgui.frame(menu.ui, 5);
    EXPECT_EQ(menu.ui->status_frames, 84);
}

TEST(RuntimeUiImgui, TextEntryEndsWithEscapeOrCommitsWithEnter) {
    ImGuiFrames imgui(1280, 720);
    Menu menu({runtime_ui_item("profile.name", "Profile", "profile.name", REDAVA_RUNTIME_UI_TEXT)});
    imgui.frame(menu.ui);
    EXPECT_NE(ImGuiFrames::text().find("(notset)"), std::string::npos) << ImGuiFrames::text();

    redava_runtime_ui_enter_section(menu.ui, 0);
    redava_runtime_ui_handle_input(menu.ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT, 1, 0);
    ASSERT_TRUE(redava_runtime_ui_wants_text_input(menu.ui));
    imgui.frame(menu.ui, 3);
    EXPECT_NE(GImGui->ActiveId, 0u);
    ImGui::GetIO().AddInputCharacter('X');
    imgui.frame(menu.ui);
    imgui.key(menu.ui, ImGuiKey_Escape);
    EXPECT_FALSE(redava_runtime_ui_wants_text_input(menu.ui));
    EXPECT_TRUE(menu.host.log.empty());

    redava_runtime_ui_handle_input(menu.ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT, 1, 0);
    imgui.frame(menu.ui, 3);
    for (char c : std::string("Ayla")) ImGui::GetIO().AddInputCharacter(c);
    imgui.frame(menu.ui);
    imgui.key(menu.ui, ImGuiKey_Enter);
    EXPECT_FALSE(redava_runtime_ui_wants_text_input(menu.ui));
    EXPECT_EQ(menu.host.log, std::vector<std::string>({"text profile.name Ayla"}));
    imgui.frame(menu.ui);
    EXPECT_NE(ImGuiFrames::text().find("Ayla"), std::string::npos);
}

TEST(RuntimeUiImgui, NothingWithoutAContextOrMenu) {
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    Menu menu({runtime_ui_item("a", "Video", "a", 0)});
    redava_runtime_ui_set_status(menu.ui, "Ready");
    redava_runtime_ui_render_imgui(menu.ui);
    EXPECT_EQ(menu.ui->status_frames, 180);
    ImGuiFrames imgui(1280, 720);
    ImGui::NewFrame();
    redava_runtime_ui_render_imgui(nullptr);
    ImGui::Render();
    EXPECT_EQ(ImGui::FindWindowByName("##recomp-runtime-ui"), nullptr);
}

// One real frame through the shared backends: the backdrop (alpha 150 by
// default) darkens the cleared (204, 102, 51) outside the menu's window.
TEST(RuntimeUiImgui, BackdropDarkensARealFramebuffer) {
    TempDir dir;
    ChildOptions options;
    options.cwd = dir.path();
    const char *asan = getenv("ASAN_OPTIONS");
    // The graphics libraries keep allocations past exit.
    options.set = {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
    options.unset = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    options.time_limit_seconds = 120;
    ChildRun run = run_child({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                              kBuild + "/tests/corvath_runtime_ui_imgui_probe"},
                             options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(sscanf(run.out.c_str(), "corner %d %d %d", &r, &g, &b), 3) << run.out;
    const int clear[3] = {204, 102, 51}, got[3] = {r, g, b};
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], clear[i] * (255 - 150) / 255.0, 1.0) << i;
}

} // namespace
