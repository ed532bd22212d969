// Test fixture: a reset PPU wired up as the console's PPU, the way the bus,
// the $2137 latch and the raster record find it through g_snes.
#pragma once

#include "console/ppu.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"

#include <gtest/gtest.h>

class PpuConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ppu = ppu_init();
        ASSERT_NE(ppu, nullptr);
        ppu_reset(ppu);
        snes.ppu = ppu;
        g_snes = &snes;
    }
    void TearDown() override {
        g_snes = nullptr;
        ppu_free(ppu);
    }

    Ppu *ppu = nullptr;
    Snes snes = {};
};
