// The picture processor: one zero-initialised record per console holding the
// register file of $2100-$2133, the port and latch state behind the video
// memory ports, the widescreen settings, the line buffers of the renderer,
// the host's frame-buffer bindings and the four video memories (CGRAM, OAM,
// high OAM, VRAM), which end the record.
//
// The register interface (`ppu_write`, `ppu_read`) cannot fail: every port
// address wraps inside its memory (VRAM 32,768 words, CGRAM 256 words, OAM
// 256 words plus 32 bytes). The PPU keeps no clock: it reads the console's
// beam when $2137 latches the counters and when a write is recorded for the
// line-by-line replay (console/ppu_raster.h). Only the register file and the
// four memories go into save states ("PPU0"); the OAM port and the sprite
// history go into the rollback residue. Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Ppu;
struct RtlStateStream;

enum {
    kPpuVramWords = 0x8000,
    kPpuCgramWords = 256,
    kPpuOamWords = 256,
    kPpuHighOamBytes = 32,
    kPpuSpriteCount = 128,
    kPpuLineEntries = 800,   // screen x -272 .. 527
    kPpuLineGuard = 272,     // entry = x + kPpuLineGuard
    kPpuMaxExtraWidth = 272, // widescreen columns per side
    kPpuCaptureRows = 224,
    kPpuCaptureColumns = 256,
    kPpuOverlaySlots = 5,
    kPpuRegisterFileBytes = 64,
    kPpuSaveSectionTag = 0x30555050, // "PPU0"
    kPpuSaveSectionLength = 66656,   // bytes after the tag and the length
    kPpuRbResidueBytes = 920,
};

// Render flags handed over by the host before each drawn frame.
enum {
    kPpuRenderNewRenderer = 1u << 0,
    kPpuRenderNoSpriteLimits = 1u << 3,
};

// The 64-byte register file: every byte holds the last value written to its
// register. This is the part save states keep and the raster record copies
// as a field's base.
struct PpuRegisterFile {
    uint8_t inidisp;     // $2100
    uint8_t obsel;       // $2101
    uint8_t oamaddl;     // $2102
    uint8_t oamaddh;     // $2103
    uint8_t bgmode;      // $2105
    uint8_t mosaic;      // $2106
    uint8_t bgsc[4];     // $2107-$210A
    uint8_t bg12nba;     // $210B
    uint8_t bg34nba;     // $210C
    uint8_t m7sel;       // $211A
    uint8_t setini;      // $2133
    uint16_t hscroll[4]; // BG1-BG4, 10 bits
    uint16_t vscroll[4]; // BG1-BG4, 10 bits
    // Mode 7: A, B, C, D (signed 16-bit), then centre X, centre Y, horizontal
    // and vertical offset (13 bits each, signed 13-bit quantities).
    int16_t m7matrix[8];
    uint16_t fixed_color; // BGR555: red bits 0-4, green 5-9, blue 10-14
    uint8_t w12sel;       // $2123
    uint8_t w34sel;       // $2124
    uint8_t wobjsel;      // $2125
    uint8_t spare;
    uint8_t window[4]; // WH0-WH3, $2126-$2129
    uint8_t wbglog;    // $212A
    uint8_t wobjlog;   // $212B
    uint8_t tm;        // $212C
    uint8_t ts;        // $212D
    uint8_t tmw;       // $212E
    uint8_t tsw;       // $212F
    uint8_t cgadsub;   // $2131
    uint8_t cgwsel;    // $2130
};
static_assert(sizeof(PpuRegisterFile) == kPpuRegisterFileBytes, "register file is 64 bytes");

enum { kPpuM7A, kPpuM7B, kPpuM7C, kPpuM7D, kPpuM7X, kPpuM7Y, kPpuM7Hofs, kPpuM7Vofs };

// The OAM port: the four bytes that the raster replay sets aside and the
// rollback residue keeps, in this order.
struct PpuOamPort {
    uint8_t address; // word address
    bool in_high;    // addressing the high table
    bool second;     // the next byte is the second of a pair
    uint8_t buffer;  // low byte waiting for its pair
};

// An object supplied by the host, drawn with the sprites of every line.
struct PpuExtraObject {
    int32_t x;        // screen x of the left edge
    int32_t top_line; // counted like the line index
    uint16_t width;
    uint16_t height;
    uint16_t stride; // pixels per row
    uint8_t priority;
    uint8_t color_math;
    int8_t oam_slot; // negative: skip
    uint8_t spare[3];
    uint32_t sort_key;      // 0: skip
    const uint16_t *pixels; // BGR555, bit 15 = opaque
};
static_assert(sizeof(PpuExtraObject) == 32, "extra object record is 32 bytes");

