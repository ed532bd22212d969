// Work-RAM write logs: the scoped log and the address-window log with its
// halt watch. See wram_log.h.
#include "runtime/wram_log.h"

#include "console/cart.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/recomp_stack.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Set only by wlog_scope_enter and cleared when a scope closes or the limit is reached.
bool g_wlog_active;
int g_wlog_addr_enabled = -1;
void (*g_interp_recent_dump_hook)(int n, FILE *file);

namespace {

constexpr int kDefaultMaxScopes = 3;
constexpr int kDefaultAddressCap = 2000000;
constexpr int kHaltDumpSteps = 512;
constexpr int kHaltExitCode = 42;

// ---------------------------------------------------------------- scoped log

FILE *g_wlog_fp;
// Makes the environment be read once, even when no file was named.
bool g_wlog_inited;
bool g_wlog_configured;
int g_wlog_max_calls = kDefaultMaxScopes;
// Counts only scopes that wrote, each added at exit. It also numbers the CALL and EXIT lines.
int g_wlog_calls;
bool g_wlog_scope_open;
// The CALL line is held back until the first write, so scopes that never write leave no lines and
// do not count.
bool g_wlog_scope_wrote;
char g_wlog_tag[80];
// Entry registers are saved for the held-back CALL line.
uint16_t g_wlog_eA, g_wlog_eX, g_wlog_eY;
uint8_t g_wlog_eM, g_wlog_eXf, g_wlog_eDB, g_wlog_ePB;

void wlog_init(void) {
    if (g_wlog_inited) return;
    g_wlog_inited = true;
    const char *path = getenv("QUARNEL_WLOG");
    if (path && path[0]) g_wlog_fp = fopen(path, "w");
    g_wlog_configured = g_wlog_fp != nullptr;
    const char *limit = getenv("QUARNEL_WLOG_MAXCALLS");
    // A value that atoi reads as 0 or less lets no scope be logged.
    if (limit && limit[0]) g_wlog_max_calls = atoi(limit);
}

// ---------------------------------------------------------------- address log

uint16_t g_wlog_addr_lo = 0xFFFF, g_wlog_addr_hi = 0;
FILE *g_wlog_addr_fp;
int g_wlog_addr_cap = kDefaultAddressCap;
int g_wlog_addr_n;
bool g_wlog_addr_state;
// -1 turns the halt watch off.
int g_wlog_halt_off = -1;
unsigned g_wlog_halt_min;

bool in_window(uint16_t address) {
    return address >= g_wlog_addr_lo && address <= g_wlog_addr_hi;
}

// A byte of bank $00 for the snapshot, read without touching the bus: work
// RAM and ROM directly, anything else (registers, open bus) as 0.
uint8_t snapshot_byte(uint16_t address) {
    // Below $2000, g_ram is read directly. Registers from $2000 to $7FFF read as 0 and are never
    // accessed, so logging has no bus side effects.
    if (address < 0x2000) return g_ram[address];
    Cart *cart = g_snes ? g_snes->cart : nullptr;
    if (address < 0x8000 || !cart) return 0;
    const uint8_t *byte = cart_getRomPtr(cart, 0, address);
    return byte ? *byte : 0;
}

unsigned dp_byte(uint16_t offset) {
    // The direct-page address wraps at 16 bits. For example, D = $FFF0 with offset $20 reads
    // $0010.
    return snapshot_byte((uint16_t)(g_cpu.D + offset));
}

unsigned dp_word(uint16_t offset) {
    return dp_byte(offset) | dp_byte((uint16_t)(offset + 1)) << 8;
}

void write_snapshot(FILE *file) {
    const CpuState &c = g_cpu;
    // p34 prints the byte at $36 followed by the word at $34, as one 24-bit value.
    fprintf(file,
            " A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X M=%u Xf=%u IPC=%06X p34=%02X%04X "
            "p38=%04X p3C=%04X p3E=%04X p42=%02X p46=%02X p4A=%02X p4E=%02X p52=%02X p53=%02X "
            "p54=%04X p56=%02X p57=%02X",
            c.A, c.X, c.Y, c.S, c.D, c.DB, c.m & 1u, c.x & 1u, g_interp_wlog_pc24, dp_byte(0x36),
            dp_word(0x34), dp_word(0x38), dp_word(0x3C), dp_word(0x3E), dp_byte(0x42),
            dp_byte(0x46), dp_byte(0x4A), dp_byte(0x4E), dp_byte(0x52), dp_byte(0x53),
            dp_word(0x54), dp_byte(0x56), dp_byte(0x57));
}

// The work-RAM offset a write lands on, or -1 outside work RAM.
long wram_offset_of(uint8_t bank, uint16_t address) {
    // Banks $7E and $7F cover offsets 0 to $1FFFF. Banks with bit 6 clear mirror the first $2000
    // bytes, so $80:1234 gives $1234 and $40:1234 gives -1.
    if (bank == 0x7E) return address;
    if (bank == 0x7F) return 0x10000L + address;
    if ((bank & 0x40) == 0 && address < 0x2000) return address;
    return -1;
}

void halt_watch(uint8_t bank, uint16_t address, uint16_t value, int width) {
    long offset = wram_offset_of(bank, address);
    if (offset < 0) return;
    unsigned byte;
    // A word write covers two bytes. For example, with the watched offset at $0101, a word $ABCD
    // written at $0100 is checked as $AB.
    if (offset == g_wlog_halt_off)
        byte = value & 0xFF;
    else if (width == 2 && offset + 1 == g_wlog_halt_off)
        byte = value >> 8;
    else
        return;
    // A minimum of 0 halts on any write to the byte.
    if (byte < g_wlog_halt_min) return;
    fprintf(stderr,
            "[wlog_addr] HALT: write of %02X to g_ram[%04lX] at frame=%d func=%s IPC=%06X -- "
            "exiting for post-mortem\n",
            byte, (long)g_wlog_halt_off, (int)snes_frame_counter,
            g_last_redava_func ? g_last_redava_func : "?", g_interp_wlog_pc24);
    if (g_interp_recent_dump_hook) g_interp_recent_dump_hook(kHaltDumpSteps, stderr);
    // Flushes every stream, including the scoped log, before exit.
    fflush(nullptr);
    exit(kHaltExitCode);
}

void count_and_note(uint8_t bank, uint16_t address, uint16_t value, int width, const char *via) {
    // The count stops at the cap: one that went on would wrap round and
    // start the log (and its halt watch) again.
    if (g_wlog_addr_n >= g_wlog_addr_cap) return;
    g_wlog_addr_n++;
    wlog_addr_note_via(bank, address, value, width, via);
}

} // namespace

