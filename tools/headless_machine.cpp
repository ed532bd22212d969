// The headless machine: see headless_machine.h.
#include "tools/headless_machine.h"

#include "console/ppu.h"
#include "console/ppu_ws_config.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/util.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

uint32_t s_frame_buffer[kHeadlessHeight * kHeadlessMaxWidth];
int s_frame_width = kHeadlessWidth;
HeadlessBeforeDraw s_before_draw;
void *s_before_draw_context;

bool write_file(const char *path, const void *header, size_t header_size, const void *data,
                size_t size) {
    FILE *file = fopen(path, "wb");
    if (!file) {
        fprintf(stderr, "[headless] cannot write %s\n", path);
        return false;
    }
    bool written =
        fwrite(header, 1, header_size, file) == header_size && fwrite(data, 1, size, file) == size;
    if (fclose(file) != 0) written = false;
    if (!written) fprintf(stderr, "[headless] writing %s failed\n", path);
    return written;
}

void draw_frame(void) {
    if (!g_rtl_game_info || !g_rtl_game_info->draw_ppu_frame) return;
    PpuBeginDrawing(g_ppu, s_frame_buffer, (uint32_t)s_frame_width * 4, kPpuRenderNewRenderer);
    PpuSetExtraSpace(g_ppu, (uint16_t)((s_frame_width - kHeadlessWidth) / 2));
    if (s_before_draw) s_before_draw(s_before_draw_context);
    g_rtl_game_info->draw_ppu_frame();
}

} // namespace

bool headless_machine_start(const uint8_t *image, size_t size) {
    headless_machine_stop();
    memset(s_frame_buffer, 0, sizeof(s_frame_buffer));
    RtlRegisterGame(&kGameInfo);
    if (!SnesInit(image, (int)size)) {
        fprintf(stderr, "[headless] the cartridge image was rejected\n");
        headless_machine_stop();
        return false;
    }
    if (kGameInfo.reset) kGameInfo.reset();
    return true;
}

bool headless_machine_start_file(const char *path) {
    uint64_t size = 0;
    uint8_t *image = ReadWholeFile(path, &size);
    if (!image) {
        fprintf(stderr, "[headless] cannot read %s\n", path);
        return false;
    }
    bool started = headless_machine_start(image, (size_t)size);
    free(image);
    return started;
}

void headless_machine_run_frame(uint32_t pad_word) {
    RtlRunFrame(pad_word);
    draw_frame();
}

void headless_machine_run_frames(int frames) {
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
    s_before_draw_context = fn ? context : nullptr;
}

const uint32_t *headless_machine_row(int row) {
    return &s_frame_buffer[(size_t)row * s_frame_width];
}

bool headless_machine_write_ppm(const char *path) {
    static uint8_t rgb[kHeadlessHeight * kHeadlessMaxWidth * 3];
    uint8_t *out = rgb;
    for (int row = 0; row < kHeadlessHeight; row++) {
        const uint32_t *pixels = headless_machine_row(row);
        for (int x = 0; x < s_frame_width; x++) {
            uint32_t pixel = pixels[x];
            *out++ = (uint8_t)(pixel >> 16);
            *out++ = (uint8_t)(pixel >> 8);
            *out++ = (uint8_t)pixel;
        }
    }
    char header[32];
    int length =
        snprintf(header, sizeof(header), "P6\n%d %d\n255\n", s_frame_width, kHeadlessHeight);
    return write_file(path, header, (size_t)length, rgb, (size_t)(out - rgb));
}

bool headless_machine_write_wram(const char *path) {
    return write_file(path, "", 0, g_ram, kSnesWramSize);
}

void headless_machine_stop(void) {
    snes_set_beam_line_hook(nullptr);
    if (g_snes) snes_free(g_snes);
    g_snes = nullptr;
    g_snes_cpu = nullptr;
    g_ppu = nullptr;
    g_dma = nullptr;
    g_rom = nullptr;
    g_sram = nullptr;
    g_sram_size = 0;
    RtlRegisterGame(nullptr);
    s_frame_width = kHeadlessWidth;
    headless_machine_set_before_draw(nullptr, nullptr);
}
