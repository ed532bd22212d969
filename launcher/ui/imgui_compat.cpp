// The ImGui compatibility layer: see imgui_compat.h.
#include "launcher/ui/imgui_compat.h"

#include "launcher/launcher_platform.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>
#include <math.h>
#include <string.h>
#include <unordered_map>
#include <vector>

namespace {

uint32_t s_pad_held = 0;
uint32_t s_pad_pressed = 0;
bool s_nav_always = false;
ImVec4 s_link_color(0.4f, 0.7f, 1.0f, 1.0f);

// The hover timer of ui_is_item_hovered.
ImGuiID s_hover_id = 0;
int s_hover_frame = -1;
double s_hover_start = 0.0;

// Content heights of the auto-sized children, by id, from the last frame.
std::unordered_map<ImGuiID, float> s_child_heights;
std::vector<ImGuiID> s_child_stack;

} // namespace

void ui_check_version(void) {
    static_assert(IMGUI_VERSION_NUM == 18600, "the launcher is written against Dear ImGui 1.86");
    IMGUI_CHECKVERSION();
}

bool ui_key_pressed(ImGuiKey key, bool repeat) {
    const int index = ImGui::GetKeyIndex(key);
    // An unmapped key (-1) is never pressed.
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
}

ImWchar ui_sprite_codepoint(int index) {
    if (index < 0 || index >= kUiSpriteCodepointCount) return 0;
    return (ImWchar)(kUiSpriteCodepointBase + index);
}

bool ui_glyph_ranges(const ImU32 *pairs, int pair_count, ImVector<ImWchar> *out) {
    out->clear();
    constexpr ImU32 kLast = (ImU32)(ImWchar)~0u;
    for (int i = 0; pairs && i < pair_count; i++) {
        const ImU32 first = pairs[2 * i], last = pairs[2 * i + 1];
        if (first == 0 || first > last || first > kLast) continue;
        out->push_back((ImWchar)first);
        out->push_back((ImWchar)(last > kLast ? kLast : last));
    }
    if (out->empty()) return false;
    out->push_back(0);
    return true;
}

ImVec4 ui_text_link_color(void) {
    return s_link_color;
}

float ui_font_raster_size(float size_pixels, float density) {
    return size_pixels * (density > 0.0f ? density : 1.0f);
}

void ui_set_font_density(float density) {
    ImGui::GetIO().FontGlobalScale = 1.0f / (density > 0.0f ? density : 1.0f);
}

void ui_scale_sprite_glyphs(ImFont *font, float density) {
    if (!font || density <= 0.0f) return;
    for (ImFontGlyph &glyph : font->Glyphs) {
        if (glyph.Codepoint < kUiSpriteCodepointBase ||
            glyph.Codepoint >= (unsigned)kUiSpriteCodepointBase + kUiSpriteCodepointCount)
            continue;
        glyph.X0 *= density;
        glyph.Y0 *= density;
        glyph.X1 *= density;
        glyph.Y1 *= density;
        glyph.AdvanceX *= density;
    }
    font->BuildLookupTable();
}

// The navigation state is internal in 1.86.
bool ui_item_nav_focused(void) {
    return ImGui::IsItemFocused() && !ImGui::GetCurrentContext()->NavDisableHighlight;
}

void ui_gamepad_feed(uint32_t held_mask) {
    s_pad_pressed = held_mask & ~s_pad_held;
    s_pad_held = held_mask;
}

bool ui_gamepad_button_pressed(int sdl_button) {
    return sdl_button >= 0 && sdl_button < 32 && (s_pad_pressed >> sdl_button & 1u) != 0;
}

void ui_set_nav_cursor_always_visible(bool on) {
    s_nav_always = on;
}

void ui_keep_nav_cursor_visible(void) {
    // 1.86 hides the cursor whenever the mouse moves; clearing the flag each
    // frame keeps it drawn.
    if (s_nav_always && ImGui::GetCurrentContext())
        ImGui::GetCurrentContext()->NavDisableHighlight = false;
}

