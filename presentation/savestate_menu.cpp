// The save-state browser: opened on the Select + R edge, it lets the player
// pick one of the twelve slots and load (A) or save (X) it while the game is
// frozen, and hands the host a 512 x 448 panel showing three slots at a time
// as cards with the picture kept with each slot, its save time and the
// button hints.
//
// Slot files are saved and loaded with RtlSaveLoad. Every successful save,
// in the browser or elsewhere (the host's save keys, Autosave), goes through
// snes_savestate_save_slot and so also keeps a 128 x 112 picture beside the
// slot file, "<slot path>.thumb":
// the header "STHB", width 128 and height 112 (little-endian 32-bit words)
// and 14,336 pixels 0xFFRRGGBB, little-endian, rows top to bottom (57,356
// bytes). It is written by replacing the whole file, so a crash leaves the
// old picture or the new one, never a torn file; a reader takes only that
// exact header with a full pixel block (bytes after it are ignored).
//
// The netplay layer can put the browser under the control of the netplay
// game's host; in this program that layer reports that no netplay game
// runs, so those branches stay dormant.
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "presentation/overlays.h"
#include "presentation/snes_netplay.h"
#include "presentation/snes_overlay_draw.h"
#include "runtime/byte_order.h"
#include "runtime/save_paths.h"
#include "runtime/state_snapshot.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

enum {
    kSlots = 12,
    kPanelWidth = 512,
    kPanelHeight = 448,
    kComposeCapacity = 262144,
    kRepeatFirstMs = 350,
    kRepeatNextMs = 90,
    kThumbPixels = kSnesThumbWidth * kSnesThumbHeight,
    kThumbHeaderBytes = 12,
    kThumbFileBytes = kThumbHeaderBytes + kThumbPixels * 4,
    kThumbPathSize = kRtlSavePathSize + 8,
    // The card layout: three cards 112 pixels apart, each with its picture box.
    kCardsShown = 3,
    kCardPitch = 112,
    kBoxX = 108,
    kBoxY = 55,
    kBoxWidth = 116,
    kBoxHeight = 100,
};

const uint32_t kThumbMagic = 0x42485453; // "STHB"

const uint32_t kPadB = 0x1, kPadUp = 0x10, kPadDown = 0x20, kPadSelect = 0x4, kPadA = 0x100,
               kPadX = 0x200, kPadR = 0x800, kPadSelectR = 0x804;

bool s_open;
int s_selected;
bool s_mirror;
char s_status[48];
bool s_dirty = true;
uint32_t s_prev_inputs;
int s_repeat_dir;
uint32_t s_repeat_next;
uint32_t s_input_guard;
SnesThumbnailComposeFn *s_compose;
uint32_t s_composed[kComposeCapacity];
uint32_t s_live_thumb[kThumbPixels];
bool s_have_live_thumb;
uint32_t s_thumbs[kSlots][kThumbPixels];
bool s_have_thumb[kSlots];
bool s_thumbs_scanned;
uint32_t s_panel[kPanelWidth * kPanelHeight];

int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

bool valid_slot(int slot) {
    return slot >= 0 && slot < kSlots;
}

void set_status(const char *format, int slot_number) {
    snprintf(s_status, sizeof(s_status), format, slot_number);
    s_dirty = true;
}

void clear_status(void) {
    s_status[0] = 0;
    s_dirty = true;
}

void select_slot(int slot) {
    s_selected = slot;
    clear_status();
}

// Whether a netplay game runs and this peer may drive the shared menu.
bool netplay_host_ready(void) {
    return snes_netplay_is_host() && snes_netplay_menu_ready();
}

// ---------------------------------------------------------------------------
// Slot files and their pictures

bool slot_path(int slot, char *path, size_t size) {
    return (size_t)RtlSaveSlotPath(slot, path, size) < size;
}

bool thumb_path(int slot, char *path, size_t size) {
    char slot_file[kThumbPathSize];
    return slot_path(slot, slot_file, sizeof(slot_file)) &&
           (size_t)snprintf(path, size, "%s.thumb", slot_file) < size;
}

// The slot file's size and modification time; false when it is missing or
// empty.
bool slot_file_info(int slot, time_t *modified) {
    char path[kThumbPathSize];
    struct stat info;
    if (!slot_path(slot, path, sizeof(path)) || stat(path, &info) != 0 || info.st_size <= 0)
        return false;
    if (modified) *modified = info.st_mtime;
    return true;
}

