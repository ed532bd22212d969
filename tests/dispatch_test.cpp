// Dispatch lookup over a test-only program module with fake native entries:
// hits and the call forms, the retry at the ROM mirror, the work-RAM guard
// (hashed through the bus, reported on hits 1, 2, 4, ...), every reason text,
// the interpreted program, and the fixed dispatch-log line.
#include "console/cart.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_tier.h"
#include "runtime/program_module.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Work RAM handed to cpu_state_init: 0x20000 bytes for banks $7E and $7F, so $7E:xxxx sits at
// index xxxx and $7F:xxxx at 0x10000 + xxxx, which SetUp relies on when it places the wrap
// routine.
uint8_t s_wram[0x20000];

// Snapshot of the last native call, so tests can check what the dispatcher set up before it ran an
// entry.
struct NativeCall {
    int count;
    uint64_t sequence;
    uint8_t call_frame;
    uint8_t pb;
};
NativeCall s_native;

// Stands in for every compiled entry, and records the call count, the sequence and the CPU's frame
// and bank at call time; returning 7 lets a test tell a hit from a miss, which returns 0.
int fake_native(CpuState *cpu, uint64_t sequence) {
    s_native.count++;
    s_native.sequence = sequence;
    s_native.call_frame = cpu->call_frame;
    s_native.pb = cpu->PB;
    return 7;
}

// The same function fills all four register-width slots, so a row built with it matches any mode.
#define ALL_MODES                                                                                  \
    { fake_native, fake_native, fake_native, fake_native }

const uint8_t kRoutine[4] = {0xA9, 0x01, 0x60, 0xEA};
// Split across the end of bank $7F, so a guard over these two bytes must wrap to $7F:0000.
const uint8_t kWrapRoutine[2] = {0x6B, 0x42}; // at $7F:FFFF and $7F:0000

// 32-bit FNV-1a: start from the offset basis, then XOR in each byte and multiply by the prime,
// modulo 2^32; zero length returns the basis.
uint32_t fnv1a(const uint8_t *bytes, uint32_t length) {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < length; i++) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Sorted by address, as the generator emits them.
const DispatchEntry kRows[] = {
    {0x008000, 0, ALL_MODES, 3, {0}},
    {0x408000, 0, ALL_MODES, 6, {0}},
    {0x7E0100, 0, ALL_MODES, 1, {0}},
    {0x7E0200, 0, ALL_MODES, 0, {0}}, // no guard row
    {0x7E0300, 0, ALL_MODES, 0, {0}},
    {0x7FFFFF, 0, ALL_MODES, 0, {0}},
    {0x801000, 0, ALL_MODES, 4, {0}},
    {0x809000, 0, {nullptr, nullptr, nullptr, nullptr}, 0, {0}},
    {0x80A000, 0, {nullptr, nullptr, nullptr, fake_native}, 2, {0}}, // 8-bit A and X only
};
// One guard for each WRAM row except $7E0200, which MissingGuardRowBlocksTheEntry needs to leave
// uncovered.
RamRoutineGuard s_guards[3];
SnesProgramModule s_module;

class DispatchTest : public ::testing::Test {
  protected:
    // Runs once for the suite; the guard hashes are computed here from the same byte arrays that
    // SetUp copies into WRAM, so they match until a test alters those bytes.
    static void SetUpTestSuite() {
        s_guards[0] = {0x7E0100, sizeof(kRoutine), fnv1a(kRoutine, sizeof(kRoutine))};
        s_guards[1] = {0x7E0300, sizeof(kRoutine), fnv1a(kRoutine, sizeof(kRoutine))};
        s_guards[2] = {0x7FFFFF, sizeof(kWrapRoutine), fnv1a(kWrapRoutine, 2)};
        s_module.id = "dispatch-test";
        s_module.label = "";
        s_module.dispatch = kRows;
        s_module.dispatch_count = sizeof(kRows) / sizeof(kRows[0]);
        s_module.guards = s_guards;
        s_module.guard_count = 3;
        ASSERT_EQ(snes_program_module_register(&s_module), 1);
    }

