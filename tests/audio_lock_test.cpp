// The audio lock: recursion with a depth per thread, and the producer
// back-pressure of the outermost release against the S-DSP output ring.
#include "runtime/audio_lock.h"

#include "console/apu.h"
#include "console/dsp.h"
#include "support/test_console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(AudioLock, NestsPerThreadAndExcludesOtherThreads) {
    RtlApuLock();
    RtlApuLock();
    EXPECT_EQ(rtl_apu_lock_depth(), 2);
    std::atomic<bool> acquired{false};
    int depth_seen = -1;
    std::thread other([&] {
        RtlApuLock();
        acquired = true;
        depth_seen = rtl_apu_lock_depth();
        RtlApuUnlock();
    });
    pause_ms(20);
    EXPECT_FALSE(acquired);
    RtlApuUnlock();
    EXPECT_EQ(rtl_apu_lock_depth(), 1);
    pause_ms(20);
    EXPECT_FALSE(acquired);
    RtlApuUnlock();
    other.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(depth_seen, 1);
    EXPECT_EQ(rtl_apu_lock_depth(), 0);
}

class ProducerLock : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(rtl_audio_consumer_stalled());
        rtl_audio_set_producer(true);
        dsp->ringRead = 0;
    }
    void TearDown() override { rtl_audio_set_producer(false); }
    void buffer_frames(uint32_t frames) { dsp->ringWrite = dsp->ringRead + frames; }
    void lock_and_unlock() {
        RtlApuLock();
        RtlApuUnlock();
    }

    TestConsole console;
    Dsp *dsp = console.snes()->apu->dsp;
};

TEST_F(ProducerLock, DoesNotWaitAtTheHighWaterMark) {
    buffer_frames(kAudioProducerHighWater);
    lock_and_unlock();
    EXPECT_TRUE(rtl_audio_producer_active());
    EXPECT_FALSE(rtl_audio_consumer_stalled());
}

TEST_F(ProducerLock, WaitsWithoutTheMutexUntilTheConsumerDrainsTheRing) {
    buffer_frames(6000);
    // The consumer comes well inside the producer's 0.25 s limit, even on a
    // loaded machine; it can only get in at all if the wait drops the mutex.
    std::thread consumer([this] {
        pause_ms(5);
        RtlApuLock();
        dsp->ringRead = dsp->ringWrite - 100;
        RtlApuUnlock();
    });
    lock_and_unlock();
    consumer.join();
    EXPECT_EQ(dsp_available(dsp), 100u);
    EXPECT_TRUE(rtl_audio_producer_active());
    EXPECT_FALSE(rtl_audio_consumer_stalled());
}

TEST_F(ProducerLock, InnerReleasesNeverWait) {
    buffer_frames(6000);
    RtlApuLock();
    RtlApuLock();
    RtlApuUnlock();
    EXPECT_TRUE(rtl_audio_producer_active());
    buffer_frames(0);
    RtlApuUnlock();
}

TEST_F(ProducerLock, StalledConsumerIsWaitedForOnceUntilItRunsAgain) {
    buffer_frames(6000);
    lock_and_unlock(); // nobody consumes: gives up after 0.25 s
    EXPECT_TRUE(rtl_audio_consumer_stalled());
    EXPECT_FALSE(rtl_audio_producer_active());

    rtl_audio_set_producer(true); // the host marks the producer again
    lock_and_unlock();            // no callback since: no wait at all
    EXPECT_TRUE(rtl_audio_producer_active());
    EXPECT_TRUE(rtl_audio_consumer_stalled());

    rtl_audio_note_callback();
    buffer_frames(0);
    lock_and_unlock();
    EXPECT_FALSE(rtl_audio_consumer_stalled());
    EXPECT_TRUE(rtl_audio_producer_active());
}

} // namespace
