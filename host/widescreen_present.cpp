// Copying a finished frame into the output surface, and the BMP frame dumps
// switched on by environment variables (plain names, read on the first
// call): QUARNEL_FRAME_BMP (one file) with QUARNEL_FRAME_BMP_FRAME, or
// QUARNEL_FRAME_BMP_DIR with QUARNEL_FRAME_BMP_START, _END and _STEP.
//
// The source pitch is the frame buffer's real one: without widescreen its
// rows lie 1,024 bytes apart whatever the frame's width, so reading them
// width x 4 bytes apart would shear a frame narrower than 256 pixels; the
// dumps read the source the same way.
#include "host/widescreen_present.h"

#include "console/snes.h"
#include "host/bmp_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

enum { kSingleFileEvery = 60, kDefaultStep = 60, kPathSize = 1100 };

struct BmpDumpState {
    bool read;
    const char *file;
    long target; // -1: every 60th call
    uint32_t calls;
    bool written;
    const char *directory;
    long next, last, step;
};
BmpDumpState s_bmp;

long number(const char *name, long fallback) {
    const char *text = getenv(name);
    return text && *text ? strtol(text, nullptr, 10) : fallback;
}

const char *text_switch(const char *name) {
    const char *text = getenv(name);
    return text && *text ? text : nullptr;
}

void read_switches(void) {
    s_bmp.read = true;
    s_bmp.file = text_switch("QUARNEL_FRAME_BMP");
    s_bmp.target = number("QUARNEL_FRAME_BMP_FRAME", -1);
    s_bmp.directory = text_switch("QUARNEL_FRAME_BMP_DIR");
    s_bmp.next = -1;
    if (!s_bmp.directory) return;
    s_bmp.next = number("QUARNEL_FRAME_BMP_START", 0);
    s_bmp.last = number("QUARNEL_FRAME_BMP_END", 2147483647L);
    s_bmp.step = number("QUARNEL_FRAME_BMP_STEP", kDefaultStep);
    if (s_bmp.step < 1) s_bmp.step = kDefaultStep;
}

void dump(const uint8_t *picture, int pitch, int width, int height) {
    long frame = (long)snes_frame_counter;
    if (s_bmp.file) {
        s_bmp.calls++;
        if (s_bmp.target < 0) {
            if (s_bmp.calls % kSingleFileEvery == 0)
                bmp_write_top_down32(s_bmp.file, picture, pitch, width, height);
        } else if (!s_bmp.written && frame >= s_bmp.target) {
            s_bmp.written = true;
            bmp_write_top_down32(s_bmp.file, picture, pitch, width, height);
        }
    }
    while (s_bmp.directory && frame >= s_bmp.next && s_bmp.next <= s_bmp.last) {
        char path[kPathSize];
        snprintf(path, sizeof(path), "%s/frame_%06ld.bmp", s_bmp.directory, s_bmp.next);
        bmp_write_top_down32(path, picture, pitch, width, height);
        s_bmp.next += s_bmp.step;
    }
}

} // namespace

void RtlWidescreenPresent(uint8_t *destination, int pitch, const uint8_t *source, int source_pitch,
                          int width, int height) {
    if (!destination || !source || width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++)
        memcpy(destination + (size_t)y * pitch, source + (size_t)y * source_pitch,
               (size_t)width * 4);
    if (!s_bmp.read) read_switches();
    if (s_bmp.file || s_bmp.directory) dump(source, source_pitch, width, height);
}