void ui_nav_enter_activates(void) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!g || !(g->IO.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard)) return;
    if (!ui_key_pressed(ImGuiKey_Enter, false) && !ui_key_pressed(ImGuiKey_KeyPadEnter, false))
        return;
    // The conditions under which NewFrame reads Space as an activation.
    if (g->ActiveId != 0 || g->NavId == 0 || g->NavDisableHighlight || g->NavWindowingTarget ||
        !g->NavWindow || (g->NavWindow->Flags & ImGuiWindowFlags_NoNavInputs))
        return;
    // Space's activation (a button reads the "down" and "pressed" ids) with
    // Return's text-input request kept, so a focused text field or slider
    // still starts editing as Return starts it.
    g->NavActivateId = g->NavActivateDownId = g->NavActivatePressedId = g->NavId;
    g->NavActivateInputId = g->NavId;
    g->NavActivateFlags = ImGuiActivateFlags_PreferInput;
}

namespace {

// The focus before this frame's NewFrame, and an Escape it went unused by.
struct NotedFocus {
    ImGuiID id = 0, scope = 0;
    ImGuiWindow *window = nullptr;
    ImGuiNavLayer layer = ImGuiNavLayer_Main;
    ImRect rect;
    bool editing = false;
};
NotedFocus s_noted;
bool s_escape_unused = false;

} // namespace

void ui_nav_note_focus(void) {
    const ImGuiContext *g = ImGui::GetCurrentContext();
    s_noted = NotedFocus();
    if (!g || !g->NavWindow) return;
    s_noted.id = g->NavId;
    s_noted.scope = g->NavFocusScopeId;
    s_noted.window = g->NavWindow;
    s_noted.layer = g->NavLayer;
    s_noted.rect = g->NavWindow->NavRectRel[g->NavLayer];
    s_noted.editing = g->ActiveId != 0;
}

void ui_nav_keep_focus_on_escape(void) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    s_escape_unused = false;
    if (!g || !(g->IO.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard)) return;
    if (!ui_key_pressed(ImGuiKey_Escape, false) || s_noted.editing) return;
    // A dialog (a popup ImGui leaves open) answers Escape itself.
    if (g->OpenPopupStack.Size > 0) return;
    // ImGui's own steps (out of a child window, a menu layer or a popup)
    // leave a focus; only the top level's Escape drops it. A step out of a
    // flattened child lands on that child, which 1.86 registers in its
    // parent as no item (no ring shows there): the step goes on out of the
    // window holding it, and ends as the top level's when that is the top.
    bool top = false;
    for (ImGuiWindow *left = s_noted.window;
         g->NavId != 0 && left && (left->Flags & ImGuiWindowFlags_NavFlattened) &&
         g->NavWindow == left->ParentWindow && g->NavId == left->ChildId;) {
        ImGuiWindow *holder = left->ParentWindow;
        ImGuiWindow *outer = holder->ParentWindow;
        if (!outer || !(holder->Flags & ImGuiWindowFlags_ChildWindow)) {
            top = true;
            break;
        }
        ImGui::FocusWindow(outer);
        ImGui::SetNavID(holder->ChildId, ImGuiNavLayer_Main, 0,
                        ImGui::WindowRectAbsToRel(outer, holder->Rect()));
        left = holder;
    }
    if (!top && (g->NavId != 0 || (s_noted.id != 0 && g->NavWindow != s_noted.window))) return;
    s_escape_unused = true;
    if (s_noted.id == 0 || !s_noted.window) return;
    ImGui::FocusWindow(s_noted.window);
    ImGui::SetNavID(s_noted.id, s_noted.layer, s_noted.scope, s_noted.rect);
    g->NavDisableHighlight = false;
    g->NavDisableMouseHover = g->NavMousePosDirty = true;
}

bool ui_nav_escape_take(void) {
    const bool unused = s_escape_unused;
    s_escape_unused = false;
    return unused;
}

