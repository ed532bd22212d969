// The variant selector: a banner over the game picture that lets the player
// switch to another content variant of the active variant's selector group
// and pick a save profile, while the game's gate byte in work RAM says it is
// safe (for example on its title screen).
//
// Each frame the host passes the pad word through the filter, which reads
// player 1's buttons (bits 0-11, PadState) and may hide presses from the
// game: Left and Right move the highlight, and while another variant is
// highlighted Up and Down pick the profile, A or Start confirm and B, Y or X
// cancel, and the game sees none of B, Y, Start, the directions, A or X.
// A button whose press the selector took, or that was held while the game
// could not see it, stays hidden until it is released. A confirmed choice
// leaves one switch request, which the host takes and carries out with
// snes_variant_prepare and a machine reset, then calls
// snes_variant_selector_sync.
//
// Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct SnesVariant;

enum {
    kSnesVariantSelectorGroupCapacity = 32,
    kSnesSelectorB = 0x001,
    kSnesSelectorY = 0x002,
    kSnesSelectorStart = 0x008,
    kSnesSelectorUp = 0x010,
    kSnesSelectorDown = 0x020,
    kSnesSelectorLeft = 0x040,
    kSnesSelectorRight = 0x080,
    kSnesSelectorA = 0x100,
    kSnesSelectorX = 0x200,
    kSnesSelectorGameMask = 0x3FB, // every button but Select, L and R
};

// The pad word to hand to the game this frame; `wram` is the 128 KiB of
// work RAM holding the gate byte (null: the banner stays hidden).
uint32_t snes_variant_selector_filter_input(uint32_t pad_word, const uint8_t *wram);
// Draws the banner over ARGB pixels (rows `pitch_bytes` apart, `height`
// rows) when it is shown: at the top, the highlighted variant's name between
// blinking arrows, its profile or status, and one dot per variant; scaled
// twice from a width of 512 pixels.
void snes_variant_selector_draw(uint32_t *pixels, int pitch_bytes, int width, int height);
// 1 and the request (then cleared) when the player confirmed a variant.
int snes_variant_selector_take_switch(SnesVariant **out_variant, int *out_profile);
// After an activation: the highlight on the active variant, the pending
// profile = the active profile, no request, no guarded buttons. Returns the
// profile.
int snes_variant_selector_sync(void);
int snes_variant_selector_visible(void);
int snes_variant_selector_highlight_index(void);
int snes_variant_selector_highlight_profile(void);
