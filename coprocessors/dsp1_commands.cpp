// The DSP-1's command table as the firmware-free mode knows it: each
// command byte with the number of 16-bit parameter words the host sends
// and result words it reads back. The timing trace uses it to tell when a
// command's parameters are all in.
#include "coprocessors/dsp1.h"

namespace {

struct CommandShape {
    uint8_t command;
    uint8_t parameters;
    uint8_t results;
};

const CommandShape kShapes[] = {
    {0x00, 2, 1}, // multiply
    {0x20, 2, 1}, // multiply, result OR 1
    {0x02, 7, 4}, // projection parameters
    {0x04, 2, 2}, // triangle
    {0x06, 3, 3}, // projection of a point
    {0x08, 3, 2}, // radius
    {0x0A, 1, 4}, // raster line coefficients
    {0x0C, 3, 2}, // rotation
    {0x10, 2, 2}, // inverse
    {0x18, 4, 1}, // range
    {0x28, 3, 1}, // distance
    {0x80, 0, 0}, // nothing
};

} // namespace

int dsp1_hle_command_shape(uint8_t command, int *parameters, int *results) {
    for (const CommandShape &shape : kShapes) {
        if (shape.command != command) continue;
        if (parameters) *parameters = shape.parameters;
        if (results) *results = shape.results;
        return 1;
    }
    return 0;
}
