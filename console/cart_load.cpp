// Cartridge header detection and ROM loading (see cart_load.h).
#include "console/cart_load.h"

#include "console/cart.h"
#include "console/snes.h"
#include "mods/mod_runtime.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The order matches the indexes cart_choose_header_place returns and snes_loadRom's copier test:
// indexes 1 and 3 are the places 512 bytes past indexes 0 and 2.
static const int kHeaderPlaces[4] = {kCartHeaderLoRom, kCartHeaderLoRomCopier, kCartHeaderHiRom,
                                     kCartHeaderHiRomCopier};

// Header bytes relative to the header place: the extended header starts 16
// bytes before it, the reset vector ends 62 bytes after it.
enum { kExtendedHeaderBytes = 16, kHeaderBytes = 64 };

static uint16_t read_u16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// Writes count + 1 bytes, so the 22-byte title holds 21 characters and a terminator. Every byte
// outside $20-$7E becomes '.', so such a byte can never match the printable titles that
// choose_cart_type compares.
static void copy_filtered_text(char *out, const uint8_t *in, int count) {
    for (int i = 0; i < count; i++) out[i] = (in[i] >= 0x20 && in[i] <= 0x7E) ? (char)in[i] : '.';
    out[count] = 0;
}

// Only the low five bits of the byte count. Shifts of 22 or more carry the bit past 32 bits and
// give 0: byte 3 gives 8 KiB, byte 22 gives 0.
static uint32_t kibibytes_shifted(uint8_t byte) {
    return 1024u << (byte % 32);
}

// Low nibbles 0-3 and 5 are favoured, and a speed nibble of 2 or 3 raises either branch, so
// results run from -6 to 10.
static int score_map_mode(const CartHeader *h) {
    bool fast_or_slow_rom = h->speed == 2 || h->speed == 3;
    if ((h->mapMode & 0xC) == 0 || h->mapMode == 5) return fast_or_slow_rom ? 10 : 1;
    return fast_or_slow_rom ? 3 : -6;
}

static int score_reset_opcode(const uint8_t *data, int length, int place, uint16_t vector) {
    // The vector's offset below $8000 is taken relative to the place's distance from $7FC0. Vector
    // $8123 gives position $0123 at $7FC0, $8123 at $FFC0 and $0323 at $81C0, which is past the
    // 512-byte copier header.
    long position = (long)place - kCartHeaderLoRom + (vector & 0x7FFF);
    // A vector pointing outside the image costs 20 instead of an out-of-bounds read.
    if (position < 0 || position >= length) return -20;
    switch (data[position]) {
    case 0x78: // SEI
    case 0x18: // CLC
        return 6;
    case 0x4C: // JMP absolute
    case 0x5C: // JML
    case 0x9C: // STZ absolute
        return 3;
    case 0x00: // BRK
    case 0xFF:
    case 0xDB: // STP
        return -6;
    default: return 0;
    }
}

// Sums independent checks on one place. A place that passes every check scores 8 + 10 + 7 + 8 + 8
// + 6 = 47.
static int16_t score_header(const uint8_t *data, int length, int place, const CartHeader *h) {
    const uint8_t *p = data + place;
    int score = 8 + score_map_mode(h);
    if (h->coprocessor >= 6 && h->coprocessor <= 13) score -= 7;
    static const bool kKnownChips[16] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    if (!kKnownChips[h->chips]) score -= 7;
    if (p[23] < 0x15) score += 7;
    // The cast makes the sum 32-bit, so only a pair that adds to exactly $FFFF, such as $1234 and
    // $EDCB, earns the 8.
    score += (uint32_t)h->checksum + h->checksumComplement == 0xFFFF ? 8 : -6;
    uint16_t reset = read_u16(p + 60);
    score += reset >= 0x8000 ? 8 : -20;
    score += score_reset_opcode(data, length, place, reset);
    return (int16_t)score;
}

