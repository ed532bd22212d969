// Damaged save states on every test cartridge: snapshots taken at a few
// frames are mutated from a fixed seed (single bytes flipped, fields set to
// 0, all ones or large values, cuts at random lengths, a stretch repeated)
// and loaded. Each load either fails and leaves the machine exactly as it
// was, so that its next frames equal an untouched run's, or succeeds and
// runs three frames with every coprocessor's work within a fixed budget; the
// sanitizer build reports any out-of-bounds access on the way. Beside the
// fuzzer, a table of single fields that no play can produce, each refused.
//
// CORVATH_FUZZ_CASES sets the number of mutated loads spread over the
// cartridges (default 2,000) for a longer run.
#include "console/apu.h"
#include "console/cart.h"
#include "console/cpu_regs.h"
#include "console/dma.h"
#include "console/dsp.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "console/spc.h"
#include "coprocessors/cx4.h"
#include "coprocessors/dsp1.h"
#include "coprocessors/sa1.h"
#include "coprocessors/superfx.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/rollback.h"
#include "runtime/state_snapshot.h"
#include "runtime/state_stream.h"
#include "support/fuzz_cases.h"
#include "support/state_bytes.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

const std::string kRoms = std::string(CORVATH_BINARY_DIR) + "/testroms/";
const int kDefaultCases = 2000;
const int kFramesAfterLoad = 3;
// Work one coprocessor may do in the three frames after a load: the most a
// loaded state can leave owed (the SuperFX's 24,000,000 clocks, in steps as
// short as one clock) and more, far below what a damaged clock field would
// ask for without the load checks (10^10 cycles and up).
const uint64_t kChipWorkBudget = 32000000;

// The picture and work RAM of the next frames.
Bytes run_frames(int frames) {
    Bytes seen;
    for (int f = 0; f < frames; f++) {
        headless_machine_run_frame(0);
        for (int row = 0; row < kHeadlessHeight; row++) {
            const uint8_t *pixels = (const uint8_t *)headless_machine_row(row);
            seen.insert(seen.end(), pixels, pixels + kHeadlessWidth * 4);
        }
    }
    seen.insert(seen.end(), g_snes->ram, g_snes->ram + kSnesWramSize);
    return seen;
}

// The work the coprocessors have done so far (instructions or steps).
uint64_t chip_work(void) {
    Cart *cart = g_snes->cart;
    uint64_t work = 0;
    if (cart->sa1) work += sa1_instructions_executed(cart->sa1);
    if (cart->cx4) work += cx4_instructions_executed(cart->cx4);
    if (cart->dsp1) work += dsp1_instructions_executed(cart->dsp1);
    if (cart->superfx) work += cart->superfx->steps;
    return work;
}

template <typename Save>
uint64_t bytes_of(Save save) {
    RtlStateStream count;
    RtlStateStreamInitMemory(&count, nullptr, 0, true);
    save(&count);
    return count.position;
}

// Where the small blocks a damaged byte hurts most lie in a snapshot: the
// S-DSP's fields (its block without the output ring's frames) and the tail
// of the cartridge section, where a coprocessor's block sits.
struct Layout {
    uint64_t dsp;       // the S-DSP block
    uint64_t cart_end;  // the end of the cartridge section
    uint64_t cart_size; // its length
    uint64_t owed;      // the DSP-1's or the Cx4's owed cycles (0: neither)
};

// Where a chip's owed cycles land in a snapshot: saved once with a marker
// value in the field, which is then put back.
uint64_t owed_offset(ChipClock *clock) {
    const uint64_t kMarker = 0x5A17C0DE0BEDFACEull;
    int64_t owed = clock->owed;
    clock->owed = (int64_t)kMarker;
    Bytes marked = state_snapshot_bytes();
    clock->owed = owed;
    uint8_t pattern[8];
    for (int i = 0; i < 8; i++) pattern[i] = (uint8_t)(kMarker >> (8 * i));
    auto found = std::search(marked.begin(), marked.end(), pattern, pattern + 8);
    EXPECT_NE(found, marked.end());
    return (uint64_t)(found - marked.begin());
}

