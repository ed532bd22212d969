// What a sound device played, as SDL's disk audio driver wrote it (signed
// 16-bit little-endian stereo frames): how much of it carries the demo's
// tone, a wave with a period of 64 samples at the S-DSP's 32,040 Hz, at the
// period it has at the device's rate.
#pragma once

#include <gtest/gtest.h>

#include <stddef.h>
#include <string>

struct PlayedTone {
    size_t frames = 0;      // frames in the file
    size_t first_rise = 0;  // frame of the first rise (0 without one)
    size_t rises = 0;       // left channel crossing from below -4,000 to above 4,000
    size_t steady = 0;      // gaps between rises within 1.5 samples of the period
    size_t exact = 0;       // gaps of exactly the period, rounded
    size_t tone_frames = 0; // frames covered by the steady gaps
    int peak = 0;           // largest left sample
};

// The tone in the file at `path` played at `rate` Hz (an empty result when
// the file is missing).
PlayedTone played_tone(const std::string &path, int rate);

// Success when the tone is in what was played from its first rise on: 100
// periods at least, at its period, loud, and in at least a third of those
// frames. On a loaded machine the device or the emulation may stall for a
// moment: the ring runs dry (the tone fades out and comes back) or fills up
// (frames are dropped), breaking a period here and there; the tone keeps its
// period. (On an idle machine it is in over 90 % of the frames; a sound
// program that runs at a fraction of its speed leaves it in about 2 %.)
::testing::AssertionResult tone_in_most_samples(const std::string &path, int rate);

// Where the sound a device played stops and starts again, as SDL's disk
// audio driver wrote it: one request of `request_frames` frames after
// another, whole requests only. Sound stops at silence longer than a fade
// (more than 64 frames of zeros); sound no longer than a fade between two
// silences is the tail of one and left out.
struct PlayedStretches {
    size_t requests = 0;  // whole requests in the file
    size_t stretches = 0; // stretches of sound
    size_t restarts = 0;  // stretches after the first: sound that came back after a stop
    size_t cut = 0;       // restarts that stopped again within the request they began in
};
PlayedStretches played_stretches(const std::string &path, size_t request_frames);
