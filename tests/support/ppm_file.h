// Binary PPM pictures (P6, 8 bits a channel) as the program's screenshots
// write them, read into 0x00RRGGBB pixels for tests.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// False when the file is missing or is not a whole P6 picture.
bool read_ppm(const std::string &path, std::vector<uint32_t> *pixels, int *width, int *height);
