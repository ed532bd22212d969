// What a sound device played, measured against the demo's tone: see
// played_tone.h.
#include "support/played_tone.h"

#include "support/host_files.h"

#include <math.h>
#include <stdint.h>
#include <utility>
#include <vector>

PlayedTone played_tone(const std::string &path, int rate) {
    PlayedTone tone;
    // A missing file reads as empty, so every count stays 0.
    std::string played = file_exists(path) ? read_text_file(path) : std::string();
    std::vector<int> left;
    // Each frame is four bytes, left sample then right, both little-endian, and only the left is
    // kept. Trailing bytes short of a whole frame are ignored.
    for (size_t i = 0; i + 4 <= played.size(); i += 4)
        left.push_back((int16_t)((uint8_t)played[i] | (uint8_t)played[i + 1] << 8));
    tone.frames = left.size();
    // A rise: the wave goes from below -4,000 to above 4,000 (fades towards
    // silence after a stall cross neither mark).
    const double period = 64.0 * rate / 32040.0;
    const size_t rounded = (size_t)lround(period);
    bool low = false;
    size_t last_rise = 0;
    for (size_t i = 0; i < left.size(); i++) {
        if (left[i] > tone.peak) tone.peak = left[i];
        // low arms a rise and stays set until the wave next goes above 4,000, so one swing counts
        // once.
        if (left[i] < -4000) low = true;
        if (!low || left[i] <= 4000) continue;
        low = false;
        // first_rise keeps its initial 0 until the first rise, which is why 0 also means none.
        if (tone.rises == 0) tone.first_rise = i;
        if (tone.rises > 0) {
            size_t gap = i - last_rise;
            // With a period of 95.88, gaps of 95, 96 and 97 are within 1.5 and count as steady; 94
            // and 98 do not.
            if (fabs((double)gap - period) <= 1.5) {
                tone.steady++;
                tone.tone_frames += gap;
            }
            // Only gaps equal to the rounded period count here, 96 in that example.
            tone.exact += gap == rounded;
        }
        tone.rises++;
        last_rise = i;
    }
    return tone;
}

::testing::AssertionResult tone_in_most_samples(const std::string &path, int rate) {
    PlayedTone tone = played_tone(path, rate);
    // Beyond the header's terms: 80 % of rises must be steady (100 of 125 rises) and more than
    // half must be exact. The peak must exceed 15,000.
    bool held = tone.rises >= 100 && tone.steady >= tone.rises * 8 / 10 &&
                tone.exact > tone.rises / 2 && tone.peak > 15000 &&
                tone.tone_frames >= (tone.frames - tone.first_rise) / 3;
    ::testing::AssertionResult result =
        held ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    // The same measurement is streamed into either outcome.
    return result << tone.tone_frames << " of " << tone.frames - tone.first_rise
                  << " frames from the first rise carry the tone; " << tone.rises << " rises, "
                  << tone.steady << " at the period, " << tone.exact << " exact; peak "
                  << tone.peak;
}

PlayedStretches played_stretches(const std::string &path, size_t request_frames) {
    const size_t kFade = 64;
    PlayedStretches result;
    const std::string played = file_exists(path) ? read_text_file(path) : std::string();
    // With zero frames per request, nothing can be divided into requests, so all counts stay 0.
    if (request_frames == 0) return result;
    // Only whole requests count. For example, 10,000 bytes with 512-frame requests is 2,500
    // frames, so 4 requests and 2,048 frames are examined.
    result.requests = played.size() / 4 / request_frames;
    const size_t frames = result.requests * request_frames;
    auto silent = [&](size_t frame) {
        const char *bytes = played.data() + 4 * frame;
        // A frame is silent only when all four bytes, both channels, are zero.
        return !bytes[0] && !bytes[1] && !bytes[2] && !bytes[3];
    };
    std::vector<std::pair<size_t, size_t>> stretches; // [start, end) of each
    for (size_t at = 0; at < frames;) {
        while (at < frames && silent(at)) at++;
        if (at == frames) break;
        const size_t start = at;
        size_t quiet = 0;
        // The scan stops once more than kFade silent frames follow one another, leaving `at` just
        // past them.
        for (; at < frames && quiet <= kFade; at++) quiet = silent(at) ? quiet + 1 : 0;
        // When the scan stopped at silence, end is that silence's first frame. When the data ran
        // out first, the stretch reaches the last frame, trailing zeros included.
        const size_t end = quiet > kFade ? at - quiet : frames;
        // Sound of kFade frames or fewer is dropped.
        if (end - start > kFade) stretches.push_back({start, end});
    }
    result.stretches = stretches.size();
    for (size_t i = 1; i < stretches.size(); i++) {
        result.restarts++;
        // The end of the request the restart began in. For example, a start at frame 700 with
        // 512-frame requests falls in request 1, which ends at 1,024, so ending before 1,024
        // counts as cut.
        const size_t request_end = (stretches[i].first / request_frames + 1) * request_frames;
        if (stretches[i].second < request_end) result.cut++;
    }
    return result;
}
