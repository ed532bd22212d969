// The DSP-1 around its interpreter, on a bare chip with made-up firmware:
// the host port (8- and 16-bit transfers, DRS, command counting), the data
// RAM accessors, clocking at 7,600,000 instructions per second of master
// clock, reset, the 716-byte save block with its re-anchor on load, and the
// timing trace (in a child process, where its switch is read once).
#include "coprocessors/dsp1.h"
#include "support/dsp1_chip.h"
#include "support/regex_quote.h"
#include "support/upd77c25_code.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

using namespace upd;

namespace {

const int kStatus = 1;
const int kData = 0;

TEST(Dsp1Port, SixteenBitReadGivesLowThenHighAndClearsRqmWithTheHigh) {
    Dsp1Chip chip({jp(kJmp, 0)});
    chip->dr = 0x1234;
    chip->rqm = 1;
    EXPECT_EQ(dsp1_read(chip.get(), kStatus), 0x80);
    EXPECT_EQ(dsp1_read(chip.get(), kData), 0x34);
    EXPECT_EQ(chip->rqm, 1) << "still waiting for the high byte";
    EXPECT_EQ(dsp1_read(chip.get(), kStatus), 0x90) << "RQM and DRS";
    EXPECT_EQ(dsp1_read(chip.get(), kData), 0x12);
    EXPECT_EQ(dsp1_read(chip.get(), kStatus), 0x00);
    EXPECT_EQ(dsp1_host_reads(chip.get()), 5u) << "status reads count too";
    EXPECT_EQ(dsp1_host_writes(chip.get()), 0u);
}

TEST(Dsp1Port, EightBitTransfersAndAStatusThatNeverShowsDrs) {
    Dsp1Chip chip({jp(kJmp, 0)});
    chip->drc = 1;
    chip->drs = 1; // left over from a 16-bit transfer
    chip->rqm = 1;
    chip->dr = 0xBEEF;
    EXPECT_EQ(dsp1_read(chip.get(), kStatus), 0x84) << "RQM and DRC, no DRS";
    EXPECT_EQ(dsp1_read(chip.get(), kData), 0xEF);
    EXPECT_EQ(chip->rqm, 0) << "one byte is the whole transfer";
    EXPECT_EQ(dsp1_read(chip.get(), kStatus), 0x04);
    EXPECT_EQ(dsp1_read(chip.get(), kData), 0xEF) << "the low byte again";
    dsp1_write(chip.get(), kData, 0x42);
    EXPECT_EQ(chip->dr, 0xBE42) << "a byte replaces the low half";
}

TEST(Dsp1Port, CommandBytesCountOnlyWhileRqmIsSet) {
    Dsp1Chip chip({jp(kJmp, 0)});
    chip->drc = 1;
    chip->rqm = 1;
    dsp1_write(chip.get(), kData, 0x10);
    EXPECT_EQ(chip->rqm, 0);
    dsp1_write(chip.get(), kData, 0x10); // RQM clear: a byte, not a command
    chip->rqm = 1;
    dsp1_write(chip.get(), kData, 0x28);
    EXPECT_EQ(dsp1_command_count(chip.get(), 0x10), 1u);
    EXPECT_EQ(dsp1_command_count(chip.get(), 0x28), 1u);
    EXPECT_EQ(dsp1_command_count(chip.get(), 0x00), 0u);
    dsp1_write(chip.get(), kStatus, 0x10); // the status register takes no writes
    EXPECT_EQ(dsp1_host_writes(chip.get()), 3u);
    EXPECT_EQ(chip->dr & 0xFF, 0x28);

    // 16-bit words are no commands, whatever RQM says.
    chip->drc = 0;
    chip->rqm = 1;
    dsp1_write(chip.get(), kData, 0x10);
    EXPECT_EQ(chip->rqm, 1) << "half a word";
    EXPECT_EQ(dsp1_read(chip.get(), kStatus), 0x90);
    dsp1_write(chip.get(), kData, 0xAB);
    EXPECT_EQ(chip->dr, 0xAB10);
    EXPECT_EQ(chip->rqm, 0);
    EXPECT_EQ(dsp1_command_count(chip.get(), 0x10), 1u);
}

TEST(Dsp1Port, DataRamByByteAddress) {
    Dsp1Chip chip({jp(kJmp, 0)});
    chip->dataRam[0x12] = 0xA1B2;
    EXPECT_EQ(dsp1_read_data_ram(chip.get(), 0x24), 0xB2);
    EXPECT_EQ(dsp1_read_data_ram(chip.get(), 0x25), 0xA1);
    EXPECT_EQ(dsp1_read_data_ram(chip.get(), 0x224), 0xB2) << "word (address >> 1) & $FF";
    dsp1_write_data_ram(chip.get(), 0x25, 0x77);
    EXPECT_EQ(chip->dataRam[0x12], 0x77B2);
    dsp1_write_data_ram(chip.get(), 0x1FE, 0x01);
    EXPECT_EQ(chip->dataRam[0xFF], 0x0001);
    EXPECT_EQ(dsp1_read_data_ram(nullptr, 0), 0);
    dsp1_write_data_ram(nullptr, 0, 1);
    EXPECT_EQ(dsp1_instructions_executed(nullptr), 0u);
    EXPECT_EQ(dsp1_command_count(nullptr, 0), 0u);
    EXPECT_EQ(dsp1_firmware_loaded(nullptr), 0);
    EXPECT_EQ(dsp1_firmware_loaded(chip.get()), 1);
}

TEST(Dsp1Clock, OneSecondOfMasterClockRunsItsInstructionsAcrossSmallSyncs) {
    Dsp1Chip chip({jp(kJmp, 0)});
    BareChip &bare = chip.bare();
    // 21,477,272 master clocks are one second: 7,600,000 instructions,
    // however the second is cut (here in 1,000-clock syncs and a tail).
    uint64_t t = 0;
    while (t + 1000 < 21477272) {
        t += 1000;
        bare.sync(t);
    }
    bare.sync(21477272);
    EXPECT_EQ(dsp1_instructions_executed(chip.get()), 7600000u);
    EXPECT_EQ(chip->clock.remainder, 0u);

    bare.sync(21477272); // the same time again
    bare.sync(20000000); // behind: becomes the time, runs nothing
    EXPECT_EQ(dsp1_instructions_executed(chip.get()), 7600000u);
    EXPECT_EQ(chip->clock.last, 20000000u);
    bare.sync(20000000 + 2825); // 2,825 x 7,600,000 / 21,477,272 = 999.7
    EXPECT_EQ(dsp1_instructions_executed(chip.get()), 7600999u);
}

TEST(Dsp1Clock, ResetKeepsFirmwareAndDataRamAndTakesTheNextTargetAsItsTime) {
    Dsp1Chip chip({ld(0x1234, kToA), jp(kJmp, 1)});
    chip.run(1000);
    chip->dataRam[3] = 0x3333;
    BareChip &bare = chip.bare();
    bare.reset();
    EXPECT_EQ(chip->a, 0);
    EXPECT_EQ(chip->pc, 0);
    EXPECT_EQ(dsp1_firmware_loaded(chip.get()), 1);
    EXPECT_EQ(chip->dataRam[3], 0x3333);
    bare.sync(1000000000); // long after: the time since the last sync is not owed
    EXPECT_EQ(dsp1_instructions_executed(chip.get()), 1000u);
    bare.sync(1000000000 + 3); // 3 clocks: one instruction
    EXPECT_EQ(chip->a, 0x1234) << "the firmware runs from 0 again";
}

// A program that keeps changing state: A counts up, B sums data RAM, DP
// walks, RP walks down through the data ROM, K and L feed the multiplier.
std::vector<uint32_t> busy_program() {
    Op store;
    store.source = kA;
    store.destination = kToMem;
    store.dpl = kDpInc;
    store.alu = kInc;
    Op sum;
    sum.source = kRo;
    sum.destination = kKlm;
    sum.alu = kAdd;
    sum.p = kPRam;
    sum.acc = kAccB;
    sum.rpdec = true;
    Op product;
    product.alu = kAdd;
    product.p = kPM;
    product.acc = kAccB;
    product.dph = 1;
    return {ld(0x0200, kToRp), op(store), op(sum), op(product), jp(kJdplr0, 1), jp(kJmp, 1)};
}

std::vector<uint16_t> busy_data() {
    std::vector<uint16_t> data(1024);
    for (int i = 0; i < 1024; i++) data[i] = (uint16_t)(i * 0x9E37 + 0x1234);
    return data;
}

TEST(Dsp1SaveLoad, BlockLayout) {
    Dsp1Chip chip({jp(kJmp, 0)});
    Dsp1 *d = chip.get();
    d->dataRam[0] = 0x0201;
    d->dataRam[255] = 0x0403;
    d->stack[0] = 0x0605;
    d->pc = 0x0123;
    d->rp = 0x0234;
    d->dp = 0x0056;
    d->sp = 7;
    d->si = 0x1110;
    d->dr = 0x2120;
    d->rqm = 1;
    d->soack = 1;
    d->flagA.ov0 = 1;
    d->flagB.s1 = 1;
    d->clock.owed = -2;
    d->clock.remainder = 0x01020304;
    d->hle.projection.sinAzimuth = 0x11AA; // firmware-free block offset 0
    d->hle.accessSeen = 0xBB;              // offset 96
    std::vector<uint8_t> block = chip.bare().save();
    ASSERT_EQ(block.size(), 716u);
    struct Byte {
        size_t offset;
        uint8_t value;
    } bytes[] = {
        {0, 0x01},        {1, 0x02},        {510, 0x03},      {511, 0x04},      {512 + 0, 0x05},
        {512 + 1, 0x06},  {512 + 32, 0x23}, {512 + 33, 0x01}, {512 + 34, 0x34}, {512 + 35, 0x02},
        {512 + 36, 0x56}, {512 + 37, 0x00}, {512 + 38, 7},    {512 + 39, 0},    {512 + 40, 0x10},
        {512 + 41, 0x11}, {512 + 60, 0x20}, {512 + 61, 0x21}, {512 + 72, 1},    {512 + 74, 1},
        {512 + 75, 0},    {588, 1},         {589, 0},         {594 + 5, 1},     {600, 0xFE},
        {607, 0xFF},      {608, 0x04},      {611, 0x01},      {612, 0xAA},      {613, 0x11},
        {708, 0xBB},      {715, 0},
    };
    for (const Byte &b : bytes) EXPECT_EQ(block[b.offset], b.value) << "offset " << b.offset;
}

TEST(Dsp1SaveLoad, ARunningProgramResumesIdenticallyInAFreshChip) {
    Dsp1Chip first(busy_program(), busy_data());
    first.run(100003);
    std::vector<uint8_t> block = first.bare().save();
    uint64_t saved_at = first.master_clock();
    first.run(77777);
    std::vector<uint8_t> expected = first.bare().save();
    ASSERT_NE(expected, block) << "the program changes state as it runs";

    Dsp1Chip second(busy_program(), busy_data());
    second.run(5); // a different past
    ASSERT_TRUE(second.bare().load(block));
    // Loaded time is unknown: the first sync only anchors, the next runs.
    second.bare().sync(saved_at);
    EXPECT_EQ(dsp1_instructions_executed(second.get()), 5u);
    second.bare().sync(first.master_clock());
    EXPECT_EQ(dsp1_instructions_executed(second.get()), 5u + 77777u);
    EXPECT_EQ(second.bare().save(), expected);
}

TEST(Dsp1SaveLoad, ALoadNeverRunsTheTimeBetween) {
    Dsp1Chip chip({jp(kJmp, 0)});
    chip.run(10);
    std::vector<uint8_t> block = chip.bare().save();
    // A state saved "later" is loaded into a chip whose own time is far
    // behind: the next sync takes the loaded machine's clock as the time.
    ASSERT_TRUE(chip.bare().load(block));
    chip.bare().sync(50000000000ull);
    EXPECT_EQ(dsp1_instructions_executed(chip.get()), 10u);
    // One frame, 357,368 clocks, with the saved remainder 5,627,280 (10
    // instructions took 29 clocks: 29 x 7,600,000 - 10 x 21,477,272):
    // (357,368 x 7,600,000 + 5,627,280) / 21,477,272 = 126,459.
    chip.bare().sync(50000000000ull + 357368);
    EXPECT_EQ(dsp1_instructions_executed(chip.get()), 10u + 126459u);
}

TEST(Dsp1SaveLoad, ForeignRegistersAreCutToTheirWidths) {
    Dsp1Chip chip({jp(kJmp, 0)});
    std::vector<uint8_t> block = chip.bare().save();
    for (size_t offset : {512 + 32, 512 + 33, 512 + 34, 512 + 35, 512 + 36, 512 + 37, 512 + 38}) {
        block[offset] = 0xFF; // PC, RP, DP and SP all ones
    }
    block[512 + 72] = 0x80; // RQM as a byte other than 1
    ASSERT_TRUE(chip.bare().load(block));
    EXPECT_EQ(chip->pc, 0x7FF);
    EXPECT_EQ(chip->rp, 0x3FF);
    EXPECT_EQ(chip->dp, 0xFF);
    EXPECT_EQ(chip->sp, 15);
    EXPECT_EQ(dsp1_read(chip.get(), kStatus), 0x80);
    // Stepping from there stays inside the ROMs, RAM and stack.
    chip->programRom[0x7FF] = jp(kCall, 0);
    chip.bare().sync(100);
    chip.bare().sync(100 + 3);
    EXPECT_EQ(chip->pc, 0);
    EXPECT_EQ(chip->stack[15], 0) << "the address after $7FF wraps to 0";
    EXPECT_EQ(chip->sp, 0);
}

TEST(Dsp1SaveLoad, ShortBlockFails) {
    Dsp1Chip chip({jp(kJmp, 0)});
    std::vector<uint8_t> block = chip.bare().save();
    block.resize(715);
    EXPECT_FALSE(chip.bare().load(block));
}

// The child's side of the trace test: the multiply firmware of the test
// cartridges answers command $00 with the words $4000 and $3000, the host
// polling RQM after every instruction.
void run_traced_command() {
    std::string firmware = std::string(CORVATH_BINARY_DIR) + "/testroms/dsp1_multiply.bin";
    setenv("QUARNEL_DSP1_ROM", firmware.c_str(), 1);
    setenv("QUARNEL_DSP1_TIMING_TRACE", "1", 1);
    Dsp1 *d = dsp1_create();
    dsp1_load_firmware(d, nullptr);
    uint64_t executed = 0;
    dsp1_sync(d, 0);
    auto wait_for_request = [&] {
        for (int i = 0; i < 100 && !(dsp1_read(d, kStatus) & 0x80); i++) {
            dsp1_sync(d, Dsp1Chip::master_clock_for(++executed));
        }
    };
    wait_for_request();
    dsp1_write(d, kData, 0x00);
    for (uint16_t word : {0x4000, 0x3000}) {
        wait_for_request();
        dsp1_write(d, kData, (uint8_t)word);
        dsp1_write(d, kData, (uint8_t)(word >> 8));
    }
    wait_for_request();
    int answer = dsp1_read(d, kData);
    answer |= dsp1_read(d, kData) << 8;
    wait_for_request();
    fprintf(stderr, "answer=%04x\n", answer);
    dsp1_destroy(d);
    exit(0);
}

TEST(Dsp1Trace, LinesForEveryRequestAndTheParametersOfAKnownCommand) {
    // Instructions between the last transfer and RQM rising, from the
    // firmware's listing (testroms/dsp1_multiply.upd): 2 to its first
    // request; 3 after the command byte (JRQM, LD SR, OP DR); 3 after the
    // first word; 6 after the second (JRQM, 4 OPs and LD, then OP to DR);
    // 4 after the answer was read (JRQM, JMP, LD SR, OP DR).
    std::string said = "[dsp1] loaded " + std::string(CORVATH_BINARY_DIR) +
                       "/testroms/dsp1_multiply.bin (little-endian firmware byte order)\n"
                       "[dsp1-timing] command=00 stage=0 dsp_cycles=2\n"
                       "[dsp1-timing] command=00 stage=1 dsp_cycles=3\n"
                       "[dsp1-timing] command=00 stage=2 dsp_cycles=3\n"
                       "[dsp1-timing] command=00 stage=3 dsp_cycles=6\n"
                       "[dsp1-compute] command=00 input=4000,3000 dsp_cycles=6\n"
                       "[dsp1-timing] command=00 stage=4 dsp_cycles=4\n"
                       // (a x b) >> 15 + data ROM[0] = $1800 + $0100.
                       "answer=1900\n";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_traced_command(), testing::ExitedWithCode(0), "^" + regex_quote(said) + "$");
}

} // namespace
