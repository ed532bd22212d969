// The emulated console without its main CPU: the console record, its parts,
// the beam and the interrupts it raises.
//
// Time never advances by itself. The runtime moves the beam explicitly, by a
// number of master clocks (snes_advance_master_cycles) or up to a master-clock
// target (snes_sync_master_clock), and every video event of the machine happens
// inside that advance: HDMA at h = 1024 of lines 0-224, the NMI flag and the
// raster field boundary at line 225, the automatic joypad read, the H/V timer
// IRQ and the end of the field. An advance stops one clock after a timer IRQ
// fires so that the caller can deliver it and continue.
//
// Everything here runs on the emulation thread. The console makes no host
// calls; its creation reports exhausted memory by returning null.
#pragma once

#include <stdint.h>

struct CpuRegs;
struct Apu;
struct Ppu;
struct Dma;
struct Cart;
struct RtlStateStream;

enum {
    kSnesClocksPerLine = 1364,                                     // h 0-1363
    kSnesLinesPerField = 262,                                      // lines 0-261
    kSnesClocksPerField = kSnesClocksPerLine * kSnesLinesPerField, // 357,368
    kSnesLastVisibleLine = 224,                                    // lines 0-224 run HDMA
    kSnesVblankLine = 225,                                         // first line of vertical blank
    kSnesHdmaPosition = 1024,  // h of the HDMA transfer of a visible line
    kSnesAutoJoyClocks = 4224, // $4212 bit 0 stays set this long
    kSnesWramSize = 0x20000,
    kSnesConsoleBlockSize = 96, // the console's piece of a save state
};

struct Snes {
    CpuRegs *cpu;
    Apu *apu;
    Ppu *ppu;
    Dma *dma;
    Cart *cart;
    // Controller ports: the pads as the runtime last set them and the serial
    // read state (console/joypad.h).
    uint16_t input1;
    uint16_t input2;
    uint8_t joyStrobe;
    uint8_t joyBits1;
    uint8_t joyBits2;
    uint16_t joyLatch1;
    uint16_t joyLatch2;
    // Written and read by the host only (frames whose presentation turbo
    // skips); never saved.
    uint8_t presentSkip;
    uint32_t ramAdr; // WRAM port address, 17 bits
    uint8_t *ram;    // the caller's 128 KiB work RAM
    uint8_t nmiFlag;
    uint64_t masterClock;
    // From here to the end the record is the 96-byte console block of a save
    // state (snes_saveload_console_block).
    uint16_t hPos; // 0-1363
    uint16_t vPos; // 0-261
    double apuCatchupCycles;
    uint8_t hIrqEnabled;
    uint8_t vIrqEnabled;
    uint8_t nmiEnabled;
    uint16_t hTimer;
    uint16_t vTimer;
    uint8_t inNmi;
    uint8_t irqFlag;
    uint32_t irqCount;
    uint32_t irqMissedFrames;
    uint16_t irqMissedVTimer;
    uint8_t irqFiredThisField;
    uint32_t irqLateCount;
    uint32_t irqLateKey;
    uint16_t irqLateLine;
    uint16_t irqLateBy;
    uint32_t vTimerBehindCount;
    uint32_t vTimerBehindKey;
    uint8_t inVblank;
    uint8_t hdmaNotByBeam;
    uint8_t autoJoyRead;
    uint16_t autoJoyTimer;
    uint8_t ppuLatch;
    uint8_t multiplyA;
    uint16_t multiplyResult;
    uint16_t divideA;
    uint16_t divideResult;
};

// Completed frames, advanced by the runtime's per-frame driver.
extern uint32_t snes_frame_counter;

typedef void SnesBeamLineHook(Snes *snes, int line);
typedef void SnesMasterClockChargeHook(Snes *snes, uint64_t clocks);
typedef void SnesWramWriteLogHook(uint32_t offset, uint8_t value, const char *tag, uint8_t old);

// Creates the console over the caller's work RAM with its parts in the order
// CPU registers, APU, DMA, PPU, cartridge. Returns null, with nothing left
// allocated, when any allocation fails.
Snes *snes_init(uint8_t *ram);
// Frees the parts and the record; the work RAM stays the caller's.
void snes_free(Snes *snes);
// Resets the parts and the system registers; a hard reset also zeroes work
// RAM. The master clock, the IRQ statistics, hdmaNotByBeam, the pads and the
// hooks survive.
void snes_reset(Snes *snes, bool hard);

