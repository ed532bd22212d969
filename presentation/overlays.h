// The overlays the host draws over the game picture: the save-state browser
// (savestate_menu.cpp), the rewind filmstrip (rewind_filmstrip.cpp) and the
// on-screen display (snes_osd.cpp). Each hands the host an ARGB image it
// owns (0xAARRGGBB, rows packed), redrawn when its content changed; the
// host lays them over the picture with the primitives of
// snes_overlay_draw.h.
//
// Main thread only.
#pragma once

#include <stdint.h>

struct SDL_Renderer;

enum {
    kSnesThumbWidth = 128,
    kSnesThumbHeight = 112,
    // The key codes the browser acts on (SDL's values for them).
    kSnesKeyEscape = 27,
    kSnesKeyBackspace = 8,
};

// The 128 x 112 reduction of a picture (row stride = width): pixel (tx, ty)
// is the source's (tx * width / 128, ty * height / 112) made opaque. 0 and
// nothing written for a null picture or an empty size.
int snes_thumbnail_sample(uint32_t *thumb, const uint32_t *pixels, int width, int height);

// Save-state browser. Pad bits are those of SnesPadWord (player 1). Every
// successful save also writes the slot's picture to "<slot path>.thumb".
//
// Saves slot `slot` (RtlSaveLoad's numbering) and, when it was written, its
// picture of the latest game frame beside it (before any frame, the slot's
// older picture is removed), as the browser's own saves do, so that the
// browser shows every slot with the picture of its last save whoever saved
// it; 1 when the slot was written.
int snes_savestate_save_slot(int slot);

int snes_savestate_menu_is_open(void);
int snes_savestate_menu_selected(void);
// Closes it; the bits held at the last poll become the release mask.
void snes_savestate_menu_close(void);
// The word without the release mask's bits; the mask keeps only the bits
// still held.
uint32_t snes_savestate_menu_filter_guest_input(uint32_t pad_word);
// 1 when it opened: closed, Select + R (0x804) held now and not both at the
// previous poll. Remembers the word.
int snes_savestate_menu_poll_open(uint32_t pad_word);
// Drives the open browser: Select + R again or B closes, A loads and X saves
// the selected slot, Down/Up move among the 12 slots with wrap-around,
// repeating after 350 ms and then every 90 ms of `milliseconds`. 1 when
// something happened.
int snes_savestate_menu_poll_nav(uint32_t pad_word, uint32_t milliseconds);
// Escape and Backspace close; 1-9, 0, - and = select slots 0-11. Ignored
// while closed and for repeats.
void snes_savestate_menu_handle_key(int32_t key, int repeat);
// hook(buffer, capacity in pixels, width out, height out): nonzero when it
// composed the current picture into the buffer (row stride = width).
typedef int SnesThumbnailComposeFn(uint32_t *pixels, int capacity, int *width, int *height);
void snes_savestate_menu_set_compose(SnesThumbnailComposeFn *compose);
// Keeps the 128 x 112 reduction of the latest picture (not while open).
void snes_savestate_menu_note_frame(const uint32_t *pixels, int width, int height);
// 1 with the 512 x 448 panel while open; else 0 with null and zero sizes.
int snes_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height);
// The netplay layer's entry points, through which a netplay game's host
// drives every peer's browser (nothing calls them while no netplay game
// runs). Show opens the browser if closed and reads the pictures again;
// 1 when this peer only mirrors the host's browser (it is not the host).
int snes_savestate_menu_netplay_show(void);
// Closes the browser if open, as a local close does.
void snes_savestate_menu_netplay_hide(void);
// Selects the host's slot; a slot outside 0..11 is ignored.
void snes_savestate_menu_netplay_cursor(int slot);
// The status line: `format` given slot + 1 when it holds exactly one
// integer conversion (flags "-+ 0", a width, d, i or u) besides literal
// text and "%%", else shown as it is; then reads the pictures again.
void snes_savestate_menu_netplay_status(const char *format, int slot);
// Saves the slot here with its thumbnail: 1 on success, 0 on failure or
// for a slot outside 0..11.
int snes_savestate_menu_netplay_write_slot(int slot);

