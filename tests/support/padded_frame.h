// A test frame of 32-bit pixels whose rows are longer than the picture: the
// padding words after each row hold a marker that the code under test must
// never touch, so a filter that ignores the pitch shows up.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

struct PaddedFrame {
    static constexpr uint32_t kPadding = 0xDEADBEEFu;

    int width = 0, height = 0, stride = 0; // stride in pixels
    std::vector<uint32_t> words;

    // A width x height frame with `padding` extra words per row, each pixel
    // given by fill(x, y).
    PaddedFrame(int w, int h, int padding, const std::function<uint32_t(int, int)> &fill)
        : width(w), height(h), stride(w + padding), words((size_t)(w + padding) * h, kPadding) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) at(x, y) = fill(x, y);
    }
    uint32_t *data() { return words.data(); }
    int pitch() const { return stride * 4; }
    uint32_t &at(int x, int y) { return words[(size_t)y * stride + x]; }
    uint32_t at(int x, int y) const { return words[(size_t)y * stride + x]; }
    bool padding_intact() const {
        for (int y = 0; y < height; y++)
            for (int x = width; x < stride; x++)
                if (at(x, y) != kPadding) return false;
        return true;
    }
};