// One slot each; null switches a hook off.
void snes_set_beam_line_hook(SnesBeamLineHook *fn);
void snes_set_master_clock_charge_hook(SnesMasterClockChargeHook *fn);
void snes_set_wram_write_log_hook(SnesWramWriteLogHook *fn);
void snes_set_hdma_beam_enabled(Snes *snes, bool enabled);
// Module-wide; while off the beam never raises a timer IRQ.
void snes_set_raster_irq_beam_enabled(bool enabled);

// Advances the beam by up to `clocks` and adds what was advanced to the
// master clock; returns less than asked when a timer IRQ fired.
uint32_t snes_advance_master_cycles(Snes *snes, uint32_t clocks);
// Brings the master clock to `target`. A target behind the clock only sets
// the clock. Stops short of the target when a timer IRQ fires. Returns the
// clocks of the last chunk advanced, or the hold value while it is set.
uint32_t snes_sync_master_clock(Snes *snes, uint64_t target);
void snes_beam_hold(uint32_t value);
// The master clock of the beam's next event: the end of its step (the HDMA
// point or the line end), or one clock past the timer IRQ position when that
// comes first on this line. The clock itself ("now") while the beam is held,
// while the automatic joypad read is due, or when a sync would note a late
// IRQ. Up to that clock a sync only moves the beam along its line, so several
// syncs short of it leave the console as one sync to the last target does.
uint64_t snes_next_event_master(const Snes *snes);

// Master clocks from the beam to the start of `line` (a line already begun is
// a whole field away); 0 at the start of that line, for null or line > 261.
uint32_t snes_master_clocks_until_line(const Snes *snes, int line);
// Master clocks to the next timer IRQ point strictly after the beam; 0 when
// none can come (null, irqFlag set, no enable, position or line out of range).
uint32_t snes_master_clocks_until_irq(const Snes *snes);
// The master-clock time of the next timer IRQ point, counting the beam's own
// position as reached.
bool snes_next_irq_master(const Snes *snes, uint64_t now, uint64_t *out);

// The IRQ line toward the main CPU: the timer IRQ flag, or the coprocessor
// the cartridge carries asking for an interrupt (SuperFX, Cx4, SA-1). The
// frame functions and the bridge's run loop both read it here. False for
// null.
bool snes_irq_line_up(const Snes *snes);

// Runs the APU cycles owed (at most 10,000); the caller holds RtlApuLock.
void snes_catchupApu(Snes *snes);
// The account's part of that: takes the cycles owed off the account and
// returns them, for the caller to run.
uint32_t snes_takeApuCatchup(Snes *snes);
// What one take does to an account held in a local: at most 10,000 whole
// cycles off it, a fraction (or zero) left. The caller counts its takes with
// snes_count_catchups.
inline uint32_t snes_take_from_account(double *account) {
    const double limit = 10000.0;
    uint32_t run;
    if (*account > limit) {
        *account = limit;
        run = (uint32_t)limit;
    } else {
        run = *account > 0.0 ? (uint32_t)*account : 0;
    }
    *account -= run;
    if (*account < 0.0) *account = 0.0;
    return run;
}
void snes_count_catchups(uint64_t calls, uint64_t cycles);
void snes_catchup_stats(uint64_t *calls_out, uint64_t *cycles_out);

// The 96-byte console block of a save state: hPos to the end of the record at
// fixed offsets with zero padding, little-endian.
void snes_saveload_console_block(Snes *snes, RtlStateStream *stream);

// For the console's own bus (console/snes_bus.cpp):
// the reduced advance of a $4212 poll: line events and the automatic joypad
// read, but no master clock, HDMA, IRQ or field bookkeeping.
void snes_advance_beam_for_poll(Snes *snes, uint32_t clocks);
// Charges a cost through the charge hook, or advances beam and master clock.
void snes_charge_master_clocks(Snes *snes, uint64_t clocks);
// Offers a work-RAM store to the write-log hook and the runtime's debug hook.
void snes_note_wram_write(uint32_t offset, uint8_t value, const char *tag, uint8_t old);
