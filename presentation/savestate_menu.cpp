// The save-state browser: opened on the Select + R edge, it lets the player
// pick one of the twelve slots and load (A) or save (X) it through the
// runtime's slot command while the game is frozen, and hands the host a
// 512 x 448 panel listing the slots.
//
// This is the browser in its least form: slot files are saved and loaded
// with RtlSaveLoad, the panel lists the twelve slots with the selection, the
// live 128 x 112 reduction of the game picture and a status line. Slot
// thumbnail files, the card layout and the netplay entry points come with
// the browser's own work.
#include "presentation/overlays.h"
#include "presentation/snes_overlay_draw.h"
#include "runtime/save_paths.h"
#include "runtime/state_snapshot.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {

enum {
    kSlots = 12,
    kPanelWidth = 512,
    kPanelHeight = 448,
    kComposeCapacity = 262144,
    kRepeatFirstMs = 350,
    kRepeatNextMs = 90,
};

const uint32_t kPadB = 0x1, kPadUp = 0x10, kPadDown = 0x20, kPadSelect = 0x4, kPadA = 0x100,
               kPadX = 0x200, kPadR = 0x800, kPadSelectR = 0x804;

bool s_open;
int s_selected;
char s_status[48];
bool s_dirty = true;
uint32_t s_prev_inputs;
int s_repeat_dir;
uint32_t s_repeat_next;
uint32_t s_input_guard;
SnesThumbnailComposeFn *s_compose;
uint32_t s_composed[kComposeCapacity];
uint32_t s_live_thumb[kSnesThumbWidth * kSnesThumbHeight];
bool s_have_live_thumb;
uint32_t s_panel[kPanelWidth * kPanelHeight];

void set_status(const char *format, int slot_number) {
    snprintf(s_status, sizeof(s_status), format, slot_number);
    s_dirty = true;
}

void select_slot(int slot) {
    s_selected = slot;
    s_status[0] = 0;
    s_dirty = true;
}

bool slot_file_has_data(int slot) {
    char path[512];
    RtlSaveSlotPath(slot, path, sizeof(path));
    struct stat info;
    return stat(path, &info) == 0 && info.st_size > 0;
}

void submit(bool save) {
    int number = s_selected + 1;
    if (save) {
        if (s_compose) {
            int w = 0, h = 0;
            if (s_compose(s_composed, kComposeCapacity, &w, &h) && w > 0 && h > 0 &&
                (long long)w * h <= kComposeCapacity)
                s_have_live_thumb = snes_thumbnail_sample(s_live_thumb, s_composed, w, h);
        }
        set_status(RtlSaveLoad(kRtlSaveLoadSave, s_selected) ? "SAVED SLOT %02d"
                                                             : "SAVE FAILED: SLOT %02d",
                   number);
        return;
    }
    if (!slot_file_has_data(s_selected)) {
        set_status("SLOT %02d IS EMPTY", number);
        return;
    }
    if (RtlSaveLoad(0, s_selected))
        snes_savestate_menu_close();
    else
        set_status("LOAD FAILED: SLOT %02d", number);
}

void rasterize_panel(void) {
    uint32_t *p = s_panel;
    const int W = kPanelWidth, H = kPanelHeight;
    snes_ovl_fill_rect(p, W, H, 0, 0, W, H, 0xFF0F1118);
    snes_ovl_fill_rect(p, W, H, 0, 0, W, 40, 0xFF171B25);
    snes_ovl_draw_text(p, W, H, 20, 12, "SAVE STATES", 0xFFFFD24D, 2);
    snes_ovl_draw_text(p, W, H, 384, 16, "SELECT+R MENU", 0xFFB8BDC8, 1);
    for (int slot = 0; slot < kSlots; slot++) {
        int y = 50 + 26 * slot;
        bool selected = slot == s_selected;
        snes_ovl_fill_rect(p, W, H, 20, y, 300, 22, selected ? 0xFF2B2830 : 0xFF191D27);
        snes_ovl_stroke_rect(p, W, H, 20, y, 300, 22, selected ? 0xFFFFD24D : 0xFF303746);
        char text[32];
        snprintf(text, sizeof(text), "SLOT %02d", slot + 1);
        snes_ovl_draw_text(p, W, H, 32, y + 7, text, selected ? 0xFFFFD24D : 0xFFE2E5EB, 1);
        snes_ovl_draw_text(p, W, H, 120, y + 7, slot_file_has_data(slot) ? "SAVED" : "NEW SLOT",
                           selected ? 0xFFFFFFFF : 0xFFB2B8C2, 1);
        if (selected) snes_ovl_draw_text(p, W, H, 260, y + 7, "<", 0xFFFFD24D, 1);
    }
    // The picture a save would keep.
    snes_ovl_stroke_rect(p, W, H, 343, 49, 130, 114, 0xFF3A4352);
    if (s_have_live_thumb)
        snes_ovl_blit_panel_rect(p, W * 4, W, H, s_live_thumb, kSnesThumbWidth, kSnesThumbHeight,
                                 344, 50, kSnesThumbWidth, kSnesThumbHeight);
    snes_ovl_fill_rect(p, W, H, 0, 388, W, 60, 0xFF171B25);
    snes_ovl_draw_button(p, W, H, 20, 398, 'A', 0xFF6BE06B);
    snes_ovl_draw_text(p, W, H, 44, 402, "LOAD", 0xFFE2E5EB, 1);
    snes_ovl_draw_button(p, W, H, 116, 398, 'X', 0xFF5FA8FF);
    snes_ovl_draw_text(p, W, H, 140, 402, "SAVE", 0xFFE2E5EB, 1);
    snes_ovl_draw_button(p, W, H, 212, 398, 'B', 0xFFFF6B6B);
    snes_ovl_draw_text(p, W, H, 236, 402, "BACK", 0xFFE2E5EB, 1);
    snes_ovl_draw_text(p, W, H, 316, 402, "UP DOWN SLOT", 0xFF7F8796, 1);
    snes_ovl_draw_text(p, W, H, 20, 422, "KEYS: ARROWS SLOT  1-9 0 - = JUMP  ESC BACK", 0xFFB8BDC8,
                       1);
    if (s_status[0]) snes_ovl_draw_text(p, W, H, 20, 436, s_status, 0xFFFFD24D, 1);
    s_dirty = false;
}

} // namespace

