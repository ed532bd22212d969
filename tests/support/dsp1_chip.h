// Test fixture: a DSP-1 run bare with a made-up firmware installed, clocked
// one instruction at a time by master-clock syncs. The chip is a BareChip
// (its firmware search finds nothing and says so; that line is swallowed),
// then a firmware image with the data words goes in as the loader installs
// it, and the program words are placed in program ROM.
#pragma once

#include "coprocessors/dsp1.h"
#include "support/bare_chip.h"

#include <stdint.h>

#include <vector>

class Dsp1Chip {
  public:
    Dsp1Chip(const std::vector<uint32_t> &program, const std::vector<uint16_t> &data = {});

    Dsp1 *operator->() const { return chip_.as<Dsp1>(); }
    Dsp1 *get() const { return chip_.as<Dsp1>(); }
    BareChip &bare() { return chip_; }

    // Syncs the chip to the master clock at which `count` more instructions
    // have run since the firmware went in.
    void run(uint64_t count);
    // The first master clock at which `instructions` instructions are owed
    // since time 0.
    static uint64_t master_clock_for(uint64_t instructions);
    uint64_t master_clock() const { return clock_; }

  private:
    // Captures standard error while the chip is made (before chip_).
    struct Hush {
        Hush();
    } hush_;
    BareChip chip_;
    uint64_t executed_ = 0;
    uint64_t clock_ = 0;
};
