// Build tool for the launcher's pictures: turns a PNG (as rsvg-convert
// renders the pictures' SVG sources) into the 32-bit TGA (with alpha, uncompressed)
// the launcher's texture table reads. A 32-bit TGA keeps its own alpha when
// the launcher loads it as the controller picture; a picture of fewer bits
// would be colour-keyed instead.
//
//   corvath_png_to_tga IN.png OUT.tga
//
// The TGA is written through OUT.tga.tmp and renamed, so a failed run leaves
// no half-written picture behind for the build to take as done.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <stdio.h>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: corvath_png_to_tga IN.png OUT.tga\n");
        return 64;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char *pixels = stbi_load(argv[1], &width, &height, &channels, 4);
    if (!pixels) {
        fprintf(stderr, "corvath_png_to_tga: cannot read %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    const std::string temporary = std::string(argv[2]) + ".tmp";
    stbi_write_tga_with_rle = 0;
    const int written = stbi_write_tga(temporary.c_str(), width, height, 4, pixels);
    stbi_image_free(pixels);
    if (!written || rename(temporary.c_str(), argv[2]) != 0) {
        remove(temporary.c_str());
        fprintf(stderr, "corvath_png_to_tga: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
