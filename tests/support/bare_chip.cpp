// One coprocessor over plain buffers: see bare_chip.h.
#include "support/bare_chip.h"

#include "coprocessors/cx4.h"
#include "coprocessors/dsp1.h"
#include "coprocessors/sa1.h"
#include "coprocessors/sdd1.h"
#include "coprocessors/superfx.h"
#include "runtime/state_stream.h"

#include <utility>

// Gives a fixed display name for each kind; "?" is reached only for a value outside the
// enumeration, such as one cast from an integer.
const char *chip_kind_name(ChipKind kind) {
    switch (kind) {
    case ChipKind::kSuperFx: return "SuperFX";
    case ChipKind::kCx4: return "Cx4";
    case ChipKind::kDsp1: return "DSP-1";
    case ChipKind::kSa1: return "SA-1";
    case ChipKind::kSdd1: return "S-DD1";
    }
    return "?";
}

BareChip::BareChip(ChipKind kind, std::vector<uint8_t> rom_image, size_t ram_size)
    : rom(std::move(rom_image)), ram(ram_size, 0), kind_(kind), chip_(nullptr) {
    // An empty buffer is passed as a null pointer rather than whatever data() returns for an empty
    // vector, so each chip sees "no ROM" or "no RAM" the same way.
    uint8_t *r = rom.empty() ? nullptr : rom.data();
    uint8_t *w = ram.empty() ? nullptr : ram.data();
    uint32_t rs = (uint32_t)rom.size(), ws = (uint32_t)ram.size();
    switch (kind) {
    case ChipKind::kSuperFx: chip_ = superfx_create(r, rs, w, ws); break;
    case ChipKind::kCx4:
        chip_ = cx4_create(r, rs, w, ws);
        cx4_load_firmware(as<Cx4>(), nullptr);
        break;
    case ChipKind::kDsp1:
        // The DSP-1 is created without the fixture's ROM and RAM; only the other kinds receive
        // them.
        chip_ = dsp1_create();
        dsp1_load_firmware(as<Dsp1>(), nullptr);
        break;
    case ChipKind::kSa1: chip_ = sa1_create(r, rs, w, ws); break;
    case ChipKind::kSdd1: chip_ = sdd1_create(r, rs, w, ws); break;
    }
}

// The kind fixed at construction picks the destroy call, so each chip is released by the same
// family that created it.
BareChip::~BareChip() {
    switch (kind_) {
    case ChipKind::kSuperFx: superfx_destroy(as<SuperFx>()); break;
    case ChipKind::kCx4: cx4_destroy(as<Cx4>()); break;
    case ChipKind::kDsp1: dsp1_destroy(as<Dsp1>()); break;
    case ChipKind::kSa1: sa1_destroy(as<Sa1>()); break;
    case ChipKind::kSdd1: sdd1_destroy(as<Sdd1>()); break;
    }
}

void BareChip::reset() {
    switch (kind_) {
    case ChipKind::kSuperFx: superfx_reset(as<SuperFx>()); break;
    case ChipKind::kCx4: cx4_reset(as<Cx4>()); break;
    case ChipKind::kDsp1: dsp1_reset(as<Dsp1>()); break;
    case ChipKind::kSa1: sa1_reset(as<Sa1>()); break;
    case ChipKind::kSdd1: sdd1_reset(as<Sdd1>()); break;
    }
}

// Forwards the absolute master-clock value; the chip runs from its own last synced time up to it.
void BareChip::sync(uint64_t master_clock) {
    switch (kind_) {
    case ChipKind::kSuperFx: superfx_sync(as<SuperFx>(), master_clock); break;
    case ChipKind::kCx4: cx4_sync(as<Cx4>(), master_clock); break;
    case ChipKind::kDsp1: dsp1_sync(as<Dsp1>(), master_clock); break;
    case ChipKind::kSa1: sa1_sync(as<Sa1>(), master_clock); break;
    case ChipKind::kSdd1: sdd1_sync(as<Sdd1>(), master_clock); break;
    }
}

void BareChip::saveload(RtlStateStream *stream) {
    switch (kind_) {
    case ChipKind::kSuperFx: superfx_saveload(as<SuperFx>(), stream); break;
    case ChipKind::kCx4: cx4_saveload(as<Cx4>(), stream); break;
    case ChipKind::kDsp1: dsp1_saveload(as<Dsp1>(), stream); break;
    case ChipKind::kSa1: sa1_saveload(as<Sa1>(), stream); break;
    case ChipKind::kSdd1: sdd1_saveload(as<Sdd1>(), stream); break;
    }
}

// Saves in two passes through the same saveload call: the first stream has no buffer and only
// counts, leaving the size in position, and the second writes into a block of exactly that size.
// This relies on saveload writing the same number of bytes both times.
std::vector<uint8_t> BareChip::save() {
    RtlStateStream measure;
    RtlStateStreamInitMemory(&measure, nullptr, 0, true);
    saveload(&measure);
    std::vector<uint8_t> block(measure.position);
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, block.data(), block.size(), true);
    saveload(&stream);
    return block;
}

// The block is copied because the stream takes a writable pointer; false means the chip asked for
// more bytes than the block held, for example a truncated save.
bool BareChip::load(const std::vector<uint8_t> &block) {
    std::vector<uint8_t> copy = block;
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, copy.data(), copy.size(), false);
    saveload(&stream);
    return !RtlStateStreamFailed(&stream);
}
