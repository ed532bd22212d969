// APU-port traffic outside a frame: port observers, writes that observers
// take, and the catch-up account that runs the APU before a write lands.
#include "runtime/apu_sync.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "console/snes.h"
#include "support/test_console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

std::string g_calls;

template <char Name, int Result>
int write_observer(uint16_t, uint8_t) {
    g_calls += Name;
    return Result;
}

template <char Name, int Result>
int read_observer(uint16_t, uint8_t *value) {
    g_calls += Name;
    *value = (uint8_t)(*value + 1);
    return Result;
}

class ApuPorts : public ::testing::Test {
  protected:
    void SetUp() override {
        g_calls.clear();
        consumer_takes_audio();
    }
    // The audio consumer moves the S-DSP ring's read counter, so the wall
    // clock does not drive the catch-up account. The pacing remembers the
    // counter it saw last across consoles, so each test moves it to a value
    // of its own: the same value as the test before would read as a quiet
    // consumer once that test took longer than the quiet interval.
    void consumer_takes_audio() {
        static uint32_t moves;
        Dsp *dsp = apu->dsp;
        dsp->ringRead = dsp->ringWrite = dsp->ringRead + ++moves;
    }
    uint64_t stat(int word) {
        uint64_t stats[kAudioTraceStatWords];
        audio_trace_get_stats(stats);
        return stats[word];
    }
    TestConsole console;
    Apu *apu = console.snes()->apu;
};

TEST_F(ApuPorts, ObserverListsHoldEightDistinctFunctionsInOrder) {
    RtlApuPortObserver *fns[] = {write_observer<'a', 0>, write_observer<'b', 0>,
                                 write_observer<'c', 0>, write_observer<'d', 0>,
                                 write_observer<'e', 0>, write_observer<'f', 0>,
                                 write_observer<'g', 0>, write_observer<'h', 0>};
    for (RtlApuPortObserver *fn : fns) EXPECT_EQ(RtlAddApuPortObserver(fn), 1);
    EXPECT_EQ(RtlAddApuPortObserver(write_observer<'a', 0>), 1); // already there
    EXPECT_EQ(RtlAddApuPortObserver(write_observer<'i', 0>), 0); // ninth
    EXPECT_EQ(RtlAddApuPortObserver(nullptr), 0);
    RtlRemoveApuPortObserver(write_observer<'c', 0>);
    EXPECT_EQ(rtl_apu_port_observers_filter(0x2140, 1), 0);
    EXPECT_EQ(g_calls, "abdefgh");
    for (RtlApuPortObserver *fn : fns) RtlRemoveApuPortObserver(fn);
}

TEST_F(ApuPorts, TakenWriteNeverReachesTheApuButEveryObserverSeesIt) {
    RtlAddApuPortObserver(write_observer<'a', 1>);
    RtlAddApuPortObserver(write_observer<'b', 0>);
    RtlApuWrite(0x2142, 0x33);
    RtlRemoveApuPortObserver(write_observer<'a', 1>);
    RtlRemoveApuPortObserver(write_observer<'b', 0>);
    EXPECT_EQ(g_calls, "ab");
    EXPECT_EQ(apu->inPorts[2], 0);
    RtlApuWrite(0x2142, 0x33);
    EXPECT_EQ(apu->inPorts[2], 0x33);
}

TEST_F(ApuPorts, ReadObserversChangeTheByteUntilOneHandlesIt) {
    RtlAddApuPortReadObserver(read_observer<'a', 0>);
    RtlAddApuPortReadObserver(read_observer<'b', 1>);
    RtlAddApuPortReadObserver(read_observer<'c', 0>);
    EXPECT_EQ(rtl_apu_port_observers_read(0x2140, 10), 12);
    EXPECT_EQ(g_calls, "ab");
    RtlRemoveApuPortReadObserver(read_observer<'a', 0>);
    RtlRemoveApuPortReadObserver(read_observer<'b', 1>);
    RtlRemoveApuPortReadObserver(read_observer<'c', 0>);
    EXPECT_EQ(rtl_apu_port_observers_read(0x2140, 10), 10);
}

TEST_F(ApuPorts, WriteOutsideAFrameCatchesTheApuUpByPortTouches) {
    rtl_apu_catchup_reset(0);
    g_apu_pace_cycles_estimate = 7 * 256; // seven port touches: 7 x 512 / 7 cycles
    RtlApuWrite(0x2143, 0x44);
    EXPECT_EQ(apu->apuCycle, 512u);
    EXPECT_EQ(apu->inPorts[3], 0x44);
    EXPECT_EQ(g_apu_last_sync_cycles, 7u * 256u);
    g_interp_apu_driving = true; // the interpreter times the APU itself
    g_apu_pace_cycles_estimate += 7 * 256;
    RtlApuWrite(0x2143, 0x45);
    g_interp_apu_driving = false;
    EXPECT_EQ(apu->apuCycle, 512u);
}

TEST_F(ApuPorts, QuietConsumerLetsTheWallClockDriveTheAccount) {
    uint64_t credited = stat(kAudioStatPaceCredited);
    rtl_accumulate_apu_catchup();
    EXPECT_EQ(stat(kAudioStatPaceLast), 1u) << "the consumer just moved the ring";
    EXPECT_EQ(stat(kAudioStatPaceCredited), credited);
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    double before = console.snes()->apuCatchupCycles;
    rtl_accumulate_apu_catchup();
    EXPECT_EQ(stat(kAudioStatPaceLast), 0u);
    // At most 32 ms of the sound CPU's 1,024 cycles per millisecond.
    EXPECT_EQ(stat(kAudioStatPaceCredited), credited + 32 * 1024);
    EXPECT_EQ(console.snes()->apuCatchupCycles, before + 32 * 1024);
}

} // namespace
