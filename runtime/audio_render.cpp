// Least form of the audio output: the resampler's state and its reset.
#include "runtime/audio_render.h"

#include <stdint.h>

namespace {

struct AudioOutput {
    bool priming;
    double occupancyAverage; // < 0: unset
    double phase;
    bool starved; // a fade-in is pending or running
    int fadePos;
    int fadeOut;
    int16_t holdL, holdR;
    bool fastForward;
    int recoveryFrames;
    int recoveryRemaining;
    int16_t recoveryAnchorL, recoveryAnchorR;
    int16_t lastOutputL, lastOutputR;
};

const int kFadeFrames = 64;

AudioOutput s_output = {true, -1.0, 0.0, false, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0};

} // namespace

void rtl_audio_reset_output(void) {
    s_output = AudioOutput{};
    s_output.priming = true;
    s_output.occupancyAverage = -1.0;
    s_output.starved = true;
    s_output.fadeOut = kFadeFrames;
}
