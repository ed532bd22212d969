// The ImGui compatibility layer on a headless ImGui context (no renderer):
// hover delays, children that grow with their content, gamepad presses,
// the density-scaled default font and the addresses links and folders
// open with.
#include "launcher/ui/imgui_compat.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string.h>
#include <string>

namespace {

// An ImGui context that can run frames without a renderer.
class HeadlessImGui : public ::testing::Test {
  protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 0.1f;
        unsigned char *pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // One frame with a window holding a button at its top left; answers
    // ui_is_item_hovered for the button.
    bool frame_with_button(UiHoverDelay delay) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Button("target", ImVec2(100, 40));
        const bool hovered = ui_is_item_hovered(0, delay);
        ImGui::End();
        ImGui::EndFrame();
        return hovered;
    }
};

TEST_F(HeadlessImGui, HoverDelaysWaitForTheirTime) {
    // Frames of 1/8 s: the plain hover counts at once, the tooltip delay
    // (0.15 s) two frames later, the normal one (0.40 s) four frames later.
    ImGui::GetIO().DeltaTime = 0.125f;
    struct {
        UiHoverDelay delay;
        int frames_after_plain;
    } cases[] = {{kUiHoverDelayNone, 0}, {kUiHoverForTooltip, 2}, {kUiHoverDelayNormal, 4}};
    int plain = 0;
    for (const auto &c : cases) {
        // The mouse leaves and comes back: the timer starts again.
        ImGui::GetIO().MousePos = ImVec2(600, 400);
        frame_with_button(c.delay);
        frame_with_button(c.delay);
        ImGui::GetIO().MousePos = ImVec2(30, 20);
        int first = 0;
        for (int frame = 1; frame <= 12 && first == 0; ++frame)
            if (frame_with_button(c.delay)) first = frame;
        ASSERT_NE(first, 0) << "delay " << c.delay;
        if (c.delay == kUiHoverDelayNone) plain = first;
        EXPECT_EQ(first - plain, c.frames_after_plain) << "delay " << c.delay;
    }
}

TEST_F(HeadlessImGui, AutoChildTakesItsContentHeightFromTheLastFrame) {
    float heights[3] = {};
    for (float &height : heights) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 460));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        ui_begin_child_auto("list", 0.0f);
        for (int i = 0; i < 6; ++i) ImGui::Text("line %d", i);
        ui_end_child_auto();
        height = ImGui::GetItemRectSize().y;
        ImGui::End();
        ImGui::EndFrame();
    }
    // A child without a border has no padding: six lines and the five gaps
    // between them.
    const float content = 6 * ImGui::GetTextLineHeight() + 5 * ImGui::GetStyle().ItemSpacing.y;
    EXPECT_NE(heights[0], content) << "the first frame knows no content yet";
    EXPECT_FLOAT_EQ(heights[1], content);
    EXPECT_FLOAT_EQ(heights[2], content);
}

// A child scrolled out of its window's view (ImGui hides it and skips its
// items) is measured all the same: the page keeps its length under the
// scroll bar, and the child its height when it comes into view.
TEST_F(HeadlessImGui, AutoChildOutOfViewKeepsItsContentHeight) {
    float heights[3] = {}, page = 0.0f;
    for (float &height : heights) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 460));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Dummy(ImVec2(10.0f, 1000.0f));
        ui_begin_child_auto("below", 0.0f);
        for (int i = 0; i < 6; ++i) ImGui::Text("line %d", i);
        ui_end_child_auto();
        height = ImGui::GetItemRectSize().y;
        page = ImGui::GetCursorPosY();
        ImGui::End();
        ImGui::EndFrame();
    }
    const float content = 6 * ImGui::GetTextLineHeight() + 5 * ImGui::GetStyle().ItemSpacing.y;
    EXPECT_FLOAT_EQ(heights[1], content);
    EXPECT_FLOAT_EQ(heights[2], content);
    EXPECT_GT(page, 1000.0f + content);
}

TEST_F(HeadlessImGui, DefaultFontIsBuiltAtTheDisplayDensity) {
    for (float scale : {1.0f, 2.0f, 1.5f}) {
        ui_build_default_font(18.0f, scale);
        ImGuiIO &io = ImGui::GetIO();
        ASSERT_EQ(io.Fonts->Fonts.Size, 1);
        EXPECT_FLOAT_EQ(io.Fonts->Fonts[0]->FontSize, 18.0f * scale);
        EXPECT_FLOAT_EQ(io.FontGlobalScale, 1.0f / scale);
        EXPECT_TRUE(io.Fonts->IsBuilt());
    }
}