// ---------------------------------------------------------------- scoped log

int wlog_scope_available(void) {
    wlog_init();
    return g_wlog_configured && g_wlog_calls < g_wlog_max_calls ? 1 : 0;
}

void wlog_scope_enter(const char *tag) {
    wlog_init();
    if (!g_wlog_fp) return;
    // Past the limit, the active flag is cleared so writes made in this scope go unlogged.
    if (g_wlog_calls >= g_wlog_max_calls) {
        g_wlog_active = false;
        return;
    }
    g_wlog_eA = g_cpu.A;
    g_wlog_eX = g_cpu.X;
    g_wlog_eY = g_cpu.Y;
    g_wlog_eM = g_cpu.m & 1;
    g_wlog_eXf = g_cpu.x & 1;
    g_wlog_eDB = g_cpu.DB;
    g_wlog_ePB = g_cpu.PB;
    snprintf(g_wlog_tag, sizeof(g_wlog_tag), "%s", tag ? tag : "");
    g_wlog_scope_open = true;
    g_wlog_scope_wrote = false;
    g_wlog_active = true;
}

void wlog_scope_exit(void) {
    if (!g_wlog_scope_open) return;
    g_wlog_scope_open = false;
    g_wlog_active = false;
    // A scope without writes adds no EXIT line and does not count toward the limit.
    if (!g_wlog_scope_wrote || !g_wlog_fp) return;
    const CpuState &c = g_cpu;
    fprintf(g_wlog_fp, "# EXIT %d A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X\n", g_wlog_calls, c.A,
            c.X, c.Y, c.m & 1, c.x & 1, c.DB);
    g_wlog_calls++;
    fflush(g_wlog_fp);
}

