// Emoji display and restore for the netplay texts: see launcher_emoji_text.h.
#include "launcher/ui/launcher_emoji_text.h"

#include "launcher/redava_emoji.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_emoji_sprites.h"
#include "launcher/ui/launcher_widgets.h"

#include <algorithm>
#include <ctype.h>
#include <string.h>
#include <string>

namespace {

// A sprite never starts once the sprites' pixels pass this many bytes.
constexpr size_t kSpriteBytesCap = 8388607;
constexpr uint32_t kReplacement = 0xFFFD;

// The function does no range check, and any value from 0x10000 up takes four bytes. For example,
// 0x1F1E6 gives F0 9F 87 A6.
size_t encode_utf8(uint32_t cp, char *out) {
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

// Length of the sequence starting at `text[i]`: 2, 3 or 4 by its lead byte
// when that many bytes remain, else 1.
size_t sequence_length(const unsigned char *text, size_t i, size_t length) {
    const unsigned char c = text[i];
    size_t n = 1;
    if ((c & 0xE0) == 0xC0)
        n = 2;
    else if ((c & 0xF0) == 0xE0)
        n = 3;
    else if ((c & 0xF8) == 0xF0)
        n = 4;
    // A lead byte whose sequence would run past the end counts as one byte, so every loop that
    // uses this length always moves forward.
    return length - i >= n ? n : 1;
}

// The code point of a well-formed multi-byte sequence, else 0.
uint32_t decode(const unsigned char *s, size_t n) {
    if (n < 2) return 0;
    // 0x7F >> n keeps the lead byte's payload bits: 0x1F for n = 2, 0x0F for 3 and 0x07 for 4.
    uint32_t cp = s[0] & (0x7F >> n);
    for (size_t k = 1; k < n; k++) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    return cp;
}

// The sprite index a code point stands for, or -1.
int sprite_index_of(uint32_t cp) {
    const uint32_t base = kUiSpriteCodepointBase;
    // After the lower check, the unsigned difference is the sprite index, so base + 5 gives 5.
    if (cp < base || cp - base >= (uint32_t)kUiSpriteCodepointCount) return -1;
    return (int)(cp - base);
}

// `text` with every code point of the sprites' range replaced by U+FFFD.
std::string without_sprite_codepoints(const char *text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const size_t length = strlen(text);
    std::string clean;
    clean.reserve(length);
    for (size_t i = 0; i < length;) {
        const size_t n = sequence_length(bytes, i, length);
        // A code point from the sprites' range that arrives in the text would otherwise show some
        // other cluster's sprite.
        if (sprite_index_of(decode(bytes + i, n)) >= 0) {
            char buf[4];
            clean.append(buf, encode_utf8(kReplacement, buf));
        } else {
            clean.append(text + i, n);
        }
        i += n;
    }
    return clean;
}

// The rendered sprite of a cluster (made on first sight when the limits
// allow), or -1 when it has none.
int sprite_for(const std::string &cluster) {
    auto found = g_emoji_lookup.find(cluster);
    if (found == g_emoji_lookup.end()) {
        const int index = (int)g_emoji_sprites.size();
        // A cluster refused here is not put in the lookup, so it is tried again each time it is
        // displayed.
        if (g_emoji_sprites.size() >= kEmojiSpriteLimit || g_emoji_sprite_bytes > kSpriteBytesCap ||
            ui_sprite_codepoint(index) == 0)
            return -1;
        LauncherEmojiSprite sprite;
        sprite.text = cluster;
        sprite.codepoint = ui_sprite_codepoint(index);
        sprite.width = sprite.height = 0;
        sprite.valid = false;
        sprite.rect_id = -1;
        // The sprite is rendered at the current size, and the atlas is marked dirty only on
        // success. A failed cluster still gets its slot and lookup entry, so it is never rendered
        // again and always gives -1.
        if (launcher_emoji_sprite_render(&sprite, g_emoji_px, nullptr)) g_emoji_atlas_dirty = true;
        g_emoji_sprites.push_back(std::move(sprite));
        found = g_emoji_lookup.emplace(cluster, index).first;
    }
    const int index = found->second;
    return index >= 0 && index < (int)g_emoji_sprites.size() && g_emoji_sprites[index].valid ? index
                                                                                             : -1;
}

// Copies whole sequences of src[from, to) while they fit before the NUL;
// false when one did not.
bool copy_plain(const std::string &src, size_t from, size_t to, char *out, size_t size,
                size_t *written) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(src.data());
    for (size_t i = from; i < to;) {
        const size_t n = std::min(sequence_length(bytes, i, to), to - i);
        // The test uses >= so a byte is always left for the NUL.
        if (*written + n >= size) return false;
        memcpy(out + *written, src.data() + i, n);
        *written += n;
        i += n;
    }
    return true;
}

} // namespace

