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

// Colour-emoji sprites live at private-use code points the font atlas can
// hold. 1.86 is built with 16-bit characters here, so nothing above U+FFFF
// can be drawn and the sprites use the Basic Multilingual Plane's
// private-use area, U+E000 + index, with room for kUiSpriteCodepointCount
// sprites; a build with 32-bit characters uses plane 15, U+F0000 + index.
constexpr bool kUiWideCharacters = sizeof(ImWchar) >= 4;
constexpr ImWchar kUiSpriteCodepointBase =
    static_cast<ImWchar>(kUiWideCharacters ? 0xF0000u : 0xE000u);
constexpr int kUiSpriteCodepointCount = kUiWideCharacters ? 0xFFFFE - 0xF0000 : 0xF900 - 0xE000;
// The code point of sprite `index`, or 0 when the index has none.
ImWchar ui_sprite_codepoint(int index);

// Glyph ranges from 32-bit code point pairs (first, last; inclusive): the
// pairs the 16-bit characters can hold are appended to `out` with the 0 end
// mark; pairs beyond U+FFFF are left out, and one that crosses it is cut.
// False (and `out` left empty) when no pair remains.
bool ui_glyph_ranges(const ImU32 *pairs, int pair_count, ImVector<ImWchar> *out);

// Text links: 1.86 has no colour slot for them, so their colour is kept here
// (ui_set_text_link_color below sets it).
ImVec4 ui_text_link_color(void);

// Fonts drawn sharp at a UI scale (pixels per layout unit). 1.86 has no
// rasterizer density, so a font is rasterised at size x density and every
// font is drawn at 1 / density (io.FontGlobalScale): text keeps its layout
// size and gets `density` pixels per unit.
float ui_font_raster_size(float size_pixels, float density);
void ui_set_font_density(float density);
// The sprite glyphs (kUiSpriteCodepointBase on) are added in layout units
// (their rectangle's pixels, offset and advance); to be drawn at that layout
// size under a density their geometry is scaled by `density` once the atlas
// is built. Rebuilds the font's lookup table.
void ui_scale_sprite_glyphs(ImFont *font, float density);

// Whether the last item holds the keyboard or gamepad focus with the
// navigation cursor shown (as ImGui shows its own focus highlight): 1.86
// gives a newly shown window's first item the focus without showing it.
bool ui_item_nav_focused(void);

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

// Keyboard navigation of later releases: Return and keypad Enter activate
// the focused item as Space does (a button is pressed, a check box ticked).
// 1.86 reads Return only as a text-input request, which a button ignores,
// and keypad Enter not at all. An item being edited (a text field with the
// keyboard) keeps the key for itself. Call after every NewFrame.
void ui_nav_enter_activates(void);

// Escape where ImGui has nothing left to leave (no item being edited, no
// menu layer, child window or popup it closes itself): 1.86 then drops the
// keyboard focus, so the ring vanishes and the arrow keys start from
// nowhere. ui_nav_note_focus, called before every NewFrame, notes the
// focus; ui_nav_keep_focus_on_escape, after it, puts the focus back with
// the ring shown. ui_nav_escape_take then answers true once in that frame,
// for the screen to take the Escape as its own step back (a dialog's
// cancel, a page's Back).
void ui_nav_note_focus(void);
void ui_nav_keep_focus_on_escape(void);
bool ui_nav_escape_take(void);

// The keyboard focus as it stands (an item of a window, possibly none), to
// be put back later in the same ImGui context: ui_nav_focus_restore rings
// the item again and scrolls it into its window's view; false, with the
// focus left as it was, when the focus noted none or the context changed.
struct UiNavFocus {
    const void *context = nullptr;
    ImGuiID id = 0;
    void *window = nullptr;
    ImVec2 min, max; // the item's rectangle in its window's content
};
UiNavFocus ui_nav_focus_now(void);
bool ui_nav_focus_restore(const UiNavFocus &focus);

// Keyboard focus for a page drawn anew in the current window: the focus
// goes to the first item the window draws from here on (in 1.86 it stays
// on the id of the item that changed the page, which the new page does
// not draw, so no ring shows and the arrow keys start from nowhere). The
// ring stays shown or hidden as it was: it shows on the new page's first
// item when the keyboard changed the page, and not after a mouse click.
// The focus lands at the next frame.
void ui_nav_focus_first_item(void);
// The child windows of the current window forget the item they last held
// the focus on: a child that another page drew too (the same id) would
// take the focus back to an item this page does not draw when it is
// entered, and the ring would vanish.
void ui_nav_forget_child_focus(void);

