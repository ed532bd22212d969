// The runtime's front door: a game describes itself with an RtlGameInfo and
// registers it; SnesInit builds the machine (console, main CPU record,
// cartridge, coverage identity) and resets it into native mode; RtlRunFrame
// advances the machine by one frame; RtlReset puts it back to power-on state.
//
// Also here: the runtime's global handles on the machine, the controller
// entry points and the frame timeline that maps master clocks within a frame
// to the APU's guest clock (17,088 APU cycles per 357,368 master clocks).
//
// Main (emulation) thread only.
#pragma once

#include "console/snes.h"

#include <stddef.h>
#include <stdint.h>

struct CpuRegs;
struct Ppu;
struct Dma;
struct RtlStateStream;

// A game's hooks; every hook is optional (a null hook is skipped).
struct RtlGameInfo {
    const char *id; // coverage title, slot-name fallback
    void (*init)(void);
    void (*run_frame)(void);
    void (*draw_ppu_frame)(void);
    const void *reserved;
    const char *save_prefix;
    void (*save_extension)(RtlStateStream *stream);
    void (*load_extension)(RtlStateStream *stream, uint32_t version);
    void (*after_load)(uint32_t version);
    void (*prepare_reset)(void);
    void (*reset)(void);
    uint32_t coverage_default; // nonzero: coverage capture defaults to on
    uint32_t min_snapshot_version;
    size_t (*exec_state_bound)(void);
    size_t (*exec_state_save)(void *destination, size_t capacity); // 0: failure
    bool (*exec_state_load)(const void *source, size_t length);
    const char *(*snapshot_identity)(void);
    bool (*snapshot_accept)(const void *payload, size_t length, int guard_result,
                            const RtlGameInfo *info);
    bool (*snapshot_gate)(const void *target);
};

enum {
    kRtlApuCyclesPerFrame = 17088,
    kRtlNoRomBatteryRamSize = 2048,
    kRtlResetKeepBatteryRam = 1, // RtlReset flag bit 0
};

// The game this program plays.
extern const RtlGameInfo kGameInfo;

// Runtime globals, set by SnesInit and kept for the process.
extern const RtlGameInfo *g_rtl_game_info;
extern Snes *g_snes;
extern CpuRegs *g_snes_cpu;
extern Ppu *g_ppu;
extern Dma *g_dma;
extern uint8_t *g_rom;
extern uint8_t *g_sram;
extern uint32_t g_sram_size;
extern uint8_t g_ram[kSnesWramSize];

// Registers the game (null clears the registration) and starts the MSU-1.
void RtlRegisterGame(const RtlGameInfo *info);
// Builds the machine over a ROM image (size 0: no ROM). Returns null when the
// cartridge loader rejects the image; ends the program through Die when the
// console cannot be created.
Snes *SnesInit(const uint8_t *data, int size);
// Resets the running machine; flag bit 0 keeps battery RAM, else it is zeroed.
void RtlReset(int flags);
// Puts the console's CpuRegs into native mode with 16-bit registers.
void SnesEnterNativeMode(void);
// The registered game's id, or "unknown".
const char *rtl_game_title(void);
void rtl_write_tier2_coverage_manifest(void);
// The console's charge hook: DMA time becomes CPU time.
void rtl_snes_charge_master_cycles(Snes *snes, uint64_t clocks);
// The beam position for the audio trace; returns h.
int snes_beam_probe_for_audio_trace(int *line_out, int *h_out);
// The coverage mapper name of a cartridge type ("unknown" outside 0-8).
const char *rtl_cart_mapper_name(int type);

// Per-frame driver. The pad word holds player 1 in bits 0-11 and player 2 in
// bits 12-23 (PadState each); bits 24-31 are the host's and are ignored.
int RtlRunFrame(uint32_t pad_word);
// Cancels opposite directions, hands the pad to the joypads and mirrors pads
// 0 and 1 into the console; null when there is no console.
Snes *RtlSetPadState(int pad, uint16_t state);
uint16_t RtlGetPadState(int pad);
void RtlSetPadConnected(int pad, bool on);
bool RtlGetPadConnected(int pad);
void RtlSetMultitap(int port, bool on);
bool RtlGetMultitap(int port);
int RtlPlayerCount(void);
void RtlSetSpeculativeFrame(bool speculative);
bool RtlSpeculativeFrame(void);
void RtlEnableExtendedFrameTiming(void);
bool rtl_apu_extended_frame_timing(void);
// Length of the last frame in frame periods (1.0 unless extended timing).
double RtlLastFramePeriods(void);

// Called after every frame with the frame counter and the work RAM.
typedef void RtlFrameDumpCallback(uint32_t frame, const uint8_t *ram);
extern RtlFrameDumpCallback *g_framedump_callback;

// Frame timeline.
bool rtl_apu_frame_timeline_active(void);
// The APU guest cycle of master clock m within the current frame.
uint64_t rtl_apu_frame_guest_cycle(uint64_t master);
// The APU guest cycle the next frame starts at: where the last frame-boundary
// sync ran to.
uint64_t rtl_apu_next_frame_guest_cycle(void);
// Clears the timeline and the frame counter; `master` becomes the frame start.
void rtl_frame_timeline_reset(uint64_t master);
void rtl_apu_snapshot_pacing(uint64_t *start_out, bool *valid_out);
void rtl_apu_restore_pacing(uint64_t start, bool valid);
// The four frame-timeline words: the CPU master clock and the APU guest cycle
// at the frame start, the guest cycle the boundary sync ran to and the guest
// cycles of the last frame.
uint64_t *rtl_apu_frame_clock_words(void);
void rtl_apu_perf_snapshot(uint64_t *ns_out, uint64_t *calls_out);
