// A bare DSP-1 with a made-up firmware: see dsp1_chip.h.
#include "support/dsp1_chip.h"

#include "support/upd77c25_code.h"

#include <gtest/gtest.h>

Dsp1Chip::Hush::Hush() {
    testing::internal::CaptureStderr();
}

Dsp1Chip::Dsp1Chip(const std::vector<uint32_t> &program, const std::vector<uint16_t> &data)
    : chip_(ChipKind::kDsp1, {}, 0) {
    testing::internal::GetCapturedStderr(); // the search's "no firmware found"
    // The loader tells the byte order from the first program word alone, and
    // many one-instruction programs would read as reversed; so the image
    // goes in with an empty program (read as stored low byte first, which
    // is how the data words are written) and the words are placed after.
    dsp1_install_firmware(get(), dsp1_firmware_image({}, data).data());
    for (size_t i = 0; i < program.size() && i < kDsp1ProgramWords; i++) {
        get()->programRom[i] = program[i];
    }
    chip_.sync(0); // the time after installing is unknown: this anchors it at 0
}

void Dsp1Chip::run(uint64_t count) {
    executed_ += count;
    clock_ = master_clock_for(executed_);
    chip_.sync(clock_);
}

uint64_t Dsp1Chip::master_clock_for(uint64_t instructions) {
    // Smallest t with floor(t x 7,600,000 / 21,477,272) >= instructions.
    return (instructions * 21477272ull + 7599999) / 7600000;
}