Layout snapshot_layout(void) {
    Snes *snes = g_snes;
    uint64_t cpu = bytes_of([&](RtlStateStream *s) { cpu_saveload(snes->cpu, s); });
    uint64_t apu = bytes_of([&](RtlStateStream *s) { apu_saveload(snes->apu, s); });
    uint64_t spc = bytes_of([&](RtlStateStream *s) { spc_saveload(snes->apu->spc, s); });
    uint64_t dma = bytes_of([&](RtlStateStream *s) { dma_saveload(snes->dma, s); });
    uint64_t ppu = bytes_of([&](RtlStateStream *s) { ppu_saveload(snes->ppu, s); });
    uint64_t cart = bytes_of([&](RtlStateStream *s) { cart_saveload(snes->cart, s); });
    Layout layout;
    layout.dsp = kRtlSnapshotHeaderBytes + cpu + apu - spc - kDspSaveBlockSize;
    layout.cart_end = kRtlSnapshotHeaderBytes + cpu + apu + dma + ppu + cart;
    layout.cart_size = cart;
    layout.owed = 0;
    if (snes->cart->dsp1) layout.owed = owed_offset(&snes->cart->dsp1->clock);
    if (snes->cart->cx4) layout.owed = owed_offset(&snes->cart->cx4->clock);
    return layout;
}

// S-DSP block offsets of its output ring: the frames, then the counters.
const uint64_t kRingStart = 884, kRingFramesEnd = 33652, kRingEnd = 33660;

// Everything a load could change: the snapshot's bytes and the CPU record.
// The output ring is left out: a rollback, which takes the machine back to
// the same point for every case, keeps the ring as it is.
Bytes machine_image(const Layout &layout) {
    Bytes bytes = state_snapshot_bytes();
    std::fill(bytes.begin() + layout.dsp + kRingStart, bytes.begin() + layout.dsp + kRingEnd, 0);
    const uint8_t *cpu = (const uint8_t *)&g_cpu;
    bytes.insert(bytes.end(), cpu, cpu + sizeof(CpuState));
    return bytes;
}

