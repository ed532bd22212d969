// The headless machine: see headless_machine.h.
#include "tools/headless_machine.h"

#include "console/msu1.h"
#include "console/ppu.h"
#include "console/ppu_ws_config.h"
#include "console/snes.h"
#include "platform/platform_player_file.h"
#include "runtime/common_rtl.h"
#include "runtime/util.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Sized for the widest frame, 224 x 800 pixels; a frame of width w uses only the first 224 x w
// entries, rows w pixels apart, so at width 256 row 1 starts at entry 256 (1,024 bytes in).
uint32_t s_frame_buffer[kHeadlessHeight * kHeadlessMaxWidth];
// Changed only through headless_machine_set_frame_width, which keeps it within 256-800, and put
// back to 256 by every stop.
int s_frame_width = kHeadlessWidth;
uint32_t s_render_flags = kPpuRenderNewRenderer;
// The context is kept null whenever the callback is null.
HeadlessBeforeDraw s_before_draw;
void *s_before_draw_context;

bool refuse_image(const char *name, const char *reason) {
    // The loader writes its reasons on standard output: flush them first, so
    // that they come before this line when both streams go to one place.
    fflush(stdout);
    fprintf(stderr, "[headless] %s: %s\n", name, reason);
    return false;
}

// `rom_path` (null for an image in memory) goes to the MSU-1 as the host
// gives it the ROM's path.
bool start_image(const uint8_t *image, size_t size, const char *name, const char *rom_path) {
    // Stopping first frees any console still running and resets width, render flags and callback,
    // so every start begins from the defaults.
    headless_machine_stop();
    // A refused image, or one whose game never draws, leaves all-zero pixels instead of the
    // previous machine's picture.
    memset(s_frame_buffer, 0, sizeof(s_frame_buffer));
    // Refused before registering, so an empty image leaves no game registered.
    if (size == 0) return refuse_image(name, "not a cartridge image (0 bytes)");
    RtlRegisterGame(&kGameInfo);
    if (rom_path) msu1_set_rom_path(rom_path);
    if (!SnesInit(image, (int)size)) {
        // Stopping again after a rejection unregisters the game registered above, so a failed
        // start leaves no machine behind.
        headless_machine_stop();
        return refuse_image(name, "the cartridge image was rejected");
    }
    // The reset hook is optional; without one the session starts as SnesInit left it.
    if (kGameInfo.reset) kGameInfo.reset();
    return true;
}

void draw_frame(void) {
    // Nothing is drawn after a stop or refused start, or when the registered hooks have no draw
    // step; the buffer keeps its last picture.
    if (!g_rtl_game_info || !g_rtl_game_info->draw_ppu_frame) return;
    // Pitch in bytes is width x 4: a 320-wide frame gives 1,280.
    PpuBeginDrawing(g_ppu, s_frame_buffer, (uint32_t)s_frame_width * 4, s_render_flags);
    // Extra columns on each side: width 320 gives (320 - 256) / 2 = 32; integer division drops an
    // odd column, so 257 gives 0.
    PpuSetExtraSpace(g_ppu, (uint16_t)((s_frame_width - kHeadlessWidth) / 2));
    // Runs after the buffer and extra space are set, so a callback can override the extra space
    // before the game draws.
    if (s_before_draw) s_before_draw(s_before_draw_context);
    g_rtl_game_info->draw_ppu_frame();
}

bool refuse_file(const char *path, const char *reason) {
    fprintf(stderr, "[headless] cannot read %s: %s\n", path, reason);
    return false;
}

} // namespace

bool headless_machine_start(const uint8_t *image, size_t size) {
    return start_image(image, size, "image in memory", nullptr);
}

void headless_machine_register_game(const RtlGameInfo *info) {
    RtlRegisterGame(info);
}

bool headless_machine_start_file(const char *path) {
    struct stat info;
    // Checked before reading so a missing path, a directory or a device gets its own reason.
    if (stat(path, &info) != 0) return refuse_file(path, strerror(errno));
    if (S_ISDIR(info.st_mode)) return refuse_file(path, strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) return refuse_file(path, "not a regular file");
    size_t size = 0;
    uint8_t *image = (uint8_t *)platform_read_file(path, &size);
    if (!image) return refuse_file(path, strerror(errno));
    // The path serves both as the name in messages and as the ROM path for the MSU-1.
    bool started = start_image(image, (size_t)size, path, path);
    // Freed whether or not the start succeeded.
    free(image);
    return started;
}

void headless_machine_set_render_flags(uint32_t flags) {
    s_render_flags = flags;
}

void headless_machine_run_frame(uint32_t pad_word) {
    RtlRunFrame(pad_word);
    draw_frame();
}

void headless_machine_run_frames(int frames) {
    // Every frame gets pad word 0; a count of zero or less runs none.
    for (int i = 0; i < frames; i++) headless_machine_run_frame(0);
}

bool headless_machine_set_frame_width(int width) {
    if (width < kHeadlessWidth || width > kHeadlessMaxWidth) return false;
    s_frame_width = width;
    return true;
}

int headless_machine_frame_width(void) {
    return s_frame_width;
}

void headless_machine_set_before_draw(HeadlessBeforeDraw fn, void *context) {
    s_before_draw = fn;
    // A null callback also drops the context.
    s_before_draw_context = fn ? context : nullptr;
}

const uint32_t *headless_machine_row(int row) {
    // Only rows 0-223 are valid.
    return &s_frame_buffer[(size_t)row * s_frame_width];
}

bool headless_machine_write_ppm(OutputFile *out) {
    // Static so the 224 x 800 x 3 = 537,600 bytes stay off the stack.
    static uint8_t rgb[kHeadlessHeight * kHeadlessMaxWidth * 3];
    uint8_t *next = rgb;
    for (int row = 0; row < kHeadlessHeight; row++) {
        const uint32_t *pixels = headless_machine_row(row);
        for (int x = 0; x < s_frame_width; x++) {
            // 0x00RRGGBB becomes the bytes R, G, B in PPM order; the top byte is dropped.
            uint32_t pixel = pixels[x];
            *next++ = (uint8_t)(pixel >> 16);
            *next++ = (uint8_t)(pixel >> 8);
            *next++ = (uint8_t)pixel;
        }
    }
    char header[32];
    // The longest header, "P6\n800 224\n255\n", is 15 characters, well inside 32.
    int length =
        snprintf(header, sizeof(header), "P6\n%d %d\n255\n", s_frame_width, kHeadlessHeight);
    // The pixel part is 224 x width x 3 bytes, 172,032 at width 256; the pixels are not written if
    // the header fails.
    return output_file_write(out, header, (size_t)length) &&
           output_file_write(out, rgb, (size_t)(next - rgb));
}

bool headless_machine_write_wram(OutputFile *out) {
    return output_file_write(out, g_ram, kSnesWramSize);
}

void headless_machine_stop(void) {
    // Resetting the flags here is what makes each start begin with the line renderer.
    s_render_flags = kPpuRenderNewRenderer;
    snes_set_beam_line_hook(nullptr);
    if (g_snes) snes_free(g_snes);
    // Nulling the console globals leaves no pointer into the freed console.
    g_snes = nullptr;
    g_snes_cpu = nullptr;
    g_ppu = nullptr;
    g_dma = nullptr;
    g_rom = nullptr;
    g_sram = nullptr;
    g_sram_size = 0;
    // Clears g_rtl_game_info, so draw_frame does nothing until a game is registered again.
    RtlRegisterGame(nullptr);
    s_frame_width = kHeadlessWidth;
    headless_machine_set_before_draw(nullptr, nullptr);
}
