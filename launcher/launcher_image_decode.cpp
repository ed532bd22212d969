// The launcher's one image decoder: see launcher_image_decode.h.
//
// stb_image is compiled here with internal linkage (STB_IMAGE_STATIC), so
// this decoder stays separate from the copy other parts of the program link:
// its choice of formats affects the launcher only.
#include "launcher/launcher_image_decode.h"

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
    int w = 0, h = 0, channels = 0;
    unsigned char *pixels = stbi_load(path, &w, &h, &channels, 4);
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