void wlog_scope_note_write(uint8_t bank, uint16_t address, uint16_t value, int width) {
    if (!g_wlog_active || !g_wlog_fp) return;
    if (!g_wlog_scope_wrote) {
        g_wlog_scope_wrote = true;
        fprintf(g_wlog_fp, "# CALL %d %s A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X PB=%02X\n",
                g_wlog_calls, g_wlog_tag, g_wlog_eA, g_wlog_eX, g_wlog_eY, g_wlog_eM, g_wlog_eXf,
                g_wlog_eDB, g_wlog_ePB);
    }
    // Prints width * 2 hex digits. A byte write keeps only its low byte.
    fprintf(g_wlog_fp, "%02X:%04X=%0*X w%d\n", bank, address, width * 2,
            width == 1 ? value & 0xFF : value, width);
}

// ---------------------------------------------------------------- address log

void wlog_addr_lazy(void) {
    // Set first, so any early return leaves the log off rather than unconfigured.
    g_wlog_addr_enabled = 0;
    const char *spec = getenv("QUARNEL_WLOG_ADDR");
    if (!spec || !spec[0]) return;
    unsigned lo = 0, hi = 0;
    char path[512] = "";
    // Hex bounds and a path of up to 511 characters, which may contain colons. The bounds are kept
    // even when the file fails to open, but the log stays off.
    if (sscanf(spec, "%x:%x:%511[^\n]", &lo, &hi, path) == 3 && path[0]) {
        g_wlog_addr_lo = (uint16_t)lo;
        g_wlog_addr_hi = (uint16_t)hi;
        g_wlog_addr_fp = fopen(path, "w");
        if (g_wlog_addr_fp) setvbuf(g_wlog_addr_fp, nullptr, _IONBF, 0);
        g_wlog_addr_enabled = g_wlog_addr_fp ? 1 : 0;
    }
    const char *cap = getenv("QUARNEL_WLOG_ADDR_CAP");
    // strtol base 0 accepts a 0x prefix.
    if (cap && cap[0]) g_wlog_addr_cap = (int)strtol(cap, nullptr, 0);
    g_wlog_addr_state = getenv("QUARNEL_WLOG_STATE") != nullptr;
    const char *halt = getenv("QUARNEL_WLOG_ADDR_HALT");
    unsigned off = 0, least = 0;
    if (halt && sscanf(halt, "%x:%x", &off, &least) == 2) {
        g_wlog_halt_off = (int)off;
        g_wlog_halt_min = least;
    }
}

void wlog_addr_note_via(uint8_t bank, uint16_t address, uint16_t value, int width,
                        const char *via) {
    // Without the address-log file, the halt watch never runs either.
    if (!g_wlog_addr_fp) return;
    fprintf(g_wlog_addr_fp, "f%-6d %02X:%04X=%0*X w%d %s%s%s", (int)snes_frame_counter, bank,
            address, width * 2, width == 1 ? value & 0xFF : value, width,
            g_last_redava_func ? g_last_redava_func : "?", via ? " via=" : "", via ? via : "");
    if (g_wlog_addr_state) write_snapshot(g_wlog_addr_fp);
    fputc('\n', g_wlog_addr_fp);
    if (g_wlog_halt_off >= 0) halt_watch(bank, address, value, width);
}

void wlog_addr_note_cpu_write(uint8_t bank, uint16_t address, uint16_t value, int width) {
    // Only the 16-bit address is compared, so a window matches in every bank.
    if (g_wlog_addr_enabled <= 0 || !in_window(address)) return;
    count_and_note(bank, address, value, width, nullptr);
}

int wlog_addr_note_direct(uint32_t offset, uint8_t value, const char *via) {
    // For example, offset $1ABCD is logged as 7F:ABCD. The bank answer is returned whether or not
    // the log is on.
    int high_bank = offset >= 0x10000 ? 1 : 0;
    if (g_wlog_addr_enabled > 0 && in_window((uint16_t)offset)) {
        count_and_note(high_bank ? 0x7F : 0x7E, (uint16_t)offset, value, 1, via);
    }
    return high_bank;
}