    // Each test starts from fresh WRAM with the routines restored, because several tests flip
    // guarded bytes; with g_snes null, no cartridge limits the mirror retry.
    void SetUp() override {
        memset(s_wram, 0, sizeof(s_wram));
        memcpy(&s_wram[0x0100], kRoutine, sizeof(kRoutine));
        memcpy(&s_wram[0x0300], kRoutine, sizeof(kRoutine));
        s_wram[0x1FFFF] = kWrapRoutine[0];
        s_wram[0x10000] = kWrapRoutine[1];
        cpu_state_init(&g_cpu, s_wram);
        g_snes = nullptr;
        s_native = NativeCall{};
        snes_program_module_select(&s_module);
    }

    // Deselecting keeps later tests from seeing this module unless SetUp selects it again.
    void TearDown() override {
        g_snes = nullptr;
        snes_program_module_select(nullptr);
    }

    // Width flags that pick the entry variant; the row at $80:A000 holds only slot 3 and is found
    // with (1, 1) but not with (0, 0).
    void set_mode(uint8_t m, uint8_t x) {
        g_cpu.m = m;
        g_cpu.x = x;
    }
};

// The return 0x00C123 + 2 = 0xC125 is pushed from S=$01FF, high byte first, leaving S=$01FD; the
// native entry sees the new hit total as its sequence and a call frame of 2.
TEST_F(DispatchTest, CallPushesTheReturnAddressAndRunsTheEntry) {
    uint64_t hits = g_dispatch_found1;
    EXPECT_EQ(cpu_dispatch_call_pc(&g_cpu, 0xFF008000, 0x00C123), 7); // key masked to 24 bits
    EXPECT_EQ(s_native.count, 1);
    EXPECT_EQ(s_native.sequence, hits + 1);
    EXPECT_EQ(g_dispatch_found1, hits + 1);
    EXPECT_EQ(s_native.call_frame, 2);
    EXPECT_EQ(g_cpu.S, 0x01FD);
    EXPECT_EQ(s_wram[0x01FF], 0xC1); // ret + 2, high byte first
    EXPECT_EQ(s_wram[0x01FE], 0x25);
}

// Plain dispatch takes PB from the target bank (0x12 becomes 0x00) and clears the frame, while the
// paired and pushed forms pass their frame argument through.
TEST_F(DispatchTest, ReturnDispatchSetsProgramBankAndClearsTheFrame) {
    g_cpu.call_frame = 3;
    g_cpu.PB = 0x12;
    EXPECT_EQ(cpu_dispatch_pc(&g_cpu, 0x008000, 0x1F00), 7);
    EXPECT_EQ(s_native.call_frame, 0);
    EXPECT_EQ(s_native.pb, 0x00);
    EXPECT_EQ(cpu_dispatch_pc_paired(&g_cpu, 0x008000, 3), 7);
    EXPECT_EQ(s_native.call_frame, 3);
    EXPECT_EQ(cpu_dispatch_call_pc_pushed(&g_cpu, 0x008000, 0, 2, nullptr), 7);
    EXPECT_EQ(s_native.call_frame, 2);
}

// Neither $00:B000 nor its mirror $80:B000 has a row: the stack argument still lands in S and PB
// is still set, the miss is counted, and the interpreter is not run.
TEST_F(DispatchTest, MissWithoutAnyRowLeavesItToTheCaller) {
    uint64_t misses = g_dispatch_found0;
    uint32_t tier = interp_tier_hit_count();
    g_cpu.PB = 0x12;
    EXPECT_EQ(cpu_dispatch_pc(&g_cpu, 0x00B000, 0x1E00), 0);
    EXPECT_EQ(g_cpu.S, 0x1E00);
    EXPECT_EQ(g_cpu.PB, 0x00);
    EXPECT_EQ(g_dispatch_found0, misses + 1);
    EXPECT_EQ(interp_tier_hit_count(), tier);
    EXPECT_EQ(cpu_dispatch_pc_paired(&g_cpu, 0x00B000, 2), 0);
    EXPECT_EQ(g_dispatch_found0, misses + 2);
    EXPECT_EQ(s_native.count, 0);
}

// Unlike plain dispatch, both call forms run the interpreter on a miss, and each adds one tier
// hit.
TEST_F(DispatchTest, CallMissesRunOnTheInterpreter) {
    uint32_t tier = interp_tier_hit_count();
    uint64_t misses = g_dispatch_found0;
    cpu_dispatch_call_pc(&g_cpu, 0x00B000, 0x00B100);
    cpu_dispatch_call_pc_pushed(&g_cpu, 0x00B000, 0x00B100, 3, nullptr);
    EXPECT_EQ(interp_tier_hit_count(), tier + 2);
    EXPECT_EQ(g_dispatch_found0, misses + 2);
    EXPECT_EQ(s_native.count, 0);
}

