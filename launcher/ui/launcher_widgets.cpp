// The launcher screens' shared widgets: see launcher_widgets.h.
#include "launcher/ui/launcher_widgets.h"

#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_style.h"

#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <string>

namespace {

const char kEllipsis[] = "\xE2\x80\xA6"; // "…"

// A theme colour with its alpha times `alpha`, under ImGui's current style
// alpha (so that it fades inside a disabled block).
ImU32 color(int index, float alpha = 1.0f) {
    // Reads launcher_style_theme, so these widgets follow g_th or the default theme. An alpha of 0
    // gives a fully transparent colour, as in the background glow's lower edge.
    const float *c = launcher_style_theme().colors[index];
    return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3] * alpha));
}

// The byte length of the UTF-8 character that starts at `text` (1 for a
// stray continuation byte or a sequence cut short).
size_t utf8_length(const char *text) {
    const unsigned char lead = (unsigned char)text[0];
    // A lead byte below 0xC0 counts as one byte, below 0xE0 as two, below 0xF0 as three, and
    // anything higher as four. Each following byte must match 10xxxxxx. A NUL fails that test at
    // once, so a sequence cut at the string's end is never read past.
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (size_t i = 1; i < length; i++)
        if (((unsigned char)text[i] & 0xC0) != 0x80) return 1;
    return length;
}

// The width ImGui::CalcTextSize reports for the text laid out on one line
// after a prefix of `prefix_width` (unrounded) units.
float text_width(const char *begin, const char *end, float prefix_width) {
    ImFont *font = ImGui::GetFont();
    const float width =
        prefix_width + font->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, begin, end).x;
    // Adding 0.95 before flooring rounds up any fraction above 0.05. For example, 100.1 becomes
    // 101 while 100.03 stays 100.
    return floorf(width + 0.95f);
}

// Copies `text` into `out`, cut before the first character that does not fit.
void copy_whole_characters(const char *text, char *out, size_t out_size) {
    size_t used = 0;
    while (text[used]) {
        const size_t length = utf8_length(text + used);
        // Stops when the next character plus the terminator would pass out_size. For example,
        // out_size 4 with one ASCII byte then a 3-byte character keeps only the ASCII byte.
        // out_size must be at least 1, because out[used] is always written.
        if (used + length + 1 > out_size) break;
        used += length;
    }
    memcpy(out, text, used);
    out[used] = '\0';
}

} // namespace

// Draws an accent bar, then each character separately with 2.2 extra units between them. Draw-list
// text does not move the cursor, so the Dummy reserves the drawn width and one line. A null text
// gets only the bar.
void eyebrow_tracked(const char *text) {
    if (!text) text = "";
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    const ImU32 accent = color(LAUNCHER_THEME_ACCENT);
    draw->AddRectFilled(ImVec2(at.x, at.y + 0.12f * line), ImVec2(at.x + 3.0f, at.y + 0.9f * line),
                        accent, 1.5f);
    float x = at.x + 10.0f;
    for (const char *c = text; *c;) {
        const char *next = c + utf8_length(c);
        if (c != text) x += 2.2f;
        draw->AddText(ImVec2(x, at.y), accent, c, next);
        x += ImGui::CalcTextSize(c, next).x;
        c = next;
    }
    ImGui::Dummy(ImVec2(x - at.x, line));
}

void draw_crt_background(const ImVec2 &position, const ImVec2 &size) {
    const LauncherTheme &theme = launcher_style_theme();
    ImDrawList *draw = ImGui::GetBackgroundDrawList();
    const ImVec2 end(position.x + size.x, position.y + size.y);
    // A vertical gradient runs from the edge colour to the gradient colour at 42% of the height
    // and back. It goes on ImGui's background list, behind every window.
    const float middle = position.y + size.y * 0.42f;
    const ImU32 edge = color(LAUNCHER_THEME_BACKGROUND);
    const ImU32 centre = color(LAUNCHER_THEME_GRADIENT);
    draw->AddRectFilledMultiColor(position, ImVec2(end.x, middle), edge, edge, centre, centre);
    draw->AddRectFilledMultiColor(ImVec2(position.x, middle), end, centre, centre, edge, edge);
    // A 90-unit band at the top fades the strong accent from 10% alpha to none.
    const ImU32 glow_top = color(LAUNCHER_THEME_STRONG_ACCENT, 0.1f);
    const ImU32 glow_bottom = color(LAUNCHER_THEME_STRONG_ACCENT, 0.0f);
    draw->AddRectFilledMultiColor(position, ImVec2(end.x, position.y + 90.0f), glow_top, glow_top,
                                  glow_bottom, glow_bottom);
    // Scanlines go on the foreground list, over every window: a 1-unit line every 3 units, so 240
    // lines for a 720-tall area.
    if (!theme.background_scanlines) return;
    ImDrawList *over = ImGui::GetForegroundDrawList();
    const float *s = theme.scanline_color;
    const ImU32 line = ImGui::GetColorU32(ImVec4(s[0], s[1], s[2], s[3]));
    for (float y = position.y; y < end.y; y += 3.0f)
        over->AddRectFilled(ImVec2(position.x, y), ImVec2(end.x, y + 1.0f), line);
}