void readHeader(const uint8_t *data, int length, int place, CartHeader *h) {
    // The unread score is set first, so the early return still leaves a defined score. Every other
    // field keeps what the caller put there, which is zero in snes_loadRom.
    h->score = kCartHeaderUnreadScore;
    // place >= 16 keeps the extended bytes p[-16]..p[-1] inside the buffer. place <= length - 64
    // keeps p[0]..p[63] inside it, including the reset vector at p[60].
    if (!data || place < kExtendedHeaderBytes || length < kHeaderBytes ||
        place > length - kHeaderBytes) {
        return;
    }
    const uint8_t *p = data + place;
    h->maker = p[26];
    // Maker $33 marks the extended header; otherwise the title's last byte decides between
    // versions 2 and 1.
    h->headerVersion = h->maker == 0x33 ? 3 : (p[20] == 0 ? 2 : 1);
    copy_filtered_text(h->title, p, 21);
    h->speed = p[21] >> 4;
    h->mapMode = p[21] & 0xF;
    h->coprocessor = p[22] >> 4;
    h->chips = p[22] & 0xF;
    h->romSize = kibibytes_shifted(p[23]);
    h->ramSize = kibibytes_shifted(p[24]);
    h->region = p[25];
    h->version = p[27];
    h->checksumComplement = read_u16(p + 28);
    h->checksum = read_u16(p + 30);
    if (h->headerVersion == 3) {
        copy_filtered_text(h->makerCode, p - 16, 2);
        copy_filtered_text(h->gameCode, p - 14, 4);
        h->flashSize = kibibytes_shifted(p[-4]);
        h->expansionRamSize = kibibytes_shifted(p[-3]);
        h->specialVersion = p[-2];
    }
    // A version-1 header leaves chipsetSubType at the caller's value.
    if (h->headerVersion >= 2) h->chipsetSubType = p[-1];
    h->pal = (h->region >= 2 && h->region <= 12) || h->region == 0x11;
    // Both LoROM places lie below $9000 and both HiROM places above it.
    h->cartType = place < 0x9000 ? kCartLoRom : kCartHiRom;
    h->score = score_header(data, length, place, h);
}

// Ties go to the earlier place, except that index 3 must beat the leader strictly. Scores 20, 20,
// 20, 20 give 0. Scores 20, 20, 30, 30 give 2.
int cart_choose_header_place(int s0, int s1, int s2, int s3) {
    if (s0 >= s1) {
        if (s0 >= s2) return s3 > s0 ? 3 : 0;
        return s2 >= s3 ? 2 : 3;
    }
    if (s1 >= s2) return s3 > s1 ? 3 : 1;
    return s2 >= s3 ? 2 : 3;
}

static bool title_starts_with(const CartHeader *h, const char *prefix) {
    return strncmp(h->title, prefix, strlen(prefix)) == 0;
}

// The board type of the chosen header; false (after a message) for a DSP
// board this console does not model.
static bool choose_cart_type(const CartHeader *h, CartType *type_out) {
    // Starts from the place-based LoROM/HiROM guess, which is the type whenever no branch below
    // applies.
    CartType type = h->cartType;
    bool nec_dsp_board = h->coprocessor == 0 && (h->chips == 3 || h->chips == 5);
    if (h->coprocessor == 1) {
        type = kCartSuperFx;
    } else if (h->coprocessor == 3) {
        type = kCartSa1;
    } else if (h->coprocessor == 0xF) {
        if (h->chipsetSubType == 0x10) {
            type = kCartCx4;
        } else {
            printf("Warning! Unmodelled custom coprocessor ($FFBF sub-type %02x) — its register "
                   "window is unbacked; expect off-rails reads.\n",
                   h->chipsetSubType);
        }
    } else if (nec_dsp_board) {
        if (h->speed == 2 && h->chips == 3 && h->mapMode == 0) {
            type = kCartDsp1LoRom;
        } else if (strcmp(h->title, "SUPER MARIO KART     ") == 0 && h->speed == 3 &&
                   h->mapMode == 1 && h->chips == 5) {
            type = kCartDsp1HiRom;
        } else {
            printf("Failed to load rom: unsupported NEC DSP board (map=%x, cartridge type=%02x)\n",
                   h->speed * 16 + h->mapMode, h->chips);
            return false;
        }
    } else if (h->coprocessor == 4 && (h->chips == 3 || h->chips == 5) && h->maker == 0x33) {
        type = kCartSdd1;
    }
    // These title prefixes override every choice above, including a coprocessor board already
    // typed.
    if (title_starts_with(h, "STAR OCEAN") || title_starts_with(h, "STREET FIGHTER ALPHA2") ||
        title_starts_with(h, "STREET FIGHTER ZERO2")) {
        type = kCartSdd1;
    }
    *type_out = type;
    return true;
}

// A header size of 1 KiB or less, including the 0 of a wrapped shift, falls back to the size the
// mod runtime supplies.
static uint32_t ram_size_or_synthetic(const CartHeader *h) {
    return h->ramSize > 1024 ? h->ramSize : (uint32_t)snes_mod_runtime_synthetic_sram_size_c();
}