UiNavFocus ui_nav_focus_now(void) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    UiNavFocus focus;
    if (!g || !g->NavWindow || g->NavId == 0) return focus;
    focus.context = g;
    focus.id = g->NavId;
    focus.window = g->NavWindow;
    const ImRect &rect = g->NavWindow->NavRectRel[g->NavLayer];
    focus.min = rect.Min;
    focus.max = rect.Max;
    return focus;
}

bool ui_nav_focus_restore(const UiNavFocus &focus) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!g || focus.context != g || focus.id == 0 || !focus.window) return false;
    ImGuiWindow *window = static_cast<ImGuiWindow *>(focus.window);
    if (g->WindowsById.GetVoidPtr(window->ID) != window) return false;
    ImGui::FocusWindow(window);
    const ImRect rect(focus.min, focus.max);
    ImGui::SetNavID(focus.id, ImGuiNavLayer_Main, 0, rect);
    // The rectangle is kept in content units: in view once the window's
    // scroll shows it (the window keeps another page's scroll meanwhile).
    ImGui::ScrollToRectEx(window, ImGui::WindowRectRelToAbs(window, rect), ImGuiScrollFlags_None);
    return true;
}

void ui_nav_focus_first_item(void) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    ImGuiWindow *window = g ? g->CurrentWindow : nullptr;
    if (!window || !(g->IO.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard)) return;
    // Neither call touches NavDisableHighlight: the ring keeps its state.
    ImGui::FocusWindow(window);
    ImGui::NavInitWindow(window, true);
}

namespace {

// The focus the last frame ended with, for ui_nav_follow_out_of_view.
ImGuiID s_followed_nav_id = 0;
// The window a search beyond the view scrolls, and where it stood before.
ImGuiID s_reveal_window = 0;
float s_reveal_from = 0.0f;

bool is_descendant(const ImGuiWindow *window, const ImGuiWindow *ancestor) {
    for (const ImGuiWindow *up = window->ParentWindow; up; up = up->ParentWindow)
        if (up == ancestor) return true;
    return false;
}

// Whether a child window drawn this frame inside `view` may hold items
// the search in direction `dir` (Up or Down) did not reach because they
// lie beyond the view: a flattened child with items that reaches past the
// view's edge, or a child of its own wholly past it (drawn hidden, it
// does not count as an item of its parent).
bool items_beyond(ImGuiWindow *view, ImGuiDir dir) {
    const ImRect seen = view->InnerClipRect;
    ImGuiContext &g = *ImGui::GetCurrentContext();
    for (ImGuiWindow *child : g.Windows) {
        if (!child->Active || child == view || !is_descendant(child, view)) continue;
        const ImRect box = child->Rect();
        if (child->RootWindowForNav == view) {
            const bool past = dir == ImGuiDir_Down ? box.Max.y > seen.Max.y + 1.0f
                                                   : box.Min.y < seen.Min.y - 1.0f;
            if (past && (child->DC.NavLayersActiveMaskNext & 1)) return true;
        } else if (child->ParentWindow->RootWindowForNav == view) {
            const bool past =
                dir == ImGuiDir_Down ? box.Min.y >= seen.Max.y : box.Max.y <= seen.Min.y;
            if (past) return true;
        }
    }
    return false;
}

// The search of this frame's move found nothing where items may lie out of
// view: scrolls on and sends the move again (see ui_nav_follow_out_of_view).
void reveal_beyond_view(ImGuiContext &g) {
    ImGuiWindow *nav = g.NavWindow;
    if (!g.NavMoveScoringItems || !nav || g.NavLayer != ImGuiNavLayer_Main ||
        g.NavMoveForwardToNextFrame || (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing))
        return;
    // A popup whose items wrap around goes on from its other end instead.
    if (g.NavMoveFlags & (ImGuiNavMoveFlags_LoopX | ImGuiNavMoveFlags_LoopY |
                          ImGuiNavMoveFlags_WrapX | ImGuiNavMoveFlags_WrapY))
        return;
    // Page Up and Page Down search from a page away and may settle on the
    // item that has the focus; they go on as Up and Down.
    const bool paging = (g.NavMoveFlags & ImGuiNavMoveFlags_AlsoScoreVisibleSet) != 0;
    const ImGuiDir dir = paging ? g.NavMoveClipDir : g.NavMoveDir;
    if (dir != ImGuiDir_Up && dir != ImGuiDir_Down) return;
    const ImGuiID found = g.NavMoveResultLocal.ID   ? g.NavMoveResultLocal.ID
                          : g.NavMoveResultOther.ID ? g.NavMoveResultOther.ID
                                                    : g.NavMoveResultLocalVisible.ID;
    if (found != 0 && !(paging && found == g.NavId)) return;

    ImGuiWindow *view = nav->RootWindowForNav;
    const bool going_on =
        (g.NavMoveFlags & ImGuiNavMoveFlags_Forwarded) && s_reveal_window == view->ID;
    const float from = view->Scroll.y;
    const float to = ImClamp(from + (dir == ImGuiDir_Down ? 0.5f : -0.5f) *
                                        ImMax(view->InnerClipRect.GetHeight(), 1.0f),
                             0.0f, view->ScrollMax.y);
    if (to == from || !items_beyond(view, dir)) {
        // Nothing further: the window goes back to where the search began.
        if (going_on) ImGui::SetScrollY(view, s_reveal_from);
        s_reveal_window = 0;
        return;
    }
    if (!going_on) {
        s_reveal_window = view->ID;
        s_reveal_from = from;
    }
    ImGui::SetScrollY(view, to);
    // The next frame's search starts from the focused item's rectangle as
    // this frame placed it; the scroll moves the item by the difference.
    nav->NavRectRel[g.NavLayer].TranslateY(from - to);
    ImGui::NavMoveRequestForward(dir, dir, ImGuiNavMoveFlags_None, g.NavMoveScrollFlags);
}

} // namespace

