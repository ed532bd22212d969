// Emoji in the netplay pages' texts. ImGui draws only glyphs of its font
// atlas, so every emoji cluster met in a text is rendered once into a colour
// sprite (launcher_emoji_sprites.h) and shown as that sprite's private-use
// code point: emoji_display turns a text into that form and emoji_restore
// undoes it before anything is sent. Code points of the sprites' range that
// arrive in a text are shown as U+FFFD, so only clusters scanned here become
// sprites. Also the country flag of a two-letter code.
//
// The launcher UI thread only.
#pragma once

#include "launcher/launcher_theme.h"

#include <imgui.h>
#include <stddef.h>

enum { kEmojiRestoreBytes = 1024 };

// The displayable form of `text` in `out` (`size` bytes with the NUL; cut
// before a sequence or sprite that would not fit). With sprites off
// (g_emoji_px below 1) clusters stay as they are.
void emoji_display(const char *text, char *out, size_t size);

// `text` with each sprite code point replaced by its cluster, at most 1,023
// bytes and the NUL in `out` (kEmojiRestoreBytes).
void emoji_restore(const char *text, char *out);

// The edit callback of chat inputs: the edited buffer is shown again in its
// displayable form, the cursor kept after the same text. Other events: 0.
int emoji_input_callback(ImGuiInputTextCallbackData *data);

// A two-letter country code's flag on the current line (its letters in
// brackets when no flag can be drawn; nothing for a code that is not two
// letters), the next item following 6 pixels further.
void np_draw_country_flag(const LauncherTheme &theme, const char *code);
