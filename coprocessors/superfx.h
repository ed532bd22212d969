// SuperFX (GSU): a 16-register RISC processor on the cartridge that draws
// into its own RAM in SNES tile format. This header is the chip's record and
// the operations the cartridge calls: creation over the cartridge's ROM and
// battery RAM (the GSU RAM), the register window $3000-$32FF, ROM and RAM
// reads with the GSU's bus ownership, clock syncing, save/load and the job
// log.
//
// The GSU itself (superfx_core.cpp, superfx_plot.cpp) runs the documented
// instruction set with its ALT prefixes, the 512-byte instruction cache, the
// ROM and RAM buffers, the two pixel caches behind PLOT and RPIX, and charges
// every step in master clocks: a memory access 5 clocks at CLSR 1 (21 MHz)
// and 6 at CLSR 0, a cache hit 1 or 2. Every charge first advances both
// buffers by the same number of clocks.
//
// Clocking (superfx_sync): the master clocks since the last sync are owed;
// steps run while 6 or more are owed, at most 2,000,000 per call (the rest
// stays owed), each subtracting its cost. At most 24,000,000 master clocks
// (two calls' worth of idle steps) are owed: a longer span, as a state
// loaded from long before leaves, is dropped beyond that. A target behind the last one takes
// that target as the time and drops what was owed. Create and reset mark the
// time unknown: the next sync takes its target and runs nothing (a machine
// reset keeps the master clock, so a time of 0 would owe everything since
// power-on).
//
// The register window: cache RAM at $3100-$32FF (relative to CBR), R0-R15,
// SFR (reading its high byte clears the IRQ), PBR, ROMBR, VCR, RAMBR, CBR;
// writes that start the ROM buffer (R14) and the GSU (R15 high byte), stop
// it (GO cleared), empty the cache (PBR) and mask CFGR, CLSR, SCMR and
// BRAMR. While the GSU runs it owns the ROM (RON: the CPU reads a fixed
// vector table) and the RAM (RAN: the CPU reads open bus).
//
// Job log: one ring of 4,096 records per process, shared by every GSU; a
// started job appends a record and makes its GSU the log's owner, and only
// the owner's STOP closes the record.
//
// Enhancements offered to game code (nothing in this program calls them):
// a widescreen mode that re-runs a drawing job on a copy of the GSU that
// plots into wide planes (superfx_widescreen.cpp), a presentation replay
// that re-runs a whole job on a snapshot, snapshot runs
// (superfx_replay.cpp), and PC hooks with redirection (superfx_hooks.cpp).
// The replay, shadow and working copies are byte copies of the live record
// and so share its planes, hook table and buffers: only the live record
// frees them.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RtlStateStream;

enum {
    kSuperFxBlockBytes = 696,   // the save block
    kSuperFxTraceEntries = 256, // diagnostic ring of executed steps
    kSuperFxStepsPerSync = 2000000,
    kSuperFxMostOwed = 2 * kSuperFxStepsPerSync * 6, // master clocks a sync keeps owed
    kSuperFxNoPc = -1,                               // no instruction waiting in the pipeline
    kSuperFxCopySteps = 20000000, // bound of the replay, snapshot and widescreen runs
    kSuperFxPlaneWidth = 800,
    kSuperFxPlaneHeight = 192,
    kSuperFxPlaneBytes = kSuperFxPlaneWidth * kSuperFxPlaneHeight,
    kSuperFxMaxExtraColumns = 288,
    kSuperFxZeroWords = 8,
    kSuperFxMaxHooks = 65535,
};

// Enhancement modes.
enum {
    kSuperFxEnhanceOff = 0,
    kSuperFxEnhanceWidescreen = 1,
    kSuperFxEnhanceReplay = 2,
};

// SFR bits.
enum : uint16_t {
    kSfrZ = 0x0002,
    kSfrCy = 0x0004,
    kSfrS = 0x0008,
    kSfrOv = 0x0010,
    kSfrGo = 0x0020,
    kSfrR = 0x0040, // ROM buffer busy
    kSfrAlt1 = 0x0100,
    kSfrAlt2 = 0x0200,
    kSfrIl = 0x0400,
    kSfrIh = 0x0800,
    kSfrB = 0x1000, // a WITH prefix is in force
    kSfrIrq = 0x8000,
};

// One pixel cache: a tile row of 8 pixels waiting to be written to RAM.
struct SuperFxPixelCache {
    uint16_t key;      // y << 5 | x >> 3; 0xFFFF when empty
    uint8_t mask;      // bit j: colour[j] holds a pixel
    uint8_t colour[8]; // colour[7 - (x & 7)]
};

