// The post-mortem report and the crash handlers: see post_mortem.h.
#include "host/post_mortem.h"

#include "console/ppu_dma_trace.h"
#include "console/snes.h"
#include "host/host_report.h"
#include "platform/platform_crash.h"
#include "platform/platform_player_file.h"
#include "platform/platform_temporary.h"
#include "runtime/apu_sync.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/recomp_stack.h"

#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

const char kReportName[] = "last_run_report.json";
// At most kThreadFrames frames are listed for the thread; kLockTries times kLockPauseNs gives 200
// × 10 ms = 2 s of trying.
enum {
    kThreadFrames = 24,
    kNameLength = 128,
    kLockTries = 200, // 10 ms apart: two seconds at most
    kLockPauseNs = 10 * 1000 * 1000,
};

// The report lock: the id of the thread writing a report (0 when none) and
// how deep it is in. Taken again by its owner (a fault inside the report
// still reports), by others only with a bounded try, never a blocking wait.
std::atomic<long> g_report_owner;
// Only the owning thread touches this, so it needs no atomic.
int g_report_depth;
// The game's own report section; null leaves it out.
PostMortemGameSectionFn g_game_section_fn;

// Reserved before any crash: one report text and one message text for
// orderly exits and one of each for the crash handlers, which may interrupt
// an orderly report.
SafeText g_report_text[2], g_message_text[2];
// The file the report's name stands for and its temporary, one pair for
// orderly exits and one for the crash handlers.
enum { kTemporaryBytes = kPlatformPathBytes + kPlatformTemporaryExtra };
// Index 0 for orderly exits, 1 for the crash handlers, matching the text buffers.
char g_report_target[2][kPlatformPathBytes];
char g_report_temporary[2][kTemporaryBytes];

// Bytes listed in the report: a JSON key, an offset into g_ram and the number of bytes.
struct WramArray {
    const char *key;
    uint32_t offset;
    int count;
};

// The last entry reads g_ram[0x18000] to g_ram[0x18003], beyond the first 64 KiB.
const WramArray kWramArrays[] = {
    {"GameMode_0100", 0x0100, 16},      {"DP_0080", 0x0080, 32},
    {"DP_low_0000", 0x0000, 32},        {"sprite_type_009E", 0x009E, 12},
    {"sprite_status_14C8", 0x14C8, 12}, {"player_state_1925", 0x1925, 32},
    {"init_sig_7F8000", 0x18000, 4},
};

// The owner check lets a fault raised while a report is being written report again on the same
// thread, one level deeper.
bool take_report_lock(void) {
    long self = (long)gettid();
    if (g_report_owner.load() == self) {
        g_report_depth++;
        return true;
    }
    for (int attempt = 0; attempt < kLockTries; attempt++) {
        // `none` is reset on every attempt because a failed compare_exchange_strong stores the
        // current owner into it.
        long none = 0;
        if (g_report_owner.compare_exchange_strong(none, self)) {
            g_report_depth = 1;
            return true;
        }
        struct timespec pause = {0, kLockPauseNs};
        nanosleep(&pause, nullptr);
    }
    return false;
}

void release_report_lock(void) {
    // The owner is cleared only when the outermost take is released.
    if (--g_report_depth == 0) g_report_owner.store(0);
}

const char *last_func_or(const char *fallback) {
    return g_last_redava_func ? g_last_redava_func : fallback;
}

// Any value other than read or write reads as execute, so callers test for kPlatformAccessNone
// first.
const char *access_text(int access) {
    return access == kPlatformAccessRead    ? "read"
           : access == kPlatformAccessWrite ? "write"
                                            : "execute";
}

// Standard error through signal-safe text: whatever stdio holds is flushed
// first on orderly paths; a crash handler leaves stdio alone.
SafeText *begin_message(bool in_handler) {
    // stdio is flushed only outside a handler; in a handler only the signal-safe text is written.
    if (!in_handler) fflush(stderr);
    SafeText *text = &g_message_text[in_handler ? 1 : 0];
    // The text goes to file descriptor 2, standard error.
    safe_text_begin(text, 2);
    return text;
}