std::vector<std::string> test_cartridges(void) {
    std::vector<std::string> names;
    DIR *dir = opendir(kRoms.c_str());
    if (!dir) return names;
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sfc") == 0) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

class Mutator {
  public:
    Mutator(uint32_t seed, const Layout &layout) : random_(seed), layout_(layout) {}

    Bytes mutate(const Bytes &original, std::string *what) {
        Bytes bytes = original;
        switch (below(8)) {
        case 0:
        case 1: {
            uint64_t at = offset(bytes);
            bytes[at] ^= (uint8_t)(1 + below(255));
            *what = "flip at " + std::to_string(at);
            break;
        }
        case 2:
        case 3:
        case 4: {
            static const int kWidths[] = {1, 2, 4, 8};
            int width = kWidths[below(4)];
            uint64_t at = offset(bytes) & ~(uint64_t)(width - 1);
            if (at + width > bytes.size()) at = bytes.size() - width;
            static const uint64_t kValues[] = {0,          ~0ull,          1ull << 30,
                                               1ull << 31, 10000000000ull, 0x7FFFFFFFFFFFFFFFull};
            uint64_t value = kValues[below(6)];
            for (int i = 0; i < width; i++) bytes[at + i] = (uint8_t)(value >> (8 * i));
            *what = "field of " + std::to_string(width) + " at " + std::to_string(at) + " = " +
                    std::to_string(value);
            break;
        }
        case 5:
        case 6: {
            uint64_t length = below(bytes.size());
            bytes.resize(length);
            *what = "cut at " + std::to_string(length);
            break;
        }
        default: {
            uint64_t at = offset(bytes);
            uint64_t length = 1 + below(std::min<uint64_t>(4096, bytes.size() - at));
            Bytes stretch(bytes.begin() + at, bytes.begin() + at + length);
            bytes.insert(bytes.begin() + at + length, stretch.begin(), stretch.end());
            *what = "repeat of " + std::to_string(length) + " at " + std::to_string(at);
            break;
        }
        }
        return bytes;
    }

  private:
    uint64_t below(uint64_t n) { return n ? random_() % n : 0; }

    // Anywhere, in the S-DSP's fields or in the cartridge section's tail.
    uint64_t offset(const Bytes &bytes) {
        switch (below(3)) {
        case 0: {
            uint64_t field = below(kDspSaveBlockSize - (kRingFramesEnd - kRingStart));
            if (field >= kRingStart) field += kRingFramesEnd - kRingStart;
            return std::min<uint64_t>(layout_.dsp + field, bytes.size() - 1);
        }
        case 1: {
            uint64_t span = std::min<uint64_t>(layout_.cart_size, 8192);
            if (span == 0) break;
            return std::min<uint64_t>(layout_.cart_end - span + below(span), bytes.size() - 1);
        }
        default: break;
        }
        return below(bytes.size());
    }

    std::mt19937_64 random_;
    Layout layout_;
};

class StateLoadFuzzTest : public ::testing::Test {
  protected:
    void TearDown() override { headless_machine_stop(); }
};

// The cartridges are dealt out to this many parts, each its own case, so the
// parts run side by side under ctest.
constexpr int kFuzzParts = 4;

class StateLoadFuzzPart : public StateLoadFuzzTest, public ::testing::WithParamInterface<int> {};

TEST_P(StateLoadFuzzPart, DamagedStatesFailCleanlyOrRunWithinBudget) {
    const int part = GetParam();
    std::vector<std::string> carts = test_cartridges();
    ASSERT_GT(carts.size(), 20u) << "the test cartridges are built beside the tests";
    for (const char *board : {"coproc_cx4.sfc", "coproc_dsp1.sfc", "coproc_sa1.sfc",
                              "coproc_sdd1.sfc", "coproc_superfx.sfc", "demo.sfc"}) {
        EXPECT_NE(std::find(carts.begin(), carts.end(), board), carts.end()) << board;
    }
    int total = fuzz_case_count(kDefaultCases);
    int loaded = 0, refused = 0, in_part = 0;
    for (size_t c = 0; c < carts.size(); c++) {
        if ((int)(c % kFuzzParts) != part) continue;
        const std::string &cart = carts[c];
        SCOPED_TRACE(cart);
        ASSERT_TRUE(headless_machine_start_file((kRoms + cart).c_str()));
        std::vector<Bytes> shots;
        for (int frames : {2, 3, 3}) {
            headless_machine_run_frames(frames);
            shots.push_back(state_snapshot_bytes());
        }
        Bytes reference = state_rollback_bytes();
        Layout layout = snapshot_layout();

        // The untouched run from the reference point.
        ASSERT_EQ(RtlRollbackLoadFromMemory(reference.data(), reference.size()), 1);
        Bytes at_reference = machine_image(layout);
        Bytes untouched = run_frames(kFramesAfterLoad);

        int cases =
            (int)((uint64_t)total * (c + 1) / carts.size() - (uint64_t)total * c / carts.size());
        in_part += cases;
        Mutator mutator((uint32_t)(47 + c), layout);
        int frames_compared = 0;
        bool at_reference_now = false; // the machine still stands at the reference point
        for (int i = 0; i < cases; i++) {
            if (!at_reference_now) {
                ASSERT_EQ(RtlRollbackLoadFromMemory(reference.data(), reference.size()), 1);
                ASSERT_TRUE(machine_image(layout) == at_reference) << "rollback to the same point";
                at_reference_now = true;
            }
            std::string what;
            Bytes damaged = mutator.mutate(shots[i % shots.size()], &what);
            uint64_t generation = RtlStateGeneration();
            if (RtlLoadSnapshotFromMemory(damaged.data(), damaged.size()) == 0) {
                refused++;
                ASSERT_TRUE(machine_image(layout) == at_reference)
                    << what << ": the failed load changed it";
                ASSERT_EQ(RtlStateGeneration(), generation) << what;
                // A few per cartridge: the frames after it equal the untouched run's.
                if (frames_compared < 2) {
                    frames_compared++;
                    at_reference_now = false;
                    ASSERT_TRUE(run_frames(kFramesAfterLoad) == untouched)
                        << what << ": the machine went on differently";
                }
                continue;
            }
            loaded++;
            at_reference_now = false;
            uint64_t work = chip_work();
            headless_machine_run_frames(kFramesAfterLoad);
            ASSERT_LE(chip_work() - work, kChipWorkBudget) << what;
        }
        headless_machine_stop();
    }
    printf("[fuzz] part %d: %d damaged states: %d loaded, %d refused\n", part, in_part, loaded,
           refused);
    EXPECT_GT(loaded, in_part / 10) << "most damage in bulk memory loads";
    EXPECT_GT(refused, in_part / 10) << "cuts and damaged fields are refused";
}

INSTANTIATE_TEST_SUITE_P(Parts, StateLoadFuzzPart, ::testing::Range(0, kFuzzParts));

// The offset of a field in the snapshot: `block` plus `field`.
void put(Bytes *bytes, uint64_t at, uint64_t value, int width) {
    ASSERT_LE(at + width, bytes->size());
    for (int i = 0; i < width; i++) (*bytes)[at + i] = (uint8_t)(value >> (8 * i));
}

struct RefusedField {
    const char *cartridge;
    const char *what;
    // Applies the damage to a snapshot of the cartridge with its layout.
    void (*damage)(Bytes *bytes, const Layout &layout);
};

// The SuperFX block ends the cartridge section of its board.
const uint64_t kSuperFxBlockEnd = 696;

const RefusedField kRefusedFields[] = {
    {"tone.sfc", "FIR index 200", [](Bytes *b, const Layout &l) { put(b, l.dsp + 842, 200, 1); }},
    {"tone.sfc", "output ring counters 2^30 apart",
     [](Bytes *b, const Layout &l) {
         uint32_t read =
             (uint32_t)((*b)[l.dsp + 33656] | (*b)[l.dsp + 33657] << 8 | (*b)[l.dsp + 33658] << 16 |
                        (uint32_t)(*b)[l.dsp + 33659] << 24);
         put(b, l.dsp + 33652, read + (1u << 30), 4);
     }},
    {"tone.sfc", "voice 3 envelope state 3",
     [](Bytes *b, const Layout &l) { put(b, l.dsp + 128 + 86 * 3 + 66, 3, 1); }},
    {"tone.sfc", "voice 0 envelope level 4,000",
     [](Bytes *b, const Layout &l) { put(b, l.dsp + 128 + 76, 4000, 2); }},
    {"tone.sfc", "echo frames left 0",
     [](Bytes *b, const Layout &l) { put(b, l.dsp + 838, 0, 2); }},
    {"tone.sfc", "echo length 600", [](Bytes *b, const Layout &l) { put(b, l.dsp + 836, 600, 2); }},
    {"coproc_dsp1.sfc", "DSP-1 owed cycles 10^10",
     [](Bytes *b, const Layout &l) { put(b, l.owed, 10000000000ull, 8); }},
    {"coproc_cx4.sfc", "Cx4 owed cycles 10^10",
     [](Bytes *b, const Layout &l) { put(b, l.owed, 10000000000ull, 8); }},
    {"coproc_cx4.sfc", "Cx4 owed cycles -10^10",
     [](Bytes *b, const Layout &l) { put(b, l.owed, (uint64_t)-10000000000ll, 8); }},
    {"coproc_superfx.sfc", "SuperFX owed clocks 10^10",
     [](Bytes *b, const Layout &l) {
         put(b, l.cart_end - kSuperFxBlockEnd + 680, 10000000000ull, 8);
     }},
    {"coproc_superfx.sfc", "SuperFX ROM buffer 10^9 clocks",
     [](Bytes *b, const Layout &l) { put(b, l.cart_end - kSuperFxBlockEnd + 88, 1000000000, 4); }},
    {"coproc_superfx.sfc", "SuperFX RAM buffer 10^9 clocks",
     [](Bytes *b, const Layout &l) { put(b, l.cart_end - kSuperFxBlockEnd + 96, 1000000000, 4); }},
};

// Each field alone is refused, and the machine goes on like an untouched one.
TEST_F(StateLoadFuzzTest, FieldsNoPlayProducesAreRefused) {
    for (const RefusedField &field : kRefusedFields) {
        SCOPED_TRACE(field.what);
        ASSERT_TRUE(headless_machine_start_file((kRoms + field.cartridge).c_str()));
        headless_machine_run_frames(6);
        Bytes good = state_snapshot_bytes();
        Bytes reference = state_rollback_bytes();
        Layout layout = snapshot_layout();
        Bytes damaged = good;
        field.damage(&damaged, layout);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(damaged, good);

        ASSERT_EQ(RtlRollbackLoadFromMemory(reference.data(), reference.size()), 1);
        machine_image(layout);
        Bytes untouched = run_frames(kFramesAfterLoad);

        ASSERT_EQ(RtlRollbackLoadFromMemory(reference.data(), reference.size()), 1);
        Bytes before = machine_image(layout);
        EXPECT_EQ(RtlLoadSnapshotFromMemory(damaged.data(), damaged.size()), 0);
        EXPECT_TRUE(machine_image(layout) == before);
        EXPECT_TRUE(run_frames(kFramesAfterLoad) == untouched);
        // The undamaged snapshot still loads.
        EXPECT_EQ(RtlLoadSnapshotFromMemory(good.data(), good.size()), 1);
        headless_machine_stop();
    }
}

// An SA-1 position 2^31 master clocks behind the clock (a state from long
// before, or a damaged one) is caught up by at most four frames' worth, and
// one far ahead no longer stalls the chip: after one frame it is back in
// step with the clock either way.
TEST_F(StateLoadFuzzTest, SaOneCatchesUpAtMostFourFrames) {
    ASSERT_TRUE(headless_machine_start_file((kRoms + "coproc_sa1.sfc").c_str()));
    headless_machine_run_frames(6);
    Sa1 *sa1 = g_snes->cart->sa1;
    ASSERT_TRUE(sa1);
    const uint64_t kFrame = 357368;
    for (int64_t shift : {-(1ll << 31), 1ll << 40}) {
        SCOPED_TRACE(shift);
        sa1->position += (uint64_t)shift;
        uint64_t steps = sa1->steps;
        headless_machine_run_frame(0);
        // Four frames caught up and the frame itself, in steps of 2 clocks at least.
        EXPECT_LE(sa1->steps - steps, 5 * kFrame / 2);
        uint64_t clock = g_cpu.coproc_clock;
        uint64_t gap = clock > sa1->position ? clock - sa1->position : sa1->position - clock;
        EXPECT_LT(gap, kFrame) << "back in step with the clock";
    }
}

} // namespace
