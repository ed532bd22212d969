// A small program for the save-state tests that need a fresh process: it runs
// a test cartridge headless with the runtime's snapshot and battery-RAM
// services and reports what they leave on disk.
//
//   run CART FRAMES OUT [--load FILE] [--save FILE]
//       starts CART, loads FILE (exit 2 when that fails), runs FRAMES frames,
//       saves to FILE (exit 3 when that fails), then writes the last picture
//       (224 rows of 256 pixels, 4 bytes each) and the 128 KiB of work RAM
//       to OUT.
//   churn CART FOLDER COUNT [STOP SLOT|SRAM]
//       in FOLDER: COUNT rounds of "fill work RAM and battery RAM with the
//       round's pattern, save slot 0, write battery RAM". With STOP, round
//       STOP halts inside the named temporary file after its first piece,
//       writes "@STOPPED@" on standard output and waits to be killed.
//   check CART FOLDER
//       in a new machine: loads slot 0 and reads battery RAM the way the
//       program does, and prints "slot=N" and "sram=N" with the round whose
//       pattern each holds whole (-1: missing or not a whole round).
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "platform/platform_temporary.h"
#include "runtime/battery_ram.h"
#include "runtime/common_rtl.h"
#include "runtime/state_snapshot.h"
#include "tools/headless_machine.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

int s_round;
int s_stop_round = -1;
const char *s_stop_target = ""; // the file whose temporary is stopped

// Round r's pattern: a 4-byte round number, then bytes that follow from it.
void fill_pattern(uint8_t *bytes, size_t size, uint32_t round) {
    for (size_t i = 0; i < size; i++) bytes[i] = (uint8_t)(round * 131 + i * 7);
    memcpy(bytes, &round, 4);
}

int whole_round(const uint8_t *bytes, size_t size) {
    uint32_t round;
    memcpy(&round, bytes, 4);
    uint8_t *expected = (uint8_t *)malloc(size);
    fill_pattern(expected, size, round);
    bool whole = memcmp(expected, bytes, size) == 0;
    free(expected);
    return whole ? (int)round : -1;
}

void stop_inside(const char *path, size_t written, size_t total) {
    const char *slash = strrchr(path, '/');
    char target[32];
    if (s_round != s_stop_round || written >= total ||
        !platform_temporary_target(slash ? slash + 1 : path, target, sizeof(target)) ||
        strcmp(target, s_stop_target) != 0)
        return;
    static const char kMarker[] = "@STOPPED@\n";
    if (write(STDOUT_FILENO, kMarker, sizeof(kMarker) - 1) < 0) _exit(4);
    for (;;) pause();
}

bool start(const char *cart) {
    if (!headless_machine_start_file(cart)) return false;
    return g_sram && g_sram_size >= 8;
}

int run(int argc, char **argv) {
    if (argc < 5 || !headless_machine_start_file(argv[2])) return 1;
    const char *load = nullptr, *save = nullptr;
    for (int i = 5; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--load") == 0) load = argv[i + 1];
        if (strcmp(argv[i], "--save") == 0) save = argv[i + 1];
    }
    if (load && !RtlLoadSnapshot(load)) return 2;
    headless_machine_run_frames(atoi(argv[3]));
    if (save && !RtlSaveSnapshot(save)) return 3;
    FILE *out = fopen(argv[4], "wb");
    if (!out) return 1;
    for (int row = 0; row < kHeadlessHeight; row++)
        fwrite(headless_machine_row(row), 4, kHeadlessWidth, out);
    fwrite(g_ram, 1, sizeof(g_ram), out);
    return fclose(out) == 0 ? 0 : 1;
}

int churn(int argc, char **argv) {
    if (argc < 5 || chdir(argv[3]) != 0 || !start(argv[2])) return 1;
    int count = atoi(argv[4]);
    if (argc >= 7) {
        s_stop_round = atoi(argv[5]);
        s_stop_target = strcmp(argv[6], "SLOT") == 0 ? "save0.sav" : "save.srm";
        platform_set_write_hook(stop_inside);
    }
    for (s_round = 1; s_round <= count; s_round++) {
        fill_pattern(g_ram, sizeof(g_ram), (uint32_t)s_round);
        fill_pattern(g_sram, g_sram_size, (uint32_t)s_round);
        if (!RtlSaveLoad(kRtlSaveLoadSave, 0) || !RtlWriteSram()) return 5;
    }
    return 0;
}

int check(int argc, char **argv) {
    if (argc < 4 || chdir(argv[3]) != 0 || !start(argv[2])) return 1;
    int slot = RtlSaveLoad(0, 0) ? whole_round(g_ram, sizeof(g_ram)) : -1;
    memset(g_sram, 0, g_sram_size);
    RtlReadSram();
    printf("slot=%d\nsram=%d\n", slot, whole_round(g_sram, g_sram_size));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 1;
    if (strcmp(argv[1], "run") == 0) return run(argc, argv);
    if (strcmp(argv[1], "churn") == 0) return churn(argc, argv);
    if (strcmp(argv[1], "check") == 0) return check(argc, argv);
    return 1;
}
