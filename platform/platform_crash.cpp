// Crash services of the platform on Linux: see platform_crash.h.
#include "platform/platform_crash.h"

#include "platform/platform_path.h"

#include <atomic>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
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

enum { kModuleLimit = 256, kModulePathSize = 512, kFrameStepLimit = 1 << 24 };

PlatformFaultHandler s_on_fault;
PlatformAbortHandler s_on_abort;
std::atomic<int> s_in_handler;
volatile sig_atomic_t s_crash_signal;
alignas(16) char s_alt_stack[kAltStackSize];

// The loaded modules as last gathered outside any handler.
struct ModuleEntry {
    uint64_t base, size;
    char path[kModulePathSize];
};
ModuleEntry s_modules[kModuleLimit];
std::atomic<int> s_module_count;
uint64_t s_program_bias; // load address of the program (position-independent)

// The program's own function symbols, from its file mapped at install time.
struct SymbolTable {
    const Elf64_Sym *symbols;
    size_t count;
    const char *strings;
    size_t strings_size;
};
SymbolTable s_symbols;

// Where the abort signal being handled interrupted the program.
PlatformFault s_abort_context;
bool s_have_abort_context;

void on_backstop(int) {
    _exit(128 + s_crash_signal);
}

// A second fault (or abort) while a handler runs ends the process at once,
// and so does a handler that is still running after the backstop's delay.
void enter_handler(int signal) {
    if (s_in_handler.fetch_add(1) != 0) _exit(128 + signal);
    s_crash_signal = signal;
    struct sigaction backstop = {};
    backstop.sa_handler = on_backstop;
    sigemptyset(&backstop.sa_mask);
    sigaction(SIGALRM, &backstop, nullptr);
    alarm(kPlatformCrashBackstopSeconds);
}

// Copies `size` bytes from `address` of this process; false (instead of a
// fault) when they cannot be read.
bool read_own_memory(uint64_t address, void *out, size_t size) {
    struct iovec local = {out, size};
    struct iovec remote = {(void *)(uintptr_t)address, size};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)size;
}

void load_symbols(void) {
    if (s_symbols.symbols) return;
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info;
    void *map = MAP_FAILED;
    if (fstat(fd, &info) == 0 && (size_t)info.st_size >= sizeof(Elf64_Ehdr))
        map = mmap(nullptr, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    size_t file_size = (size_t)info.st_size;
    const uint8_t *base = (const uint8_t *)map;
    const Elf64_Ehdr *header = (const Elf64_Ehdr *)base;
    bool fits = memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
                header->e_ident[EI_CLASS] == ELFCLASS64 &&
                header->e_shentsize == sizeof(Elf64_Shdr) && header->e_shoff < file_size &&
                header->e_shnum <= (file_size - header->e_shoff) / sizeof(Elf64_Shdr);
    if (!fits) {
        munmap(map, file_size);
        return;
    }
    const Elf64_Shdr *sections = (const Elf64_Shdr *)(base + header->e_shoff);
    const Elf64_Shdr *table = nullptr;
    for (int kind : {SHT_SYMTAB, SHT_DYNSYM}) {
        for (int i = 0; i < header->e_shnum && !table; i++)
            if (sections[i].sh_type == (Elf64_Word)kind) table = &sections[i];
        if (table) break;
    }
    if (!table || table->sh_link >= header->e_shnum) {
        munmap(map, file_size);
        return;
    }
    const Elf64_Shdr *strings = &sections[table->sh_link];
    if (table->sh_offset > file_size || table->sh_size > file_size - table->sh_offset ||
        strings->sh_offset > file_size || strings->sh_size > file_size - strings->sh_offset) {
        munmap(map, file_size);
        return;
    }
    s_symbols.strings = (const char *)(base + strings->sh_offset);
    s_symbols.strings_size = strings->sh_size;
    s_symbols.count = table->sh_size / sizeof(Elf64_Sym);
    s_symbols.symbols = (const Elf64_Sym *)(base + table->sh_offset);
    if (header->e_type != ET_DYN) s_program_bias = 0;
}

// The name of the program's function holding `pc`, or null.
const char *symbol_name(uint64_t pc) {
    if (!s_symbols.symbols || pc < s_program_bias) return nullptr;
    uint64_t address = pc - s_program_bias;
    for (size_t i = 0; i < s_symbols.count; i++) {
        const Elf64_Sym &symbol = s_symbols.symbols[i];
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_size == 0) continue;
        if (address < symbol.st_value || address - symbol.st_value >= symbol.st_size) continue;
        if (symbol.st_name >= s_symbols.strings_size) return nullptr;
        return s_symbols.strings + symbol.st_name;
    }
    return nullptr;
}

