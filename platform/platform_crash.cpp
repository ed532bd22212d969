// Crash services of the platform on Linux: see platform_crash.h.
#include "platform/platform_crash.h"

#include "platform/platform_path.h"

#include <atomic>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// Room for the handlers on the alternate stack: the report is written from
// there, through stdio, so it gets more than the usual minimum.
constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

PlatformFaultHandler s_on_fault;
PlatformAbortHandler s_on_abort;
std::atomic<int> s_in_handler;
alignas(16) char s_alt_stack[kAltStackSize];

// A second fault (or abort) while a handler runs ends the process at once.
void enter_handler(int signal) {
    if (s_in_handler.fetch_add(1) != 0) _exit(128 + signal);
}

void read_context(const ucontext_t *context, PlatformFault *fault) {
#if defined(__x86_64__)
    const greg_t *regs = context->uc_mcontext.gregs;
    fault->rip = (uint64_t)regs[REG_RIP];
    fault->rsp = (uint64_t)regs[REG_RSP];
    fault->rbp = (uint64_t)regs[REG_RBP];
#else
    (void)context;
#endif
    fault->address = fault->rip;
}

int segv_access(const ucontext_t *context, const PlatformFault &fault) {
    if (fault.fault_addr == fault.address && fault.address != 0) return kPlatformAccessExecute;
#if defined(__x86_64__)
    // The page-fault error code: bit 1 set for a write, bit 4 for a fetch.
    greg_t error = context->uc_mcontext.gregs[REG_ERR];
    if (error & 16) return kPlatformAccessExecute;
    return (error & 2) ? kPlatformAccessWrite : kPlatformAccessRead;
#else
    (void)context;
    return kPlatformAccessRead;
#endif
}

void on_fault_signal(int signal, siginfo_t *info, void *raw_context) {
    enter_handler(signal);
    PlatformFault fault = {};
    fault.code = signal;
    fault.access = kPlatformAccessNone;
    const ucontext_t *context = (const ucontext_t *)raw_context;
    if (context) read_context(context, &fault);
    if (signal == SIGSEGV) {
        fault.fault_addr = (uint64_t)(uintptr_t)info->si_addr;
        fault.access = context ? segv_access(context, fault) : kPlatformAccessRead;
    }
    if (s_on_fault) s_on_fault(&fault);
    // End as the system ends a process with this fault. (The handlers run
    // with their signal unblocked, so that a second fault reaches the guard
    // above instead of ending the process by the system's default action.)
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

void on_abort_signal(int signal) {
    enter_handler(signal);
    if (s_on_abort) s_on_abort(signal);
    _exit(128 + signal);
}

void install_alt_stack(void) {
    stack_t stack = {};
    stack.ss_sp = s_alt_stack;
    stack.ss_size = sizeof(s_alt_stack);
    sigaltstack(&stack, nullptr);
}

struct ModuleWalk {
    PlatformModuleVisitor visit;
    void *context;
    int limit, count;
};

int visit_module(struct dl_phdr_info *info, size_t, void *data) {
    ModuleWalk *walk = (ModuleWalk *)data;
    if (walk->count >= walk->limit) return 1;
    uint64_t low = UINT64_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        uint64_t start = info->dlpi_addr + segment.p_vaddr;
        if (start < low) low = start;
        if (start + segment.p_memsz > high) high = start + segment.p_memsz;
    }
    if (low == UINT64_MAX) return 0;
    char own_path[1024];
    const char *path = info->dlpi_name;
    if (!path || !*path) path = platform_exe_path(own_path, sizeof(own_path)) ? own_path : "";
    walk->visit(walk->context, low, high - low, path);
    walk->count++;
    return 0;
}

void read_cpu_brand(char *out, size_t size) {
    out[0] = 0;
#if defined(__x86_64__)
    unsigned regs[12];
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u) return;
    for (unsigned leaf = 0; leaf < 3; leaf++)
        __get_cpuid(0x80000002u + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                    &regs[leaf * 4 + 3]);
    char brand[49];
    memcpy(brand, regs, 48);
    brand[48] = 0;
    const char *start = brand;
    while (*start == ' ') start++;
    snprintf(out, size, "%s", start);
#else
    (void)size;
#endif
}

} // namespace

void platform_crash_warm_up(void) {
    void *frames[4];
    backtrace(frames, 4);
}

void platform_crash_install(PlatformFaultHandler on_fault, PlatformAbortHandler on_abort) {
    s_on_fault = on_fault;
    s_on_abort = on_abort;
    platform_crash_warm_up();
    install_alt_stack();
    if (on_fault) {
        struct sigaction action = {};
        action.sa_sigaction = on_fault_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int signal : kFaultSignals) sigaction(signal, &action, nullptr);
    }
    if (on_abort) {
        struct sigaction action = {};
        action.sa_handler = on_abort_signal;
        action.sa_flags = SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGABRT, &action, nullptr);
    }
}

// The store is kept (the pointer is read through a volatile) and is not
// turned into a sanitizer report, so the fault is a plain SIGSEGV write at 0.
__attribute__((no_sanitize("address", "undefined"))) void platform_crash_null_write(void) {
    static int *volatile s_target = nullptr;
    *(volatile int *)s_target = 0;
}

uint32_t platform_exe_timestamp(void) {
    char path[1024];
    struct stat info;
    if (!platform_exe_path(path, sizeof(path)) || stat(path, &info) != 0) return 0;
    return (uint32_t)info.st_mtime;
}

void platform_os_info(PlatformOsInfo *info) {
    *info = {};
    struct utsname name;
    if (uname(&name) == 0)
        sscanf(name.release, "%u.%u.%u", &info->version[0], &info->version[1], &info->version[2]);
#if defined(__x86_64__)
    info->arch = 9;
#elif defined(__aarch64__)
    info->arch = 12;
#endif
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    info->cpus = cpus > 0 ? (unsigned long)cpus : 0;
    read_cpu_brand(info->cpu_brand, sizeof(info->cpu_brand));
    struct sysinfo memory;
    if (sysinfo(&memory) == 0) {
        info->ram_total_mb = ((unsigned long long)memory.totalram * memory.mem_unit) >> 20;
        info->ram_avail_mb = ((unsigned long long)memory.freeram * memory.mem_unit) >> 20;
    }
}

void platform_modules(PlatformModuleVisitor visit, void *context, int limit) {
    ModuleWalk walk = {visit, context, limit, 0};
    dl_iterate_phdr(visit_module, &walk);
}

unsigned long platform_thread_id(void) {
    return (unsigned long)gettid();
}

void platform_thread_name(char *out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    if (pthread_getname_np(pthread_self(), out, size) != 0) out[0] = 0;
}

int platform_stack_frames(PlatformFrame *frames, int max, uint64_t from_pc) {
    enum { kWalkLimit = 64 };
    void *pcs[kWalkLimit];
    int count = backtrace(pcs, kWalkLimit);
    int start = 0;
    for (int i = 0; i < count && from_pc; i++) {
        if ((uint64_t)(uintptr_t)pcs[i] == from_pc) {
            start = i;
            break;
        }
    }
    int written = 0;
    for (int i = start; i < count && written < max; i++) {
        PlatformFrame *frame = &frames[written++];
        frame->pc = (uint64_t)(uintptr_t)pcs[i];
        Dl_info symbol;
        const char *name = dladdr(pcs[i], &symbol) && symbol.dli_sname ? symbol.dli_sname : "?";
        snprintf(frame->name, sizeof(frame->name), "%s", name);
    }
    return written;
}
