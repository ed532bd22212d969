// The real console's rates the benchmarks compare emulated time with.
#pragma once

// Frames (fields) per second of the real console.
constexpr double kRealFramesPerSecond = 60.0988;
// Clock rate of the real main CPU, in cycles per second.
constexpr double kRealChipHz = 3.58e6;
// Clock rate of the real sound CPU (SPC700), in cycles per second.
constexpr double kRealSpcHz = 1024000.0;
