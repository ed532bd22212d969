// corvath_headless: runs a cartridge without a window, frame by frame through
// the per-frame driver and the game's draw step, and writes the last picture
// (binary PPM) and, when asked, the 128 KiB of work RAM. A developer tool
// beside the tests; not part of the program.
//
//     corvath_headless ROM FRAMES OUT.ppm [OUT.wram]
#include "tools/headless_machine.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

const long kMostFrames = 1000000;

int usage(void) {
    fprintf(stderr, "usage: corvath_headless ROM FRAMES OUT.ppm [OUT.wram]\n"
                    "  FRAMES: 1 to 1000000\n");
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 && argc != 5) return usage();
    char *end = nullptr;
    long frames = strtol(argv[2], &end, 10);
    if (!end || *end || frames < 1 || frames > kMostFrames) return usage();
    if (!headless_machine_start_file(argv[1])) return 1;
    headless_machine_run_frames((int)frames);
    bool written = headless_machine_write_ppm(argv[3]);
    if (written && argc == 5) written = headless_machine_write_wram(argv[4]);
    headless_machine_stop();
    if (!written) return 1;
    printf("[headless] %ld frames of %s: picture in %s%s%s\n", frames, argv[1], argv[3],
           argc == 5 ? ", work RAM in " : "", argc == 5 ? argv[4] : "");
    return 0;
}