// A miss at an address of $8000 or above retries with bit 23 flipped, so $00:A000 finds the row at
// $80:A000 and $80:8000 finds the one at $00:8000.
TEST_F(DispatchTest, MirrorRetryFindsTheUpperHalfRow) {
    set_mode(1, 1);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x00A000), 1);
    EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x00A000), 2);
    EXPECT_EQ(cpu_dispatch_pc_paired(&g_cpu, 0x00A000, 3), 7);
    // The other direction too: $80:8000 mirrors the row at $00:8000.
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x808000), 1);
    EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x808000), 3);
    // No variant for 16-bit registers in the mirror's row.
    set_mode(0, 0);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x00A000), 0);
    // Below $8000 and in banks with bit 6 set there is no mirror.
    EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x801000), 4);
    EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x001000), 0);
    EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x408000), 6);
    EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0xC08000), 0);
}

// The mirror row at $80:9000 exists but holds only null entries, so the from form counts a miss
// and runs the interpreter, after setting PB and clearing the frame.
TEST_F(DispatchTest, MirrorRowWithoutEntriesGoesToTheInterpreter) {
    uint32_t tier = interp_tier_hit_count();
    uint64_t misses = g_dispatch_found0;
    g_cpu.call_frame = 2;
    cpu_dispatch_pc_from(&g_cpu, 0x009000, 0x1F00, 0x00C000);
    EXPECT_EQ(interp_tier_hit_count(), tier + 1);
    EXPECT_EQ(g_dispatch_found0, misses + 1);
    EXPECT_EQ(g_cpu.PB, 0x00);
    EXPECT_EQ(g_cpu.call_frame, 0);
    EXPECT_EQ(s_native.count, 0);
}

// A LoRom cartridge with no ROM data refuses the mirror retry, but a direct row lookup at $80:A000
// still hits.
TEST_F(DispatchTest, CartridgeThatMapsNoRomByteHasNoMirror) {
    Cart cart = {};
    cart.type = kCartLoRom;
    Snes snes = {};
    snes.cart = &cart;
    g_snes = &snes;
    set_mode(1, 1);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x00A000), 0);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x80A000), 1);
    EXPECT_STREQ(cpu_dispatch_entry_reason(0x00A000, 3), "missing_entry");
}

// The guard reads through the bus, so open_bus ends on the last hashed byte.
TEST_F(DispatchTest, GuardHashesLiveBytesThroughTheBus) {
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7E0100), 1);
    EXPECT_EQ(g_cpu.open_bus, kRoutine[3]); // the last hashed byte was on the bus
    EXPECT_EQ(cpu_dispatch_pc_paired(&g_cpu, 0x7E0100, 2), 7);
    // Across the end of bank $7F the hash wraps to $7F:0000.
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7FFFFF), 1);
    CaptureStderr();
    // Changing the wrapped byte at $7F:0000 breaks the hash, which proves the read wrapped; stderr
    // is captured only to silence the report.
    s_wram[0x10000] ^= 0xFF;
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7FFFFF), 0);
    GetCapturedStderr();
}

// One changed byte at offset 2 makes every call miss, but a report goes out only on mismatches 1,
// 2 and 4, each giving the stored hash, the live hash and the count.
TEST_F(DispatchTest, GuardMismatchIsReportedOnHitsOneTwoAndFour) {
    s_wram[0x0302] = 0x6B; // the game rewrote its routine
    uint32_t expected = fnv1a(kRoutine, 4);
    uint8_t live_bytes[4] = {kRoutine[0], kRoutine[1], 0x6B, kRoutine[3]};
    uint32_t live = fnv1a(live_bytes, 4);
    CaptureStderr();
    for (int i = 0; i < 4; i++) EXPECT_EQ(cpu_dispatch_pc_paired(&g_cpu, 0x7E0300, 2), 0);
    std::string out = GetCapturedStderr();
    EXPECT_EQ(s_native.count, 0);
    char line[256];
    std::string want;
    for (int count : {1, 2, 4}) {
        snprintf(line, sizeof(line),
                 "[ram-guard] $7E0300 live WRAM bytes no longer match the recompiled snapshot "
                 "(expected FNV %08X, got %08X); running interpreter floor [x%d]\n",
                 expected, live, count);
        want += line;
    }
    EXPECT_EQ(out, want);
}

