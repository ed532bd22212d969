// Widescreen mode of the GSU: a drawing job started at the trigger bank:PC
// is captured (a shadow copy of the record and of the RAM) and, once the
// live job stops, re-run on a working copy that plots into wide planes
// instead of RAM. The job's screen bounds are two RAM words (left and right
// column); the copy runs with both pushed out by the extra columns, so its
// picture is `extra` columns wider on each side. The back planes start with
// the job's own picture taken from the captured RAM; a latch makes the back
// planes the front ones the host reads.
//
// Everything stays inside the GSU RAM and the planes: bound words are used
// only when both bytes lie inside the RAM, and every plane index is checked
// against width x height before it is written.
#include "coprocessors/superfx.h"
#include "coprocessors/superfx_plot_inline.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static bool word_inside_ram(const SuperFx *gsu, uint32_t address) {
    return gsu->ram && address + 1 < gsu->ramSize;
}

static uint16_t read_word(const uint8_t *ram, uint32_t address) {
    return (uint16_t)(ram[address] | ram[address + 1] << 8);
}

static void write_word(uint8_t *ram, uint32_t address, uint16_t value) {
    ram[address] = (uint8_t)value;
    ram[address + 1] = (uint8_t)(value >> 8);
}

static void free_widescreen(SuperFx *gsu) {
    for (uint8_t *&plane : gsu->ws.planes) {
        free(plane);
        plane = nullptr;
    }
    free(gsu->ws.shadow);
    gsu->ws.shadow = nullptr;
    free(gsu->ws.ramCopy);
    gsu->ws.ramCopy = nullptr;
}

static bool allocate_widescreen(SuperFx *gsu) {
    if (gsu->ws.planes[0]) return true;
    for (uint8_t *&plane : gsu->ws.planes) plane = (uint8_t *)calloc(1, kSuperFxPlaneBytes);
    gsu->ws.shadow = (SuperFx *)calloc(1, sizeof(SuperFx));
    gsu->ws.ramCopy = (uint8_t *)malloc(gsu->ramSize ? gsu->ramSize : 1);
    bool complete = gsu->ws.shadow && gsu->ws.ramCopy;
    for (uint8_t *plane : gsu->ws.planes) complete = complete && plane;
    if (!complete) free_widescreen(gsu);
    return complete;
}

void superfx_free_host_fields(SuperFx *gsu) {
    free_widescreen(gsu);
    if (gsu->replay) {
        free(gsu->replay->ram);
        free(gsu->replay);
        gsu->replay = nullptr;
    }
    free(gsu->hooks);
    gsu->hooks = nullptr;
    gsu->hookCount = 0;
    gsu->hookCapacity = 0;
}

void superfx_set_widescreen(SuperFx *gsu, int extra_columns, uint8_t trigger_bank,
                            uint16_t trigger_pc, uint16_t left_address, uint16_t right_address,
                            int height) {
    if (!gsu) return;
    if (gsu->enhancementMode != kSuperFxEnhanceWidescreen) {
        gsu->ws.extra = 0;
        return;
    }
    if (height < 0) height = 0;
    if (height > kSuperFxPlaneHeight) height = kSuperFxPlaneHeight;
    if (extra_columns < 0) extra_columns = 0;
    if (extra_columns > kSuperFxMaxExtraColumns) extra_columns = kSuperFxMaxExtraColumns;
    SuperFxWidescreen *ws = &gsu->ws;
    ws->triggerBank = trigger_bank;
    ws->triggerPc = trigger_pc;
    ws->leftAddress = left_address;
    ws->rightAddress = right_address;
    ws->height = (uint8_t)height;
    if (extra_columns == 0) {
        ws->frameReady = ws->captureArmed = ws->renderRequested = ws->plotRedirect = 0;
        ws->frameAvailable = 0;
        ws->extra = 0;
        return;
    }
    if (extra_columns != ws->extra) ws->frameAvailable = ws->frameReady = 0;
    ws->extra = allocate_widescreen(gsu) ? (uint16_t)extra_columns : 0;
}