TEST_F(HeadlessImGui, TextLinkIsClickedAndShowsTheHand) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(12, 10);
    bool clicked[3] = {};
    ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
    for (int frame = 0; frame < 3; ++frame) {
        io.MouseDown[0] = frame == 1; // pressed on the second frame, released on the third
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        clicked[frame] = ui_text_link("Open the page");
        ImGui::End();
        cursor = ImGui::GetMouseCursor();
        ImGui::EndFrame();
    }
    EXPECT_FALSE(clicked[0]);
    EXPECT_FALSE(clicked[1]);
    EXPECT_TRUE(clicked[2]) << "a click is a press and a release over the link";
    EXPECT_EQ(cursor, ImGuiMouseCursor_Hand);
}

TEST_F(HeadlessImGui, NavigationCursorStaysVisibleOnlyWhenAsked) {
    for (bool always : {false, true}) {
        ui_set_nav_cursor_always_visible(always);
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = ImVec2(5, 5);
        ImGui::NewFrame();
        ImGui::EndFrame();
        io.MousePos = ImVec2(50, 60); // moving the mouse hides the cursor
        ImGui::NewFrame();
        ui_keep_nav_cursor_visible();
        EXPECT_EQ(ImGui::GetCurrentContext()->NavDisableHighlight, !always) << always;
        ImGui::EndFrame();
    }
    ui_set_nav_cursor_always_visible(false);
}

// Return and keypad Enter press a button the arrow keys focused, as Space
// does; a text field being edited keeps its Return.
TEST(ImGuiCompat, EnterPressesTheFocusedButtonAsSpaceDoes) {
    const int kSpace = 1, kEnter = 2, kPadEnter = 3, kDown = 4;
    const struct {
        const char *name;
        int key;
        bool editing;
        bool pressed; // the button
    } cases[] = {
        {"Space", kSpace, false, true},
        {"Return", kEnter, false, true},
        {"keypad Enter", kPadEnter, false, true},
        {"Return while a text field is edited", kEnter, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 0.1f;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        io.KeyMap[ImGuiKey_Space] = kSpace;
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_KeyPadEnter] = kPadEnter;
        io.KeyMap[ImGuiKey_DownArrow] = kDown;
        unsigned char *pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        char text[16] = "";
        bool pressed = false, entered = false;
        for (int frame = 0; frame < 6; ++frame) {
            // Down moves the ring from the field to the button on the second
            // frame; the key goes down on the fifth.
            io.KeysDown[kDown] = !c.editing && frame == 1;
            io.KeysDown[c.key] = frame == 4;
            ImGui::NewFrame();
            ui_nav_enter_activates();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
            if (c.editing && frame == 0) ImGui::SetKeyboardFocusHere();
            entered |= ImGui::InputText("##field", text, sizeof(text),
                                        ImGuiInputTextFlags_EnterReturnsTrue);
            pressed |= ImGui::Button("target", ImVec2(100, 40));
            ImGui::End();
            ImGui::EndFrame();
        }
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(entered, c.editing) << "the field keeps its Return";
        ImGui::DestroyContext();
    }
}

TEST(ImGuiCompat, GamepadButtonsCountOnTheFrameTheyGoDown) {
    const int start = 6, east = 1;
    ui_gamepad_feed(0);
    ui_gamepad_feed(1u << start);
    EXPECT_TRUE(ui_gamepad_button_pressed(start));
    EXPECT_FALSE(ui_gamepad_button_pressed(east));
    ui_gamepad_feed(1u << start | 1u << east); // start still held
    EXPECT_FALSE(ui_gamepad_button_pressed(start));
    EXPECT_TRUE(ui_gamepad_button_pressed(east));
    ui_gamepad_feed(0);
    EXPECT_FALSE(ui_gamepad_button_pressed(east));
    EXPECT_FALSE(ui_gamepad_button_pressed(-1));
    EXPECT_FALSE(ui_gamepad_button_pressed(40));
}

TEST(ImGuiCompat, FolderAddressesAreFileUrlsWithEscapedBytes) {
    char url[64];
    ASSERT_EQ(ui_file_url("/home/a b/Mods#1/ü", url, sizeof(url)), 1);
    EXPECT_STREQ(url, "file:///home/a%20b/Mods%231/%C3%BC");
    EXPECT_EQ(ui_file_url("relative/dir", url, sizeof(url)), 0);
    EXPECT_EQ(ui_file_url(nullptr, url, sizeof(url)), 0);
    char small[12];
    EXPECT_EQ(ui_file_url("/home/long", small, sizeof(small)), 0) << "never cut";
    EXPECT_STREQ(small, "");
}

TEST(ImGuiCompat, OnlyWebAddressesAreOpened) {
    // Refused before the desktop is asked (no SDL here).
    for (const char *url :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "HTTP:/x", "", "httpx://a"})
        EXPECT_EQ(ui_open_url(url), 0) << url;
    EXPECT_EQ(ui_open_url(nullptr), 0);
}

} // namespace