static uint32_t battery_size_for(const CartHeader *h, CartType type) {
    switch (type) {
    case kCartSuperFx:
        // The extended header's expansion RAM size wins only between 1025 bytes and 256 KiB.
        // Otherwise a header RAM size above 1 KiB is used, else 64 KiB.
        if (h->headerVersion == 3 && h->expansionRamSize >= 1025 && h->expansionRamSize <= 262144) {
            return h->expansionRamSize;
        }
        return h->ramSize > 1024 ? h->ramSize : 65536;
    case kCartCx4: return (uint32_t)snes_mod_runtime_synthetic_sram_size_c();
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
    case kCartSa1:
    case kCartSdd1: return ram_size_or_synthetic(h);
    default:
        // For plain boards, a chip nibble of 0 or a RAM size that wrapped to 0 takes the mod
        // runtime's size.
        if (h->chips == 0 || h->ramSize == 0) {
            return (uint32_t)snes_mod_runtime_synthetic_sram_size_c();
        }
        return h->ramSize;
    }
}

// A header byte can ask for up to 2 GiB of battery RAM; no board carries
// more than a fraction of 1 MiB, so larger requests are capped there.
static uint32_t capped_battery_size(uint32_t size) {
    if (size <= kCartMaxBatterySize) return size;
    printf("Warning! Battery RAM size %u from the header is above %u bytes; using %u.\n", size,
           kCartMaxBatterySize, kCartMaxBatterySize);
    return kCartMaxBatterySize;
}

// The power of two of at least 32 KiB that holds `length` bytes.
static uint32_t mirrored_size(uint32_t length) {
    // An image of $28000 bytes gives $40000, and one of exactly $8000 stays $8000.
    uint32_t size = kCartMinImageSize;
    while (size < length) size *= 2;
    return size;
}

// Copies the image into a buffer of `size` bytes; the part past the image
// repeats its tail the way the cartridge's address lines see it: each set
// bit of the length, lowest first, copies the block of that size before the
// current end. Null when memory runs out.
static uint8_t *mirror_image(const uint8_t *image, uint32_t length, uint32_t size) {
    uint8_t *buffer = (uint8_t *)malloc(size);
    if (!buffer) return nullptr;
    memcpy(buffer, image, length);
    uint32_t pos = length;
    // With length $28000 and size $40000, bit $8000 copies $20000-$27FFF to $28000. Then bit
    // $10000 copies $20000-$2FFFF to $30000, reaching $40000. When length equals size the loop
    // never runs.
    for (uint32_t bit = 1; pos < size; bit <<= 1) {
        if (pos & bit) {
            memcpy(buffer + pos, buffer + pos - bit, bit);
            pos += bit;
        }
    }
    return buffer;
}

bool cart_image_size_ok(int length) {
    // Anything below 32 KiB cannot hold the first LoROM header place.
    if (length >= kCartMinImageSize) return true;
    printf("Failed to load rom: rom to small (%d bytes)\n", length);
    return false;
}

bool snes_loadRom(Snes *snes, const uint8_t *data, int length) {
    if (!cart_image_size_ok(length)) return false;
    CartHeader headers[4];
    memset(headers, 0, sizeof(headers));
    int scores[4];
    for (int i = 0; i < 4; i++) {
        // A place the image is too short for keeps the unread score.
        readHeader(data, length, kHeaderPlaces[i], &headers[i]);
        scores[i] = headers[i].score;
    }
    // Clamping lets the LoROM place win whenever every other place scores below 0, unread places
    // included.
    if (scores[0] < 0) scores[0] = 0;
    int chosen = cart_choose_header_place(scores[0], scores[1], scores[2], scores[3]);
    const CartHeader *header = &headers[chosen];
    const uint8_t *image = data;
    int image_length = length;
    // The copier places sit 512 bytes late, so the image handed on starts after that header.
    if (chosen == 1 || chosen == 3) {
        image += kCartCopierHeaderSize;
        image_length -= kCartCopierHeaderSize;
    }
    // The limit applies to the image after the copier header is stripped.
    if (image_length > kCartMaxImageSize) {
        printf("Failed to load rom: rom too large (%d bytes, at most %d)\n", image_length,
               kCartMaxImageSize);
        return false;
    }

    CartType type;
    if (!choose_cart_type(header, &type)) return false;
    printf("[snes_load] name=%s coproc=%d chips=%d maker=%02x -> cartType=%d\n", header->title,
           header->coprocessor, header->chips, header->maker, type);

    uint32_t rom_size = mirrored_size((uint32_t)image_length);
    uint8_t *mirrored = mirror_image(image, (uint32_t)image_length, rom_size);
    uint32_t battery_size = capped_battery_size(battery_size_for(header, type));
    // cart_load copies the mirrored buffer, so the buffer is freed on both the failure path and
    // the success path.
    if (!mirrored || !cart_load(snes->cart, type, mirrored, rom_size, battery_size)) {
        printf("Failed to load rom: out of memory (%u bytes of ROM, %u bytes of battery RAM)\n",
               rom_size, battery_size);
        free(mirrored);
        return false;
    }
    // Records the length before mirroring, which cart_load is not given.
    snes->cart->imageLength = (uint32_t)image_length;
    free(mirrored);
    return true;
}
