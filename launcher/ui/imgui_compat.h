// A thin layer over Dear ImGui 1.86 (Debian's) for the calls whose form
// changed in later releases, so that code drawing with ImGui names one
// function and a move to a newer ImGui changes only this file. This is the
// only place that knows which ImGui version the launcher is built against;
// each shim names the newer call it stands in for.
#pragma once

#include <imgui.h>
#include <stdint.h>

// IMGUI_CHECKVERSION() against the headers the program was built with
// (1.86); the newer releases' data layout is not expected.
void ui_check_version(void);

// Whether the named key went down this frame (with the key's repeats when
// `repeat` is set). 1.86 keeps named keys in io.KeyMap, so the key is mapped
// to its index first; from 1.87 on this is ImGui::IsKeyPressed(key, repeat).
bool ui_key_pressed(ImGuiKey key, bool repeat = true);

// Gamepad buttons as the screens ask for them (1.87's ImGuiKey_Gamepad*).
// 1.86 feeds its navigation inputs from one pad only, so the frame loop
// hands over the buttons held on every connected pad (SDL game controller
// button numbers as bits) once per frame, and a button counts as pressed on
// the frame it goes down.
void ui_gamepad_feed(uint32_t held_mask);
bool ui_gamepad_button_pressed(int sdl_button);

// The navigation cursor stays visible even after the mouse moved (1.91.4's
// ImGuiConfigFlags_NavCursorVisibleAlways / io.ConfigNavCursorVisibleAlways).
// Switched on once; call ui_keep_nav_cursor_visible after every NewFrame.
void ui_set_nav_cursor_always_visible(bool on);
void ui_keep_nav_cursor_visible(void);

// The mouse position in display units (1.87's io.AddMousePosEvent). Call it
// after the platform backend's new frame: in 1.86 that call sets
// io.MousePos from SDL's own state, and the position given here replaces it.
void ui_feed_mouse_pos(float x, float y);

// ImGui::ProgressBar with 1.90.6's indeterminate form: a negative fraction
// (minus the current time, for example) draws a band that moves across the
// bar's frame; zero and above draw the ordinary bar.
void ui_progress_bar(float fraction, const ImVec2 &size, const char *overlay = nullptr);

// Hover delays of 1.89 (ImGuiHoveredFlags_DelayNormal, _ForTooltip): the
// last item counts as hovered once it has been hovered for the delay
// without a break. ImGuiHoveredFlags_AllowWhenDisabled exists in 1.86 and
// can be passed in `flags` as it is.
enum UiHoverDelay {
    kUiHoverDelayNone = 0,
    kUiHoverDelayNormal = 1, // 0.40 s
    kUiHoverForTooltip = 2,  // 0.15 s
};
bool ui_is_item_hovered(ImGuiHoveredFlags flags, UiHoverDelay delay);
float ui_hover_delay_seconds(UiHoverDelay delay);

// A child window as tall as its content (1.90's ImGuiChildFlags_AutoResizeY):
// each child is as tall as its content was on the last frame (one line on
// its first). Pairs with ui_end_child_auto; width 0 fills the line.
bool ui_begin_child_auto(const char *id, float width, ImGuiWindowFlags flags = 0);
void ui_end_child_auto(void);

// 1.91's ImGuiCol_TextLink: the colour links are drawn in (the launcher
// sets its accent colour, palette entry 10).
void ui_set_text_link_color(const ImVec4 &color);
// 1.91's TextLink: underlined text in the link colour with the hand cursor
// while hovered; true when clicked.
bool ui_text_link(const char *label);
// 1.91's TextLinkOpenURL: a link that opens `url` (null: the label) when
// clicked; only http:// and https:// addresses are opened.
bool ui_text_link_open_url(const char *label, const char *url = nullptr);
// Opens an http:// or https:// address in the desktop's browser; 1 when it
// was handed over, 0 for any other address or a failure.
int ui_open_url(const char *url);
// 1.91.1's io.PlatformOpenInShellFn for folders: the folder opens in the
// desktop's file manager through a file:// address (never a shell); 1 when
// it was handed over.
int ui_open_folder(const char *path);
// The file:// address of an absolute path, with every byte outside the
// unreserved set and '/' percent-encoded; 0 when it does not fit or the
// path is not absolute.
int ui_file_url(const char *path, char *url, int url_size);

// 1.89.x's ImFontConfig::RasterizerDensity for the default font: the atlas
// is built at `font_size` x `scale` pixels and io.FontGlobalScale is
// 1 / `scale`, so text keeps its layout size and is sharp on a dense
// display. Rebuilds the renderer's font texture when one exists.
void ui_build_default_font(float font_size, float scale);

// Names of newer releases.
constexpr ImGuiCol kUiColNavCursor = ImGuiCol_NavHighlight; // 1.91.4's ImGuiCol_NavCursor
constexpr ImGuiInputTextFlags kUiInputTextFlagsCallbackEdit = ImGuiInputTextFlags_CallbackEdit;
static_assert(ImGuiInputTextFlags_CallbackEdit == (1 << 19), "1.86's CallbackEdit bit");

// Characters: 1.86 is built with 16-bit ImWchar here, so nothing above
// U+FFFF can be drawn. The colour-emoji sprites take private-use code
// points from this base (U+F0000 in a build with 32-bit characters).
constexpr bool kUiWideCharacters = sizeof(ImWchar) >= 4;
constexpr unsigned kUiEmojiSpriteBase = kUiWideCharacters ? 0xF0000u : 0xE000u;
