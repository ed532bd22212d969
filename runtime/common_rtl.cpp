// Game registration and machine bring-up: the runtime's globals, SnesInit,
// RtlReset and the hooks the runtime installs on the console.
#include "runtime/common_rtl.h"

#include "console/audio_trace.h"
#include "console/cart.h"
#include "console/cart_load.h"
#include "console/cpu_regs.h"
#include "console/dma.h"
#include "console/msu1.h"
#include "console/ppu.h"
#include "host/desktop_host.h"
#include "host/host_main.h"
#include "mods/mod_audio.h"
#include "runtime/apu_sync.h"
#include "runtime/audio_lock.h"
#include "runtime/audio_render.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/program_module.h"
#include "runtime/register_io.h"
#include "runtime/sha256.h"
#include "runtime/state_snapshot.h"
#include "runtime/tier2_capture.h"
#include "runtime/tier2_coverage.h"
#include "runtime/wram_log.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Set by RtlRegisterGame; every handle below is set by SnesInit and then kept for the process.
const RtlGameInfo *g_rtl_game_info;
Snes *g_snes;
CpuRegs *g_snes_cpu;
Ppu *g_ppu;
Dma *g_dma;
uint8_t *g_rom;
uint8_t *g_sram;
uint32_t g_sram_size;
// The same bytes are given to snes_init and cpu_state_init, so the console and the CPU record read
// and write one work RAM.
uint8_t g_ram[kSnesWramSize];