void emoji_display(const char *text, char *out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!text || !text[0]) return;
    const std::string src = without_sprite_codepoints(text);
    size_t pos = 0, written = 0;
    // The condition keeps one byte free for the NUL that is written at the end.
    while (pos < src.size() && written + 1 < size) {
        size_t start = 0, length = 0;
        // A scan result is used only when it lies inside the text at or after pos.
        const bool found = redava_emoji_scan(src.data(), src.size(), pos, &start, &length) != 0 &&
                           start >= pos && length > 0 && start + length <= src.size();
        // The plain text before the cluster is copied first, or the whole rest when no cluster is
        // found. The loop stops when that text does not fit or when no cluster is left.
        if (!copy_plain(src, pos, found ? start : src.size(), out, size, &written) || !found) break;
        const std::string cluster = src.substr(start, length);
        pos = start + length;
        // With g_emoji_px below 1, or when the cluster has no valid sprite, the cluster's own
        // bytes are copied.
        const int sprite = g_emoji_px >= 1 ? sprite_for(cluster) : -1;
        char code[4];
        const char *piece = cluster.data();
        size_t piece_length = cluster.size();
        if (sprite >= 0) {
            piece_length = encode_utf8(g_emoji_sprites[sprite].codepoint, code);
            piece = code;
        }
        // A piece is copied whole or not at all, so the output never ends inside a cluster or a
        // code point.
        if (written + piece_length >= size) break;
        memcpy(out + written, piece, piece_length);
        written += piece_length;
    }
    out[written] = '\0';
}

void emoji_restore(const char *text, char *out) {
    if (!out) return;
    out[0] = '\0';
    if (!text) return;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const size_t length = strlen(text);
    size_t written = 0;
    for (size_t i = 0; i < length;) {
        const size_t n = sequence_length(bytes, i, length);
        const char *piece = text + i;
        size_t piece_length = n;
        const int sprite = sprite_index_of(decode(bytes + i, n));
        // Only indexes that already have a list entry are replaced, including sprites that failed
        // to render, since their text is kept. Other code points of the range pass through
        // unchanged.
        if (sprite >= 0 && sprite < (int)g_emoji_sprites.size()) {
            piece = g_emoji_sprites[sprite].text.data();
            piece_length = g_emoji_sprites[sprite].text.size();
        }
        // out must hold kEmojiRestoreBytes; copying stops before the first piece that would pass
        // 1,023 bytes.
        if (written + piece_length > kEmojiRestoreBytes - 1) break;
        memcpy(out + written, piece, piece_length);
        written += piece_length;
        i += n;
    }
    out[written] = '\0';
}

int emoji_input_callback(ImGuiInputTextCallbackData *data) {
    if (!data || data->EventFlag != kUiInputTextFlagsCallbackEdit) return 0;
    char restored[kEmojiRestoreBytes], shown[kEmojiRestoreBytes];
    // Restoring and then displaying turns the buffer into its displayable form, so an emoji just
    // typed or pasted becomes its sprite's code point.
    emoji_restore(data->Buf, restored);
    emoji_display(restored, shown, sizeof(shown));
    // When the form is unchanged the buffer is left alone, so ordinary edits do not reset the
    // cursor.
    if (strcmp(shown, data->Buf) == 0) return 0;
    // If the displayable form would not fit the input's buffer, the text stays as typed.
    if ((int)strlen(shown) >= data->BufSize) return 0;
    const int cursor = std::min({data->CursorPos, data->BufTextLen, kEmojiRestoreBytes - 1});
    char prefix[kEmojiRestoreBytes], prefix_restored[kEmojiRestoreBytes];
    char prefix_shown[kEmojiRestoreBytes];
    // The text before the cursor goes through the same conversion, and the length of its
    // displayable form becomes the new cursor. This keeps the cursor after the same characters
    // when a cluster before it shrinks to one code point.
    memcpy(prefix, data->Buf, (size_t)std::max(cursor, 0));
    prefix[std::max(cursor, 0)] = '\0';
    emoji_restore(prefix, prefix_restored);
    emoji_display(prefix_restored, prefix_shown, sizeof(prefix_shown));
    // The whole buffer is replaced, and the selection collapses onto the cursor.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown);
    data->CursorPos = data->SelectionStart = data->SelectionEnd = (int)strlen(prefix_shown);
    return 0;
}

void np_draw_country_flag(const LauncherTheme &theme, const char *code) {
    // Only the first two characters are read, so a longer code uses its first two letters.
    if (!code || !code[0] || !code[1]) return;
    const char first = (char)toupper((unsigned char)code[0]);
    const char second = (char)toupper((unsigned char)code[1]);
    if (first < 'A' || first > 'Z' || second < 'A' || second > 'Z') return;
    // A regional-indicator pair is drawn when an emoji backend other than "directwrite" is
    // available, or when the flag table has this pair.
    const bool pair = (redava_emoji_backend_available() &&
                       strcmp(redava_emoji_backend_name(), "directwrite") != 0) ||
                      redava_emoji_flags_has(first, second);
    if (pair) {
        char indicators[9];
        // 0x1F1E6 is regional indicator A, so "DE" gives U+1F1E9 and U+1F1EA, which is 8 bytes
        // plus the NUL.
        size_t n = encode_utf8(0x1F1E6u + (uint32_t)(first - 'A'), indicators);
        n += encode_utf8(0x1F1E6u + (uint32_t)(second - 'A'), indicators + n);
        indicators[n] = '\0';
        char shown[32];
        emoji_display(indicators, shown, sizeof(shown));
        ImGui::TextUnformatted(shown);
        // On hover the tooltip shows the two upper-case letters.
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", first, second);
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme, 12));
        ImGui::Text("[%c%c]", first, second);
        ImGui::PopStyleColor();
    }
    // The 6-pixel gap is applied after both the flag and the bracketed form.
    ImGui::SameLine(0.0f, 6.0f);
}