// Rewind filmstrip.
// The host's [Rewind] settings; depth and interval only when positive.
void snes_rewind_set_defaults(int enabled, int depth, int interval);
// Once until the next shutdown: reads QUARNEL_REWIND, QUARNEL_REWIND_DEPTH
// (4..240) and QUARNEL_REWIND_INTERVAL (1..60) and allocates the ring.
void snes_rewind_configure(void);
// Frees the ring and forgets every snapshot.
void snes_rewind_shutdown(void);
int snes_rewind_enabled(void);
// Snapshots held.
int snes_rewind_count(void);
// Every interval-th call (while on and closed) saves a snapshot.
void snes_rewind_note_frame(void);
void snes_rewind_note_framebuffer(const uint32_t *pixels, int width, int height);
// 1 when it opened (at least two snapshots).
int snes_rewind_open(void);
int snes_rewind_is_open(void);
// -1 one snapshot older, +1 newer, clamped; the new selection (0 newest).
int snes_rewind_step(int direction);
float snes_rewind_selected_seconds(void);
// Loads the selected snapshot, drops the newer ones and closes.
void snes_rewind_commit(void);
void snes_rewind_close(void);
// 1 with the 512 x 176 strip while open; else 0 with null and zero sizes.
int snes_rewind_overlay_image(const uint32_t **pixels, int *width, int *height);

// On-screen display: the status line (frame rate, turbo) and the toast share
// a two-line text panel, 16 pixels per character plus 8 wide and 24 pixels
// high with one line or 42 with two; the volume bar is a 60 x 160 image.
// Time is the host's steady clock, read through snes_osd_set_clock's seam.
typedef uint64_t SnesOsdClockFn(void);
// Replaces the clock (nanoseconds) the OSD reads; null restores
// quarnel_host_now_ns. For tests, which steer time instead of sleeping.
void snes_osd_set_clock(SnesOsdClockFn *clock);
void snes_osd_toggle_fps(void);
void snes_osd_set_fps_visible(int on);
int snes_osd_fps_visible(void);
// Counts one simulated frame and the time since the previous one.
void snes_osd_note_frame(void);
// Frames per second over the last 64 frames (fewer before 64 were counted):
// their count divided by the time they took together; 0 with none.
float snes_osd_fps(void);
void snes_osd_set_turbo(int on);
int snes_osd_turbo(void);
// Shows a toast (cut to 63 characters) for `duration_ms`, 2,000 ms when it
// is <= 0, in place of any current one; a null or empty text is ignored.
void snes_osd_push(const char *text, int duration_ms);
// "Slot %d saved", "Slot %d loaded" and "Slot %d empty" for 2,000 ms.
void snes_osd_push_slot_saved(int slot);
void snes_osd_push_slot_loaded(int slot);
void snes_osd_push_slot_empty(int slot);
// Shows the volume bar (0..100) for 1.5 s.
void snes_osd_note_volume(int volume);
int snes_osd_volume_image(const uint32_t **pixels, int *width, int *height);
// 1 with the text panel while a status line or a toast shows (an expired
// toast is dropped first); else 0 with null and zero sizes.
int snes_osd_image(const uint32_t **pixels, int *width, int *height);
// 1 while anything shows or one clearing presentation is still due.
int snes_osd_needs_present(void);
// The host presented the current images: the clearing presentation is done.
void snes_osd_present_done(void);
// Draws the text panel through an SDL 2D renderer at (8, 8) at its own size,
// then counts as a presentation; with no panel it draws nothing. Keeps one
// streaming texture, made again when the panel size or the renderer
// changes. Built with the host's SDL renderer (host/sdl_renderer.cpp).
void snes_osd_draw_sdl(SDL_Renderer *renderer);