struct PpuAnchorBand {
    uint8_t low, high, x0, x1;
};

struct PpuWorldMirrorBand {
    uint8_t low, high;
    uint16_t world_start, world_end;
};

struct PpuElasticSegment {
    int16_t src_start, src_end, dst_start, dst_end;
};

struct PpuElasticBand {
    uint8_t low, high, count;
    PpuElasticSegment segments[8];
};

struct PpuOverlayCapture {
    int16_t x0, x1, y0, y1;
    uint8_t exclusive;
    uint8_t oam_first;
    uint8_t oam_count;
    uint8_t spare;
};
static_assert(sizeof(PpuOverlayCapture) == 12, "overlay capture record is 12 bytes");

struct PpuMode7HdSurface {
    uint32_t *pixels;
    uint64_t pitch; // bytes
    uint32_t width;
    uint32_t height;
    uint32_t scale;
};

// Called after a line's backgrounds are drawn while extra columns are shown;
// screen 0 is the main screen, 1 the sub screen.
typedef void (*PpuLineEnhancerFn)(Ppu *ppu, int line, int screen, uintptr_t context);

// Called on every byte written through the VRAM data ports.
typedef void (*PpuVramWriteLogHook)(uint32_t byte_address, uint8_t value, uint8_t value_again,
                                    Ppu *ppu);

struct Ppu {
    // 1. Register file.
    PpuRegisterFile regs;

    // 2. Port and latch state.
    uint16_t vram_address;
    bool vram_increment_on_high;
    uint8_t vram_remap_mode; // VMAIN bits 2-3
    uint8_t vram_increment;  // 1, 32 or 128
    uint16_t vram_read_latch;
    uint8_t cgram_address;
    bool cgram_second;
    uint8_t cgram_buffer;
    PpuOamPort oam_port;
    bool time_over;
    bool range_over;
    uint8_t scroll_latch;  // shared by all scroll registers
    uint8_t hscroll_latch; // horizontal scroll only
    uint8_t mosaic_start_line;
    uint8_t m7_latch; // last byte written to a Mode 7 register or BG1H/VOFS
    int32_t m7_start_x;
    int32_t m7_start_y;
    uint8_t interlace_field;
    uint8_t overscan_latched;
    uint8_t interlace_latched;
    uint16_t h_count_latched;
    uint16_t v_count_latched;
    bool h_count_second;
    bool v_count_second;
    bool counters_latched;

    // 3. Widescreen settings.
    uint16_t extra_left;
    uint16_t extra_right;
    uint16_t extra_per_side;
    uint8_t side_gap;
    uint8_t hud_lines; // bits 0-6 line count, bit 7 always visible
    uint8_t hud_split_left_end;
    uint8_t hud_split_right_start;
    uint8_t oam_shift1_first;
    uint8_t oam_shift1_count;
    uint8_t hud_sprite_threshold;
    uint8_t oam_shift2_first;
    uint8_t oam_shift2_count;
    uint8_t bg3_widen_line;
    uint8_t ws_layer_mask;
    uint8_t mode2_capture; // 0 off, 1 BG1, 2 BG2

    // 4. Mode 2 capture areas.
    uint8_t mode2_capture_area[2][kPpuCaptureRows][kPpuCaptureColumns];

    // 5. Widescreen band tables.
    uint8_t clamp_mask;
    uint8_t mirror_mask;
    uint8_t repeat_mask;
    uint8_t clamp_band_low[4], clamp_band_high[4];
    uint8_t repeat_band_low[4], repeat_band_high[4];
    uint8_t stretch_band_low[4], stretch_band_high[4];
    PpuAnchorBand anchor_bands[2][4];
    uint8_t margin_gap_left[4], margin_gap_right[4];
    PpuWorldMirrorBand world_mirror_bands[2][4];
    PpuElasticBand elastic_bands[6][4];
    uint8_t viewport_inset_left[4], viewport_inset_right[4];
    uint8_t window_expansion_mask;
    uint8_t window_expansion_mode;

    // 6. Widescreen sprite history.
    uint8_t oam_history_on;
    uint8_t oam_left_hints_valid;
    uint8_t oam_left_hints[16];
    uint8_t oam_right_hints_valid;
    uint8_t oam_right_hints[16];
    int16_t history_line; // -1: none
    int16_t sprite_last_x[kPpuSpriteCount];
    uint32_t sprite_signature[kPpuSpriteCount];
    uint8_t sprite_history_valid[16];
    uint8_t sprite_countdown[kPpuSpriteCount];

