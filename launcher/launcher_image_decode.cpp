// The launcher's one image decoder: see launcher_image_decode.h.
//
// stb_image is compiled here with internal linkage (STB_IMAGE_STATIC), so
// this decoder stays separate from the copy other parts of the program link:
// its choice of formats affects the launcher only.
#include "launcher/launcher_image_decode.h"

#include "platform/platform_player_file.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

unsigned char *launcher_image_decode_rgba(const char *path, int *width, int *height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!path || !path[0]) return nullptr;
    // Read by the reader of every file beside the program: a FIFO there is
    // named and never waited on, a file too large for memory named too.
    size_t size = 0;
    char *bytes = platform_read_file(path, &size);
    if (!bytes) {
        if (errno != ENOENT && errno != ENOTDIR)
            fprintf(stderr, "[launcher] %s cannot be read (%s); the picture is left out\n", path,
                    platform_open_error_text(errno));
        return nullptr;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char *pixels =
        size <= (size_t)INT_MAX
            ? stbi_load_from_memory((const stbi_uc *)bytes, (int)size, &w, &h, &channels, 4)
            : nullptr;
    free(bytes);
    if (!pixels) return nullptr;
    if (w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

void launcher_image_decode_free(unsigned char *pixels) {
    stbi_image_free(pixels);
}
