// The real console's rates the benchmarks compare emulated time with, and
// the ratio counters built from them. A ratio is a plain number, emulated
// time over host (wall-clock) time: "x_realtime" is times real time (2.0:
// one core runs the console twice as fast as the real one), "x_real_chip"
// is times the real chip's clock. Rates such as "fps" stay per second.
#pragma once

#include <chrono>

// Frames (fields) per second of the real console.
constexpr double kRealFramesPerSecond = 60.0988;
// Clock rate of the real main CPU, in cycles per second.
constexpr double kRealChipHz = 3.58e6;
// Clock rate of the real sound CPU (SPC700), in cycles per second.
constexpr double kRealSpcHz = 1024000.0;
// Samples per second the real S-DSP produces.
constexpr double kRealDspHz = 32000.0;

// Wall-clock seconds since it was made: start it just before the measured
// loop.
class BenchHostClock {
  public:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Emulated seconds over host seconds; 0 when no host time passed.
inline double bench_ratio(double emulated_seconds, double host_seconds) {
    return host_seconds > 0 ? emulated_seconds / host_seconds : 0;
}
