// The variant selector's input filter, switch request and banner (see
// variant_selector.h).
#include "runtime/variant_selector.h"

#include "presentation/snes_overlay_draw.h"
#include "runtime/content_variants.h"

#include <stdio.h>
#include <string.h>

namespace {

// Only the low 12 bits take part in press detection and guarding, so any higher bits of the pad
// word always reach the game unchanged.
const uint32_t kButtonBits = 0xFFF;
const uint32_t kConfirm = kSnesSelectorStart | kSnesSelectorA;
const uint32_t kCancel = kSnesSelectorB | kSnesSelectorY | kSnesSelectorX;

// All selector state lives in the single instance `s`. Static storage zeroes it, except
// pending_profile, which starts at 1.
struct Selector {
    // Pointers into the variant registry, sorted by order and rebuilt on every filter call.
    SnesVariant *group[kSnesVariantSelectorGroupCapacity];
    int group_count;
    int visible;
    int highlight;
    int pending_profile = 1;
    // Counts filter calls. The banner reads bit 4 of it to blink its arrows, 16 frames on and 16
    // off.
    int frame_counter;
    uint32_t previous;
    // Buttons hidden from the game until released. Each frame masks it with the held buttons, so a
    // release drops a bit before that frame's checks.
    uint32_t guard;
    // Holds one request at a time: a later confirm overwrites an earlier one that was not taken.
    int request_pending;
    SnesVariant *request_variant;
    int request_profile;
};

Selector s;

// The active variant's group, by order (equal orders keep registry order).
void rebuild_group(void) {
    s.group_count = 0;
    const SnesVariant *active = snes_variant_active();
    // With no active variant the group stays empty, so the gate is closed and active_index returns
    // -1.
    if (!active) return;
    for (int i = 0; i < snes_variant_count(); i++) {
        SnesVariant *entry = snes_variant_at(i);
        if (strcmp(entry->selector_group, active->selector_group) != 0) continue;
        // Past capacity the scan stops, so later entries are dropped even when their order is
        // lower.
        if (s.group_count == kSnesVariantSelectorGroupCapacity) break;
        int at = s.group_count++;
        while (at > 0 && s.group[at - 1]->order > entry->order) {
            s.group[at] = s.group[at - 1];
            at--;
        }
        s.group[at] = entry;
    }
}

int active_index(void) {
    const SnesVariant *active = snes_variant_active();
    for (int i = 0; i < s.group_count; i++)
        if (s.group[i] == active) return i;
    // Also -1 when the active variant fell outside a truncated group.
    return -1;
}

bool gate_open(const uint8_t *wram) {
    const SnesVariant *active = snes_variant_active();
    // The banner needs at least two variants to choose between.
    if (s.group_count < 2 || !active || !active->selector_gate_on || !wram) return false;
    // Offsets above the maximum are refused before work RAM is indexed.
    if (active->selector_gate_offset > kSnesVariantGateOffsetMax) return false;
    return wram[active->selector_gate_offset] == active->selector_gate_value;
}

// Up: 1 -> 3, 2 -> 1, 3 -> 2; Down: 1 -> 2, 2 -> 3, 3 -> 1.
int step_profile(int profile, int step) {
    // Adding 3 keeps the dividend non-negative when stepping down from profile 1: (0 - 1 + 3) % 3
    // + 1 = 3. This assumes a profile of 1-3 and a step of -1 or 1.
    return (profile - 1 + step + 3) % 3 + 1;
}

} // namespace

