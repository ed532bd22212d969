// Checks a launcher screenshot for the page's CRT background down one column
// that only the background covers: the theme's background colour 0 at the
// bottom edge, a lighter glow at the top and gradient towards 42 % of the
// height, and a darker scan line every third row (at UI scale S every 3 x S
// rows, each line S rows thick).
#pragma once

#include <string>

// `rgb` is width x height pixels of three bytes. Empty when the column shows
// the background; otherwise what is wrong.
std::string crt_background_column_fault(const unsigned char *rgb, int width, int height, int x,
                                        int scale = 1);
