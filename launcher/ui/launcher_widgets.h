// The widgets every launcher screen shares: the tracked section heading, the
// CRT-style page background, the neon call-to-action button (PLAY), a path
// shortened from the left, an image fitted into a box, the controls that
// show an outside text (a pad's name, a mod's label) exactly as written, and
// the theme colours with the coloured and wrapped texts drawn in them. The
// widgets without a theme argument draw in the palette of g_th
// (launcher_style.h); all draw inside the current ImGui frame.
#pragma once

#include <imgui.h>

#include <stddef.h>

struct LauncherTexture;
struct LauncherTheme;

// A section heading at the cursor: an accent bar, then the text in the
// accent colour with its characters spaced 2.2 units apart. Callers pass
// upper-case headings ("CREDITS").
void eyebrow_tracked(const char *text);

// The page background of the rectangle, on ImGui's background list: a
// vertical gradient (colour 0 to colour 1 over the top 42 %, back to colour
// 0 below), a 90-unit glow of colour 7 along the top, and, when the theme's
// scan-lines switch is on, a 1-unit line every 3 units over the whole
// rectangle on the foreground list.
void draw_crt_background(const ImVec2 &position, const ImVec2 &size);

// A glowing button of `size` at the cursor, reachable by keyboard and
// gamepad navigation; with `play_mark` a play triangle precedes the label.
// A disabled button is drawn faded and never reports a click. True when the
// enabled button was clicked.
bool neon_cta(const char *id, const char *label, const ImVec2 &size, bool enabled, bool play_mark);

// Writes into `out` (`out_size` bytes with the NUL) `text` when its width
// fits `max_width`, else "…" and the longest right end of the text that fits
// after it (cut between characters), or "…" alone when none does. The copy
// is cut to `out` at a character boundary.
void elide_left(const char *text, float max_width, char *out, size_t out_size);

// The mirror of elide_left: `text` when it fits `max_width`, else the
// longest left part of whole characters that fits followed by "…", or "…"
// alone when none does; also cut to `out` at a character boundary.
void elide_right(const char *text, float max_width, char *out, size_t out_size);

// The width of a button labelled `label`: `design` when the label and the
// frame's padding fit it, else just wide enough for them, so a label never
// runs into the button's edge at a larger font.
float button_width_for(const char *label, float design);

// Draws the whole texture scaled to fit max_width x max_height (keeping its
// proportions); a texture without id or size reserves the empty box.
void image_fit(const LauncherTexture &texture, float max_width, float max_height);

// Controls showing an outside text as written: ImGui reads "##" and "###"
// in a label as the start of a hidden id, so these take a fixed `id`
// (within the current ID stack) and draw `text` unformatted over the
// control; a "%" in the text shows too. The text log sees the text.
//
// A selectable `width` x `height` (0: the line's rest, one line); a "\n" in
// the text breaks the line. `flags` as ImGui::Selectable's:
// ImGuiSelectableFlags_Disabled draws it faded and never reports a click.
// True when clicked.
bool text_selectable(const char *id, const char *text, bool selected,
                     ImGuiSelectableFlags flags = 0, float width = 0.0f, float height = 0.0f);
// ImGui::BeginCombo with the closed preview showing `preview`; pairs with
// ImGui::EndCombo.
bool text_begin_combo(const char *id, const char *preview);
// An entry of an open combo or list: ImGui::Selectable with `label`, and,
// when it is the `selected` one, the list's default focus, so that a combo
// opened from the keyboard or a pad puts the ring on the current value (and
// Space, Space keeps it) rather than on the first entry. True when chosen.
bool combo_entry(const char *label, bool selected, ImGuiSelectableFlags flags = 0);
// A dialog's cancelling button (its Cancel, Close, Later or Keep): a
// button of `size` labelled `label`, true when clicked or when Escape is
// pressed while the dialog being drawn (or a window inside it) has the
// focus. Every launcher dialog that can be dismissed draws its dismissal
// through this one routine, so Escape dismisses each as its button does.
bool dialog_cancel_button(const char *label, const ImVec2 &size);

// A button of `size` (0: fitted to the text) with `text` centred on it.
// True when clicked.
bool text_button(const char *id, const char *text, const ImVec2 &size = ImVec2(0.0f, 0.0f));

// Palette entry `index` of `theme` (an index the palette has) as an ImGui
// colour, its alpha times `alpha`.
ImVec4 theme_color(const LauncherTheme &theme, int index, float alpha = 1.0f);

// `text` drawn as written (never as a format) in `color`, or in palette
// entry `index` of `theme`.
void text_colored(const ImVec4 &color, const char *text);
void text_colored(const LauncherTheme &theme, int index, const char *text);

// `text` drawn as written, wrapped at `wrap_pos_x` (window-local, as
// ImGui::PushTextWrapPos takes it: 0 wraps at the window's right edge); the
// second form in palette entry `index` of `theme`.
void text_wrapped(const char *text, float wrap_pos_x = 0.0f);
void text_wrapped_colored(const LauncherTheme &theme, int index, const char *text,
                          float wrap_pos_x = 0.0f);
// `text` drawn as written, broken into lines only at blanks outside
// quotation marks, each line as long as fits before `wrap_pos_x`
// (window-local; 0: the window's right edge). ImGui's own wrapping also
// breaks after "." and quotation marks, which splits a file name such as
// config.ini, and inside a quoted setting such as "SkipLauncher = 0"; a
// word wider than the room stands on a line of its own.
void text_wrapped_at_blanks(const char *text, float wrap_pos_x = 0.0f);