// The invisible button gives the id and hit area, and everything visible is drawn around its
// rectangle. When disabled, the Begin/EndDisabled pair fades the colours through the style alpha,
// and the widget never reports a press.
bool neon_cta(const char *id, const char *label, const ImVec2 &size, bool enabled, bool play_mark) {
    const LauncherTheme &theme = launcher_style_theme();
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::InvisibleButton(id, size);
    const bool hovered = enabled && ImGui::IsItemHovered();
    const bool focused = ui_item_nav_focused();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const float glow = hovered ? 0.16f : 0.1f;
    const float rounding = theme.frame_rounding;
    ImDrawList *draw = ImGui::GetWindowDrawList();

    // Six halo rectangles, widest first, each 2 units larger per step. Alpha rises inward from
    // glow/6 at 12 units out to the full glow at 2 units; unhovered, that is about 0.017 up to
    // 0.1.
    for (int n = 6; n >= 1; n--) {
        const float grow = 2.0f * (float)n;
        draw->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                            color(LAUNCHER_THEME_STRONG_ACCENT, (float)(7 - n) * glow / 6.0f),
                            rounding + grow);
    }
    draw->AddRectFilled(min, max, color(LAUNCHER_THEME_CTA_FILL), rounding);
    draw->PushClipRect(min, max, true);
    draw->AddRectFilledMultiColor(min, max, color(LAUNCHER_THEME_STRONG_ACCENT),
                                  color(LAUNCHER_THEME_STRONG_ACCENT),
                                  color(LAUNCHER_THEME_CTA_FILL), color(LAUNCHER_THEME_CTA_FILL));
    draw->PopClipRect();
    draw->AddRect(min, max, color(LAUNCHER_THEME_STRONG_ACCENT, hovered ? 0.9f : 0.5f), rounding, 0,
                  1.0f);
    // The focus ring sits 2 units outside the button and appears only for navigation focus.
    if (focused)
        draw->AddRect(ImVec2(min.x - 2.0f, min.y - 2.0f), ImVec2(max.x + 2.0f, max.y + 2.0f),
                      color(LAUNCHER_THEME_FOCUS), rounding + 2.0f, 0, theme.focus_ring_thickness);

    const ImU32 ink = color(LAUNCHER_THEME_CTA_TEXT);
    if (!label) label = "";
    const ImVec2 text = ImGui::CalcTextSize(label);
    const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    float x = centre.x - text.x * 0.5f;
    // The triangle, a 10-unit gap and the label are centred together. For example, a 100-wide
    // label starts the triangle 60.5 left of the centre.
    if (play_mark) {
        const float mark_width = 11.0f, mark_height = 12.1f, gap = 10.0f;
        x = centre.x - (mark_width + gap + text.x) * 0.5f;
        draw->AddTriangleFilled(ImVec2(x, centre.y - mark_height * 0.5f),
                                ImVec2(x + mark_width, centre.y),
                                ImVec2(x, centre.y + mark_height * 0.5f), ink);
        x += mark_width + gap;
    }
    draw->AddText(ImVec2(x, centre.y - text.y * 0.5f), ink, label);
    if (!enabled) ImGui::EndDisabled();
    return enabled && pressed;
}

namespace {

// The start of both elisions: false when there is nothing more to do (no
// room in `out`, or the whole text fits and was copied).
bool elision_needed(const char *&text, const char *&end, float max_width, char *out,
                    size_t out_size) {
    // Writes nothing when there is no buffer. The fit test uses the same rounded width as the
    // loops, so a text exactly max_width wide fits.
    if (!out || out_size == 0) return false;
    if (!text) text = "";
    end = text + strlen(text);
    if (text_width(text, end, 0.0f) <= max_width) {
        copy_whole_characters(text, out, out_size);
        return false;
    }
    return true;
}

} // namespace