// One executed step of the diagnostic ring.
struct SuperFxTraceEntry {
    uint64_t count; // steps before it
    uint32_t sfrPc; // SFR << 16 | R15
    uint8_t pbr;
    uint8_t opcode;
};

struct SuperFx;
struct SuperFxReplay;
struct SuperFxPcHook;

// A PC hook: called before the instruction at `address` runs; it may call
// superfx_hook_redirect. `hook` is a copy of the table entry.
typedef void (*SuperFxPcHookFn)(SuperFx *gsu, uint32_t address, void *user,
                                const SuperFxPcHook *hook);
// The replay's start callback: sees the live GSU and the RAM buffer holding
// the copy of its RAM; its answer arms the replay (non-zero) or not.
typedef int (*SuperFxReplayStartFn)(void *user, SuperFx *gsu, uint8_t *ram);
// The replay's finish callback: the replay record once it stopped, or null
// when it did not stop within 20,000,000 steps.
typedef void (*SuperFxReplayFinishFn)(void *user, SuperFx *replay);

struct SuperFxPcHook {
    uint32_t address; // PBR << 16 | PC
    SuperFxPcHookFn callback;
    void *user;
};

// Plane numbers of the widescreen planes.
enum {
    kSuperFxBackColour = 0,
    kSuperFxBackCoverage = 1,
    kSuperFxFrontColour = 2,
    kSuperFxFrontCoverage = 3,
};

struct SuperFxWidescreen {
    uint16_t width; // plane width, at most 800
    uint16_t extra; // extra columns on each side, at most 288
    uint8_t height; // plane height, at most 192
    uint8_t captureArmed, renderRequested, plotRedirect, frameAvailable, frameReady;
    uint16_t zeroWords[kSuperFxZeroWords]; // RAM words zeroed before a render
    uint8_t zeroWordCount;
    uint16_t left, right; // bound values read at the job's start
    uint8_t triggerBank;
    uint16_t triggerPc;
    uint16_t leftAddress, rightAddress; // RAM addresses of the bound words
    uint8_t *planes[4];                 // 800 x 192 each (kSuperFxBackColour...)
    SuperFx *shadow;                    // the live record at the trigger
    uint8_t *ramCopy;                   // its RAM at the trigger
};

struct SuperFx {
    uint8_t *rom;
    uint32_t romSize;
    uint32_t romMask; // size - 1
    uint8_t *ram;     // the cartridge's battery RAM
    uint32_t ramSize;
    uint32_t ramMask;

    // The GSU state whose saved form is the 696-byte block
    // (superfx_pack_block lists each field's offset).
    uint16_t r[16];
    uint8_t written[16]; // a register was written (R14: by this step; R15: by this instruction)
    uint16_t sfr;
    uint8_t pbr;   // program bank
    uint8_t rombr; // ROM buffer bank
    uint8_t rambr; // RAM bank (0 or 1)
    uint16_t cbr;  // cache base, a multiple of 16
    uint8_t scbr;  // screen base in units of 1,024 bytes
    uint8_t scmr;  // bits 0-1 colour depth, bits 2 and 5 height, bit 3 RAN, bit 4 RON
    uint8_t colr;  // plot colour
    uint8_t por;   // plot options
    uint8_t bramr;
    uint8_t vcr;             // version: 4
    uint8_t cfgr;            // bit 5 fast multiply, bit 7 IRQ masked
    uint8_t clsr;            // 1: 21 MHz, 0: 10.7 MHz
    uint8_t pipeline;        // the opcode the next step executes
    uint16_t ramAddress;     // address of the last RAM load or store (SBK)
    uint8_t sreg, dreg;      // source and destination register numbers
    int32_t romBufferClocks; // until ROMBR:R14 is read into ROMDR; 0 idle
    uint8_t romdr;
    int32_t ramBufferClocks; // until the pending byte is written; 0 idle
    uint16_t ramBufferAddress;
    uint8_t ramBufferByte;
    uint8_t cache[512];
    uint8_t cacheValid[32]; // one per 16-byte line
    SuperFxPixelCache primary, secondary;
    uint64_t lastSync;  // master-clock target of the last sync
    int64_t owed;       // master clocks owed
    uint8_t irqPending; // the IRQ line to the main CPU: set by STOP, cleared by reading $3031

    // The unnamed bytes of the save block, streamed as they stand (the named
    // bytes of this copy are not used).
    uint8_t blockImage[kSuperFxBlockBytes];

