// The per-frame dump: see frame_dump.h.
#include "host/frame_dump.h"

#include "console/ppu.h"
#include "host/bmp_file.h"
#include "host/desktop_host.h"
#include "runtime/common_rtl.h"
#include "runtime/crc32.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Longer directory text is cut by snprintf; kPathSize leaves room past it for the
// "/frame_NNNNNN_..." suffix, and kLargestSide bounds both picture sides.
enum { kDirectorySize = 512, kPathSize = 600, kLargestSide = 16384 };

// Shared by every function here; an empty directory means the dump is not armed, so in_range
// rejects every frame.
struct FrameDumpState {
    char directory[kDirectorySize];
    bool pixels;
    uint32_t first, last;
};
// Starts disarmed, with a range covering every 32-bit frame number.
FrameDumpState s_dump = {"", false, 0, 0xFFFFFFFFu};

// Both bounds are inclusive, so START=10 END=12 dumps frames 10, 11 and 12; a START above END
// dumps nothing.
bool in_range(uint32_t frame) {
    return s_dump.directory[0] && frame >= s_dump.first && frame <= s_dump.last;
}

// Base 0 lets strtoul take 0x-prefixed hex and 0-prefixed octal; an unset or empty variable gives
// the fallback, while text that is not a number gives 0.
uint32_t number_switch(const char *name, uint32_t fallback) {
    const char *text = getenv(name);
    return text && *text ? (uint32_t)strtoul(text, nullptr, 0) : fallback;
}

// Only the exact text "1" switches on; "true" or "yes" leave it off.
bool switch_is_one(const char *name) {
    const char *text = getenv(name);
    return text && !strcmp(text, "1");
}

// A file that cannot be opened is skipped without a message.
void write_file(const char *path, const void *bytes, size_t size) {
    FILE *file = fopen(path, "wb");
    if (!file) return;
    fwrite(bytes, 1, size, file);
    fclose(file);
}

} // namespace

// The range is stored before framedump_callback is installed, so the first call already sees it.
void FrameDump_Init(const char *directory) {
    snprintf(s_dump.directory, sizeof(s_dump.directory), "%s", directory);
    s_dump.pixels = switch_is_one("QUARNEL_FRAMEDUMP_PIXELS");
    s_dump.first = number_switch("QUARNEL_FRAMEDUMP_START", 0);
    s_dump.last = number_switch("QUARNEL_FRAMEDUMP_END", 0xFFFFFFFFu);
    MkDir(s_dump.directory);
    g_framedump_callback = framedump_callback;
    fprintf(stderr, "framedump: writing to '%s' frames %u..%u\n", s_dump.directory, s_dump.first,
            s_dump.last);
}

// Frame 42 gives frame_000042.json and frame_000042_wram.bin; %06u pads to six digits, and larger
// numbers use more digits. A null ram pointer writes nothing.
void framedump_callback(uint32_t frame, const uint8_t *ram) {
    if (!ram || !in_range(frame)) return;
    char path[kPathSize];
    snprintf(path, sizeof(path), "%s/frame_%06u.json", s_dump.directory, frame);
    char text[128];
    int length = snprintf(text, sizeof(text),
                          "{\n  \"frame\": %u,\n  \"wram_size\": %u,\n  \"crc32_wram\": "
                          "\"0x%08X\"\n}\n",
                          frame, (unsigned)kSnesWramSize, crc32_compute(ram, kSnesWramSize));
    write_file(path, text, (size_t)length);
    snprintf(path, sizeof(path), "%s/frame_%06u_wram.bin", s_dump.directory, frame);
    write_file(path, ram, kSnesWramSize);
}

// Each pixel takes 4 bytes, so a pitch below width*4 is refused, as is either side outside
// 1..kLargestSide; every check runs before any file is touched.
void FrameDump_Present(uint32_t frame, const uint8_t *pixels, int pitch, int width, int height) {
    if (!s_dump.pixels || !pixels || width < 1 || width > kLargestSide || height < 1 ||
        height > kLargestSide || pitch < width * 4 || !in_range(frame))
        return;
    char path[kPathSize];
    snprintf(path, sizeof(path), "%s/frame_%06u.bmp", s_dump.directory, frame);
    bmp_write_top_down32(path, pixels, pitch, width, height);
}

void FrameDump_Ppu(uint32_t frame, const Ppu *ppu) {
    // The pixel switch is read once in FrameDump_Init, but the video switch is read from the
    // environment on every call; both must be on.
    if (!s_dump.pixels || !ppu || !in_range(frame) || !switch_is_one("QUARNEL_FRAMEDUMP_VIDEO"))
        return;
    char path[kPathSize];
    snprintf(path, sizeof(path), "%s/frame_%06u_vram.bin", s_dump.directory, frame);
    write_file(path, ppu->vram, sizeof(ppu->vram));
    snprintf(path, sizeof(path), "%s/frame_%06u_cgram.bin", s_dump.directory, frame);
    write_file(path, ppu->cgram, sizeof(ppu->cgram));
    const PpuRegisterFile &r = ppu->regs;
    char text[640];
    // bg_tile_address holds bg12nba in the low bits and bg34nba shifted left by 8; windowsel
    // likewise stacks w12sel, w34sel<<8 and wobjsel<<16 into one number.
    int length = snprintf(
        text, sizeof(text),
        "{\"frame\":%u,\"bgmode\":%u,\"bg_tile_address\":%u,\"bg_maps\":[%u,%u,%u,%u],"
        "\"hscroll\":[%u,%u,%u,%u],\"vscroll\":[%u,%u,%u,%u],\"screen_enabled\":[%u,%u],"
        "\"screen_windowed\":[%u,%u],\"cgadsub\":%u,\"cgwsel\":%u,\"fixed_color\":%u,"
        "\"windowsel\":%u,\"window_positions\":[%u,%u,%u,%u]}\n",
        frame, r.bgmode, (unsigned)(r.bg12nba | r.bg34nba << 8), r.bgsc[0], r.bgsc[1], r.bgsc[2],
        r.bgsc[3], r.hscroll[0], r.hscroll[1], r.hscroll[2], r.hscroll[3], r.vscroll[0],
        r.vscroll[1], r.vscroll[2], r.vscroll[3], r.tm, r.ts, r.tmw, r.tsw, r.cgadsub, r.cgwsel,
        r.fixed_color, (unsigned)(r.w12sel | r.w34sel << 8 | r.wobjsel << 16), r.window[0],
        r.window[1], r.window[2], r.window[3]);
    snprintf(path, sizeof(path), "%s/frame_%06u_ppu.json", s_dump.directory, frame);
    write_file(path, text, (size_t)length);
}
