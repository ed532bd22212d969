// A small program the crash-report tests run in temporary folders: it
// installs the crash handlers as the desktop program does, leaves a
// breadcrumb and then ends the way its argument asks.
//
//   exit              returns 0 (the report at exit)
//   abort             calls abort()
//   overflow          recurses until its stack overflows
//   fault-in-report   the report at exit faults once inside its game section
//   fault-twice       ... and again inside the fault's own report
//   raise-fpe         raises SIGFPE
//   double-free       starts a second thread, then frees a block twice (the
//                     C library aborts while holding its allocator's lock)
//   stdio-held        a second thread holds standard error's lock for ever,
//                     then the main thread aborts
//   stall             aborts with a game section that never returns
#include "host/host_report.h"
#include "host/post_mortem.h"
#include "platform/platform_crash.h"

#include <atomic>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

int s_depth_limit = INT_MAX;

__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[4096];
    pad[depth % sizeof(pad)] = (char)depth;
    if (depth == s_depth_limit) return 0;
    return recurse(depth + 1) + pad[0];
}

void fault_always(SafeText *) {
    platform_crash_null_write();
}

void fault_once(SafeText *text) {
    static bool faulted;
    safe_text_put(text, "  \"probe_section\": true,\n");
    if (faulted) return;
    faulted = true;
    platform_crash_null_write();
}

void stall_for_ever(SafeText *) {
    for (;;) pause();
}

std::atomic<bool> s_thread_ready;

void *hold_stderr(void *) {
    flockfile(stderr);
    s_thread_ready = true;
    for (;;) pause();
    return nullptr;
}

void *idle(void *) {
    s_thread_ready = true;
    for (;;) pause();
    return nullptr;
}

void start_thread(void *(*body)(void *)) {
    pthread_t thread;
    pthread_create(&thread, nullptr, body, nullptr);
    while (!s_thread_ready) usleep(1000);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s exit|abort|overflow|fault-in-report|fault-twice|raise-fpe\n",
                argv[0]);
        return 2;
    }
    post_mortem_install();
    host_report_init("crash probe", "1.0");
    host_report_breadcrumb("probe: %s", argv[1]);
    if (!strcmp(argv[1], "abort")) abort();
    if (!strcmp(argv[1], "overflow")) return recurse(0);
    if (!strcmp(argv[1], "fault-in-report")) redava_post_mortem_set_game_section(fault_once);
    if (!strcmp(argv[1], "fault-twice")) redava_post_mortem_set_game_section(fault_always);
    if (!strcmp(argv[1], "raise-fpe")) raise(SIGFPE);
    if (!strcmp(argv[1], "double-free")) {
        start_thread(idle);
        char *volatile block = (char *)malloc(64);
        free(block);
        free(block);
    }
    if (!strcmp(argv[1], "stall")) {
        redava_post_mortem_set_game_section(stall_for_ever);
        abort();
    }
    if (!strcmp(argv[1], "stdio-held")) {
        start_thread(hold_stderr);
        abort();
    }
    return 0;
}
