// The launcher's one image decoder: turns an image file into 8-bit RGBA
// pixels. Every image the launcher reads goes through here, so the decoder
// library is compiled once, inside this module only, and nowhere else in the
// launcher. It decodes PNG, JPEG and TGA files.
#pragma once

// Decodes the file at `path` into width x height x 4 bytes (R, G, B, A per
// pixel, rows top to bottom), to be released with launcher_image_decode_free;
// the sizes are stored where the pointers are not null. Null for a null or
// empty path, a file that cannot be read or decoded, or an image without
// pixels. The file is read by the reader of every player's file: anything
// but a regular file (a FIFO, a folder) is named on standard error with the
// reason and never waited on; a missing file says nothing.
unsigned char *launcher_image_decode_rgba(const char *path, int *width, int *height);

// Releases pixels from launcher_image_decode_rgba; nothing for null.
void launcher_image_decode_free(unsigned char *pixels);