void elide_left(const char *text, float max_width, char *out, size_t out_size) {
    const char *end = nullptr;
    if (!elision_needed(text, end, max_width, out, out_size)) return;
    // Left unrounded, because text_width adds it to each suffix before rounding once.
    const float ellipsis = ImGui::GetFont()
                               ->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, kEllipsis,
                                               kEllipsis + strlen(kEllipsis))
                               .x;
    const char *rest = "";
    // Tries suffixes from the second character on; the first that fits after the ellipsis is the
    // longest such. If none fits, rest stays empty and only the ellipsis is written.
    for (const char *c = text + utf8_length(text); c < end; c += utf8_length(c)) {
        if (text_width(c, end, ellipsis) <= max_width) {
            rest = c;
            break;
        }
    }
    // "…" then the right end, cut whole characters at a time.
    const size_t ellipsis_length = strlen(kEllipsis);
    // A buffer too small for the ellipsis and a terminator gets an empty string.
    if (out_size < ellipsis_length + 1) {
        out[0] = '\0';
        return;
    }
    memcpy(out, kEllipsis, ellipsis_length);
    copy_whole_characters(rest, out + ellipsis_length, out_size - ellipsis_length);
}

// The label's width with any "##" part hidden, plus both paddings, or `design` when that is
// larger. For example, a 70-wide label with padding 8 needs 86, so a design of 100 stays.
float button_width_for(const char *label, float design) {
    const float needed =
        ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0f;
    return needed > design ? needed : design;
}

void elide_right(const char *text, float max_width, char *out, size_t out_size) {
    const char *end = nullptr;
    if (!elision_needed(text, end, max_width, out, out_size)) return;
    const size_t ellipsis_length = strlen(kEllipsis);
    if (out_size < ellipsis_length + 1) {
        out[0] = '\0';
        return;
    }
    // The longest run of whole characters that fits with "…" after it and
    // leaves room for "…" in `out`.
    const float ellipsis = text_width(kEllipsis, kEllipsis + ellipsis_length, 0.0f);
    size_t keep = 0;
    for (const char *c = text; c < end;) {
        const char *next = c + utf8_length(c);
        const size_t length = static_cast<size_t>(next - text);
        // Byte budget: the kept prefix, the ellipsis and the terminator must all fit.
        if (length + ellipsis_length + 1 > out_size) break;
        // Each step keeps one more character until the byte budget or the width fails. keep 0
        // leaves only the ellipsis.
        if (text_width(text, next, 0.0f) + ellipsis > max_width) break;
        keep = length;
        c = next;
    }
    memcpy(out, text, keep);
    // Copies the ellipsis's own terminator too, which ends `out`.
    memcpy(out + keep, kEllipsis, ellipsis_length + 1);
}

void image_fit(const LauncherTexture &texture, float max_width, float max_height) {
    // A missing or zero-sized texture still reserves the full box.
    if (texture.id == 0 || texture.width == 0 || texture.height == 0) {
        ImGui::Dummy(ImVec2(max_width, max_height));
        return;
    }
    // The smaller ratio keeps the aspect and fits both limits. For example, 640x480 into 200x200
    // scales by 0.3125 to 200x150. The image is not centred, and a small texture is enlarged.
    const float scale =
        std::min(max_width / (float)texture.width, max_height / (float)texture.height);
    ImGui::Image((ImTextureID)(uintptr_t)texture.id,
                 ImVec2((float)texture.width * scale, (float)texture.height * scale));
}

bool text_selectable(const char *id, const char *text, bool selected, ImGuiSelectableFlags flags,
                     float width, float height) {
    // An unlabelled selectable, then the text over it as a plain text item
    // where ImGui draws a selectable's own label: at the cursor the
    // selectable started from (its box reaches half the item spacing
    // further out). The selected row is the default focus of a list or
    // combo that opens, as ImGui's own lists make it; the text item after
    // it could not take that.
    const ImVec2 label = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable(id, selected, flags, ImVec2(width, height));
    if (selected) ImGui::SetItemDefaultFocus();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    // Saved so the cursor can return here at the end. The text item then adds nothing to the
    // layout beyond the selectable.
    const ImVec2 next = ImGui::GetCursorScreenPos();
    const bool disabled = (flags & ImGuiSelectableFlags_Disabled) != 0;
    if (disabled) ImGui::BeginDisabled();
    ImGui::PushClipRect(min, max, true);
    ImGui::SetCursorScreenPos(label);
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopClipRect();
    if (disabled) ImGui::EndDisabled();
    ImGui::SetCursorScreenPos(next);
    // A disabled row never reports a click, even though ImGui::Selectable's own result is kept.
    return clicked && !disabled;
}

bool combo_entry(const char *label, bool selected, ImGuiSelectableFlags flags) {
    // Marks the selected entry as the default focus when the combo opens, as text_selectable does.
    const bool chosen = ImGui::Selectable(label, selected, flags);
    if (selected) ImGui::SetItemDefaultFocus();
    return chosen;
}