void ui_nav_follow_out_of_view(void) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!g) return;
    reveal_beyond_view(*g);
    // A focus new since the last frame, on an item drawn this frame.
    ImGuiWindow *nav = g->NavWindow;
    if (g->NavId != 0 && g->NavId != s_followed_nav_id && g->NavIdIsAlive && nav &&
        !g->NavDisableHighlight) {
        const ImRect rect = ImGui::WindowRectRelToAbs(nav, nav->NavRectRel[g->NavLayer]);
        ImGui::ScrollToRectEx(nav, rect, ImGuiScrollFlags_KeepVisibleEdgeY);
    }
    s_followed_nav_id = g->NavId;
}

void ui_nav_focus_last_item(void) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!g || g->LastItemData.ID == 0) return;
    ImGui::SetFocusID(g->LastItemData.ID, g->CurrentWindow);
    g->NavDisableHighlight = false;
    g->NavDisableMouseHover = true;
    ImGui::ScrollToRectEx(g->CurrentWindow, g->LastItemData.NavRect,
                          ImGuiScrollFlags_KeepVisibleEdgeY);
}

bool ui_item_nav_activated(void) {
    const ImGuiContext *g = ImGui::GetCurrentContext();
    return g && g->LastItemData.ID != 0 && g->NavActivateId == g->LastItemData.ID;
}

void ui_nav_forget_child_focus(void) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    ImGuiWindow *window = g ? g->CurrentWindow : nullptr;
    if (!window) return;
    for (ImGuiWindow *child : g->Windows)
        if (child != window && child->RootWindow == window)
            for (ImGuiID &last : child->NavLastIds) last = 0;
}

void ui_feed_mouse_pos(float x, float y) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
}