namespace {

// Guards atexit so that repeated SnesInit calls register the coverage manifest writer only once.
bool capture_exit_registered;

// Indexed by cartridge type.
const char *const kMapperNames[] = {
    "unknown", "lorom", "hirom", "superfx", "cx4", "dsp1", "dsp1_hirom", "sa1", "sdd1",
};

// Forwards each console work RAM write to the WRAM log; the last argument is not used.
void note_console_wram_write(uint32_t offset, uint8_t value, const char *tag, uint8_t) {
    wlog_addr_note_direct(offset, value, tag);
}

// Puts the runtime's pacing back to the start of a session at the CPU's
// current master clock. A machine reset also tells the host that the state
// changed.
void reset_host_pacing(bool advance_state_generation) {
    // The frame timeline and the APU catch-up restart from the same master clock, so both agree
    // where the new frame starts.
    uint64_t master = g_cpu.master_clock;
    rtl_frame_timeline_reset(master);
    rtl_apu_catchup_reset(master);
    if (advance_state_generation) rtl_state_generation_advance();
    snes_mod_audio_stop_all();
    snes_refresh_state_set(0, master);
}

// calloc zeroes the block, so a machine built without a ROM starts with 2,048 cleared bytes of
// battery RAM.
void give_cartridge_empty_battery_ram(Cart *cart, uint32_t size) {
    uint8_t *ram = (uint8_t *)calloc(1, size);
    if (!ram) Die("SnesInit: out of memory for battery RAM");
    cart->ram = ram;
    cart->ramSize = size;
}

// Each of the 32 digest bytes becomes two lowercase hex digits; snprintf with size 3 writes two
// characters plus a terminator, so the last byte ends the string at hex[64].
void format_rom_digest(char hex[65]) {
    uint8_t digest[32] = {};
    sha256_compute(g_rom, g_snes->cart->romSize, digest);
    for (int i = 0; i < 32; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
}

// Hooks coverage capture to the dispatcher and to the manifest writer, then clears the coverage
// counts for the newly loaded ROM.
void wire_coverage_capture(void) {
    tier2_capture_set_entry_probe(cpu_dispatch_entry_reason);
    tier2_capture_set_checkpoint_hook(rtl_write_tier2_coverage_manifest);
    if (!capture_exit_registered) {
        capture_exit_registered = true;
        atexit(rtl_write_tier2_coverage_manifest);
    }
    Tier2CoverageReset();
}

// The coverage identity: the ROM digest with the active program module, or
// the one registered as "main", or none.
void set_coverage_identity(void) {
    char hex[65];
    format_rom_digest(hex);
    const char *mapper = rtl_cart_mapper_name(g_snes->cart->type);
    const SnesProgramModule *module = snes_program_module_active();
    if (!module) module = snes_program_module_find("main");
    if (module) {
        tier2_capture_set_identity(hex, module->id, module->program_digest, mapper);
        tier2_capture_set_build_digest(module->generation_digest);
    } else {
        tier2_capture_set_identity(hex, "main", "", mapper);
        tier2_capture_set_build_digest("");
    }
}

void call_game_init(void) {
    if (g_rtl_game_info && g_rtl_game_info->init) g_rtl_game_info->init();
}

} // namespace

void RtlRegisterGame(const RtlGameInfo *info) {
    g_rtl_game_info = info;
    tier2_capture_set_default_enabled(info && info->coverage_default);
    msu1_init();
}

// Hooks are installed before any ROM is loaded, so DMA charges and WRAM writes made during loading
// and reset are already routed to the runtime.
Snes *SnesInit(const uint8_t *data, int size) {
    g_snes = snes_init(g_ram);
    if (!g_snes) Die("SnesInit: out of memory creating the console");
    snes_set_master_clock_charge_hook(rtl_snes_charge_master_cycles);
    snes_set_wram_write_log_hook(note_console_wram_write);
    cpu_state_init(&g_cpu, g_ram);
    cart_set_master_clock_source(g_snes->cart, &g_cpu.coproc_clock);
    g_snes_cpu = g_snes->cpu;
    g_dma = g_snes->dma;
    g_ppu = g_snes->ppu;
    audio_trace_set_beam_probe(snes_beam_probe_for_audio_trace);

    // With no ROM, only the PPU and DMA are reset: the console reset, host pacing and native mode
    // are skipped.
    if (size == 0) {
        give_cartridge_empty_battery_ram(g_snes->cart, kRtlNoRomBatteryRamSize);
        call_game_init();
        ppu_reset(g_ppu);
        dma_reset(g_dma);
    } else {
        // A rejected image returns before g_sram is set, so the battery RAM handles keep their
        // earlier values.
        if (!snes_loadRom(g_snes, data, size)) return nullptr;
        g_rom = g_snes->cart->rom;
        wire_coverage_capture();
        set_coverage_identity();
        call_game_init();
        // The game's init runs before the console reset. The console's master clock is then copied
        // from the CPU record, so the two clocks start equal.
        snes_reset(g_snes, true);
        reset_host_pacing(false);
        g_snes->masterClock = g_cpu.master_clock;
        SnesEnterNativeMode();
    }
    // Both paths take battery RAM from the cartridge, including the empty block given when there
    // is no ROM.
    g_sram = g_snes->cart->ram;
    g_sram_size = g_snes->cart->ramSize;
    return g_snes;
}

void RtlReset(int flags) {
    reset_host_pacing(true);
    snes_reset(g_snes, true);
    g_snes->masterClock = g_cpu.master_clock;
    SnesEnterNativeMode();
    ppu_reset(g_ppu);
    // Battery RAM is zeroed unless flag bit 0 is set.
    if (!(flags & kRtlResetKeepBatteryRam) && g_sram_size) memset(g_sram, 0, g_sram_size);
    // The audio output and the SPC player are reset under the APU lock, because the audio thread
    // touches that state only while holding it.
    RtlApuLock();
    rtl_audio_reset_output();
    if (g_spc_player && g_spc_player->reset) g_spc_player->reset(g_spc_player);
    RtlApuUnlock();
    if (g_rtl_game_info && g_rtl_game_info->reset) g_rtl_game_info->reset();
}

void SnesEnterNativeMode(void) {
    CpuRegs *regs = g_snes_cpu;
    regs->e = 0;
    // The stack pointer is placed at the top of page 1. I=1 masks IRQs, and clear xf and mf make
    // the index and accumulator registers 16 bits wide.
    regs->sp = 0x01FF;
    regs->dp = 0;
    regs->i = 1;
    regs->d = 0;
    regs->xf = 0;
    regs->mf = 0;
}

const char *rtl_game_title(void) {
    if (!g_rtl_game_info || !g_rtl_game_info->id) return "unknown";
    return g_rtl_game_info->id;
}

void rtl_write_tier2_coverage_manifest(void) {
    Tier2CoverageWriteDefaultManifest(rtl_game_title());
}

// DMA time is charged to the CPU's master clock, and the console is then synced to that clock.
void rtl_snes_charge_master_cycles(Snes *snes, uint64_t clocks) {
    g_cpu.master_clock += clocks;
    snes_sync_master_clock(snes, g_cpu.master_clock);
}

// Without a console, both positions are reported as 0.
int snes_beam_probe_for_audio_trace(int *line_out, int *h_out) {
    int line = g_snes ? g_snes->vPos : 0;
    int h = g_snes ? g_snes->hPos : 0;
    *line_out = line;
    *h_out = h;
    return h;
}

const char *rtl_cart_mapper_name(int type) {
    // For example, type 9 or -1 falls outside the nine names and gives "unknown".
    if (type < 0 || type >= (int)(sizeof(kMapperNames) / sizeof(kMapperNames[0]))) return "unknown";
    return kMapperNames[type];
}
