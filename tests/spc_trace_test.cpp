// The SPC700's instruction trace (QUARNEL_SPC_TRACE, switched on here before
// any instruction runs): on SLEEP or STOP the ring is printed oldest first
// after one HALT line, and the count starts again; the ring keeps the last
// 65,536 instructions.
#include "console/spc.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const bool kTraceSwitchedOn = setenv("QUARNEL_SPC_TRACE", "1", 1) == 0;

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs until the processor halts; returns what it printed.
std::string run_to_halt(Spc *spc, std::vector<uint8_t> *ram) {
    testing::internal::CaptureStderr();
    while (!spc->stopped) spc_runOpcodeOnRam(spc, ram->data());
    return testing::internal::GetCapturedStderr();
}

TEST(SpcTrace, HaltPrintsTheTracedInstructionsOldestFirst) {
    ASSERT_TRUE(kTraceSwitchedOn);
    std::vector<uint8_t> ram(0x10000, 0);
    ram[0x0400] = 0xE8; // MOV A, #$01
    ram[0x0401] = 0x01;
    ram[0x0402] = 0xEF; // SLEEP
    Spc spc{};
    spc.pc = 0x0400;
    EXPECT_EQ(run_to_halt(&spc, &ram), "[spc] HALT at pc=0402 opcode=ef (SLEEP) after 2 traced "
                                       "insns\n[spc] 0400: e8\n[spc] 0402: ef\n");

    // The count starts again after a dump.
    ram[0x0500] = 0xFF; // STOP
    spc = Spc{};
    spc.pc = 0x0500;
    EXPECT_EQ(run_to_halt(&spc, &ram),
              "[spc] HALT at pc=0500 opcode=ff (STOP) after 1 traced insns\n[spc] 0500: ff\n");
}

TEST(SpcTrace, TheRingKeepsTheLast65536Instructions) {
    std::vector<uint8_t> ram(0x10000, 0);
    // 70,000 NOPs from $0000 on (the PC wraps once), then SLEEP where the PC
    // has come to, $1170.
    Spc spc{};
    for (int k = 0; k < 70000; k++) spc_runOpcodeOnRam(&spc, ram.data());
    ram[spc.pc] = 0xEF;
    std::vector<std::string> lines = lines_of(run_to_halt(&spc, &ram));
    ASSERT_EQ(lines.size(), 1u + 65536u);
    EXPECT_EQ(lines[0], "[spc] HALT at pc=1170 opcode=ef (SLEEP) after 65536 traced insns");
    // Oldest kept: instruction 70,001 - 65,536 = 4,465 (0-based), at $1171.
    EXPECT_EQ(lines[1], "[spc] 1171: 00");
    EXPECT_EQ(lines.back(), "[spc] 1170: ef");
}

} // namespace