    // Not saved.
    uint64_t steps; // steps run (idle steps included); the ring's count
    SuperFxTraceEntry trace[kSuperFxTraceEntries];
    int32_t pendingPc; // PBR:address of the instruction in the pipeline, or kSuperFxNoPc
    uint8_t timeKnown; // 0 after create and reset

    // Host fields (what reset keeps of them: see superfx_reset).
    uint8_t enhancementMode;
    SuperFxWidescreen ws;
    SuperFxReplay *replay;
    SuperFxPcHook *hooks;
    uint16_t hookCount;
    uint32_t hookCapacity;
    uint8_t redirect; // a hook asked for redirectPc
    uint16_t redirectPc;
};

// The presentation replay: a whole GSU record with its own RAM buffer.
struct SuperFxReplay {
    SuperFx gsu;
    uint8_t *ram; // the live RAM's size
    uint8_t triggerBank;
    uint16_t triggerPc;
    SuperFxReplayStartFn start;
    SuperFxReplayFinishFn finish;
    void *user;
    uint8_t armed, runRequested;
};

// One GSU job: start and stop master clock (stop 0 while running) and the
// bank:PC it started at.
struct SuperFxJobRecord {
    uint64_t startMaster;
    uint64_t stopMaster;
    uint32_t startPc;
};

enum { kSuperFxJobRing = 4096 };

SuperFx *superfx_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void superfx_destroy(SuperFx *gsu);
void superfx_reset(SuperFx *gsu);
void superfx_sync(SuperFx *gsu, uint64_t target);
// One transfer of the 696-byte block. A load that changed the block re-arms
// the pending-instruction address from R15 - 1 (while GO is set).
void superfx_saveload(SuperFx *gsu, RtlStateStream *stream);
uint8_t superfx_cpu_read_io(SuperFx *gsu, uint16_t address);
void superfx_cpu_write_io(SuperFx *gsu, uint16_t address, uint8_t value);
uint8_t superfx_cpu_read_rom(SuperFx *gsu, uint32_t address, uint8_t unused);
uint8_t superfx_cpu_read_ram(SuperFx *gsu, uint32_t address, uint8_t value_while_busy);
void superfx_cpu_write_ram(SuperFx *gsu, uint32_t address, uint8_t value);
// Copies the last min(max_count, jobs started, 4,096) records, oldest
// first, and returns how many.
int superfx_job_log(SuperFxJobRecord *out, int max_count);

// Enhancement interface (a null instance is ignored; results 0).
void superfx_set_enhancement_mode(SuperFx *gsu, int mode);
int superfx_get_enhancement_mode(const SuperFx *gsu);
void superfx_set_widescreen(SuperFx *gsu, int extra_columns, uint8_t trigger_bank,
                            uint16_t trigger_pc, uint16_t left_address, uint16_t right_address,
                            int height);
void superfx_set_widescreen_replay_zero_words(SuperFx *gsu, const uint16_t *addresses, int count);
void superfx_latch_widescreen_frame(SuperFx *gsu);
// 1 when a frame is available: the front colour and coverage planes (rows of
// `width` bytes), their width and height.
int superfx_get_widescreen_frame(SuperFx *gsu, const uint8_t **colour, const uint8_t **coverage,
                                 int *width, int *height);
int superfx_set_presentation_replay(SuperFx *gsu, uint8_t trigger_bank, uint16_t trigger_pc,
                                    SuperFxReplayStartFn start, SuperFxReplayFinishFn finish,
                                    void *user);
// Runs a copy of the live GSU from where it stands on `ram` (a buffer of the
// RAM's size that is not the live RAM) in `out` (not the live record) until
// STOP; 1 when it stopped within 20,000,000 steps. Mode 2 only.
int superfx_replay_snapshot(SuperFx *gsu, uint8_t *ram, SuperFx *out);
// The same with a private copy of `hooks` (at most 65,535, each with a
// callback) as the copy's PC hooks.
int superfx_replay_snapshot_with_hooks(SuperFx *gsu, uint8_t *ram, SuperFx *out,
                                       const SuperFxPcHook *hooks, int count);
// Adds, replaces or (null callback) removes the hook at a 24-bit address;
// 0 when the table cannot grow.
int superfx_set_pc_hook(SuperFx *gsu, uint32_t address, SuperFxPcHookFn callback, void *user);
void superfx_clear_pc_hooks(SuperFx *gsu);
// From inside a hook: the step runs nothing and the GSU goes on at PBR:pc.
void superfx_hook_redirect(SuperFx *gsu, uint16_t pc);
uint16_t superfx_reg(const SuperFx *gsu, int n);
// Sets R[n & 15] without its written flag; R14 starts a ROM buffer read.
void superfx_set_reg(SuperFx *gsu, int n, uint16_t value);
// The byte at RAMBR:address, or the RAM buffer's byte while a write to that
// address is pending.
uint8_t superfx_ram_peek(const SuperFx *gsu, uint16_t address);
int superfx_is_running(const SuperFx *gsu);

