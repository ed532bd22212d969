// The bridge's diagnostics: the rings fed by real runs of the bridge_run
// test cartridge (edge merging, entries read back until overwritten, the
// dumps), the interpreter-target file, and the switches that are read once
// per process, tested in child processes (the bad-bank trap runs whole test
// cartridges in the headless runner).
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bridge_diag.h"
#include "runtime/program_module.h"
#include "support/bridge_machine.h"
#include "support/headless_child.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Diagnostics = BridgeMachineTest;

// Counts newline characters, so a dump with a header line and N entry lines gives N + 1.
int count_lines(const std::string &text) {
    return (int)std::count(text.begin(), text.end(), '\n');
}

// Eight transfers no test makes, so that no later note merges with an
// entry written before it.
void separate_edges(void) {
    // Each note has its own source PC, so none of them merge with each other. Together they fill
    // the merge window, so a later note can only match these filler entries and never an entry the
    // previous test wrote.
    for (uint32_t i = 0; i < kInterpEdgeMergeWindow; i++)
        interp_edge_note(0xFF0000 + i, 0xFF8000, kEdgeExternal, 0, 0);
}

// Reads indices from `first` up to the current total. An entry that has already been overwritten
// makes the getter fail and is skipped, so the result can hold fewer entries than the total
// advanced by.
std::vector<InterpEdgeEntry> edges_since(uint64_t first) {
    std::vector<InterpEdgeEntry> edges;
    for (uint64_t i = first; i < interp_bridge_edge_total(); i++) {
        InterpEdgeEntry entry;
        if (interp_bridge_edge_get(i, &entry)) edges.push_back(entry);
    }
    return edges;
}

TEST_F(Diagnostics, LoopBranchTakenAThousandTimesIsOneCountedEdge) {
    uint32_t entry = routine(kRoutineCountLoop);
    push_return_address(0x1233);
    // Separating first and then taking the total means the vector holds this run's edges only, and
    // the run's first edge cannot merge into an older entry.
    separate_edges();
    uint64_t first = interp_bridge_edge_total();
    ASSERT_EQ(interp_bridge_run(&g_cpu, entry), 1);
    std::vector<InterpEdgeEntry> edges = edges_since(first);
    // The run's entry, then the one branch edge: LDX #imm16 is 3 bytes after
    // REP #$10 (2), so DEX lies at entry + 5 and BNE at entry + 6.
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].kind, kEdgeEntry);
    EXPECT_EQ(edges[0].to_pc, entry);
    EXPECT_EQ(edges[0].from_pc, 0u);
    EXPECT_EQ(edges[1].kind, kEdgeBranch);
    EXPECT_EQ(edges[1].from_pc, entry + 6);
    EXPECT_EQ(edges[1].to_pc, entry + 5);
    EXPECT_EQ(edges[1].opcode, 0xD0);
    // Every taken BNE went to the same target, so all 1000 were merged into one entry and counted
    // rather than appended one by one.
    EXPECT_EQ(edges[1].count, 1000u);
    // The whole loop ran without the frame counter moving, so the merged entry's first and last
    // frames match.
    EXPECT_EQ(edges[1].first_frame, edges[1].last_frame);
}

// Repeats merge with an entry among the last 8 only.
TEST(EdgeRing, RepeatsMergeWithinTheLastEightEntries) {
    // The values straddle the merge window: 7 notes in between still merge, while 8 push the first
    // entry out of the window.
    for (int between : {0, 1, 6, 7, 8, 12}) {
        SCOPED_TRACE(between);
        uint64_t first = interp_bridge_edge_total();
        uint32_t from = 0x120000 + (uint32_t)between * 0x100;
        interp_edge_note(from, 0x123456, kEdgeJump, 0x4C, 0x1FF0);
        for (int i = 0; i < between; i++)
            interp_edge_note(from + 1 + (uint32_t)i, 0x7E0000, kEdgeJump, 0x4C, 0x1FF0);
        // The upper byte is dropped, so this note matches the first one (0x123456) and counts as a
        // repeat.
        interp_edge_note(from, 0xFF123456, kEdgeJump, 0x4C, 0x1FF0); // masked to 24 bits
        interp_edge_note(from, 0x123456, kEdgeJump, 0x4C, 0x1FF0);   // again, as a loop does
        interp_edge_note(from, 0x123456, kEdgeCall, 0x20, 0x1FF0);   // another kind
        std::vector<InterpEdgeEntry> edges = edges_since(first);
        bool merged = between < kInterpEdgeMergeWindow;
        // Merged, the first entry absorbs both repeats, giving it, `between` fillers and the call:
        // between + 2 entries. Unmerged, the masked repeat is appended and the plain repeat merges
        // into it, giving between + 3; for between = 8 that is 11 entries.
        ASSERT_EQ(edges.size(), (size_t)between + (merged ? 2 : 3));
        EXPECT_EQ(edges[0].count, merged ? 3u : 1u);
        if (!merged) {
            EXPECT_EQ(edges[(size_t)between + 1].count, 2u); // the repeat appended, then counted
        }
        EXPECT_EQ(edges.back().kind, kEdgeCall);
    }
}

