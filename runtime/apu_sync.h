// Keeps the sound CPU in step with the main CPU while the game runs and
// delivers the main CPU's APU-port writes at the right moment of the sound
// CPU's timeline; lets other parts watch or take port traffic.
//
// While a frame runs (the frame timeline is active) port writes are queued
// at the guest-cycle target of the CPU's master clock and reads first run the
// APU to that target. Outside a frame the APU is caught up by an account of
// APU-port touches and writes land at once.
//
// When nothing consumes audio (the S-DSP ring's read counter has not moved
// for 250 ms) the catch-up account is also driven by the wall clock, at the
// sound CPU's 1,024 cycles per millisecond, at most 32 ms per call.
#pragma once

#include <stdint.h>

struct ApuPlan;

// Catch-up state (reset at bring-up and machine reset).
extern uint64_t g_apu_last_sync_master;
extern uint64_t g_apu_pace_cycles_estimate; // +256 per CPU access to $2140-$217F
extern uint64_t g_apu_last_sync_cycles;
extern uint64_t g_main_cpu_cycles_estimate; // +256 per CPU access to $2000-$5FFF
extern bool g_interp_apu_driving;           // the interpreter times the APU itself

// Zeroes the estimates and makes `master` the last sync point.
void rtl_apu_catchup_reset(uint64_t master);
// Credits the APU cycles owed for the port touches since the last call, and
// the wall-clock drive when the audio consumer is quiet.
void rtl_accumulate_apu_catchup(void);
// Syncs the sound CPU under the lock when at least 1,024 master clocks
// passed since the last sync (never before the first frame). No caller in
// this program; offered to compiled game code.
void rtl_apu_pace_check(void);
// Brings the sound CPU up to the main CPU; the caller holds RtlApuLock.
void rtl_sync_apu_to_cpu_locked(void);
// The same for the main CPU at master clock `master` (a sync the bridge
// held back and hands over later, in order).
void rtl_sync_apu_to_master_locked(uint64_t master);
// Whether that sync can be counted ahead: not outside a frame while the
// interpreter does not drive the APU, where it also credits the account by
// port touches and the wall clock.
bool rtl_apu_sync_plannable(void);
// The same sync counted into `plan` instead of run (the caller runs the plan
// with the trace's producer mark set); only while it is plannable.
void rtl_plan_apu_sync_to_master_locked(uint64_t master, ApuPlan *plan);
// After a snapshot load, with the lock held: an APU that no port write has
// anchored to guest time yet (a load before the first frame, or before the
// game's first port write) is anchored at the guest cycle the next frame
// starts at, so that the frame-boundary sync runs it a frame's worth every
// frame, as it does after a load during play. A loaded sound program may
// never hear a port write again; unanchored, it would run only by the
// catch-up account.
void rtl_apu_anchor_after_load_locked(void);
// A main-CPU write to APU port address & 3 (observers may take it).
void RtlApuWrite(uint16_t address, uint8_t value);

// Observers: at most 8 of each kind, called in registration order. A read
// observer may change the byte read and returns nonzero when it handled it;
// a write observer returns nonzero to take the write.
typedef int RtlApuPortReadObserver(uint16_t address, uint8_t *value);
typedef int RtlApuPortObserver(uint16_t address, uint8_t value);

// 1 when added or already present; 0 for null or a full list.
int RtlAddApuPortReadObserver(RtlApuPortReadObserver *fn);
void RtlRemoveApuPortReadObserver(RtlApuPortReadObserver *fn);
int RtlAddApuPortObserver(RtlApuPortObserver *fn);
void RtlRemoveApuPortObserver(RtlApuPortObserver *fn);
// Offers a read to the read observers until one handles it; returns the byte.
uint8_t rtl_apu_port_observers_read(uint16_t address, uint8_t value);
// Offers a write to every write observer; 1 when any took it.
int rtl_apu_port_observers_filter(uint16_t address, uint8_t value);
