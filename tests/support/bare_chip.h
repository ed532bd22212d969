// Test fixture: one coprocessor run bare, the way the interpreter tests run
// the 65816 over flat memory. The chip is created over plain buffers that
// the fixture owns (a ROM image and a work RAM of the chip's kind, either
// may be empty), synced to chosen master-clock values, and its state saved
// to and loaded from memory through an RtlStateStream. No console, no
// cartridge: what the chip does is all there is.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct RtlStateStream;

enum class ChipKind { kSuperFx, kCx4, kDsp1, kSa1, kSdd1 };

inline constexpr ChipKind kAllChipKinds[] = {ChipKind::kSuperFx, ChipKind::kCx4, ChipKind::kDsp1,
                                             ChipKind::kSa1, ChipKind::kSdd1};

const char *chip_kind_name(ChipKind kind);

// A chip of one kind with its common operations. The Cx4 and the DSP-1 get
// their load-firmware call (no ROM path) right after creation, as the
// cartridge does.
class BareChip {
  public:
    BareChip(ChipKind kind, std::vector<uint8_t> rom, size_t ram_size);
    ~BareChip();
    BareChip(const BareChip &) = delete;
    BareChip &operator=(const BareChip &) = delete;

    ChipKind kind() const { return kind_; }
    // The chip's record (SuperFx, Cx4, Dsp1, Sa1 or Sdd1); null when
    // creation failed.
    template <class Chip>
    Chip *as() const {
        return static_cast<Chip *>(chip_);
    }
    bool created() const { return chip_ != nullptr; }

    void reset();
    void sync(uint64_t master_clock);
    // The chip's whole save block, measured first and then written.
    std::vector<uint8_t> save();
    // Loads a save block; false when the stream failed (ran short).
    bool load(const std::vector<uint8_t> &block);

    std::vector<uint8_t> rom;
    std::vector<uint8_t> ram;

  private:
    void saveload(RtlStateStream *stream);

    ChipKind kind_;
    void *chip_;
};
