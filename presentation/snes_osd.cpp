// The on-screen display: the status line (the frame-rate readout "%d FPS",
// "%d FPS  TURBO" or "TURBO" over the last 64 frames), short timed messages
// (toasts, such as "Slot 3 saved") and the volume bar shown for 1.5 s after
// each change. The status line and the toast share one two-line text panel;
// the panel and the bar are each rendered into an ARGB image of their own
// that the host lays over every presented picture, redrawn only when their
// content changed. The SDL-renderer path (snes_osd_draw_sdl) lives with the
// host's SDL renderer, since no SDL header belongs here.
//
// Time is the host's steady clock in nanoseconds; expiries are kept on a
// 32-bit millisecond tick and compared by signed difference, so they hold
// across the tick's wrap-around.
#include "presentation/overlays.h"
#include "presentation/snes_overlay_draw.h"
#include "runtime/interp816.h"

#include <stdio.h>
#include <string.h>

namespace {

const int kFpsFrames = 64;

enum {
    kStatusChars = 63,
    kToastChars = 63,
    kToastDefaultMs = 2000,
    kLineMaxChars = 64,
    kPanelMaxWidth = 1032,
    kPanelMaxHeight = 42,
    kVolumeWidth = 60,
    kVolumeHeight = 160,
    kVolumeShowMs = 1500,
};

bool s_fps_visible, s_turbo;
// The frame rate is the window's frame count over the time those frames
// took: a ring of the last 64 frame intervals (ns) and their exact sum. An
// average of per-frame rates would let frames run back to back to catch up
// (a 50 Hz display showing a 60 Hz game) count as thousands of frames a
// second.
uint64_t s_fps_intervals[kFpsFrames];
int s_fps_pos;
bool s_fps_filled;
uint64_t s_fps_window_ns;
uint64_t s_fps_last_tick;
char s_status[kStatusChars + 1];
bool s_status_active, s_needs_clear;
uint32_t s_img[kPanelMaxWidth * kPanelMaxHeight];
int s_img_w, s_img_h;
bool s_img_dirty = true;
char s_msg[kToastChars + 1];
bool s_msg_active;
uint32_t s_expire_ms;
int s_vol_percent = -1;
bool s_vol_dirty, s_vol_active;
uint32_t s_vol_expire_ms;
uint32_t s_vol_img[kVolumeWidth * kVolumeHeight];
SnesOsdClockFn *s_clock = quarnel_host_now_ns;

// The millisecond tick: the clock's milliseconds cut to 32 bits.
uint32_t now_ms(void) {
    return (uint32_t)(s_clock() / 1000000u);
}

// Whether a tick expiry has come: (now - expiry) as a signed 32-bit
// difference is no longer negative.
bool tick_reached(uint32_t expiry) {
    return (int32_t)(now_ms() - expiry) >= 0;
}

void expire_toast(void) {
    if (!s_msg_active || !tick_reached(s_expire_ms)) return;
    s_msg_active = false;
    s_msg[0] = 0;
    s_needs_clear = true;
    s_img_dirty = true;
}

// Hides the bar once its time is over; the clearing presentation removes it.
void expire_volume(void) {
    if (!s_vol_active || !tick_reached(s_vol_expire_ms)) return;
    s_vol_active = false;
    s_needs_clear = true;
}

// The OSD's text: the whole font, every other byte as '?'.
void draw_osd_text(uint32_t *canvas, int width, int height, int x, int y, const char *text,
                   int scale) {
    for (int i = 0; text[i] && i < kLineMaxChars; i++, x += 8 * scale) {
        unsigned c = (unsigned char)text[i];
        if (c < 0x20 || c > 0x7E) c = '?';
        snes_ovl_draw_glyph(canvas, width, height, x, y, kSnesOverlayFont[c - 0x20], 0xFFFFFFFF,
                            scale);
    }
}

void refresh_status(void) {
    char text[kStatusChars + 1];
    int rate = (int)(snes_osd_fps() + 0.5f);
    if (s_fps_visible)
        snprintf(text, sizeof(text), s_turbo ? "%d FPS  TURBO" : "%d FPS", rate);
    else
        snprintf(text, sizeof(text), "%s", s_turbo ? "TURBO" : "");
    if (!strcmp(text, s_status)) return;
    bool was_active = s_status_active;
    memcpy(s_status, text, sizeof(text));
    s_status_active = text[0] != 0;
    if (was_active && !s_status_active) s_needs_clear = true;
    s_img_dirty = true;
}

void clear_average(void) {
    memset(s_fps_intervals, 0, sizeof(s_fps_intervals));
    s_fps_pos = 0;
    s_fps_filled = false;
    s_fps_window_ns = 0;
}

void draw_volume_bar(void) {
    uint32_t *img = s_vol_img;
    snes_ovl_fill_rect(img, kVolumeWidth, kVolumeHeight, 0, 0, kVolumeWidth, kVolumeHeight,
                       0xC0202020);
    snes_ovl_fill_rect(img, kVolumeWidth, kVolumeHeight, 22, 4, 16, 128, 0xFF505050);
    int q = (s_vol_percent * 64 + 50) / 100;
    snes_ovl_fill_rect(img, kVolumeWidth, kVolumeHeight, 22, 132 - 2 * q, 16, 2 * q, 0xFFFFFFFF);
    for (int row = 36; row <= 100; row += 32) {
        snes_ovl_fill_rect(img, kVolumeWidth, kVolumeHeight, 20, row, 2, 2, 0xFFC0C0C0);
        snes_ovl_fill_rect(img, kVolumeWidth, kVolumeHeight, 38, row, 2, 2, 0xFFC0C0C0);
    }
    char text[8];
    int length = snprintf(text, sizeof(text), "%d%%", s_vol_percent);
    draw_osd_text(img, kVolumeWidth, kVolumeHeight, 2 * ((30 - 8 * length) / 2), 138, text, 2);
    s_vol_dirty = false;
}

} // namespace