// The slot's thumbnail file into `pixels`; false for anything but the exact
// header followed by a full pixel block.
bool read_thumb(int slot, uint32_t *pixels) {
    static uint8_t bytes[kThumbFileBytes];
    char path[kThumbPathSize];
    if (!thumb_path(slot, path, sizeof(path))) return false;
    FILE *file = platform_open_regular(path); // never waits on a FIFO
    if (!file) return false;
    size_t got = fread(bytes, 1, sizeof(bytes), file);
    fclose(file);
    if (got != sizeof(bytes) || load_le32(bytes) != kThumbMagic ||
        load_le32(bytes + 4) != kSnesThumbWidth || load_le32(bytes + 8) != kSnesThumbHeight)
        return false;
    for (int i = 0; i < kThumbPixels; i++) pixels[i] = load_le32(bytes + kThumbHeaderBytes + 4 * i);
    return true;
}

void scan_thumbs(void) {
    for (int slot = 0; slot < kSlots; slot++) s_have_thumb[slot] = read_thumb(slot, s_thumbs[slot]);
    s_thumbs_scanned = true;
}

// The picture to keep with a save: the compose hook's picture when it gives
// one that fits, else the latest sample of the game picture.
void take_thumb(void) {
    if (!s_compose) return;
    int w = 0, h = 0;
    if (s_compose(s_composed, kComposeCapacity, &w, &h) && w > 0 && h > 0 &&
        (long long)w * h <= kComposeCapacity)
        s_have_live_thumb = snes_thumbnail_sample(s_live_thumb, s_composed, w, h);
}

// Takes away the picture of an older save beside a slot just written: the
// file the name stands for (a link stays), when the player may replace it (a
// read-only picture or a FIFO is left as it is).
void remove_older_thumb(const char *path) {
    platform_remove_file(path, kPlatformSaveQuiet);
}

// Writes the slot's thumbnail file through the writer of every player's
// file (a read-only picture or a FIFO is never replaced; a failure is named).
// Without a picture of the game yet (a save before the first frame), or when
// the new one cannot be written, an older thumbnail is removed instead: it
// shows another save than the slot's.
void write_thumb(int slot) {
    static uint8_t bytes[kThumbFileBytes];
    char path[kThumbPathSize];
    if (!thumb_path(slot, path, sizeof(path))) return;
    if (!s_have_live_thumb) {
        remove_older_thumb(path);
        return;
    }
    store_le32(bytes, kThumbMagic);
    store_le32(bytes + 4, kSnesThumbWidth);
    store_le32(bytes + 8, kSnesThumbHeight);
    for (int i = 0; i < kThumbPixels; i++)
        store_le32(bytes + kThumbHeaderBytes + 4 * i, s_live_thumb[i]);
    const PlatformSaveStep step = platform_save_file_step(path, bytes, sizeof(bytes), -1, 0);
    if (step != kPlatformSaveDone && step != kPlatformSaveRefused) remove_older_thumb(path);
}

// Saves the slot's file and, on success, its thumbnail, then reads the
// twelve pictures again.
bool save_slot(int slot) {
    if (!RtlSaveLoad(kRtlSaveLoadSave, slot)) return false;
    take_thumb();
    write_thumb(slot);
    scan_thumbs();
    s_dirty = true;
    return true;
}

// ---------------------------------------------------------------------------
// Opening, closing and submitting

void open_browser(void) {
    s_open = true;
    s_status[0] = 0;
    s_repeat_dir = 0;
    s_dirty = true;
}

// The steps of every local close.
void close_locally(void) {
    s_open = false;
    s_mirror = false;
    s_repeat_dir = 0;
    s_input_guard = s_prev_inputs;
    clear_status();
}

void submit_netplay(bool save) {
    int number = s_selected + 1;
    if (!netplay_host_ready()) return;
    if (save) {
        set_status(snes_netplay_menu_save(s_selected) ? "SAVING SLOT %02d ON EVERY PEER"
                                                      : "BUSY - TRY AGAIN: SLOT %02d",
                   number);
    } else if (!slot_file_info(s_selected, nullptr)) {
        set_status("SLOT %02d IS EMPTY", number);
    } else {
        set_status(snes_netplay_menu_load(s_selected) ? "LOADING SLOT %02d ON EVERY PEER"
                                                      : "BUSY - TRY AGAIN: SLOT %02d",
                   number);
    }
}

