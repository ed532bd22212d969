// A console for unit tests: created over its own work RAM, hard-reset, and
// installed as the runtime's g_snes / g_ppu / g_dma while it lives, with the
// console's module-wide hooks and switches back at their defaults.
#pragma once

#include "console/snes.h"

#include <vector>

class TestConsole {
  public:
    TestConsole();
    ~TestConsole();
    TestConsole(const TestConsole &) = delete;
    TestConsole &operator=(const TestConsole &) = delete;

    Snes *snes() const { return snes_; }
    uint8_t *ram() { return ram_.data(); }
    // Puts the beam at (line, h) without running any event.
    void place_beam(int line, int h);

  private:
    std::vector<uint8_t> ram_;
    Snes *snes_;
    Snes *saved_snes_;
};
