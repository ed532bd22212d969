// corvath_headless: runs a cartridge without a window, frame by frame through
// the per-frame driver and the game's draw step, and writes the last picture
// (binary PPM) and, when asked, the 128 KiB of work RAM. A developer tool
// beside the tests; not part of the program.
//
//     corvath_headless ROM FRAMES OUT.ppm [OUT.wram]
//
// Every refusal is one "[headless]" line on standard error with exit status
// 1; the loader's own reasons are sent to standard error too while the
// cartridge loads, so they come out on the same stream just before it. The
// output files are created before the first frame, so a path that cannot be
// written is refused before any work; each is written whole or not at all.
#include "tools/headless_machine.h"
#include "tools/output_file.h"
#include "tools/stdout_redirect.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const long kMostFrames = 1000000;
const char kUsage[] = "usage: corvath_headless ROM FRAMES OUT.ppm [OUT.wram]\n"
                      "  Runs the cartridge image ROM headless for FRAMES frames (1 to 1000000)\n"
                      "  and writes the last picture to OUT.ppm (binary PPM, 256 x 224) and,\n"
                      "  when given, the 128 KiB of work RAM ($7E:0000-$7F:FFFF) to OUT.wram.\n";

int usage_error(void) {
    fputs(kUsage, stderr);
    return 1;
}

// Opens the outputs; on a refusal nothing is left behind.
bool open_outputs(int count, char **paths, OutputFile *outputs) {
    for (int i = 0; i < count; i++) {
        if (output_file_open(&outputs[i], paths[i])) continue;
        for (int j = 0; j < i; j++) output_file_discard(&outputs[j]);
        return false;
    }
    return true;
}

bool start_quietly_on_stderr(const char *path) {
    int saved = stdout_redirect_begin(kStdoutToStderr);
    bool started = headless_machine_start_file(path);
    stdout_redirect_end(saved);
    return started;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 4 && argc != 5) return usage_error();
    char *end = nullptr;
    long frames = strtol(argv[2], &end, 10);
    if (!end || *end || frames < 1 || frames > kMostFrames) return usage_error();

    int output_count = argc - 3;
    OutputFile outputs[2];
    if (!open_outputs(output_count, argv + 3, outputs)) return 1;
    if (!start_quietly_on_stderr(argv[1])) {
        for (int i = 0; i < output_count; i++) output_file_discard(&outputs[i]);
        return 1;
    }
    headless_machine_run_frames((int)frames);
    bool written = headless_machine_write_ppm(&outputs[0]) && output_file_commit(&outputs[0]);
    if (written && output_count == 2)
        written = headless_machine_write_wram(&outputs[1]) && output_file_commit(&outputs[1]);
    for (int i = 0; i < output_count; i++) output_file_discard(&outputs[i]);
    // The machine stays registered until the process ends: the coverage
    // manifest written at exit names the game.
    if (!written) return 1;
    printf("[headless] %ld frames of %s: picture in %s%s%s\n", frames, argv[1], argv[3],
           output_count == 2 ? ", work RAM in " : "", output_count == 2 ? argv[4] : "");
    return 0;
}