// The save block: each field at its offset. Unpacking takes SREG and DREG
// to 0-15 (a foreign block may hold any byte there).
void superfx_pack_block(const SuperFx *gsu, uint8_t block[kSuperFxBlockBytes]);
void superfx_unpack_block(SuperFx *gsu, const uint8_t block[kSuperFxBlockBytes]);

// The GSU core (superfx_core.cpp).
// One step: an idle step of 6 clocks while GO is clear, else one
// instruction. Subtracts its cost from the owed clocks.
void superfx_step(SuperFx *gsu);
// Steps a running GSU while GO is set and 6 or more clocks are owed, at
// most `max_steps` times; returns the steps run.
uint32_t superfx_run(SuperFx *gsu, uint32_t max_steps);
// Charges master clocks: advances both buffers, then subtracts from owed.
void superfx_charge(SuperFx *gsu, int32_t clocks);
// Starts a ROM buffer read of ROMBR:R14 (SFR R set, 5 or 6 clocks).
void superfx_start_rom_buffer(SuperFx *gsu);
// Invalidates all 32 cache lines.
void superfx_invalidate_cache(SuperFx *gsu);
// A byte of the GSU's memory map (bank:address): ROM in banks $00-$5F,
// RAM in $70-$71, 0 elsewhere.
uint8_t superfx_bus_read(const SuperFx *gsu, uint32_t address);
// Writes a byte when the address lies in banks $70-$71 (and RAM exists).
void superfx_bus_write(SuperFx *gsu, uint32_t address, uint8_t value);
// Starting a job (the CPU's write of R15's high byte): GO, the job record,
// the replay's copy and the widescreen capture.
void superfx_start_job(SuperFx *gsu);
// STOP's effect outside the core: closes the job record this GSU owns,
// requests the armed replay's run and the armed capture's render.
void superfx_stop_job(SuperFx *gsu);
// Job log (superfx_job_log.cpp): appends a record owned by `gsu`; closes
// the record `gsu` owns; forgets a GSU that is destroyed.
void superfx_job_append(SuperFx *gsu);
void superfx_job_close(const SuperFx *gsu);
void superfx_job_disown(const SuperFx *gsu);
// The opcode byte at PBR:address through the cache, charged.
uint8_t superfx_fetch(SuperFx *gsu, uint16_t address);
// Steps a copy (replay, snapshot or widescreen render) until GO clears, at
// most `max_steps` times; true when it stopped.
bool superfx_run_copy(SuperFx *copy, uint32_t max_steps);
// PC hooks: runs the hook at the pending address; true when it redirected
// the GSU (the step then runs nothing else).
bool superfx_run_pc_hook(SuperFx *gsu);
// Widescreen and replay work of the run loop and of a job's start and stop.
void superfx_widescreen_capture(SuperFx *gsu);
int superfx_widescreen_render(SuperFx *gsu);
void superfx_replay_capture(SuperFx *gsu);
void superfx_replay_run(SuperFx *gsu);
void superfx_free_host_fields(SuperFx *gsu);
// Makes a byte copy of the live record run on its own RAM: no replay, mode
// 0, no widescreen flags and no hooks (the replay, hook table and planes
// belong to the live record, which alone frees them).
void superfx_detach_copy(SuperFx *copy, uint8_t *ram);
// PLOT and RPIX of a render copy: into the widescreen planes.
void superfx_plot_redirected(SuperFx *gsu);
uint8_t superfx_rpix_redirected(SuperFx *gsu);
// A pixel's colour read from RAM without charging (the render's back plane).
uint8_t superfx_peek_pixel(const SuperFx *gsu, uint32_t x, uint32_t y);

// Pixels (superfx_plot.cpp).
void superfx_plot(SuperFx *gsu);
// RPIX: flushes both pixel caches and returns the colour of pixel (R1, R2).
uint8_t superfx_rpix(SuperFx *gsu);
// Writes a pixel cache's tile row to RAM and empties it.
void superfx_flush_pixel_cache(SuperFx *gsu, SuperFxPixelCache *cache);
// Bank:address of the first plane byte of the tile row holding pixel x, y.
uint32_t superfx_pixel_address(const SuperFx *gsu, uint32_t x, uint32_t y);