void write_seh(SafeText *text, const PlatformFault *fault) {
    // Without a fault the key is still written, as null, so readers always find it.
    if (!fault) {
        safe_text_put(text, "  \"seh\": null,\n");
        return;
    }
    safe_text_put(text, "  \"seh\": {\n    \"code\": ");
    safe_text_int(text, fault->code);
    safe_text_put(text, ",\n    \"address\": ");
    safe_text_uint(text, fault->address);
    safe_text_put(text, ",\n    \"last_redava_func\": ");
    safe_text_json_string(text, last_func_or("(none)"));
    // `access` and `fault_addr` are written only when the fault's access kind is known.
    if (fault->access != kPlatformAccessNone) {
        safe_text_put(text, ",\n    \"access\": \"");
        safe_text_put(text, access_text(fault->access));
        safe_text_put(text, "\",\n    \"fault_addr\": ");
        safe_text_uint(text, fault->fault_addr);
    }
    safe_text_put(text, "\n  },\n");
}

void write_machine(SafeText *text) {
    safe_text_put(text, "  \"status\": {\n    \"frame\": ");
    safe_text_int(text, (int)snes_frame_counter);
    safe_text_put(text, ",\n    \"main_cycles\": ");
    safe_text_uint(text, g_main_cpu_cycles_estimate);
    // Both index fields are always written as 0.
    safe_text_put(text, ",\n    \"trace_write_idx\": 0,\n    \"dbpb_write_idx\": 0\n  },\n");
    const CpuState &cpu = g_cpu;
    const struct {
        const char *before;
        unsigned value;
    } registers[] = {{"  \"cpu\": {\n    \"A\": ", cpu.A},
                     {", \"X\": ", cpu.X},
                     {", \"Y\": ", cpu.Y},
                     {", \"S\": ", cpu.S},
                     {", \"D\": ", cpu.D},
                     {",\n    \"DB\": ", cpu.DB},
                     {", \"PB\": ", cpu.PB},
                     {", \"P\": ", cpu.P},
                     {",\n    \"m_flag\": ", cpu.m},
                     {", \"x_flag\": ", cpu.x},
                     {", \"emulation\": ", cpu.e}};
    // Each entry carries its own separator, so the output reads `"cpu": {"A": n, "X": n, ...}`
    // with no trailing comma.
    for (const auto &reg : registers) {
        safe_text_put(text, reg.before);
        safe_text_uint(text, reg.value);
    }
    safe_text_put(text, "\n  },\n  \"wram\": {\n");
    int arrays = (int)(sizeof(kWramArrays) / sizeof(kWramArrays[0]));
    for (int a = 0; a < arrays; a++) {
        const WramArray &array = kWramArrays[a];
        safe_text_put(text, "    \"");
        safe_text_put(text, array.key);
        safe_text_put(text, "\": [");
        for (int i = 0; i < array.count; i++) {
            if (i) safe_text_char(text, ',');
            safe_text_uint(text, g_ram[array.offset + (uint32_t)i]);
        }
        // The last array ends without a comma so the object stays valid JSON.
        safe_text_put(text, a + 1 < arrays ? "],\n" : "]\n");
    }
    safe_text_put(text, "  },\n");
}

void write_recomp_stack(SafeText *text) {
    safe_text_put(text, "  \"redava_stack\": {\n    \"top\": ");
    safe_text_int(text, g_redava_stack_top);
    safe_text_put(text, ",\n    \"last_func\": ");
    safe_text_json_string(text, last_func_or("(none)"));
    safe_text_put(text, ",\n    \"frames\": [");
    // At most kRecompStackCapacity entries are listed, from index shown - 1 down to 0; a null
    // entry is written as "?".
    int shown =
        g_redava_stack_top < kRecompStackCapacity ? g_redava_stack_top : kRecompStackCapacity;
    for (int i = shown - 1; i >= 0; i--) {
        if (i != shown - 1) safe_text_char(text, ',');
        safe_text_json_string(text, g_redava_stack[i] ? g_redava_stack[i] : "?");
    }
    safe_text_put(text, "]\n  },\n");
}

