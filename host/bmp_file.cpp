// BMP files of the diagnostic dumps: see bmp_file.h.
#include "host/bmp_file.h"

#include "platform/platform_player_file.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

void put16(uint8_t *out, uint32_t value) {
    out[0] = (uint8_t)value;
    out[1] = (uint8_t)(value >> 8);
}

void put32(uint8_t *out, uint32_t value) {
    put16(out, value);
    put16(out + 2, value >> 16);
}

} // namespace

void bmp_header(uint8_t out[kBmpHeaderBytes], int width, int height, int bits,
                uint32_t image_bytes) {
    memset(out, 0, kBmpHeaderBytes);
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, kBmpHeaderBytes + image_bytes);
    put32(out + 10, kBmpHeaderBytes);
    put32(out + 14, 40);
    put32(out + 18, (uint32_t)width);
    put32(out + 22, (uint32_t)height);
    put16(out + 26, 1);
    put16(out + 28, (uint32_t)bits);
    put32(out + 34, image_bytes);
}

bool bmp_write_top_down32(const char *path, const uint8_t *pixels, int pitch, int width,
                          int height) {
    // Made whole in memory and written through the writer of every player's
    // file: the umask kept (the owner always reading it), a link followed, a
    // read-only file or a FIFO never replaced, a failure named.
    size_t row = (size_t)width * 4;
    std::string bytes(kBmpHeaderBytes, '\0');
    bmp_header((uint8_t *)bytes.data(), width, -height, 32, (uint32_t)(row * height));
    bytes.reserve(kBmpHeaderBytes + row * (size_t)height);
    for (int y = 0; y < height; y++) bytes.append((const char *)pixels + (size_t)y * pitch, row);
    return platform_save_file(path, bytes.data(), bytes.size());
}

bool bmp_write_bottom_up24(FILE *file, const uint8_t *pixels, int pitch, int width, int height) {
    size_t row_bytes = (size_t)width * 3;
    uint8_t header[kBmpHeaderBytes];
    bmp_header(header, width, height, 24, (uint32_t)(row_bytes * height));
    if (fwrite(header, 1, sizeof(header), file) != sizeof(header)) return false;
    uint8_t *row = (uint8_t *)malloc(row_bytes ? row_bytes : 1);
    if (!row) return false;
    bool ok = true;
    for (int y = height - 1; ok && y >= 0; y--) {
        const uint8_t *source = pixels + (size_t)y * pitch;
        for (int x = 0; x < width; x++) memcpy(row + x * 3, source + x * 4, 3);
        ok = fwrite(row, 1, row_bytes, file) == row_bytes;
    }
    free(row);
    return ok;
}
