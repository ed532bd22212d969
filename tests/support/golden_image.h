// Golden pictures: compares a frame of 0x00RRGGBB pixels pixel for pixel
// with a PNG file. With CORVATH_UPDATE_GOLDENS=1 in the environment the PNG
// is written from the frame instead (the only way goldens are made or
// changed); a missing golden is a failure that says how to make it.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>

::testing::AssertionResult golden_image_matches(const std::string &png_path, const uint32_t *pixels,
                                                int width, int height, int pitch_pixels);