void superfx_set_widescreen_replay_zero_words(SuperFx *gsu, const uint16_t *addresses, int count) {
    if (!gsu) return;
    if (gsu->enhancementMode != kSuperFxEnhanceWidescreen || !addresses || count < 0) count = 0;
    if (count > kSuperFxZeroWords) count = kSuperFxZeroWords;
    for (int i = 0; i < count; i++) gsu->ws.zeroWords[i] = addresses[i];
    gsu->ws.zeroWordCount = (uint8_t)count;
}

// At the trigger (GO just set): the bounds are read and the live record and
// RAM are kept for the render.
void superfx_widescreen_capture(SuperFx *gsu) {
    SuperFxWidescreen *ws = &gsu->ws;
    if (ws->extra == 0 || !ws->planes[0] || gsu->pbr != ws->triggerBank ||
        gsu->r[15] != ws->triggerPc) {
        return;
    }
    if (!word_inside_ram(gsu, ws->leftAddress) || !word_inside_ram(gsu, ws->rightAddress)) return;
    uint16_t left = read_word(gsu->ram, ws->leftAddress);
    uint16_t right = read_word(gsu->ram, ws->rightAddress);
    uint32_t width = 2u * ws->extra + right + 1;
    if (right < left || width > kSuperFxPlaneWidth) return;
    ws->left = left;
    ws->right = right;
    ws->width = (uint16_t)width;
    memcpy(ws->shadow, gsu, sizeof(SuperFx));
    memcpy(ws->ramCopy, gsu->ram, gsu->ramSize);
    ws->captureArmed = 1;
}

void superfx_detach_copy(SuperFx *copy, uint8_t *ram) {
    copy->ram = ram;
    copy->replay = nullptr;
    copy->enhancementMode = kSuperFxEnhanceOff;
    copy->hooks = nullptr;
    copy->hookCount = 0;
    copy->hookCapacity = 0;
    copy->redirect = 0;
    copy->ws.captureArmed = copy->ws.renderRequested = copy->ws.plotRedirect = 0;
    copy->ws.frameAvailable = copy->ws.frameReady = 0;
}

int superfx_widescreen_render(SuperFx *gsu) {
    SuperFxWidescreen *ws = &gsu->ws;
    if (gsu->enhancementMode != kSuperFxEnhanceWidescreen || !ws->shadow || !ws->planes[0]) {
        return 0;
    }
    uint32_t ram_size = ws->shadow->ramSize;
    uint8_t *buffer = (uint8_t *)malloc(ram_size ? ram_size : 1);
    if (!buffer) return 0;
    memcpy(buffer, ws->ramCopy, ram_size);
    SuperFx copy;
    memcpy(&copy, ws->shadow, sizeof(SuperFx));
    superfx_detach_copy(&copy, buffer);
    copy.ws = SuperFxWidescreen{};
    copy.ws.width = ws->width;
    copy.ws.extra = ws->extra;
    copy.ws.height = ws->height;
    copy.ws.planes[kSuperFxBackColour] = ws->planes[kSuperFxBackColour];
    copy.ws.planes[kSuperFxBackCoverage] = ws->planes[kSuperFxBackCoverage];
    copy.ws.left = ws->left;
    copy.ws.right = ws->right;

    for (int i = 0; i < ws->zeroWordCount; i++) {
        if (word_inside_ram(&copy, ws->zeroWords[i])) write_word(buffer, ws->zeroWords[i], 0);
    }
    superfx_flush_pixel_cache(&copy, &copy.secondary);
    superfx_flush_pixel_cache(&copy, &copy.primary);

    // The job's own picture, moved right by the extra columns.
    uint32_t area = (uint32_t)copy.ws.width * copy.ws.height;
    uint8_t *back = copy.ws.planes[kSuperFxBackColour];
    for (uint32_t j = 0; j < copy.ws.height; j++) {
        for (uint32_t k = 0; k <= copy.ws.right; k++) {
            uint32_t index = k + j * copy.ws.width + copy.ws.extra;
            if (index >= area) break;
            back[index] = superfx_peek_pixel(&copy, k, j);
        }
    }
    if (word_inside_ram(&copy, ws->leftAddress)) {
        write_word(buffer, ws->leftAddress, (uint16_t)(copy.ws.left + copy.ws.extra));
    }
    if (word_inside_ram(&copy, ws->rightAddress)) {
        write_word(buffer, ws->rightAddress, (uint16_t)(copy.ws.right + 2 * copy.ws.extra));
    }
    copy.ws.plotRedirect = 1;
    bool stopped = superfx_run_copy(&copy, kSuperFxCopySteps);
    free(buffer);
    if (!stopped) {
        fprintf(stderr, "[superfx] widescreen replay exceeded guard\n");
        return 0;
    }
    return 1;
}

