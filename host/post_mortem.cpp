// The post-mortem report and the crash handlers: see post_mortem.h.
#include "host/post_mortem.h"

#include "console/ppu_dma_trace.h"
#include "console/snes.h"
#include "host/host_report.h"
#include "platform/platform_crash.h"
#include "runtime/apu_sync.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/recomp_stack.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

const char kReportName[] = "last_run_report.json";
const char kReportTemp[] = "last_run_report.json.tmp";
enum { kThreadFrames = 24, kNameLength = 128 };

// Recursive for its owning thread, so a fault while the report is written
// still reports; concurrent crashes write one after the other.
pthread_mutex_t g_report_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
PostMortemGameSectionFn g_game_section_fn;

struct WramArray {
    const char *key;
    uint32_t offset;
    int count;
};

const WramArray kWramArrays[] = {
    {"GameMode_0100", 0x0100, 16},      {"DP_0080", 0x0080, 32},
    {"DP_low_0000", 0x0000, 32},        {"sprite_type_009E", 0x009E, 12},
    {"sprite_status_14C8", 0x14C8, 12}, {"player_state_1925", 0x1925, 32},
    {"init_sig_7F8000", 0x18000, 4},
};

const char *last_func_or(const char *fallback) {
    return g_last_redava_func ? g_last_redava_func : fallback;
}

const char *access_text(int access) {
    return access == kPlatformAccessRead    ? "read"
           : access == kPlatformAccessWrite ? "write"
                                            : "execute";
}

void write_string(FILE *file, const char *text) {
    char escaped[1024];
    hr_json_escape(text, escaped, sizeof(escaped));
    fprintf(file, "\"%s\"", escaped);
}

void write_seh(FILE *file, const PlatformFault *fault) {
    if (!fault) {
        fputs("  \"seh\": null,\n", file);
        return;
    }
    fprintf(file, "  \"seh\": {\n    \"code\": %d,\n    \"address\": %llu,\n", fault->code,
            (unsigned long long)fault->address);
    fputs("    \"last_redava_func\": ", file);
    write_string(file, last_func_or("(none)"));
    if (fault->access != kPlatformAccessNone)
        fprintf(file, ",\n    \"access\": \"%s\",\n    \"fault_addr\": %llu",
                access_text(fault->access), (unsigned long long)fault->fault_addr);
    fputs("\n  },\n", file);
}

void write_machine(FILE *file) {
    fprintf(file,
            "  \"status\": {\n    \"frame\": %d,\n    \"main_cycles\": %llu,\n"
            "    \"trace_write_idx\": %llu,\n    \"dbpb_write_idx\": %llu\n  },\n",
            (int)snes_frame_counter, (unsigned long long)g_main_cpu_cycles_estimate, 0ull, 0ull);
    const CpuState &cpu = g_cpu;
    fprintf(file,
            "  \"cpu\": {\n    \"A\": %u, \"X\": %u, \"Y\": %u, \"S\": %u, \"D\": %u,\n"
            "    \"DB\": %u, \"PB\": %u, \"P\": %u,\n"
            "    \"m_flag\": %u, \"x_flag\": %u, \"emulation\": %u\n  },\n",
            cpu.A, cpu.X, cpu.Y, cpu.S, cpu.D, cpu.DB, cpu.PB, cpu.P, cpu.m, cpu.x, cpu.e);
    fputs("  \"wram\": {\n", file);
    int arrays = (int)(sizeof(kWramArrays) / sizeof(kWramArrays[0]));
    for (int a = 0; a < arrays; a++) {
        const WramArray &array = kWramArrays[a];
        fprintf(file, "    \"%s\": [", array.key);
        for (int i = 0; i < array.count; i++)
            fprintf(file, "%s%u", i ? "," : "", g_ram[array.offset + (uint32_t)i]);
        fputs(a + 1 < arrays ? "],\n" : "]\n", file);
    }
    fputs("  },\n", file);
}

void write_recomp_stack(FILE *file) {
    fprintf(file,
            "  \"redava_stack\": {\n    \"top\": %d,\n    \"last_func\": ", g_redava_stack_top);
    write_string(file, last_func_or("(none)"));
    fputs(",\n    \"frames\": [", file);
    int shown =
        g_redava_stack_top < kRecompStackCapacity ? g_redava_stack_top : kRecompStackCapacity;
    for (int i = shown - 1; i >= 0; i--) {
        if (i != shown - 1) fputc(',', file);
        write_string(file, g_redava_stack[i] ? g_redava_stack[i] : "?");
    }
    fputs("]\n  },\n", file);
}