bool text_begin_combo(const char *id, const char *preview) {
    // The frame is drawn with an empty preview; the text goes over it on the
    // same draw list, clipped before the arrow button.
    ImDrawList *list = ImGui::GetWindowDrawList();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const float width = ImGui::CalcItemWidth();
    const float height = ImGui::GetFrameHeight();
    // The frame geometry is read before BeginCombo moves the cursor. The clip stops one frame
    // height short of the right edge, where the square arrow button starts; width 200 and height
    // 24 clip at 176.
    const bool open = ImGui::BeginCombo(id, "");
    const ImVec4 clip(pos.x + padding.x, pos.y, pos.x + width - height, pos.y + height);
    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                  ImVec2(pos.x + padding.x, pos.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text),
                  preview ? preview : "", nullptr, 0.0f, &clip);
    ui_log_item_text(ImVec2(pos.x + padding.x, pos.y + padding.y), preview);
    return open;
}

bool dialog_cancel_button(const char *label, const ImVec2 &size) {
    const bool clicked = ImGui::Button(label, size);
    // Escape counts as cancel only while this window or one of its children has focus.
    return clicked || (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
                       ui_key_pressed(ImGuiKey_Escape, false));
}

bool text_button(const char *id, const char *text, const ImVec2 &size) {
    if (!text) text = "";
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 text_size = ImGui::CalcTextSize(text, nullptr, false);
    // A size component of 0 or below takes the text's size plus padding on that axis.
    const ImVec2 box(size.x > 0.0f ? size.x : text_size.x + 2.0f * padding.x,
                     size.y > 0.0f ? size.y : text_size.y + 2.0f * padding.y);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Button(id, box);
    // Placed as a button places its own label: centred, but never nearer the
    // frame's edge than its padding; clipped to the frame's inside.
    const ImVec4 clip(pos.x + padding.x, pos.y, pos.x + box.x - padding.x, pos.y + box.y);
    // For example, a 40-wide text in a 100-wide box with padding 8 starts 30 in. A 120-wide text
    // starts at 8 and is clipped at 92.
    const ImVec2 at(pos.x + std::max(padding.x, (box.x - text_size.x) * 0.5f),
                    pos.y + std::max(padding.y, (box.y - text_size.y) * 0.5f));
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at,
                                        ImGui::GetColorU32(ImGuiCol_Text), text, nullptr, 0.0f,
                                        &clip);
    ui_log_item_text(at, text);
    return clicked;
}

ImVec4 theme_color(const LauncherTheme &theme, int index, float alpha) {
    // `index` must be a valid theme colour index; `alpha` only scales the theme's own alpha.
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3] * alpha);
}

void text_colored(const ImVec4 &color, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void text_colored(const LauncherTheme &theme, int index, const char *text) {
    text_colored(theme_color(theme, index), text);
}

void text_wrapped(const char *text, float wrap_pos_x) {
    ImGui::PushTextWrapPos(wrap_pos_x);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
}

void text_wrapped_at_blanks(const char *text, float wrap_pos_x) {
    // A wrap position of 0 or below means the content region's right edge. Room is measured from
    // the current cursor, so every line gets the width left on the first.
    const float right = wrap_pos_x > 0.0f ? wrap_pos_x : ImGui::GetWindowContentRegionMax().x;
    const float room = right - ImGui::GetCursorPosX();
    std::string lines, line;
    const char *at = text;
    while (*at) {
        // One word: up to the next blank outside quotation marks.
        const char *end = at;
        // Spaces inside double quotes do not split, so a quoted phrase moves to a new line whole.
        for (bool quoted = false; *end && (quoted || *end != ' '); ++end)
            if (*end == '"') quoted = !quoted;
        const std::string word(at, end);
        const std::string longer = line.empty() ? word : line + " " + word;
        // A line's first word is always kept, so a word wider than room stands alone, unbroken.
        // For example, with room 100, "Open the" at 60 and "Open the folder" at 105, "folder"
        // starts the next line.
        if (!line.empty() && ImGui::CalcTextSize(longer.c_str()).x > room) {
            lines += line + "\n";
            line = word;
        } else {
            line = longer;
        }
        // Skips the blank that ended the word, or stays on the terminator so the loop ends.
        at = *end ? end + 1 : end;
    }
    lines += line;
    // All lines go out as one text item, the last without a trailing newline.
    ImGui::TextUnformatted(lines.c_str());
}

void text_wrapped_colored(const LauncherTheme &theme, int index, const char *text,
                          float wrap_pos_x) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, index));
    text_wrapped(text, wrap_pos_x);
    ImGui::PopStyleColor();
}
