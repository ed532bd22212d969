// The launcher's image service (see launcher_platform.h): decoded RGBA
// pixels, the colour key over them, and OpenGL textures made from them.
#include "launcher/launcher_image_decode.h"
#include "launcher/launcher_platform.h"

#include <epoxy/gl.h>
#include <stdlib.h>

// Forwards to the launcher's decoder, which sets both sizes to 0 before decoding, so they read 0
// whenever null comes back.
unsigned char *launcher_image_load_rgba(const char *path, int *width, int *height) {
    return launcher_image_decode_rgba(path, width, height);
}

void launcher_image_free(unsigned char *pixels) {
    launcher_image_decode_free(pixels);
}

// Takes the key colour from the first pixel's RGB and clears alpha on every pixel whose largest
// channel difference from it is at most `tolerance`. For example, with key (255,0,255) and
// tolerance 8, pixel (250,4,255) has a largest difference of 5 and turns transparent. The first
// pixel itself is always cleared, because its difference is 0 and a negative tolerance is raised
// to 0.
void launcher_image_apply_colorkey(unsigned char *pixels, int width, int height, int tolerance) {
    if (!pixels || width <= 0 || height <= 0) return;
    if (tolerance < 0) tolerance = 0;
    const int key[3] = {pixels[0], pixels[1], pixels[2]};
    // The pixel count is formed in size_t so that width times height cannot overflow int.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        unsigned char *pixel = pixels + i * 4;
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            const int difference = abs(pixel[c] - key[c]);
            if (difference > largest) largest = difference;
        }
        if (largest <= tolerance) pixel[3] = 0;
    }
}

namespace {

// Returns a zeroed texture (id 0) when the file cannot be decoded; otherwise it uploads the pixels
// as a linear-filtered, edge-clamped RGBA texture.
LauncherTexture texture_from_file(const char *path, bool keyed, int tolerance) {
    LauncherTexture texture = {};
    int width = 0, height = 0;
    unsigned char *pixels = launcher_image_load_rgba(path, &width, &height);
    if (!pixels) return texture;
    if (keyed) launcher_image_apply_colorkey(pixels, width, height, tolerance);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows are read as tightly packed bytes, with no padding assumed between them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The texture is unbound so that later GL calls cannot change it, and the pixels can be freed
    // because glTexImage2D has already copied them.
    glBindTexture(GL_TEXTURE_2D, 0);
    launcher_image_free(pixels);
    texture.id = id;
    texture.width = width;
    texture.height = height;
    return texture;
}

} // namespace

LauncherTexture launcher_texture_load(const char *path) {
    return texture_from_file(path, false, 0);
}

LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance) {
    return texture_from_file(path, true, tolerance);
}

// Zeroes the id after deleting, so a second call deletes nothing; width and height keep their
// values.
void launcher_texture_free(LauncherTexture *texture) {
    if (!texture) return;
    if (texture->id) {
        const GLuint id = texture->id;
        glDeleteTextures(1, &id);
    }
    texture->id = 0;
}
