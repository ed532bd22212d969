// Test fixture for the interpreter bridge: a whole machine over the
// bridge_run test cartridge (testroms/bridge_run.s), the CPU record in
// native mode with 8-bit registers and the stack at $1FF0, and the
// scheduler's flags, deadline and DRAM-refresh account cleared.
#pragma once

#include "support/guest_machine.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <memory>
#include <vector>

// Routine numbers of the cartridge's address table.
enum BridgeRoutine {
    kRoutineReset = 0,
    kRoutineQuietPoll = 1,
    kRoutineBusyWrite = 2,
    kRoutineStraightLine = 3,
    kRoutineTiming = 4,
    kRoutineConstPoll = 5,
    kRoutineJoyWait = 6,
    kRoutineSchedEntry = 7,
    kRoutineYieldPoint = 8,
    kRoutineNestedBody = 9,
    kRoutineNativeCallee = 10,
    kRoutineDeadlineEntry = 11,
    kRoutineDeadlineResume = 12,
    kRoutineNativeDeadline = 13,
    kRoutinePlainCall = 14,
    kRoutineNativeInline = 15,
    kRoutineIrqHandler = 16,
    kRoutineSpin = 17,
    kRoutineFlagSpin = 18,
    kRoutineWaiLoop = 19,
    kRoutineCountLoop = 20,
    kRoutineStoreAndReturn = 21,
    kRoutinePushSpin = 22,
};

class BridgeMachineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The routine's address in bank $00.
    uint32_t routine(BridgeRoutine n) const;
    // Pushes a 16-bit return address (RTS goes to `pc` + 1) onto the guest
    // stack.
    void push_return_address(uint16_t pc);
    uint64_t steps_since_setup(void) const;

    std::unique_ptr<GuestMachine> machine;
    std::vector<uint8_t> image;
    uint64_t steps_at_setup = 0;
};