// Only the prefix and the closing "]\n" are compared, so the count inside the brackets is not
// pinned by this test.
TEST_F(DispatchTest, MissingGuardRowBlocksTheEntry) {
    CaptureStderr();
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7E0200), 0);
    std::string out = GetCapturedStderr();
    const std::string head = "[ram-guard] $7E0200 has an AOT body but no guard record; refusing to "
                             "bounce, running interpreter floor [x";
    EXPECT_EQ(out.compare(0, head.size(), head), 0) << out;
    EXPECT_EQ(out.substr(out.size() - 2), "]\n") << out;
}

// The mode is masked with 3, so 7 acts as 3; a mirror row with null slots gives
// missing_exact_variant, and a guarded row whose bytes still match counts as available.
TEST_F(DispatchTest, EntryReasonNamesEveryCase) {
    struct Case {
        uint32_t pc;
        int mode;
        const char *reason;
    } cases[] = {
        {0x00B000, 3, "missing_entry"},
        {0x809000, 3, "missing_exact_variant"},
        {0x009000, 3, "missing_exact_variant"}, // through the mirror's row
        {0x00A000, 0, "missing_exact_variant"},
        {0x00A000, 7, "compiled_entry_available_check_policy"}, // mode & 3
        {0x008000, 0, "compiled_entry_available_check_policy"},
        {0x7E0200, 3, "ram_guard_missing"},
        {0x7E0100, 1, "compiled_entry_available_check_policy"},
        {0x7FFFFF, 2, "compiled_entry_available_check_policy"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(cpu_dispatch_entry_reason(c.pc, c.mode), c.reason)
            << std::hex << c.pc << " mode " << c.mode;
    }
    // Asking does not touch the bus.
    g_cpu.open_bus = 0x5D;
    // Changing one guarded byte turns the reason into ram_guard_mismatch, while open_bus keeps
    // 0x5D.
    s_wram[0x0100] ^= 1;
    EXPECT_STREQ(cpu_dispatch_entry_reason(0x7E0100, 3), "ram_guard_mismatch");
    EXPECT_EQ(g_cpu.open_bus, 0x5D);
}

// After this selection even rows that hit elsewhere report missing_entry; SetUp selects the module
// again for the next test.
TEST_F(DispatchTest, InterpretedProgramMissesEverything) {
    cpu_select_interpreted_program();
    for (uint32_t pc : {0x008000u, 0x00A000u, 0x7E0100u, 0x000090u}) {
        EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, pc), 0) << std::hex << pc;
        EXPECT_STREQ(cpu_dispatch_entry_reason(pc, 3), "missing_entry");
    }
}

// The totals equal the two globals, and null out-pointers are accepted; the log is empty, so entry
// 0 is null and the JSON line reports disabled with zero events.
TEST_F(DispatchTest, TotalsAndTheEmptyDispatchLog) {
    uint64_t hits = 0, misses = 0;
    cpu_dispatch_found_totals(&hits, &misses);
    EXPECT_EQ(hits, g_dispatch_found1);
    EXPECT_EQ(misses, g_dispatch_found0);
    cpu_dispatch_found_totals(nullptr, nullptr);
    EXPECT_EQ(cpu_dispatch_log_count(), 0);
    EXPECT_EQ(cpu_dispatch_log_at(0), nullptr);

    static SafeText text;
    safe_text_begin(&text, -1);
    CpuDispatchLogDumpJson(&text);
    EXPECT_STREQ(
        safe_text_str(&text),
        "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
}

// Lengths 0 and 5 fall outside one to four, and length 1 fails because g_snes is null, so no
// cartridge maps the address.
TEST_F(DispatchTest, RomMappingCheckNeedsOneToFourBytes) {
    for (uint32_t length : {0u, 5u, 1u}) {
        EXPECT_EQ(cpu_aot_rom_mapping_matches(0x008000, 0, length), 0); // no cartridge at all
    }
}

} // namespace