void superfx_plot_redirected(SuperFx *gsu) {
    uint32_t x = gsu->r[1];
    uint32_t y = gsu->r[2] & 0xFF;
    gsu->r[1] = (uint16_t)(x + 1);
    gsu->written[1] = 1;
    uint8_t colour = gsu->colr;
    if (superfx_transparent(gsu, colour)) return;
    const SuperFxWidescreen *ws = &gsu->ws;
    if (x >= ws->width || y >= ws->height) return;
    if ((gsu->por & kPorDither) && superfx_depth(gsu) != 3) {
        colour = ((x ^ y ^ ws->extra) & 1) ? (uint8_t)(colour >> 4) : (uint8_t)(colour & 0x0F);
    }
    uint32_t index = x + y * ws->width;
    if (index >= (uint32_t)ws->width * ws->height) return;
    ws->planes[kSuperFxBackColour][index] = colour;
    ws->planes[kSuperFxBackCoverage][index] = colour != 0;
}

uint8_t superfx_rpix_redirected(SuperFx *gsu) {
    uint32_t x = gsu->r[1];
    uint32_t y = gsu->r[2] & 0xFF;
    const SuperFxWidescreen *ws = &gsu->ws;
    if (x >= ws->width || y >= ws->height) return 0;
    return ws->planes[kSuperFxBackColour][x + y * ws->width];
}

void superfx_latch_widescreen_frame(SuperFx *gsu) {
    if (!gsu || gsu->enhancementMode != kSuperFxEnhanceWidescreen || !gsu->ws.frameReady) return;
    uint8_t **planes = gsu->ws.planes;
    uint8_t *colour = planes[kSuperFxBackColour], *coverage = planes[kSuperFxBackCoverage];
    planes[kSuperFxBackColour] = planes[kSuperFxFrontColour];
    planes[kSuperFxBackCoverage] = planes[kSuperFxFrontCoverage];
    planes[kSuperFxFrontColour] = colour;
    planes[kSuperFxFrontCoverage] = coverage;
    gsu->ws.frameAvailable = 1;
    gsu->ws.frameReady = 0;
}

int superfx_get_widescreen_frame(SuperFx *gsu, const uint8_t **colour, const uint8_t **coverage,
                                 int *width, int *height) {
    if (!gsu || gsu->enhancementMode != kSuperFxEnhanceWidescreen || !gsu->ws.frameAvailable ||
        !gsu->ws.planes[kSuperFxFrontColour] || !gsu->ws.planes[kSuperFxFrontCoverage]) {
        return 0;
    }
    if (colour) *colour = gsu->ws.planes[kSuperFxFrontColour];
    if (coverage) *coverage = gsu->ws.planes[kSuperFxFrontCoverage];
    if (width) *width = gsu->ws.width;
    if (height) *height = gsu->ws.height;
    return gsu->ws.frameAvailable;
}