int snes_thumbnail_sample(uint32_t *thumb, const uint32_t *pixels, int width, int height) {
    if (!pixels || width < 1 || height <= 0) return 0;
    for (int ty = 0; ty < kSnesThumbHeight; ty++) {
        const uint32_t *row = pixels + (size_t)(ty * height / kSnesThumbHeight) * (size_t)width;
        for (int tx = 0; tx < kSnesThumbWidth; tx++)
            thumb[ty * kSnesThumbWidth + tx] =
                row[(long long)tx * width / kSnesThumbWidth] | 0xFF000000u;
    }
    return 1;
}

int snes_savestate_menu_is_open(void) {
    return s_open;
}

int snes_savestate_menu_selected(void) {
    return s_selected;
}

int snes_savestate_menu_poll_open(uint32_t pad_word) {
    bool edge =
        (pad_word & kPadSelectR) == kPadSelectR && (s_prev_inputs & kPadSelectR) != kPadSelectR;
    s_prev_inputs = pad_word;
    if (s_open || !edge) return 0;
    s_open = true;
    s_status[0] = 0;
    s_repeat_dir = 0;
    s_dirty = true;
    return 1;
}

void snes_savestate_menu_close(void) {
    s_open = false;
    s_repeat_dir = 0;
    s_input_guard = s_prev_inputs;
    s_status[0] = 0;
    s_dirty = true;
}

uint32_t snes_savestate_menu_filter_guest_input(uint32_t pad_word) {
    uint32_t result = pad_word & ~s_input_guard;
    s_input_guard &= pad_word;
    return result;
}

int snes_savestate_menu_poll_nav(uint32_t pad_word, uint32_t milliseconds) {
    if (!s_open) {
        s_prev_inputs = pad_word;
        return 0;
    }
    uint32_t pressed = pad_word & ~s_prev_inputs;
    s_prev_inputs = pad_word;
    if (((pressed & (kPadSelect | kPadR)) && (pad_word & kPadSelectR) == kPadSelectR) ||
        (pressed & kPadB)) {
        snes_savestate_menu_close();
        return 1;
    }
    if (pressed & kPadA) {
        submit(false);
        return 1;
    }
    if (pressed & kPadX) {
        submit(true);
        return 1;
    }
    int direction = (pad_word & kPadDown) ? 1 : (pad_word & kPadUp) ? -1 : 0;
    if (!direction) {
        s_repeat_dir = 0;
        return 0;
    }
    if (direction != s_repeat_dir) {
        s_repeat_dir = direction;
        s_repeat_next = milliseconds + kRepeatFirstMs;
    } else if ((int32_t)(milliseconds - s_repeat_next) >= 0) {
        s_repeat_next = milliseconds + kRepeatNextMs;
    } else {
        return 0;
    }
    select_slot((s_selected + direction + kSlots) % kSlots);
    return 1;
}

void snes_savestate_menu_handle_key(int32_t key, int repeat) {
    if (!s_open || repeat) return;
    if (key == kSnesKeyEscape || key == kSnesKeyBackspace) {
        snes_savestate_menu_close();
        return;
    }
    if (key >= '1' && key <= '9') select_slot(key - '1');
    if (key == '0') select_slot(9);
    if (key == '-') select_slot(10);
    if (key == '=') select_slot(11);
}

void snes_savestate_menu_set_compose(SnesThumbnailComposeFn *compose) {
    s_compose = compose;
}

void snes_savestate_menu_note_frame(const uint32_t *pixels, int width, int height) {
    if (s_open) return;
    if (snes_thumbnail_sample(s_live_thumb, pixels, width, height)) s_have_live_thumb = true;
}

int snes_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height) {
    if (!s_open) return snes_ovl_hand_out(nullptr, 0, 0, pixels, width, height);
    if (s_dirty) rasterize_panel();
    return snes_ovl_hand_out(s_panel, kPanelWidth, kPanelHeight, pixels, width, height);
}