uint32_t snes_variant_selector_filter_input(uint32_t pad_word, const uint8_t *wram) {
    uint32_t held = pad_word & kButtonBits;
    uint32_t pressed = held & ~s.previous;
    s.frame_counter++;
    // The group is rebuilt on every frame, so registry or activation changes show at once.
    rebuild_group();
    s.guard &= held;
    s.previous = held;
    int active = active_index();
    // While closed, the highlight follows the active variant, but guarded buttons stay hidden
    // until they are released.
    if (!gate_open(wram)) {
        s.visible = 0;
        s.highlight = active < 0 ? 0 : active;
        return pad_word & ~s.guard;
    }
    s.visible = 1;
    // Resets a highlight that a shrunken group left out of range.
    if (s.highlight < 0 || s.highlight >= s.group_count) s.highlight = 0;

    // With Left and Right pressed together, both steps apply and cancel out. Example with 3
    // variants at 0: Left gives (0 + 3 - 1) % 3 = 2, then Right gives 0.
    uint32_t moves = pressed & (kSnesSelectorLeft | kSnesSelectorRight);
    if (moves) {
        if (moves & kSnesSelectorLeft)
            s.highlight = (s.highlight + s.group_count - 1) % s.group_count;
        if (moves & kSnesSelectorRight) s.highlight = (s.highlight + 1) % s.group_count;
        // Returning to the active variant restores its profile; any other variant starts at
        // profile 1.
        s.pending_profile = s.highlight == active ? snes_variant_active_profile() : 1;
        s.guard |= moves;
    } else if (s.highlight != active) {
        if (pressed & kSnesSelectorUp) s.pending_profile = step_profile(s.pending_profile, -1);
        if (pressed & kSnesSelectorDown) s.pending_profile = step_profile(s.pending_profile, 1);
        s.guard |= pressed & (kSnesSelectorUp | kSnesSelectorDown);
        if (pressed & kConfirm) {
            SnesVariant *chosen = s.group[s.highlight];
            // A variant that is not ready makes no request, but the confirm press is still
            // swallowed.
            if (chosen->ready) {
                s.request_pending = 1;
                s.request_variant = chosen;
                s.request_profile = s.pending_profile;
            }
            s.guard |= pressed & kConfirm;
        }
        if (pressed & kCancel) {
            // Cancel returns to the active variant. Its buttons stay guarded, so the game does not
            // see this press.
            s.highlight = active < 0 ? 0 : active;
            s.pending_profile = snes_variant_active_profile();
            s.guard |= pressed & kCancel;
        }
    }
    if (s.highlight == active) return pad_word & ~s.guard;
    // Buttons the game cannot see now stay hidden until released, so that
    // one still held when the highlight returns is not a fresh press.
    s.guard |= held & kSnesSelectorGameMask;
    // Select, L and R fall outside the game mask and still reach the game.
    return pad_word & ~(s.guard | kSnesSelectorGameMask);
}

int snes_variant_selector_take_switch(SnesVariant **out_variant, int *out_profile) {
    if (!s.request_pending) return 0;
    // Either out pointer may be null. The request is still consumed.
    if (out_variant) *out_variant = s.request_variant;
    if (out_profile) *out_profile = s.request_profile;
    s.request_pending = 0;
    s.request_variant = nullptr;
    return 1;
}

int snes_variant_selector_sync(void) {
    rebuild_group();
    int active = active_index();
    s.highlight = active < 0 ? 0 : active;
    s.pending_profile = snes_variant_active_profile();
    s.request_pending = 0;
    s.request_variant = nullptr;
    // Clearing the guard lets buttons that were held through the switch reach the game at once.
    s.guard = 0;
    return s.pending_profile;
}

int snes_variant_selector_visible(void) {
    return s.visible;
}

int snes_variant_selector_highlight_index(void) {
    return s.highlight;
}

int snes_variant_selector_highlight_profile(void) {
    return s.pending_profile;
}

// ---------------------------------------------------------------- the banner

