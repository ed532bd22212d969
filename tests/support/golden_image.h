// Golden pictures: compares a frame of 0x00RRGGBB pixels pixel for pixel
// with a PNG file. A missing golden is a failure that says how to make it.
//
// When the frame differs, the failure names the first differing pixel and
// the frame as it was drawn is written beside the build, as
// <build>/golden-actual/<name>.png, so it can be looked at next to the
// golden (and removed again once the comparison passes).
//
// With CORVATH_UPDATE_GOLDENS=1 in the environment the golden is written
// from the frame instead (the only way goldens are made or changed): a
// golden whose pixels already match is left untouched, and every file that
// is rewritten is named on standard output ("[golden] rewrote PATH"), so the
// changed ones can be reviewed. ./test.sh refuses to run in that mode.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <vector>

// A PNG read as 0x00RRGGBB pixels, row after row; empty (and the sizes 0)
// when it cannot be read.
std::vector<uint32_t> golden_image_read_png(const std::string &path, int *width, int *height);

::testing::AssertionResult golden_image_matches(const std::string &png_path, const uint32_t *pixels,
                                                int width, int height, int pitch_pixels);

// The same for a picture drawn through OpenGL (the launcher's pages under
// Xvfb's software renderer): a channel within kGoldenDrawnTolerance of the
// golden matches. The renderer's blending and the libraries under it round
// the last bit of an edge's coverage differently from one machine to
// another; a misplaced or miscoloured element differs by far more.
inline constexpr int kGoldenDrawnTolerance = 2;
::testing::AssertionResult golden_image_matches_drawn(const std::string &png_path,
                                                      const uint32_t *pixels, int width, int height,
                                                      int pitch_pixels);

// Where a failed comparison against png_path writes the frame it saw.
std::string golden_image_actual_path(const std::string &png_path);