// The calling thread, the only one whose stack can be read here; the others
// are left out as threads that cannot be read.
void dump_all_threads_json(FILE *file, const PlatformFault *fault) {
    char name[kNameLength], escaped[kNameLength * 6];
    platform_thread_name(name, sizeof(name));
    hr_json_escape(name, escaped, sizeof(escaped));
    fputs("  \"threads\": [\n", file);
    fprintf(file,
            "    {\"tid\":%lu,\"name\":\"%s\",\"rip\":%llu,\"rsp\":%llu,\"rbp\":%llu,\"frames\":[",
            platform_thread_id(), escaped, (unsigned long long)(fault ? fault->rip : 0),
            (unsigned long long)(fault ? fault->rsp : 0),
            (unsigned long long)(fault ? fault->rbp : 0));
    PlatformFrame frames[kThreadFrames];
    int count = platform_stack_frames(frames, kThreadFrames, fault ? fault->rip : 0);
    for (int i = 0; i < count && frames[i].pc; i++) {
        char symbol[sizeof(frames[i].name) * 6];
        hr_json_escape(frames[i].name, symbol, sizeof(symbol));
        fprintf(file, "%s{\"i\":%d,\"pc\":%llu,\"name\":\"%s\",\"file\":\"?\",\"line\":0}",
                i ? "," : "", i, (unsigned long long)frames[i].pc, symbol);
    }
    fputs("]}\n  ]\n", file);
}

void write_report(FILE *file, const char *reason, const PlatformFault *fault) {
    char escaped_reason[256], timestamp[32];
    hr_json_escape(reason ? reason : "unknown", escaped_reason, sizeof(escaped_reason));
    host_report_utc_timestamp(timestamp, sizeof(timestamp));
    fprintf(file, "{\n  \"reason\": \"%s\",\n  \"timestamp\": \"%s\",\n", escaped_reason,
            timestamp);
    host_report_dump_json(file);
    write_seh(file, fault);
    write_machine(file);
    write_recomp_stack(file);
    if (g_game_section_fn) g_game_section_fn(file);
    RedavaStackBalDumpJson(file);
    CpuUnresolvedAbandonDumpJson(file);
    CpuDispatchLogDumpJson(file);
    ppudma_dump_json(file);
    fputs("  \"trace_recent\": {\"disabled\": true},\n", file);
    fputs("  \"dbpb_recent\": {\"disabled\": true},\n", file);
    fputs("  \"scoped_tripwire\": {\"disabled\": true},\n", file);
    fputs("  \"px_tripwire\": {\"disabled\": true},\n", file);
    dump_all_threads_json(file, fault);
    fputs("}\n", file);
}

void cannot_write(int error) {
    fprintf(stderr, "[post_mortem] cannot write %s: %s\n", kReportName, strerror(error));
    fflush(stderr);
}

void print_cpu_line(void) {
    const CpuState &cpu = g_cpu;
    fprintf(stderr,
            "  CpuState: A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X PB=%02X P=%02X m=%u x=%u "
            "e=%u\n",
            cpu.A, cpu.X, cpu.Y, cpu.S, cpu.D, cpu.DB, cpu.PB, cpu.P, cpu.m, cpu.x, cpu.e);
    RedavaStackDump();
    fflush(stderr);
}

void on_fault(const PlatformFault *fault) {
    seh_handler(fault);
}

} // namespace

void redava_post_mortem_dump(const char *reason, const PlatformFault *fault) {
    pthread_mutex_lock(&g_report_lock);
    bool crashed = reason && (!strcmp(reason, "seh") || !strcmp(reason, "signal"));
    if (crashed) host_report_write_minidump(fault);
    FILE *file = fopen(kReportTemp, "w");
    if (!file) {
        cannot_write(errno);
        pthread_mutex_unlock(&g_report_lock);
        return;
    }
    write_report(file, reason, fault);
    bool written = fflush(file) == 0 && !ferror(file);
    int error = errno;
    if (fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(kReportTemp, kReportName) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(kReportTemp);
        cannot_write(error);
    } else if (crashed || host_report_has_fatal()) {
        const char *copy = host_report_preserve_crash_copy(kReportName);
        if (copy) {
            fprintf(stderr, "[post_mortem] crash report preserved: %s\n", copy);
            fflush(stderr);
        }
    }
    pthread_mutex_unlock(&g_report_lock);
}

void redava_post_mortem_set_game_section(PostMortemGameSectionFn fn) {
    g_game_section_fn = fn;
}

void crash_handler(int signal) {
    fprintf(stderr, "\n*** CRASH (signal %d) in recomp func: %s ***\n", signal,
            last_func_or("(unknown)"));
    print_cpu_line();
    redava_post_mortem_dump("signal", nullptr);
    _exit(128 + signal);
}

int seh_handler(const PlatformFault *fault) {
    fprintf(stderr, "\n*** CRASH (signal %lu) at 0x%llX, last recomp func: %s ***\n",
            (unsigned long)fault->code, (unsigned long long)fault->address,
            last_func_or("(unknown)"));
    if (fault->access != kPlatformAccessNone)
        fprintf(stderr, "    access violation: %s at 0x%llX\n", access_text(fault->access),
                (unsigned long long)fault->fault_addr);
    print_cpu_line();
    redava_post_mortem_dump("seh", fault);
    return 1;
}

void post_mortem_atexit(void) {
    redava_post_mortem_dump("atexit", nullptr);
}

void post_mortem_install(void) {
    static bool s_at_exit_registered;
    platform_crash_install(on_fault, crash_handler);
    if (!s_at_exit_registered) atexit(post_mortem_atexit);
    s_at_exit_registered = true;
}