TEST(ResumeRing, EntriesReadBackUntilOverwritten) {
    // 1100 writes into a ring of 1024, so the oldest 76 are overwritten.
    for (uint32_t i = 0; i < 1100; i++) interp_bridge_set_lle_resume_pc(0xC00000 + i);
    uint64_t total = interp_bridge_resume_total();
    // Earlier tests in this process may already have written to the ring, so the total is at least
    // 1100 rather than exactly 1100.
    ASSERT_GE(total, 1100u);
    EXPECT_EQ(interp_bridge_resume_capacity(), 1024);
    InterpResumeEntry entry = {};
    ASSERT_EQ(interp_bridge_resume_get(total - 1, &entry), 1);
    EXPECT_EQ(entry.to_pc, 0xC00000u + 1099);
    // The previous value set becomes the from PC of each write.
    EXPECT_EQ(entry.from_pc, 0xC00000u + 1098);
    EXPECT_EQ(entry.site, kResumeExternal);
    EXPECT_EQ(entry.kind, kResumeKindSet);
    // The oldest entry still held is index total - 1024, which for this run is write 76 (1100 -
    // 1024).
    ASSERT_EQ(interp_bridge_resume_get(total - 1024, &entry), 1);
    EXPECT_EQ(entry.to_pc, 0xC00000u + 1100 - 1024);
    EXPECT_EQ(interp_bridge_resume_get(total - 1025, &entry), 0) << "overwritten";
    EXPECT_EQ(interp_bridge_resume_get(total, &entry), 0) << "not written yet";
    // A null output pointer makes the getter report failure even for an index that is held.
    EXPECT_EQ(interp_bridge_resume_get(total - 1, nullptr), 0);

    testing::internal::CaptureStderr();
    interp_bridge_dump_resume_ring(2, nullptr);
    std::string dump = testing::internal::GetCapturedStderr();
    char expected[256];
    // The two newest writes are printed oldest first. $C00449 through $C0044B are writes 1097 to
    // 1099, and the frame column is left-aligned to six characters.
    snprintf(expected, sizeof(expected),
             "[interp_resume] last 2 resume-PC writes (of %llu total):\n"
             "  f%-6d external        set            $C00449 -> $C0044A sp=0000 depth=0 sched=0\n"
             "  f%-6d external        set            $C0044A -> $C0044B sp=0000 depth=0 sched=0\n",
             (unsigned long long)total, (int)snes_frame_counter, (int)snes_frame_counter);
    EXPECT_EQ(dump, expected);
}