    // 7. Caches of the scanline driver.
    uint8_t mosaic_size_cache;
    uint8_t brightness_cache;
    uint8_t line_has_sprites;

    // 8. Render flags.
    uint32_t render_flags;

    // 9. Line buffers of the new renderer.
    uint16_t main_line[kPpuLineEntries];
    uint16_t sub_line[kPpuLineEntries];
    uint16_t obj_line[kPpuLineEntries];

    // 10. Extra objects.
    const PpuExtraObject *extra_objects;
    uint32_t extra_object_count;
    uint16_t extra_color_line[kPpuLineEntries];
    uint64_t extra_depth_line[kPpuLineEntries];

    // 11. Overlay capture lines.
    uint16_t overlay_bg_line[4][kPpuLineEntries];
    uint16_t overlay_obj_line[kPpuLineEntries];

    // 12. Host settings.
    PpuOverlayCapture overlay_captures[kPpuOverlaySlots];
    uint32_t render_pitch; // bytes
    uint32_t *render_target;
    PpuMode7HdSurface mode7_hd;
    // Overlay surfaces of 240 rows each: the binding holds no height.
    uint32_t overlay_pitch[kPpuOverlaySlots];
    uint32_t *overlay_pixels[kPpuOverlaySlots];

    // 13. Colour tables.
    uint8_t brightness_table[63];
    uint8_t half_table[64];
    uint8_t mosaic_table[256];

    // 14. Line enhancer.
    PpuLineEnhancerFn line_enhancer;
    uintptr_t line_enhancer_context;

    // 15. Video memories, contiguous at the end of the record.
    uint16_t cgram[kPpuCgramWords];
    uint16_t oam[kPpuOamWords]; // sprite n: words 2n and 2n+1
    uint8_t high_oam[kPpuHighOamBytes];
    uint16_t vram[kPpuVramWords];
};

// Bit n lets layer n be drawn (initially 0xFF); QUARNEL_LAYER_MASK replaces
// its low byte on the first PpuBeginDrawing.
extern uint32_t g_snes_ppu_dbg_layer_mask;
// Nonzero: the draw step leaves the live OAM and CGRAM in place instead of
// swapping in the copies latched at the start of the picture.
extern uint8_t g_ppu_scanout_latch_bypass;

// Allocates a zeroed record (OAM history on, no history line); null when
// memory is exhausted.
Ppu *ppu_init(void);
void ppu_free(Ppu *ppu);
// Zeroes everything but the host's bindings (render flags, pitch, target,
// Mode 7 HD surface, overlay surfaces); increment step 1, OAM history on.
void ppu_reset(Ppu *ppu);

// `reg` is the low byte of $21xx. Writes above $33 only reach the raster
// record.
void ppu_write(Ppu *ppu, uint8_t reg, uint8_t value);
// A 16-bit store to VMDATAL: exactly ppu_write($18, low) then ppu_write($19,
// high) (the data ports reach neither write log nor raster record), with
// VMAIN's remapping, increment step and increment byte and every VRAM hook.
void ppu_write_vram_word(Ppu *ppu, uint16_t value);
// The VRAM write counter: 16-bit stores made through ppu_write_vram_word
// (free-running, process-wide; byte stores and DMA do not count).
uint32_t ppu_vram_word_write_count(void);
// $2134-$213F give their values; every other register reads 0.
uint8_t ppu_read(Ppu *ppu, uint8_t reg);

// The "PPU0" save-state section: tag, length, register file, CGRAM, OAM,
// high OAM, VRAM. The tag and length are not checked on loading.
void ppu_saveload(Ppu *ppu, RtlStateStream *stream);

// The PPU piece of the rollback residue, kPpuRbResidueBytes long. Both do
// nothing when either pointer is null; `get` leaves bytes 262-263 alone.
void ppu_rb_residue_get(const Ppu *ppu, uint8_t *residue);
void ppu_rb_residue_set(Ppu *ppu, const uint8_t *residue);

void PpuResetWidescreenOamHistory(Ppu *ppu);

// The host's frame buffer, its pitch in bytes and the render flags.
void PpuBeginDrawing(Ppu *ppu, uint32_t *pixels, uint32_t pitch, uint32_t render_flags);

// Latch SETINI's overscan (bit 2) and interlace (bit 0) bits for the frame;
// the vertical-blank call also reloads the OAM port unless in forced blank.
int ppu_checkOverscan(Ppu *ppu);
int ppu_handleVblank(Ppu *ppu);

void ppu_set_vram_write_log_hook(PpuVramWriteLogHook hook);
