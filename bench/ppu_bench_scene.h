// Scenes shared by the PPU benchmarks, written through the test scene
// builder: a busy Mode 1 screen (three scrolled layers of varied tiles, 128
// sprites of mixed sizes and priorities, colour math through the sub screen,
// a colour window and a window on BG1).
#pragma once

#include "console/ppu.h"
#include "tests/support/ppu_scene.h"

namespace ppu_bench {

using namespace ppu_scene;

inline void busy_mode1_scene(Ppu *ppu) {
    reg(ppu, kInidisp, 0x0F);
    reg(ppu, kBgmode, 0x09);
    reg(ppu, kBg1sc, 0x01); // 64 x 32
    reg(ppu, kBg1sc + 1, 0x09);
    reg(ppu, kBg1sc + 2, 0x10);
    reg(ppu, kBg12nba, 0x22);
    reg(ppu, kBg34nba, 0x03);
    reg(ppu, kObsel, 0x62); // 16 / 32, names at $4000
    for (int t = 0; t < 64; t++) {
        uint8_t pixels[64];
        for (int i = 0; i < 64; i++) pixels[i] = (uint8_t)((i * 7 + t * 3) % 16);
        tile(ppu, 0x2000, t, 4, pixels);
        tile(ppu, 0x4000, t, 4, pixels);
        for (int i = 0; i < 64; i++) pixels[i] = (uint8_t)((i + t) % 4);
        tile(ppu, 0x3000, t, 2, pixels);
    }
    for (int i = 0; i < 256; i++) colour(ppu, i, bgr(i % 32, (i / 8) % 32, (i * 3) % 32));
    for (int row = 0; row < 32; row++) {
        for (int col = 0; col < 64; col++) {
            uint16_t flags = (uint16_t)(((col + row) % 3 == 0 ? kPriority : 0) |
                                        (col % 5 == 0 ? kFlipX : 0) | (row % 7 == 0 ? kFlipY : 0));
            map_entry(ppu, 0x0000, col, row, entry((col * 3 + row) % 64, col % 8, flags));
            if (col < 32) {
                map_entry(ppu, 0x0800, col, row, entry((col + row * 5) % 64, row % 8, flags));
                map_entry(ppu, 0x1000, col, row,
                          (col + row) % 4 ? entry((col ^ row) % 64, col % 8, flags) : 0);
            }
        }
    }
    scroll(ppu, 0, 37, 11);
    scroll(ppu, 1, 5, 200);
    scroll(ppu, 2, 300, 3);
    for (int n = 0; n < kPpuSpriteCount; n++)
        sprite(ppu, n, (n * 37) % 300, (n * 53) % 230, (n * 2) % 64,
               sprite_attr(n % 8, n % 4, n % 3 ? 0 : kFlipX), n % 5 == 0);
    // Colour math: half-add BG3 on the sub screen to BG1, BG2 and the
    // backdrop inside a colour window; BG1 masked by window 2.
    reg(ppu, kTm, 0x13);
    reg(ppu, kTs, 0x04);
    reg(ppu, kWh0, 40);
    reg(ppu, kWh0 + 1, 200);
    reg(ppu, kWh0 + 2, 90);
    reg(ppu, kWh0 + 3, 120);
    reg(ppu, kW12sel, 0x08);
    reg(ppu, kWobjsel, 0x20);
    reg(ppu, kTmw, 0x01);
    reg(ppu, kCgwsel, 0x12);
    reg(ppu, kCgadsub, 0x63);
}

} // namespace ppu_bench