// The calling thread, the only one whose stack can be read here; the others
// are left out as threads that cannot be read.
void dump_all_threads_json(SafeText *text, const PlatformFault *fault, bool in_handler) {
    char name[kNameLength];
    platform_thread_name(name, sizeof(name));
    safe_text_put(text, "  \"threads\": [\n    {\"tid\":");
    safe_text_uint(text, platform_thread_id());
    safe_text_put(text, ",\"name\":");
    safe_text_json_string(text, name);
    const struct {
        const char *key;
        uint64_t value;
    } registers[] = {{",\"rip\":", fault ? fault->rip : 0},
                     {",\"rsp\":", fault ? fault->rsp : 0},
                     {",\"rbp\":", fault ? fault->rbp : 0}};
    for (const auto &reg : registers) {
        safe_text_put(text, reg.key);
        safe_text_uint(text, reg.value);
    }
    safe_text_put(text, ",\"frames\":[");
    PlatformFrame frames[kThreadFrames];
    // Inside a handler the frames come from the handler's walker, which is given the fault;
    // otherwise the walk starts from the fault's rip, or from 0 without one.
    int count = in_handler ? platform_stack_frames_in_handler(frames, kThreadFrames, fault)
                           : platform_stack_frames(frames, kThreadFrames, fault ? fault->rip : 0);
    // The list stops at the first frame with a zero pc.
    for (int i = 0; i < count && frames[i].pc; i++) {
        safe_text_put(text, i ? ",{\"i\":" : "{\"i\":");
        safe_text_int(text, i);
        safe_text_put(text, ",\"pc\":");
        safe_text_uint(text, frames[i].pc);
        safe_text_put(text, ",\"name\":");
        safe_text_json_string(text, frames[i].name);
        // File and line are always "?" and 0.
        safe_text_put(text, ",\"file\":\"?\",\"line\":0}");
    }
    safe_text_put(text, "]}\n  ]\n");
}

// Every section before the threads ends in ",\n", so the threads array, written last, closes the
// object without a trailing comma.
void write_report(SafeText *text, const char *reason, const PlatformFault *fault, bool in_handler) {
    safe_text_put(text, "{\n  \"reason\": ");
    safe_text_json_string(text, reason ? reason : "unknown");
    safe_text_put(text, ",\n  \"timestamp\": \"");
    char timestamp[32];
    host_report_utc_timestamp(timestamp, sizeof(timestamp));
    safe_text_put(text, timestamp);
    safe_text_put(text, "\",\n");
    host_report_dump_json(text, in_handler);
    write_seh(text, fault);
    write_machine(text);
    write_recomp_stack(text);
    if (g_game_section_fn) g_game_section_fn(text);
    RedavaStackBalDumpJson(text);
    CpuUnresolvedAbandonDumpJson(text);
    CpuDispatchLogDumpJson(text);
    ppudma_dump_json(text);
    safe_text_put(text, "  \"trace_recent\": {\"disabled\": true},\n");
    safe_text_put(text, "  \"dbpb_recent\": {\"disabled\": true},\n");
    safe_text_put(text, "  \"scoped_tripwire\": {\"disabled\": true},\n");
    safe_text_put(text, "  \"px_tripwire\": {\"disabled\": true},\n");
    dump_all_threads_json(text, fault, in_handler);
    safe_text_put(text, "}\n");
}

void cannot_write(int error, bool in_handler) {
    SafeText *text = begin_message(in_handler);
    safe_text_put(text, "[post_mortem] cannot write ");
    safe_text_put(text, kReportName);
    safe_text_put(text, ": ");
    // EINVAL is the writer's refusal of a FIFO or a device.
    const char *reason = error == EINVAL ? "not a regular file" : strerrordesc_np(error);
    safe_text_put(text, reason ? reason : "unknown error");
    safe_text_char(text, '\n');
    safe_text_flush(text);
}

// Writes the report through its temporary file: opened, written, flushed to
// the disk and renamed, so an exit during the write keeps the previous one.
void dump_report(const char *reason, const PlatformFault *fault, bool in_handler) {
    if (!take_report_lock()) {
        SafeText *text = begin_message(in_handler);
        safe_text_put(text, "[post_mortem] another report is being written; none for this exit\n");
        safe_text_flush(text);
        return;
    }
    // Only the two handler reasons count as a crash; only a crash writes a minidump, and it comes
    // before the report.
    bool crashed = reason && (!strcmp(reason, "seh") || !strcmp(reason, "signal"));
    if (crashed) host_report_write_minidump(fault);
    // The facts are refreshed only on orderly paths, not inside a handler.
    if (!in_handler) host_report_refresh_facts();
    // Through the writer's rules for a player's file: a report kept as a link
    // is written where the link leads, a FIFO, a folder or a read-only file
    // under the name is left as it is.
    char *target = g_report_target[in_handler ? 1 : 0];
    char *temporary = g_report_temporary[in_handler ? 1 : 0];
    int fd = platform_save_begin_signal_safe(kReportName, 0644, target, kPlatformPathBytes,
                                             temporary, kTemporaryBytes);
    // errno here is the error left by platform_save_begin_signal_safe.
    if (fd < 0) {
        cannot_write(errno, in_handler);
        release_report_lock();
        return;
    }
    SafeText *text = &g_report_text[in_handler ? 1 : 0];
    safe_text_begin(text, fd);
    write_report(text, reason, fault, in_handler);
    // The report counts as written only when both the flush and fsync succeed.
    bool written = safe_text_flush(text) && fsync(fd) == 0;
    // errno is saved before close, which could change it.
    int error = errno;
    // A close error replaces the saved one only when everything before it succeeded, so the first
    // error is the one reported.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        // The temporary is removed so a failed write leaves the previous report in place.
        unlink(temporary);
    } else if (!platform_save_finish_signal_safe(target, temporary)) {
        written = false;
        error = errno;
    }
    if (!written) {
        cannot_write(error, in_handler);
    } else if (crashed || (!in_handler && host_report_has_fatal())) {
        const char *copy = host_report_preserve_crash_copy(kReportName);
        if (copy) {
            SafeText *message = begin_message(in_handler);
            safe_text_put(message, "[post_mortem] crash report preserved: ");
            safe_text_put(message, copy);
            safe_text_char(message, '\n');
            safe_text_flush(message);
        }
    }
    release_report_lock();
}