TEST_F(Diagnostics, StepDumpsPrintTheLastStepsOldestFirst) {
    // Three runs of the counting loop: more steps than the ring holds.
    for (int run = 0; run < 3; run++) {
        push_return_address(0x1233);
        ASSERT_EQ(interp_bridge_run(&g_cpu, routine(kRoutineCountLoop)), 1);
    }
    uint64_t total = g_itrace_recent_n;
    ASSERT_GT(total, 6000u);
    testing::internal::CaptureStderr();
    interp_bridge_dump_recent_steps(0, nullptr);
    std::string all = testing::internal::GetCapturedStderr();
    // The dump prints what the ring still holds, which is its size once the total passes it.
    uint64_t held = std::min<uint64_t>(total, kInterpStepRingSize);
    EXPECT_EQ(count_lines(all), (int)held + 1);
    char header[128];
    snprintf(header, sizeof(header), "[interp_recent] last %d interp steps (of %llu total):\n",
             (int)held, (unsigned long long)total);
    // An rfind at position 0 tests only that the dump begins with the header.
    EXPECT_EQ(all.rfind(header, 0), 0u) << all.substr(0, 120);

    testing::internal::CaptureStderr();
    interp_bridge_dump_recent_steps(2, nullptr);
    std::string last = testing::internal::GetCapturedStderr();
    // REP (2 bytes) + LDX (3) + DEX (1) + BNE (2) puts SEP at entry + 8, and SEP's 2 bytes put RTS
    // at entry + 10.
    uint32_t sep = routine(kRoutineCountLoop) + 8; // SEP #$10, then RTS
    char expected[256];
    snprintf(expected, sizeof(expected),
             "[interp_recent] last 2 interp steps (of %llu total):\n"
             "  f%-6d $%06X op=E2 sp=1FEE\n"
             "  f%-6d $%06X op=60 sp=1FEE\n",
             (unsigned long long)total, (int)snes_frame_counter, sep, (int)snes_frame_counter,
             sep + 2);
    EXPECT_EQ(last, expected);
}

// One combined dump prints the step, edge and resume sections together. The edge section's "x1000"
// is the merged loop branch.
TEST_F(Diagnostics, RecentDumpPrintsStepsEdgesAndResumeNotes) {
    push_return_address(0x1233);
    separate_edges();
    ASSERT_EQ(interp_bridge_run(&g_cpu, routine(kRoutineCountLoop)), 1);
    testing::internal::CaptureStderr();
    interp_bridge_dump_recent(8, nullptr);
    std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_NE(dump.find("[interp_recent] last 8 interp steps"), std::string::npos);
    EXPECT_NE(dump.find("[interp_edges] last 2 control transfers"), std::string::npos);
    EXPECT_NE(dump.find("x1000\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[interp_resume] last "), std::string::npos);
}

// ---------------------------------------------------------------- once per process

#define EXPECT_IN_FRESH_PROCESS(body)                                                              \
    do {                                                                                           \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                            \
        EXPECT_EXIT(exit((body) ? 0 : 1), ::testing::ExitedWithCode(0), "");                       \
    } while (0)

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before any child reads it.
std::string write_target_file(const std::string &text) {
    std::string path = scratch_path("targets.txt");
    std::ofstream(path) << text;
    return path;
}

// interp_file_targets returns a count and a pointer to the loaded list. The test expects an empty
// vector when the count is 0.
bool targets_are(const std::vector<uint32_t> &expected) {
    int count = 0;
    const uint32_t *targets = interp_file_targets(&count);
    return std::vector<uint32_t>(targets, targets + count) == expected;
}

// The file's lines may have leading blanks, a 0x prefix and trailing text, and lines starting with
// ';' are skipped. The list comes back sorted, and the deny check masks the PC to 24 bits.
TEST(TargetFile, ListsHexadecimalLinesSorted) {
    std::string path = write_target_file("C08000\n"
                                         "  0x7E2000 the rest of the line is ignored\n"
                                         "; a comment\n");
    // The list is read once per process, so each setting is checked in a fresh child that sets the
    // variable before its first query.
    EXPECT_IN_FRESH_PROCESS(
        setenv("QUARNEL_LLE_INTERP_TARGET_FILE", path.c_str(), 1) == 0 &&
        targets_are({0x7E2000, 0xC08000}) && interp_file_target_listed(0x7E2000) &&
        !interp_file_target_listed(0x7E2001) && rtl_aot_node_denied(0xFFC08000) == 1);
}

// There are three separate children: one with the variable unset, one with a path that cannot be
// opened, and one with a file holding only a comment. Each must yield an empty list, and an
// unlisted PC must not be denied.
TEST(TargetFile, AbsentWithoutAFileOrWithoutEntries) {
    std::string empty = write_target_file("; nothing but a comment\n");
    EXPECT_IN_FRESH_PROCESS(unsetenv("QUARNEL_LLE_INTERP_TARGET_FILE") == 0 && targets_are({}));
    EXPECT_IN_FRESH_PROCESS(setenv("QUARNEL_LLE_INTERP_TARGET_FILE", "/nonexistent/targets", 1) ==
                                0 &&
                            targets_are({}) && rtl_aot_node_denied(0) == 0);
    EXPECT_IN_FRESH_PROCESS(setenv("QUARNEL_LLE_INTERP_TARGET_FILE", empty.c_str(), 1) == 0 &&
                            targets_are({}));
}

