// The overlays the main loop asks about every frame: the save-state browser,
// the rewind filmstrip and the on-screen display.
//
// This is the least form of these overlays: none of them ever opens or shows
// anything, so the loop always runs the game. Pictures and frames handed to
// them are ignored; the guest's input passes the browser's filter unchanged.
#pragma once

#include <stdint.h>

// Save-state browser.
int snes_savestate_menu_is_open(void);
void snes_savestate_menu_close(void);
uint32_t snes_savestate_menu_filter_guest_input(uint32_t pad_word);
int snes_savestate_menu_poll_open(uint32_t pad_word);
int snes_savestate_menu_poll_nav(uint32_t pad_word, uint32_t milliseconds);
void snes_savestate_menu_handle_key(int32_t key, int repeat);
typedef void SnesThumbnailComposeFn(uint32_t *pixels, int width, int height);
void snes_savestate_menu_set_compose(SnesThumbnailComposeFn *compose);
void snes_savestate_menu_note_frame(const uint32_t *pixels, int width, int height);
int snes_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height);

// Rewind filmstrip.
void snes_rewind_set_defaults(int enabled, int depth, int interval);
void snes_rewind_configure(void);
void snes_rewind_shutdown(void);
void snes_rewind_note_frame(void);
void snes_rewind_note_framebuffer(const uint32_t *pixels, int width, int height);
int snes_rewind_open(void);
int snes_rewind_is_open(void);
void snes_rewind_close(void);
int snes_rewind_overlay_image(const uint32_t **pixels, int *width, int *height);

// On-screen display.
void snes_osd_toggle_fps(void);
void snes_osd_set_fps_visible(int on);
void snes_osd_note_frame(void);
void snes_osd_set_turbo(int on);
void snes_osd_note_volume(int volume);
int snes_osd_volume_image(const uint32_t **pixels, int *width, int *height);
int snes_osd_image(const uint32_t **pixels, int *width, int *height);
void snes_osd_present_done(void);