// 16-bit registers are printed as 4 hex digits and 8-bit ones as 2; the m, x and e flags are
// printed in decimal. The recomp stack is dumped after the line.
void put_cpu_line(SafeText *text) {
    const CpuState &cpu = g_cpu;
    const struct {
        const char *before;
        unsigned value;
        int digits;
    } fields[] = {{"  CpuState: A=", cpu.A, 4},
                  {" X=", cpu.X, 4},
                  {" Y=", cpu.Y, 4},
                  {" S=", cpu.S, 4},
                  {" D=", cpu.D, 4},
                  {" DB=", cpu.DB, 2},
                  {" PB=", cpu.PB, 2},
                  {" P=", cpu.P, 2},
                  {" m=", cpu.m, 0},
                  {" x=", cpu.x, 0},
                  {" e=", cpu.e, 0}};
    for (const auto &field : fields) {
        safe_text_put(text, field.before);
        if (field.digits)
            safe_text_hex(text, field.value, field.digits);
        else
            safe_text_uint(text, field.value);
    }
    safe_text_char(text, '\n');
    RedavaStackDumpTo(text);
}

// Adapts seh_handler to the platform's callback and drops its return value.
void on_fault(const PlatformFault *fault) {
    seh_handler(fault);
}

} // namespace

void redava_post_mortem_dump(const char *reason, const PlatformFault *fault) {
    dump_report(reason, fault, false);
}

// Passing null turns the game's section off again.
void redava_post_mortem_set_game_section(PostMortemGameSectionFn fn) {
    g_game_section_fn = fn;
}

void crash_handler(int signal) {
    SafeText *text = begin_message(true);
    safe_text_put(text, "\n*** CRASH (signal ");
    safe_text_int(text, signal);
    safe_text_put(text, ") in recomp func: ");
    safe_text_put(text, last_func_or("(unknown)"));
    safe_text_put(text, " ***\n");
    put_cpu_line(text);
    safe_text_flush(text);
    dump_report("signal", nullptr, true);
    // _exit skips atexit handlers, which would write a second "atexit" report, and skips stdio;
    // the status is 128 + signal, e.g. 139 for signal 11.
    _exit(128 + signal);
}

int seh_handler(const PlatformFault *fault) {
    SafeText *text = begin_message(true);
    safe_text_put(text, "\n*** CRASH (signal ");
    // The fault code is printed in decimal after the word "signal".
    safe_text_uint(text, (uint64_t)fault->code);
    safe_text_put(text, ") at 0x");
    safe_text_hex(text, fault->address, 1);
    safe_text_put(text, ", last recomp func: ");
    safe_text_put(text, last_func_or("(unknown)"));
    safe_text_put(text, " ***\n");
    if (fault->access != kPlatformAccessNone) {
        safe_text_put(text, "    access violation: ");
        safe_text_put(text, access_text(fault->access));
        safe_text_put(text, " at 0x");
        safe_text_hex(text, fault->fault_addr, 1);
        safe_text_char(text, '\n');
    }
    put_cpu_line(text);
    safe_text_flush(text);
    // The report comes after the message, so the console line is out even if the report cannot be
    // written.
    dump_report("seh", fault, true);
    return 1;
}

void post_mortem_atexit(void) {
    // An orderly report, with reason "atexit" and no fault.
    redava_post_mortem_dump("atexit", nullptr);
}

void post_mortem_install(void) {
    // The static flag keeps repeated installs from registering the atexit report twice; the crash
    // handlers are installed again on each call.
    static bool s_at_exit_registered;
    platform_crash_install(on_fault, crash_handler);
    if (!s_at_exit_registered) atexit(post_mortem_atexit);
    s_at_exit_registered = true;
}