void ui_progress_bar(float fraction, const ImVec2 &size, const char *overlay) {
    if (fraction >= 0.0f) {
        ImGui::ProgressBar(fraction, size, overlay);
        return;
    }
    // The empty frame first, then a band a fifth of the bar wide sliding
    // from beyond the left edge to beyond the right one once a second.
    ImGui::ProgressBar(0.0f, size, overlay ? overlay : "");
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const float width = max.x - min.x;
    if (width <= 0.0f) return;
    const float phase = fmodf(-fraction, 1.0f);
    const float band = width * 0.2f;
    const float left = min.x - band + phase * (width + band);
    const ImGuiStyle &style = ImGui::GetStyle();
    const float x0 = ImMax(left, min.x), x1 = ImMin(left + band, max.x);
    if (x1 > x0)
        ImGui::GetWindowDrawList()->AddRectFilled(
            ImVec2(x0, min.y + style.FrameBorderSize), ImVec2(x1, max.y - style.FrameBorderSize),
            ImGui::GetColorU32(ImGuiCol_PlotHistogram), style.FrameRounding);
}

float ui_hover_delay_seconds(UiHoverDelay delay) {
    switch (delay) {
    case kUiHoverDelayNormal: return 0.40f;
    case kUiHoverForTooltip: return 0.15f;
    default: return 0.0f;
    }
}

bool ui_is_item_hovered(ImGuiHoveredFlags flags, UiHoverDelay delay) {
    if (!ImGui::IsItemHovered(flags)) return false;
    const float wait = ui_hover_delay_seconds(delay);
    if (wait <= 0.0f) return true;
    ImGuiContext &g = *ImGui::GetCurrentContext();
    ImGuiID id = ImGui::GetItemID();
    // ImGui's own timer serves items that own the hover; items without an
    // id (plain text) are told apart by their rectangle.
    if (id != 0 && g.HoveredId == id) return g.HoveredIdTimer >= wait;
    if (id == 0) {
        const ImVec2 min = ImGui::GetItemRectMin();
        const float key[2] = {min.x, min.y};
        id = ImHashData(key, sizeof(key), ImGui::GetID("##ui_hover"));
    }
    const int frame = ImGui::GetFrameCount();
    if (id != s_hover_id || s_hover_frame < frame - 1) {
        s_hover_id = id;
        s_hover_start = ImGui::GetTime();
    }
    s_hover_frame = frame;
    return ImGui::GetTime() - s_hover_start >= wait;
}