// Keyboard and pad navigation in scrolled windows, as later releases have
// it. A focus that lands on an item out of view (a child window entered
// with Space, a page or dialog opened) scrolls the item into view while
// the ring shows. An Up, Down, Page Up or Page Down that finds no item
// while the window the ring moves in can scroll that way, with a child
// window beyond its view that may hold items, scrolls the window on (half
// its height a frame) and tries again: 1.86 leaves the items of a
// flattened child that lie out of view out of its search, and a child
// window wholly out of view is no stop at all. When nothing comes into
// reach the window goes back to where it was, the ring in view. Call once
// a frame, after every window of the frame was drawn.
void ui_nav_follow_out_of_view(void);

// Puts the keyboard focus, with the ring shown, on the last item drawn
// and scrolls it into view (1.86's internal SetFocusID with ScrollToItem),
// as the arrow keys would have moved it there.
void ui_nav_focus_last_item(void);
// Whether the last item was activated this frame from the keyboard or a
// pad (Space, Return, keypad Enter, the pad's A), not by the mouse.
bool ui_item_nav_activated(void);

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
// its first), scrolled out of view or not: its items are laid out while
// ImGui hides it. Pairs with ui_end_child_auto; width 0 fills the line;
// `border` draws the child's frame (and gives it the style's padding).
bool ui_begin_child_auto(const char *id, float width, ImGuiWindowFlags flags = 0,
                         bool border = false);
void ui_end_child_auto(void);
// ImGui::EndChild, for children begun with ImGuiWindowFlags_NavFlattened
// too (the arrow keys pass through such a child as if its items stood in
// its parent): the parent then counts as holding the child's items, as
// later releases have it. ui_end_child_auto ends with it.
void ui_end_child(void);
// The same with a border (1.90's ImGuiChildFlags_Borders |
// ImGuiChildFlags_AutoResizeY); the border's padding is part of the height.
bool ui_begin_child_auto_bordered(const char *id, float width, ImGuiWindowFlags flags = 0);

// 1.91's ImGuiCol_TextLink: the colour links are drawn in (the launcher
// sets its accent colour, palette entry 10).
void ui_set_text_link_color(const ImVec4 &color);
// 1.91's TextLink: underlined text in the link colour with the hand cursor
// while hovered; true when clicked.
bool ui_text_link(const char *label);
// 1.91's TextLinkOpenURL: a link that opens `url` (null: the label) when
// clicked. Only http:// and https:// addresses are links: with any other
// address the label is drawn as plain text and nothing can open it. The
// label is drawn as written (outside texts: a "##" in it shows); its id is
// the label's within the current ID stack.
bool ui_text_link_open_url(const char *label, const char *url = nullptr);
// Opens an http:// or https:// address in the desktop's browser; 1 when it
// was handed over, 0 for any other address or a failure.
int ui_open_url(const char *url);
// 1.91.1's io.PlatformOpenInShellFn for folders: the folder opens in the
// desktop's file manager through a file:// address (never a shell); 1 when
// it was handed over.
int ui_open_folder(const char *path);
// The same for a file:// address the caller built (SDL 3's SDL_OpenURL
// with SDL_GetError): 1 when it was handed over, else 0 with the system's
// reason in `reason` (empty when it gave none, or for another scheme).
int ui_open_folder_url(const char *url, char *reason, int reason_size);
// The file:// address of an absolute path, with every byte outside the
// unreserved set and '/' percent-encoded; 0 when it does not fit or the
// path is not absolute.
int ui_file_url(const char *path, char *url, int url_size);

// 1.89.x's ImFontConfig::RasterizerDensity for the default font: the atlas
// is built at `font_size` x `scale` pixels and io.FontGlobalScale is
// 1 / `scale`, so text keeps its layout size and is sharp on a dense
// display. Rebuilds the renderer's font texture when one exists.
void ui_build_default_font(float font_size, float scale);

// Writes an item's text to the text log the way ImGui logs its own labels:
// at the item's line (`at`, where the text is drawn), inside the decoration
// the item set ("[ ]" for a button, "{ }" for a combo's preview), and whole
// (a "##" in it is not an id). For items drawn with an empty label and their
// text laid over them. 1.86 has this as the internal
// ImGui::LogRenderedText; no release makes it public.
void ui_log_item_text(const ImVec2 &at, const char *text);

// Names of newer releases.
constexpr ImGuiCol kUiColNavCursor = ImGuiCol_NavHighlight; // 1.91.4's ImGuiCol_NavCursor
constexpr ImGuiInputTextFlags kUiInputTextFlagsCallbackEdit = ImGuiInputTextFlags_CallbackEdit;
static_assert(ImGuiInputTextFlags_CallbackEdit == (1 << 19), "1.86's CallbackEdit bit");
