// The memory-card formatter: see launcher_memcard.h. The image is built
// whole in memory, then written through the platform's replace-by-rename.
#include "launcher/launcher_memcard.h"

#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const int kDirectoryFrames = 15;    // frames 1..15
static const int kBrokenSectorFrames = 20; // frames 16..35
static const int kLastFrame = 63;

// Sets byte 127 of a frame to the exclusive-or of its bytes 0..126.
static void seal_frame(uint8_t *frame) {
    uint8_t sum = 0;
    for (int i = 0; i < kVirelMemcardFrameSize - 1; i++) sum ^= frame[i];
    frame[kVirelMemcardFrameSize - 1] = sum;
}

static void build_card(uint8_t *card) {
    memset(card, 0xFF, kVirelMemcardSize);
    memset(card, 0, kVirelMemcardBlockSize);

    uint8_t *header = card;
    header[0] = 'M';
    header[1] = 'C';
    seal_frame(header);

    for (int i = 1; i <= kDirectoryFrames; i++) {
        uint8_t *entry = card + i * kVirelMemcardFrameSize;
        entry[0] = 0xA0; // block free
        entry[8] = 0xFF; // no next block
        entry[9] = 0xFF;
        seal_frame(entry);
    }

    for (int i = 0; i < kBrokenSectorFrames; i++) {
        uint8_t *entry = card + (1 + kDirectoryFrames + i) * kVirelMemcardFrameSize;
        memset(entry, 0xFF, 4); // no broken sector
        entry[8] = 0xFF;
        entry[9] = 0xFF;
        seal_frame(entry);
    }

    memcpy(card + kLastFrame * kVirelMemcardFrameSize, header, kVirelMemcardFrameSize);
}

int virel_memcard_format_file(const char *path) {
    if (!path || !*path) return -1;
    uint8_t *card = (uint8_t *)malloc(kVirelMemcardSize);
    if (!card) return -1;
    build_card(card);
    // The writer names a card it could not write.
    const bool written = platform_save_file(path, card, kVirelMemcardSize);
    free(card);
    return written ? 0 : -1;
}