bool ui_begin_child_auto(const char *id, float width, ImGuiWindowFlags flags, bool border) {
    const ImGuiID key = ImGui::GetID(id);
    s_child_stack.push_back(key);
    auto found = s_child_heights.find(key);
    const float height =
        found != s_child_heights.end()
            ? found->second
            : ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().WindowPadding.y * 2.0f;
    ImGui::BeginChild(key, ImVec2(width, ImMax(height, 1.0f)), border,
                      flags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // ImGui hides a child scrolled out of its parent's view and skips its
    // items, which would measure it as empty and shrink the page under its
    // scroll bar. Its items are laid out all the same (the hidden child
    // draws nothing and takes no input: everything in it is clipped), so
    // that it keeps its height whatever part of the page is in view.
    ImGuiWindow *child = ImGui::GetCurrentWindow();
    const ImGuiWindow *parent = child->ParentWindow;
    if (child->SkipItems && !child->Collapsed && child->HiddenFramesCanSkipItems > 0 &&
        child->HiddenFramesCannotSkipItems <= 0 && parent && !parent->SkipItems)
        child->SkipItems = false;
    return !child->SkipItems;
}

bool ui_begin_child_auto_bordered(const char *id, float width, ImGuiWindowFlags flags) {
    return ui_begin_child_auto(id, width, flags, true);
}

void ui_end_child_auto(void) {
    if (!s_child_stack.empty()) {
        // The content ends at the cursor less the spacing after the last
        // item; the child's own padding (none without a border) closes it.
        const float content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y +
                              ImGui::GetCurrentWindow()->WindowPadding.y;
        s_child_heights[s_child_stack.back()] = ImMax(content, 1.0f);
        s_child_stack.pop_back();
    }
    ui_end_child();
}

void ui_end_child(void) {
    ImGuiWindow *child = ImGui::GetCurrentWindow();
    ImGui::EndChild();
    // 1.86 registers a flattened child in its parent as an item without an
    // id, so a parent holding only flattened children would count as
    // holding nothing the arrow keys reach, and could not be entered.
    if ((child->Flags & ImGuiWindowFlags_NavFlattened) && child->ParentWindow)
        child->ParentWindow->DC.NavLayersActiveMaskNext |= child->DC.NavLayersActiveMaskNext;
}

void ui_set_text_link_color(const ImVec4 &color) {
    s_link_color = color;
}

namespace {

// The link of ui_text_link with the label's text up to `end`.
bool text_link_until(const char *label, const char *end) {
    const ImVec2 size = ImGui::CalcTextSize(label, end);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::PushID(label);
    const bool clicked = ImGui::InvisibleButton("##link", ImVec2(ImMax(size.x, 1.0f), size.y));
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImVec4 color = s_link_color;
    if (hovered) color.w *= 0.85f;
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImU32 packed = ImGui::GetColorU32(color);
    draw->AddText(pos, packed, label, end);
    const float underline = pos.y + size.y - 1.0f;
    draw->AddLine(ImVec2(pos.x, underline), ImVec2(pos.x + size.x, underline), packed, 1.0f);
    return clicked;
}

bool web_address(const char *url) {
    return url && (strncmp(url, "http://", 7) == 0 || strncmp(url, "https://", 8) == 0);
}

} // namespace

bool ui_text_link(const char *label) {
    return text_link_until(label, ImGui::FindRenderedTextEnd(label));
}

int ui_open_url(const char *url) {
    if (!url) return 0;
    if (!web_address(url)) return 0;
    return launcher_platform_open_url(url);
}

bool ui_text_link_open_url(const char *label, const char *url) {
    if (!label) return false;
    if (!web_address(url ? url : label)) {
        ImGui::TextUnformatted(label);
        return false;
    }
    const bool clicked = text_link_until(label, label + strlen(label));
    if (clicked) ui_open_url(url ? url : label);
    return clicked;
}

int ui_file_url(const char *path, char *url, int url_size) {
    if (!path || path[0] != '/' || !url || url_size <= 0) return 0;
    static const char kHex[] = "0123456789ABCDEF";
    int at = 0;
    auto put = [&](char c) {
        if (at >= url_size - 1) return false;
        url[at++] = c;
        return true;
    };
    bool fits = put('f') && put('i') && put('l') && put('e') && put(':') && put('/') && put('/');
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); fits && *p; ++p) {
        const unsigned char c = *p;
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        fits =
            plain ? put(static_cast<char>(c)) : put('%') && put(kHex[c >> 4]) && put(kHex[c & 15]);
    }
    url[fits ? at : 0] = '\0';
    return fits ? 1 : 0;
}

int ui_open_folder(const char *path) {
    char url[4096];
    if (!ui_file_url(path, url, sizeof(url))) return 0;
    return launcher_platform_open_url(url);
}

int ui_open_folder_url(const char *url, char *reason, int reason_size) {
    if (reason && reason_size > 0) reason[0] = '\0';
    if (!url || strncmp(url, "file:", 5) != 0) return 0;
    return launcher_platform_open_url_reason(url, reason, reason_size);
}

void ui_build_default_font(float font_size, float scale) {
    if (scale <= 0.0f) scale = 1.0f;
    if (font_size <= 0.0f) font_size = 13.0f;
    ImGuiIO &io = ImGui::GetIO();
    io.Fonts->Clear();
    ImFontConfig config;
    config.SizePixels = font_size * scale;
    io.Fonts->AddFontDefault(&config);
    io.Fonts->Build();
    io.FontGlobalScale = 1.0f / scale;
    // The renderer backend makes its objects, the font texture among them,
    // on its next new frame when it has none.
    if (io.BackendRendererUserData) ImGui_ImplOpenGL3_DestroyDeviceObjects();
}

void ui_log_item_text(const ImVec2 &at, const char *text) {
    if (!text) text = "";
    ImGui::LogRenderedText(&at, text, text + strlen(text));
}
