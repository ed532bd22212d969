// The variant selector's input filter and switch request (see
// variant_selector.h).
#include "runtime/variant_selector.h"

#include "runtime/content_variants.h"

#include <string.h>

namespace {

const uint32_t kButtonBits = 0xFFF;
const uint32_t kConfirm = kSnesSelectorStart | kSnesSelectorA;
const uint32_t kCancel = kSnesSelectorB | kSnesSelectorY | kSnesSelectorX;

struct Selector {
    SnesVariant *group[kSnesVariantSelectorGroupCapacity];
    int group_count;
    int visible;
    int highlight;
    int pending_profile = 1;
    int frame_counter;
    uint32_t previous;
    uint32_t guard;
    int request_pending;
    SnesVariant *request_variant;
    int request_profile;
};

Selector s;

// The active variant's group, by order (equal orders keep registry order).
void rebuild_group(void) {
    s.group_count = 0;
    const SnesVariant *active = snes_variant_active();
    if (!active) return;
    for (int i = 0; i < snes_variant_count(); i++) {
        SnesVariant *entry = snes_variant_at(i);
        if (strcmp(entry->selector_group, active->selector_group) != 0) continue;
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
    return -1;
}

bool gate_open(const uint8_t *wram) {
    const SnesVariant *active = snes_variant_active();
    if (s.group_count < 2 || !active || !active->selector_gate_on || !wram) return false;
    if (active->selector_gate_offset > kSnesVariantGateOffsetMax) return false;
    return wram[active->selector_gate_offset] == active->selector_gate_value;
}

// Up: 1 -> 3, 2 -> 1, 3 -> 2; Down: 1 -> 2, 2 -> 3, 3 -> 1.
int step_profile(int profile, int step) {
    return (profile - 1 + step + 3) % 3 + 1;
}

} // namespace

uint32_t snes_variant_selector_filter_input(uint32_t pad_word, const uint8_t *wram) {
    uint32_t held = pad_word & kButtonBits;
    uint32_t pressed = held & ~s.previous;
    s.frame_counter++;
    rebuild_group();
    s.guard &= held;
    s.previous = held;
    int active = active_index();
    if (!gate_open(wram)) {
        s.visible = 0;
        s.highlight = active < 0 ? 0 : active;
        return pad_word & ~s.guard;
    }
    s.visible = 1;
    if (s.highlight < 0 || s.highlight >= s.group_count) s.highlight = 0;

    uint32_t moves = pressed & (kSnesSelectorLeft | kSnesSelectorRight);
    if (moves) {
        if (moves & kSnesSelectorLeft)
            s.highlight = (s.highlight + s.group_count - 1) % s.group_count;
        if (moves & kSnesSelectorRight) s.highlight = (s.highlight + 1) % s.group_count;
        s.pending_profile = s.highlight == active ? snes_variant_active_profile() : 1;
        s.guard |= moves;
    } else if (s.highlight != active) {
        if (pressed & kSnesSelectorUp) s.pending_profile = step_profile(s.pending_profile, -1);
        if (pressed & kSnesSelectorDown) s.pending_profile = step_profile(s.pending_profile, 1);
        s.guard |= pressed & (kSnesSelectorUp | kSnesSelectorDown);
        if (pressed & kConfirm) {
            SnesVariant *chosen = s.group[s.highlight];
            if (chosen->ready) {
                s.request_pending = 1;
                s.request_variant = chosen;
                s.request_profile = s.pending_profile;
            }
            s.guard |= pressed & kConfirm;
        }
        if (pressed & kCancel) {
            s.highlight = active < 0 ? 0 : active;
            s.pending_profile = snes_variant_active_profile();
            s.guard |= pressed & kCancel;
        }
    }
    if (s.highlight == active) return pad_word & ~s.guard;
    // Buttons the game cannot see now stay hidden until released, so that
    // one still held when the highlight returns is not a fresh press.
    s.guard |= held & kSnesSelectorGameMask;
    return pad_word & ~(s.guard | kSnesSelectorGameMask);
}

int snes_variant_selector_take_switch(SnesVariant **out_variant, int *out_profile) {
    if (!s.request_pending) return 0;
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