void snes_osd_set_clock(SnesOsdClockFn *clock) {
    s_clock = clock ? clock : quarnel_host_now_ns;
}

void snes_osd_note_frame(void) {
    uint64_t now = s_clock();
    // A frame on the same tick as the previous one still counts: it took no
    // measurable time, which the window's total shows.
    if (s_fps_last_tick && now >= s_fps_last_tick) {
        uint64_t interval = now - s_fps_last_tick;
        s_fps_window_ns += interval - s_fps_intervals[s_fps_pos];
        s_fps_intervals[s_fps_pos] = interval;
        if (s_fps_pos == kFpsFrames - 1) s_fps_filled = true;
        s_fps_pos = (s_fps_pos + 1) % kFpsFrames;
    }
    s_fps_last_tick = now;
    if (s_fps_visible) refresh_status();
}

float snes_osd_fps(void) {
    int frames = s_fps_filled ? kFpsFrames : s_fps_pos;
    if (!frames || !s_fps_window_ns) return 0.0f;
    return (float)(frames * 1e9 / (double)s_fps_window_ns);
}

void snes_osd_toggle_fps(void) {
    s_fps_visible = !s_fps_visible;
    if (s_fps_visible) clear_average();
    refresh_status();
}

void snes_osd_set_fps_visible(int on) {
    if ((on != 0) == s_fps_visible) return;
    s_fps_visible = on != 0;
    if (s_fps_visible) clear_average();
    refresh_status();
}

int snes_osd_fps_visible(void) {
    return s_fps_visible;
}

void snes_osd_set_turbo(int on) {
    if ((on != 0) == s_turbo) return;
    s_turbo = on != 0;
    refresh_status();
}

int snes_osd_turbo(void) {
    return s_turbo;
}

void snes_osd_push(const char *text, int duration_ms) {
    if (!text || !text[0]) return;
    if (duration_ms <= 0) duration_ms = kToastDefaultMs;
    snprintf(s_msg, sizeof(s_msg), "%s", text);
    s_msg_active = true;
    s_needs_clear = false;
    s_expire_ms = now_ms() + (uint32_t)duration_ms;
    s_img_dirty = true;
}

void snes_osd_push_slot_saved(int slot) {
    char text[kToastChars + 1];
    snprintf(text, sizeof(text), "Slot %d saved", slot);
    snes_osd_push(text, kToastDefaultMs);
}

void snes_osd_push_slot_loaded(int slot) {
    char text[kToastChars + 1];
    snprintf(text, sizeof(text), "Slot %d loaded", slot);
    snes_osd_push(text, kToastDefaultMs);
}

void snes_osd_push_slot_empty(int slot) {
    char text[kToastChars + 1];
    snprintf(text, sizeof(text), "Slot %d empty", slot);
    snes_osd_push(text, kToastDefaultMs);
}

void snes_osd_note_volume(int volume) {
    int percent = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    if (percent != s_vol_percent) s_vol_dirty = true;
    s_vol_percent = percent;
    s_vol_active = true;
    s_vol_expire_ms = now_ms() + kVolumeShowMs;
}

int snes_osd_volume_image(const uint32_t **pixels, int *width, int *height) {
    expire_volume();
    if (!s_vol_active) return snes_ovl_hand_out(nullptr, 0, 0, pixels, width, height);
    if (s_vol_dirty) draw_volume_bar();
    return snes_ovl_hand_out(s_vol_img, kVolumeWidth, kVolumeHeight, pixels, width, height);
}

int snes_osd_image(const uint32_t **pixels, int *width, int *height) {
    expire_toast();
    if (!s_status_active && !s_msg_active)
        return snes_ovl_hand_out(nullptr, 0, 0, pixels, width, height);
    if (s_img_dirty) {
        int status = s_status_active ? (int)strlen(s_status) : 0;
        int toast = s_msg_active ? (int)strlen(s_msg) : 0;
        int n = status > toast ? status : toast;
        s_img_w = 16 * n + 8;
        s_img_h = s_status_active && s_msg_active ? 42 : 24;
        snes_ovl_fill_rect(s_img, s_img_w, s_img_h, 0, 0, s_img_w, s_img_h, 0xFF202020);
        if (s_status_active) draw_osd_text(s_img, s_img_w, s_img_h, 4, 4, s_status, 2);
        if (s_msg_active)
            draw_osd_text(s_img, s_img_w, s_img_h, 4, s_status_active ? 22 : 4, s_msg, 2);
        s_img_dirty = false;
    }
    return snes_ovl_hand_out(s_img, s_img_w, s_img_h, pixels, width, height);
}

int snes_osd_needs_present(void) {
    expire_toast();
    if (s_status_active || s_msg_active) return 1;
    expire_volume();
    if (s_vol_active) return 1;
    return s_needs_clear;
}

void snes_osd_present_done(void) {
    s_needs_clear = false;
}