// Counts calls to the native stub; it is reset before each run.
int s_native_calls;

// Removes three bytes from the stack, as a long return would for the JSL's return address, and
// reports nothing further to do.
int native_returns_long(CpuState *cpu, uint64_t) {
    s_native_calls++;
    cpu->S = (uint16_t)(cpu->S + 3);
    return 0;
}

// Runs plain_call (JSL native_inline, two inline bytes, LDA #$42, RTS) at
// `entry` with native code for native_inline; true when it ran natively
// `native` times.
bool plain_call_bounces(uint32_t entry, uint32_t native_pc, int native) {
    // The table has a single row for native_pc, and every entry slot uses the stub. The two inline
    // bytes after the JSL are declared so execution resumes past them at LDA.
    DispatchEntry row = {};
    row.address = native_pc;
    for (DispatchEntryFn &fn : row.entry) fn = native_returns_long;
    row.inline_arg_bytes = 2;
    cpu_select_program(&row, 1, nullptr, 0);
    s_native_calls = 0;
    // The caller's return address $1233 sits just above S = $1FEE, where the routine's final RTS
    // will find it.
    g_ram[0x1FF0] = 0x12, g_ram[0x1FEF] = 0x33; // return address $1233
    g_cpu.S = 0x1FEE;
    int result = interp_bridge_run(&g_cpu, entry);
    // Deselecting the table afterwards keeps the native row from affecting later runs in this
    // process.
    cpu_select_program(nullptr, 0, nullptr, 0);
    return result == 1 && (g_cpu.A & 0xFF) == 0x42 && s_native_calls == native;
}

// The child runs first: this process never sets the variable, so here the list stays empty and the
// native code is called once.
TEST_F(Diagnostics, ListedPcIsNeverBouncedTo) {
    uint32_t entry = routine(kRoutinePlainCall), native_pc = routine(kRoutineNativeInline);
    char line[32];
    snprintf(line, sizeof(line), "%06X\n", native_pc);
    std::string path = write_target_file(line);
    // The list is read at the first bounce decision of the process, so the
    // child must set the variable before any run.
    EXPECT_IN_FRESH_PROCESS(setenv("QUARNEL_LLE_INTERP_TARGET_FILE", path.c_str(), 1) == 0 &&
                            plain_call_bounces(entry, native_pc, 0));
    EXPECT_TRUE(plain_call_bounces(entry, native_pc, 1)) << "not listed: native code runs";
}

// The trap stops the run with exit code 43 and prints its message followed by the recent-step
// dump. The same cartridge without the switch runs to exit code 0 and prints nothing from the
// trap.
TEST(BadBankTrap, JumpIntoBank40EndsTheRunWithExitCode43) {
    HeadlessChild trapped = run_headless({{"QUARNEL_TRAP_BADPB", "1"}}, "jump_bank40", 2);
    EXPECT_EQ(trapped.exit_code, 43) << trapped.err;
    EXPECT_NE(trapped.err.find("[trap-badpb] interp entered PB=$40 at pc=$408000 op=$"),
              std::string::npos)
        << trapped.err;
    EXPECT_NE(trapped.err.find("— corrupted control transfer\n"), std::string::npos);
    EXPECT_NE(trapped.err.find("[interp_recent] last "), std::string::npos);

    HeadlessChild untrapped = run_headless({}, "jump_bank40", 2);
    EXPECT_EQ(untrapped.exit_code, 0) << untrapped.err;
    EXPECT_EQ(untrapped.err.find("[trap-badpb]"), std::string::npos);
}

// Bank $C0 is not trapped. The child's saved WRAM (128 KiB) shows the byte the bank $C0 code
// stored at offset $10.
TEST(BadBankTrap, GameCodeInBankC0RunsOn) {
    std::string wram = scratch_path("run_bank_c0.wram");
    HeadlessChild child = run_headless({{"QUARNEL_TRAP_BADPB", "1"}}, "run_bank_c0", 2, wram);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    std::string ram = read_text_file(wram);
    ASSERT_EQ(ram.size(), 0x20000u);
    EXPECT_EQ((uint8_t)ram[0x10], 0xC0) << "the code in bank $C0 ran";
}

