// The overlays in their least form: see overlays.h.
#include "presentation/overlays.h"

#include <stddef.h>

namespace {

// Fills whichever of the three outputs is non-null with a null picture and zero sizes and returns
// 0, the "nothing to draw" answer that every image getter below gives.
int no_image(const uint32_t **pixels, int *width, int *height) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
}

} // namespace

// The save-state browser never opens here: it always reports closed, and the keys, frames, polls
// and compose hook it is handed are dropped.
int snes_savestate_menu_is_open(void) {
    return 0;
}
void snes_savestate_menu_close(void) {}
// The word comes back unchanged, since no release mask is ever held while the browser cannot open.
uint32_t snes_savestate_menu_filter_guest_input(uint32_t pad_word) {
    return pad_word;
}
int snes_savestate_menu_poll_open(uint32_t) {
    return 0;
}
int snes_savestate_menu_poll_nav(uint32_t, uint32_t) {
    return 0;
}
void snes_savestate_menu_handle_key(int32_t, int) {}
void snes_savestate_menu_set_compose(SnesThumbnailComposeFn *) {}
void snes_savestate_menu_note_frame(const uint32_t *, int, int) {}
int snes_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height) {
    return no_image(pixels, width, height);
}

// Rewind keeps no ring here: settings and frames are dropped, opening always fails and no
// filmstrip is offered.
void snes_rewind_set_defaults(int, int, int) {}
void snes_rewind_configure(void) {}
void snes_rewind_shutdown(void) {}
void snes_rewind_note_frame(void) {}
void snes_rewind_note_framebuffer(const uint32_t *, int, int) {}
int snes_rewind_open(void) {
    return 0;
}
int snes_rewind_is_open(void) {
    return 0;
}
void snes_rewind_close(void) {}
int snes_rewind_overlay_image(const uint32_t **pixels, int *width, int *height) {
    return no_image(pixels, width, height);
}

// The on-screen display keeps no state: toggles, frame counts, turbo and volume notes are dropped,
// and both images report nothing.
void snes_osd_toggle_fps(void) {}
void snes_osd_set_fps_visible(int) {}
void snes_osd_note_frame(void) {}
void snes_osd_set_turbo(int) {}
void snes_osd_note_volume(int) {}
int snes_osd_volume_image(const uint32_t **pixels, int *width, int *height) {
    return no_image(pixels, width, height);
}
int snes_osd_image(const uint32_t **pixels, int *width, int *height) {
    return no_image(pixels, width, height);
}
void snes_osd_present_done(void) {}
