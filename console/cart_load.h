// Cartridge header detection and ROM loading: scores the internal header at
// its four possible places (LoROM or HiROM, each with or without a 512-byte
// copier header), types the board (plain LoROM/HiROM or one of the
// coprocessor boards, with four title exceptions), mirrors the image to a
// power of two, sizes the battery RAM and loads the console's cartridge.
//
// All messages go to standard output. The ROM is outside input: images
// above 16 MiB are refused, a battery RAM size above 1 MiB asked for by a
// header is capped at 1 MiB, and a failed allocation refuses the load.
#pragma once

#include <stdint.h>

struct Snes;

enum {
    kCartHeaderLoRom = 0x7FC0,
    kCartHeaderLoRomCopier = 0x81C0,
    kCartHeaderHiRom = 0xFFC0,
    kCartHeaderHiRomCopier = 0x101C0,
    kCartHeaderUnreadScore = -50,
};

constexpr int kCartCopierHeaderSize = 512;
constexpr int kCartMinImageSize = 32768;
constexpr int kCartMaxImageSize = 16 * 1024 * 1024;
constexpr uint32_t kCartMaxBatterySize = 1024 * 1024;

struct CartHeader {
    uint8_t headerVersion; // 1 plain, 2 when title byte 21 is 0, 3 extended (maker $33)
    char title[22];        // bytes outside $20-$7E shown as '.'
    uint8_t speed;         // high nibble of the map-mode byte
    uint8_t mapMode;       // low nibble
    uint8_t coprocessor;   // high nibble of the chipset byte
    uint8_t chips;         // low nibble
    uint32_t romSize;      // 1 KiB << (byte mod 32), wrapping
    uint32_t ramSize;      // 1 KiB << (byte mod 32), wrapping
    uint8_t region;
    uint8_t maker;
    uint8_t version;
    uint16_t checksumComplement;
    uint16_t checksum;
    char makerCode[3]; // version 3
    char gameCode[5];  // version 3
    uint32_t flashSize;
    uint32_t expansionRamSize;
    uint8_t specialVersion;
    uint8_t chipsetSubType; // versions 2 and 3
    int16_t score;
    bool pal;
    uint8_t cartType; // guess: 1 LoROM below $9000, else 2 HiROM
};

// Fills `header` from the bytes at `place` and scores it. A place whose
// header bytes do not lie inside the image leaves the score at -50.
void readHeader(const uint8_t *data, int length, int place, CartHeader *header);

// Index 0-3 of the header place chosen for the scores s0-s3 of $7FC0,
// $81C0, $FFC0 and $101C0 (s0 already raised to at least 0).
int cart_choose_header_place(int s0, int s1, int s2, int s3);

// False, after the loader's "rom to small" message, when an image of
// `length` bytes is too short to hold a cartridge.
bool cart_image_size_ok(int length);

// Loads `data` (the caller keeps it) into the console's cartridge. Returns
// false, after a message, when the image is refused.
bool snes_loadRom(Snes *snes, const uint8_t *data, int length);