void submit(bool save) {
    if (snes_netplay_active()) {
        submit_netplay(save);
        return;
    }
    int number = s_selected + 1;
    if (save) {
        if (save_slot(s_selected)) {
            set_status("SAVED SLOT %02d", number);
            snes_osd_push_slot_saved(number);
        } else {
            set_status("SAVE FAILED: SLOT %02d", number);
        }
        return;
    }
    if (!slot_file_info(s_selected, nullptr)) {
        set_status("SLOT %02d IS EMPTY", number);
        snes_osd_push_slot_empty(number);
        return;
    }
    if (RtlSaveLoad(0, s_selected)) {
        snes_osd_push_slot_loaded(number);
        snes_savestate_menu_close();
    } else {
        set_status("LOAD FAILED: SLOT %02d", number);
    }
}

// Whether `format` is safe to give one int: literal text and "%%" around
// exactly one conversion made of flags ("-+ 0"), a width and d, i or u.
// `conversion` receives the conversion letter.
bool one_int_format(const char *format, char *conversion) {
    int conversions = 0;
    for (const char *p = format; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        while (*p && strchr("-+ 0", *p)) p++;
        while (*p >= '0' && *p <= '9') p++;
        if (*p != 'd' && *p != 'i' && *p != 'u') return false;
        *conversion = *p;
        conversions++;
    }
    return conversions == 1;
}

// ---------------------------------------------------------------------------
// The panel

// The slot's 128 x 112 picture scaled into the picture box by nearest
// neighbour.
void draw_thumb(uint32_t *panel, const uint32_t *thumb, int top) {
    for (int r = 0; r < kBoxHeight; r++) {
        const uint32_t *row = thumb + (r * kSnesThumbHeight / kBoxHeight) * kSnesThumbWidth;
        uint32_t *out = panel + (size_t)(top + r) * kPanelWidth + kBoxX;
        for (int c = 0; c < kBoxWidth; c++)
            out[c] = row[c * kSnesThumbWidth / kBoxWidth] | 0xFF000000u;
    }
}

void draw_card(uint32_t *p, int slot, int row) {
    const int W = kPanelWidth, H = kPanelHeight;
    int b = kCardPitch * row;
    bool selected = slot == s_selected;
    snes_ovl_fill_rect(p, W, H, 20, 52 + b, 472, 106, selected ? 0xFF2B2830 : 0xFF191D27);
    snes_ovl_stroke_rect(p, W, H, 20, 52 + b, 472, 106, selected ? 0xFFFFD24D : 0xFF303746);
    char text[32];
    snprintf(text, sizeof(text), "SLOT %02d", slot + 1);
    snes_ovl_draw_text(p, W, H, 32, 66 + b, text, selected ? 0xFFFFD24D : 0xFFE2E5EB, 1);
    time_t modified = 0;
    bool saved = slot_file_info(slot, &modified);
    if (s_have_thumb[slot]) {
        draw_thumb(p, s_thumbs[slot], kBoxY + b);
    } else {
        snes_ovl_fill_rect(p, W, H, kBoxX, kBoxY + b, kBoxWidth, kBoxHeight, 0xFF242A35);
        snes_ovl_draw_text(p, W, H, 142, 98 + b, saved ? "SAVED" : "NEW",
                           saved ? 0xFF9AA3B2 : 0xFF707887, 1);
    }
    snes_ovl_stroke_rect(p, W, H, kBoxX, kBoxY + b, kBoxWidth, kBoxHeight, 0xFF3A4352);
    struct tm local;
    if (!saved || !localtime_r(&modified, &local) ||
        !strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &local))
        snprintf(text, sizeof(text), "NEW SLOT");
    snes_ovl_draw_text(p, W, H, 242, 94 + b, text, selected ? 0xFFFFFFFF : 0xFFB2B8C2, 1);
    if (selected) snes_ovl_draw_text(p, W, H, 420, 136 + b, "SELECT", 0xFFFFD24D, 1);
}