namespace {

const uint32_t kBannerColour = 0xC0101018;
const uint32_t kActiveTitleColour = 0xFF6BE06B;
const uint32_t kTitleColour = 0xFFF0F0F0;
const uint32_t kArrowColour = 0xFFFFD24D;
const uint32_t kDimColour = 0xFF8A8A96;
const uint32_t kFailedColour = 0xFFFF8A6B;
const int kTitleMax = 95;

// Upper-case copy of at most `limit` characters.
int capitals(char *out, size_t size, const char *text, int limit) {
    int n = 0;
    for (; text[n] && n < limit && (size_t)n + 1 < size; n++)
        out[n] = text[n] >= 'a' && text[n] <= 'z' ? (char)(text[n] - 'a' + 'A') : text[n];
    out[n] = 0;
    return n;
}

} // namespace

void snes_variant_selector_draw(uint32_t *pixels, int pitch_bytes, int width, int height) {
    // A pitch under 4 would make the row stride 0.
    if (!s.visible || !pixels || s.group_count == 0 || pitch_bytes < 4) return;
    if (s.highlight < 0 || s.highlight >= s.group_count) return;
    int row = pitch_bytes / 4;
    int w = width;
    // From a width of 512, every size and glyph doubles. For example, a width of 256 gives 8-pixel
    // glyphs at scale 1.
    bool big = w >= 512;
    int scale = big ? 2 : 1;
    int top = big ? 8 : 4;
    int banner = big ? 52 : 26;
    int title_y = big ? 14 : 7;
    int status_y = big ? 34 : 17;
    int inset = big ? 6 : 3;
    const SnesVariant *shown = s.group[s.highlight];
    bool on_active = shown == snes_variant_active();

    snes_ovl_fill_rect(pixels, row, height, 0, top, w, banner, kBannerColour);

    char text[kSnesVariantStatusSize + 32];
    int length = capitals(text, sizeof(text), shown->display_name, kTitleMax);
    // Centred in 8 * scale pixel glyphs. For example, 10 characters at width 256 give x = (256 -
    // 80) / 2 = 88. This x is not clamped.
    int x = (w - scale * 8 * length) / 2;
    snes_ovl_draw_text(pixels, row, height, x, title_y, text,
                       on_active ? kActiveTitleColour : kTitleColour, scale);
    // The arrows sit one glyph clear of the title and show only when there is a choice. On the
    // active variant they blink.
    if (s.group_count > 1 && (!on_active || (s.frame_counter & 16))) {
        snes_ovl_draw_text(pixels, row, height, x - 16 * scale, title_y, "<", kArrowColour, scale);
        snes_ovl_draw_text(pixels, row, height, x + scale * 8 * (length + 1), title_y, ">",
                           kArrowColour, scale);
    }

    // Same size as `text`, so capitals can copy the whole status. snprintf truncates a longer
    // status.
    char status[sizeof(text)];
    uint32_t colour;
    if (on_active) {
        snprintf(status, sizeof(status), "PLAYING  PROFILE %d", snes_variant_active_profile());
        colour = kDimColour;
    } else if (shown->ready) {
        snprintf(status, sizeof(status), "PROFILE %d/%d  A: PLAY  B: BACK", s.pending_profile,
                 (int)kSnesVariantProfileMax);
        colour = kTitleColour;
    } else {
        snprintf(status, sizeof(status), "%s", shown->status);
        colour = kFailedColour;
    }
    length = capitals(text, sizeof(text), status, (int)sizeof(text));
    x = (w - scale * 8 * length) / 2;
    snes_ovl_draw_text(pixels, row, height, x < 0 ? 0 : x, status_y, text, colour, scale);

    // Dots are spaced 6 * scale apart, each `top` wide and 2 * scale high, near the banner's
    // bottom. For example, 3 dots at width 256 start at x = (256 - 18) / 2 = 119.
    int dot_x = (w - 6 * scale * s.group_count) / 2;
    for (int i = 0; i < s.group_count; i++)
        snes_ovl_fill_rect(pixels, row, height, dot_x + i * 6 * scale, top + banner - inset, top,
                           2 * scale, i == s.highlight ? kArrowColour : kDimColour);
}
