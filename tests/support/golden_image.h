// Pictures against golden PNG files, pixel for pixel.
//
// A picture is rows of 0x00RRGGBB pixels. With CORVATH_UPDATE_GOLDENS=1 in
// the environment the golden file is written from the picture instead (only
// for a reviewed change of what is drawn). On a mismatch the picture is
// written beside the test's working directory as <golden name>.actual.png.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

::testing::AssertionResult picture_matches_golden(const std::string &golden_path,
                                                  const uint32_t *pixels, int width, int height,
                                                  int pitch_pixels);