void copy_name(char *out, size_t size, const char *name) {
    size_t i = 0;
    for (; name && name[i] && i + 1 < size; i++) out[i] = name[i];
    out[i] = 0;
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

void on_abort_signal(int signal, siginfo_t *, void *raw_context) {
    enter_handler(signal);
    if (raw_context) {
        read_context((const ucontext_t *)raw_context, &s_abort_context);
        s_have_abort_context = true;
    }
    if (s_on_abort) s_on_abort(signal);
    _exit(128 + signal);
}

void install_alt_stack(void) {
    stack_t stack = {};
    stack.ss_sp = s_alt_stack;
    stack.ss_size = sizeof(s_alt_stack);
    sigaltstack(&stack, nullptr);
}

int gather_module(struct dl_phdr_info *info, size_t, void *data) {
    int *count = (int *)data;
    if (*count >= kModuleLimit) return 1;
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
    if (!path || !*path) {
        if (*count == 0) s_program_bias = info->dlpi_addr;
        path = platform_exe_path(own_path, sizeof(own_path)) ? own_path : "";
    }
    ModuleEntry &entry = s_modules[*count];
    entry.base = low;
    entry.size = high - low;
    copy_name(entry.path, sizeof(entry.path), path);
    (*count)++;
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
    platform_modules_refresh();
    load_symbols();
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
        action.sa_sigaction = on_abort_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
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

void platform_modules_refresh(void) {
    int count = 0;
    dl_iterate_phdr(gather_module, &count);
    s_module_count = count;
}

void platform_modules(PlatformModuleVisitor visit, void *context, int limit) {
    int count = s_module_count;
    for (int i = 0; i < count && i < limit; i++)
        visit(context, s_modules[i].base, s_modules[i].size, s_modules[i].path);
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

int platform_stack_frames_in_handler(PlatformFrame *frames, int max, const PlatformFault *fault) {
    uint64_t pc, fp;
    if (!fault && s_have_abort_context) fault = &s_abort_context;
    if (fault) {
        pc = fault->rip;
        fp = fault->rbp;
    } else {
        // This function keeps a frame pointer (it asks for its own frame):
        // its caller's return address lies right above it.
        fp = (uint64_t)(uintptr_t)__builtin_frame_address(0);
        pc = 0;
    }
    int count = 0;
    if (pc && count < max) frames[count++].pc = pc;
    // The frame pointer chain: [fp] holds the caller's frame pointer and
    // [fp + 8] the return address. Code built without frame pointers breaks
    // the chain; every step is checked and read without faulting.
    while (count < max && fp && (fp & 7) == 0) {
        uint64_t pair[2];
        if (!read_own_memory(fp, pair, sizeof(pair)) || pair[1] == 0) break;
        frames[count++].pc = pair[1];
        if (pair[0] <= fp || pair[0] - fp > (uint64_t)kFrameStepLimit) break;
        fp = pair[0];
    }
    for (int i = 0; i < count; i++) {
        const char *name = symbol_name(frames[i].pc);
        copy_name(frames[i].name, sizeof(frames[i].name), name ? name : "?");
    }
    return count;
}
