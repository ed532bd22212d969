// Crash services of the platform: the fatal-signal handlers the crash report
// hangs on, and what a report can learn about the process and the machine.
//
// These stand in for the crash services the program was designed against (an
// unhandled-exception filter, thread contexts with stack walks and symbol
// lookup, minidumps). On this system:
// - SIGSEGV, SIGBUS, SIGILL and SIGFPE are caught with sigaction on an
//   alternate signal stack (so a stack overflow still reports); the fault is
//   described by a `PlatformFault` read from the signal context. SIGABRT gets
//   a plain handler. A second fault while a handler runs ends the process at
//   once with _exit(128 + signal).
// - After the fault handler the default action is restored and the signal
//   raised again, so the process ends as the system ends it.
// - A handler cannot hang the process: entering one arms a backstop alarm
//   that ends the process with _exit(128 + signal) when the handler has not
//   finished kPlatformCrashBackstopSeconds later.
// - The only thread whose stack can be read is the calling one. Outside a
//   handler its frames come from the C library's backtrace, named through
//   dladdr. Inside one only async-signal-safe means are used: the frame
//   pointer chain from the signal context, each step read through a system
//   call that fails instead of faulting, and names from the program's own
//   symbol table, mapped at install time. Frames in shared libraries are
//   unnamed there. There is no minidump; the system's core dump, when the
//   user enabled one, is left to the system.
// - The module list is gathered outside the handlers (at install time and
//   whenever platform_modules_refresh is called) and only read in them.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum PlatformFaultAccess {
    kPlatformAccessNone = -1, // not a memory-access fault
    kPlatformAccessRead = 0,
    kPlatformAccessWrite = 1,
    kPlatformAccessExecute = 8,
};

// A fatal signal as the report describes it.
struct PlatformFault {
    int code;            // the signal number
    uint64_t address;    // the faulting instruction (0 when unknown)
    int access;          // PlatformFaultAccess; set for SIGSEGV only
    uint64_t fault_addr; // the address that could not be accessed (si_addr)
    uint64_t rip, rsp, rbp;
};

enum { kPlatformCrashBackstopSeconds = 4 };

typedef void (*PlatformFaultHandler)(const PlatformFault *fault);
typedef void (*PlatformAbortHandler)(int signal);

// Installs `on_fault` for SIGSEGV, SIGBUS, SIGILL and SIGFPE and `on_abort`
// for SIGABRT (either may be null to leave that signal alone). `on_abort` is
// expected not to return. Calls backtrace once so that the unwinder is loaded
// before any crash.
void platform_crash_install(PlatformFaultHandler on_fault, PlatformAbortHandler on_abort);

// Loads the unwinder the crash path uses, outside any handler.
void platform_crash_warm_up(void);

// Stores through a null pointer: a SIGSEGV write at address 0.
void platform_crash_null_write(void);

// The executable file's modification time in seconds since 1970; 0 when
// unavailable.
uint32_t platform_exe_timestamp(void);

struct PlatformOsInfo {
    unsigned version[3]; // kernel release numbers (0.0.0 when unknown)
    unsigned arch;       // 9 for x86-64, 12 for 64-bit ARM, 0 otherwise
    unsigned long cpus;
    char cpu_brand[128]; // empty when the processor does not tell
    unsigned long long ram_total_mb, ram_avail_mb;
};
void platform_os_info(PlatformOsInfo *info);

// Gathers the list of loaded modules again (outside any handler; call it
// after libraries were loaded). Installing the handlers gathers it first.
void platform_modules_refresh(void);
// Calls `visit` for each module of the last gathered list (at most `limit`,
// safe in a handler): the lowest loaded address, the extent of its loaded
// segments and its path (the program's own path for the unnamed main entry).
typedef void (*PlatformModuleVisitor)(void *context, uint64_t base, uint64_t size,
                                      const char *path);
void platform_modules(PlatformModuleVisitor visit, void *context, int limit);

struct PlatformFrame {
    uint64_t pc;
    char name[256]; // "?" when unknown
};
// The calling thread's id and name (empty when it has none).
unsigned long platform_thread_id(void);
void platform_thread_name(char *out, size_t size);
// Up to `max` frames of the calling thread's stack. When `from_pc` is found
// among them the walk starts there, so the handler's own frames are left out.
// Not for signal handlers.
int platform_stack_frames(PlatformFrame *frames, int max, uint64_t from_pc);
// The same inside a signal handler: the frames from `fault`'s registers, or
// (null) from the interrupted code of the abort signal being handled, else
// from the caller.
int platform_stack_frames_in_handler(PlatformFrame *frames, int max, const PlatformFault *fault);