// Each trace switch in the first frame of a test cartridge: jump_bank40's
// reset code begins SEI, CLC, XCE at $00:8000 and ends PEA $2100, PLD (at
// $00:802C), COP, JML; run_bank_c0 jumps from its reset code to $C0:0000,
// below $8000.
TEST(TraceSwitches, EachPrintsItsLines) {
    // Each case gives the environment for one child, the lines its standard error must contain,
    // and one text it must not contain.
    struct Case {
        EnvList env;
        const char *cartridge;
        std::vector<std::string> lines; // each found in standard error
        std::string absent;             // never found
    } cases[] = {
        {{{"QUARNEL_INTERP_PCTRACE", "1000"}},
         "jump_bank40",
         {"[pctrace] step=0 pc=008000 op=78\n", "[pctrace] step=0 pre-runOpcode pc=008000\n",
          "[pctrace] step=0 post-runOpcode cyc=2 pc=00:8001\n",
          "[pctrace] step=3 post-runOpcode cyc=3 pc=00:8005\n", "[pctrace] step=1000 pc="},
         "[pctrace] step=4 pre-runOpcode"},
        {{{"QUARNEL_INTERP_PCTRACE", "-5"}}, "jump_bank40", {}, "[pctrace]"},
        {{{"QUARNEL_XCE_TRACE", ""}},
         "jump_bank40",
         {"[xce] f=0 pc=$008002 e=1->0 sp=$01FF\n"},
         ""},
        {{{"QUARNEL_CYC_WATCH", "8000-8001"}},
         "jump_bank40",
         {"[cyc] f=0 pc=$008000 op=$78 cyc=2 bus_xfers=1 bus_master=8 internal=1 "
          "master_delta=14\n",
          "[cyc] f=0 pc=$008001 op=$18 "},
         "[cyc] f=0 pc=$008002"},
        {{{"QUARNEL_IBRWATCH", "8000-8000"}},
         "jump_bank40",
         {"[ibr] ENTER frame=0 pc=$008000 s_exit=$01FF cpu->S=$01FF\n"},
         ""},
        {{{"QUARNEL_IBRWATCH", "8000-8000"}, {"QUARNEL_IBRWATCH_FRAME", "0x1"}},
         "jump_bank40",
         {},
         "[ibr]"},
        {{{"QUARNEL_TRAP_BADPB", "1"}, {"QUARNEL_INTERP_TRACE", "1"}},
         "jump_bank40",
         {"[interp_trace] BAIL entry=$008000 total_steps=", "[interp_trace] entry path:\n",
          "    [0] $008000 op=$78\n    [1] $008001 op=$18\n    [2] $008002 op=$FB\n",
          "[interp_trace] last 48 steps (the spin):\n"},
         "    [8] "},
        {{{"QUARNEL_INTERP_DTRACE", "1"}},
         "jump_bank40",
         {"[interp_d] f=0 pc=$00802C op=$2B D=$0000->$2100 S=$1FFD->$1FFF\n"},
         "op=$F4"},
        {{{"QUARNEL_INTERP_TRACE", "1"}},
         "jump_bank40",
         {"[interp_cop] pc=$00802D m=1 x=0 db=$00 sp=$1FFF a=$008F prior: $008021/74 ",
          " $00802C/2B\n"},
         "[interp_low_exec]"},
        {{{"QUARNEL_INTERP_TRACE", "1"}},
         "run_bank_c0",
         {"[interp_low_exec] from=$008029/5C to=$C00000 m=1 x=0 db=$00 sp=$1FFF a=$008F prior: "
          "$008023/E8 ",
          " $008029/5C\n"},
         "[interp_low_exec] from=$C0"},
    };
    // Each child runs a single frame. The trace label shows only the first variable of a case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env[0].first + "=" + c.env[0].second);
        HeadlessChild child = run_headless(c.env, c.cartridge, 1);
        for (const std::string &line : c.lines)
            EXPECT_NE(child.err.find(line), std::string::npos) << line;
        // An empty `absent` is skipped, because find of an empty string always succeeds at
        // position 0.
        if (!c.absent.empty()) {
            EXPECT_EQ(child.err.find(c.absent), std::string::npos) << c.absent;
        }
    }
}

} // namespace
