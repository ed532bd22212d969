// Test and benchmark scene builder for the PPU: writes registers, colours,
// tiles, tilemap entries and sprites into a PPU record the way a game would
// (through ppu_write, or straight into OAM), and renders frames into a frame
// buffer 256 pixels wide or, with extra columns, up to 800. Header-only so that the benchmarks can
// use it without the test libraries.
#pragma once

#include "console/ppu.h"
#include "console/ppu_render.h"

#include <stdint.h>
#include <vector>

namespace ppu_scene {

enum { kWidth = 256, kHeight = 224, kPitchBytes = 1024 };

// Register numbers (low byte of $21xx).
enum : uint8_t {
    kInidisp = 0x00,
    kObsel = 0x01,
    kOamaddl = 0x02,
    kOamaddh = 0x03,
    kBgmode = 0x05,
    kMosaic = 0x06,
    kBg1sc = 0x07,
    kBg12nba = 0x0B,
    kBg34nba = 0x0C,
    kBg1hofs = 0x0D,
    kBg1vofs = 0x0E,
    kVmain = 0x15,
    kVmaddl = 0x16,
    kVmaddh = 0x17,
    kVmdatal = 0x18,
    kVmdatah = 0x19,
    kM7sel = 0x1A,
    kM7a = 0x1B,
    kM7x = 0x1F,
    kM7y = 0x20,
    kCgadd = 0x21,
    kCgdata = 0x22,
    kW12sel = 0x23,
    kW34sel = 0x24,
    kWobjsel = 0x25,
    kWh0 = 0x26,
    kWbglog = 0x2A,
    kWobjlog = 0x2B,
    kTm = 0x2C,
    kTs = 0x2D,
    kTmw = 0x2E,
    kTsw = 0x2F,
    kCgwsel = 0x30,
    kCgadsub = 0x31,
    kColdata = 0x32,
    kSetini = 0x33,
};

// Tilemap entry bits.
enum : uint16_t {
    kPriority = 0x2000,
    kFlipX = 0x4000,
    kFlipY = 0x8000,
};

inline uint16_t entry(int tile, int palette, uint16_t flags = 0) {
    return (uint16_t)((tile & 0x3FF) | (palette & 7) << 10 | flags);
}

inline void reg(Ppu *ppu, uint8_t r, uint8_t value) {
    ppu_write(ppu, r, value);
}

// Write-twice registers (scrolls, Mode 7): low byte first.
inline void reg16(Ppu *ppu, uint8_t r, uint16_t value) {
    ppu_write(ppu, r, value & 0xFF);
    ppu_write(ppu, r, value >> 8);
}

inline void scroll(Ppu *ppu, int layer, int h, int v) {
    reg16(ppu, (uint8_t)(kBg1hofs + 2 * layer), (uint16_t)h);
    reg16(ppu, (uint8_t)(kBg1vofs + 2 * layer), (uint16_t)v);
}

// The Mode 7 matrix A-D, the centre and the offsets (BG1's scroll).
inline void mode7_matrix(Ppu *ppu, int a, int b, int c, int d, int cx = 0, int cy = 0, int h = 0,
                         int v = 0) {
    const int values[6] = {a, b, c, d, cx, cy};
    for (int i = 0; i < 6; i++) reg16(ppu, (uint8_t)(kM7a + i), (uint16_t)values[i]);
    scroll(ppu, 0, h, v);
}

inline uint16_t bgr(int r, int g, int b) {
    return (uint16_t)((r & 31) | (g & 31) << 5 | (b & 31) << 10);
}

inline void colour(Ppu *ppu, int index, uint16_t value) {
    reg(ppu, kCgadd, (uint8_t)index);
    reg(ppu, kCgdata, value & 0xFF);
    reg(ppu, kCgdata, value >> 8);
}

inline void fixed_colour(Ppu *ppu, int r, int g, int b) {
    reg(ppu, kColdata, (uint8_t)(0x20 | (r & 31)));
    reg(ppu, kColdata, (uint8_t)(0x40 | (g & 31)));
    reg(ppu, kColdata, (uint8_t)(0x80 | (b & 31)));
}

inline void vram_words(Ppu *ppu, uint16_t address, const uint16_t *words, int count) {
    reg(ppu, kVmain, 0x80);
    reg(ppu, kVmaddl, address & 0xFF);
    reg(ppu, kVmaddh, address >> 8);
    for (int i = 0; i < count; i++) {
        reg(ppu, kVmdatal, words[i] & 0xFF);
        reg(ppu, kVmdatah, words[i] >> 8);
    }
}

inline void vram_word(Ppu *ppu, uint16_t address, uint16_t word) {
    vram_words(ppu, address, &word, 1);
}

// An 8 x 8 tile of `bpp` planes (2, 4 or 8) from 64 pixel values (row by
// row), stored at `char_base` (word address) as tile number `tile`.
inline void tile(Ppu *ppu, uint16_t char_base, int tile_number, int bpp, const uint8_t *pixels) {
    uint16_t words[32] = {};
    for (int row = 0; row < 8; row++) {
        for (int col = 0; col < 8; col++) {
            int p = pixels[row * 8 + col];
            for (int plane = 0; plane < bpp; plane++) {
                if (!((p >> plane) & 1)) continue;
                int word = (plane / 2) * 8 + row;
                words[word] |= (uint16_t)(1u << ((7 - col) + 8 * (plane & 1)));
            }
        }
    }
    vram_words(ppu, (uint16_t)(char_base + tile_number * bpp * 4), words, bpp * 4);
}

inline void solid_tile(Ppu *ppu, uint16_t char_base, int tile_number, int bpp, int value) {
    uint8_t pixels[64];
    for (uint8_t &p : pixels) p = (uint8_t)value;
    tile(ppu, char_base, tile_number, bpp, pixels);
}

// Tilemap entry at (column, row) of a 64 x 64 map with base `map_base`
// (screens laid out as with BGnSC size 3).
inline void map_entry(Ppu *ppu, uint16_t map_base, int column, int row, uint16_t value) {
    uint16_t address = (uint16_t)(map_base + (row & 31) * 32 + (column & 31));
    if (column & 32) address += 1024;
    if (row & 32) address += 2048;
    vram_word(ppu, address, value);
}

// Sprite n straight into OAM: 9-bit x, y, tile (bit 8 = second name
// table), attribute bits (palette << 9, priority << 12, flips), large size.
inline void sprite(Ppu *ppu, int n, int x, int y, int tile_number, uint16_t attr, bool large) {
    ppu->oam[2 * n] = (uint16_t)((y & 0xFF) << 8 | (x & 0xFF));
    ppu->oam[2 * n + 1] = (uint16_t)((tile_number & 0x1FF) | attr);
    int shift = (n & 3) * 2;
    uint8_t *high = &ppu->high_oam[n >> 2];
    *high = (uint8_t)((*high & ~(3 << shift)) | ((x >> 8) & 1) << shift | (large ? 2 : 0) << shift);
}

inline uint16_t sprite_attr(int palette, int priority, uint16_t flips = 0) {
    return (uint16_t)((palette & 7) << 9 | (priority & 3) << 12 | flips);
}

// Every sprite off the picture (y = 240, small).
inline void hide_sprites(Ppu *ppu) {
    for (int n = 0; n < kPpuSpriteCount; n++) sprite(ppu, n, 0, 240, 0, 0, false);
}

// A frame buffer of `width` x 224 pixels (256 unless asked), rows width x 4
// bytes apart.
struct Frame {
    explicit Frame(int w = kWidth) : width(w), pixels((size_t)w * kHeight, 0xDEADBEEF) {}
    int width;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int row) const { return pixels[(size_t)row * width + x]; }
};

// Starts a field with line 0 and draws lines 1 to `last`. The PPU's extra
// columns are the caller's: they must fit the frame's width.
inline void render(Ppu *ppu, Frame *frame, int last = kHeight,
                   uint32_t flags = kPpuRenderNewRenderer) {
    PpuBeginDrawing(ppu, frame->pixels.data(), (uint32_t)frame->width * 4, flags);
    ppu_runLine(ppu, 0);
    for (int line = 1; line <= last; line++) ppu_runLine(ppu, line);
}

} // namespace ppu_scene