void rasterize_panel(void) {
    uint32_t *p = s_panel;
    const int W = kPanelWidth, H = kPanelHeight;
    snes_ovl_fill_rect(p, W, H, 0, 0, W, H, 0xFF0F1118);
    snes_ovl_fill_rect(p, W, H, 0, 0, W, 40, 0xFF171B25);
    snes_ovl_draw_text(p, W, H, 20, 12, "SAVE STATES", 0xFFFFD24D, 2);
    snes_ovl_draw_text(p, W, H, 384, 16, "SELECT+R MENU", 0xFFB8BDC8, 1);
    if (!s_thumbs_scanned) scan_thumbs();
    int first = clamp(s_selected - 1, 0, kSlots - kCardsShown);
    char range[32];
    snprintf(range, sizeof(range), "%02d-%02d / %02d", first + 1, first + kCardsShown, kSlots);
    snes_ovl_draw_text(p, W, H, 20, 42, range, 0xFF7F8796, 1);
    for (int row = 0; row < kCardsShown; row++) draw_card(p, first + row, row);
    snes_ovl_fill_rect(p, W, H, 0, 388, W, 60, 0xFF171B25);
    snes_ovl_draw_button(p, W, H, 20, 398, 'A', 0xFF6BE06B);
    snes_ovl_draw_text(p, W, H, 44, 402, "LOAD", 0xFFE2E5EB, 1);
    snes_ovl_draw_button(p, W, H, 116, 398, 'X', 0xFF5FA8FF);
    snes_ovl_draw_text(p, W, H, 140, 402, "SAVE", 0xFFE2E5EB, 1);
    snes_ovl_draw_button(p, W, H, 212, 398, 'B', 0xFFFF6B6B);
    snes_ovl_draw_text(p, W, H, 236, 402, "BACK", 0xFFE2E5EB, 1);
    snes_ovl_draw_text(p, W, H, 316, 402, "UP DOWN SLOT", 0xFF7F8796, 1);
    snes_ovl_draw_text(p, W, H, 20, 422,
                       s_mirror ? "NETPLAY: THE HOST CONTROLS THIS MENU"
                                : "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  1-9 JUMP",
                       0xFFB8BDC8, 1);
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
    bool netplay = snes_netplay_active();
    if (s_open || !edge || (netplay && !snes_netplay_menu_open())) return 0;
    open_browser();
    s_mirror = false;
    if (netplay) snprintf(s_status, sizeof(s_status), "PAUSING EVERY PEER ON ONE FRAME...");
    s_thumbs_scanned = false;
    return 1;
}

void snes_savestate_menu_close(void) {
    if (snes_netplay_active() && snes_netplay_menu_paused()) {
        // Only the netplay game's host closes the shared menu, for every peer.
        if (snes_netplay_is_host()) snes_netplay_menu_close();
        return;
    }
    close_locally();
}

uint32_t snes_savestate_menu_filter_guest_input(uint32_t pad_word) {
    uint32_t result = pad_word & ~s_input_guard;
    s_input_guard &= pad_word;
    return result;
}

int snes_savestate_menu_poll_nav(uint32_t pad_word, uint32_t milliseconds) {
    if (!s_open || (snes_netplay_active() && !netplay_host_ready())) {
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
    if (!s_open || repeat || (snes_netplay_active() && !netplay_host_ready())) return;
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
    if (s_open && (!snes_netplay_active() || snes_netplay_menu_ready())) return;
    if (snes_thumbnail_sample(s_live_thumb, pixels, width, height)) s_have_live_thumb = true;
}

int snes_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height) {
    if (!s_open) return snes_ovl_hand_out(nullptr, 0, 0, pixels, width, height);
    if (s_dirty) rasterize_panel();
    return snes_ovl_hand_out(s_panel, kPanelWidth, kPanelHeight, pixels, width, height);
}

int snes_savestate_menu_netplay_show(void) {
    if (!s_open) open_browser();
    s_thumbs_scanned = false;
    s_dirty = true;
    s_mirror = !snes_netplay_is_host();
    return s_mirror;
}

void snes_savestate_menu_netplay_hide(void) {
    if (s_open) close_locally();
}

void snes_savestate_menu_netplay_cursor(int slot) {
    if (valid_slot(slot)) select_slot(slot);
}

void snes_savestate_menu_netplay_status(const char *format, int slot) {
    // Every peer formats the host's text with the one number it is given.
    char conversion = 0;
    int number = (int)((unsigned)slot + 1u);
    int written = -1;
    if (format && one_int_format(format, &conversion))
        written = conversion == 'u' ? snprintf(s_status, sizeof(s_status), format, (unsigned)number)
                                    : snprintf(s_status, sizeof(s_status), format, number);
    if (written < 0) snprintf(s_status, sizeof(s_status), "%s", format ? format : "");
    scan_thumbs();
    s_dirty = true;
}

int snes_savestate_menu_netplay_write_slot(int slot) {
    return valid_slot(slot) && save_slot(slot);
}

int snes_savestate_save_slot(int slot) {
    return save_slot(slot);
}
