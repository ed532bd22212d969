// Rollback and netplay snapshots: the residue block ("RBRS", the runtime
// state outside a snapshot's machine section and game block that re-running
// frames from a saved point needs), the rollback buffer that carries a
// snapshot, the game's execution-state block and a residue, and the netplay
// saves made with the audio output ring blanked.
//
// The residue (18,568 bytes, little-endian): "RBRS", version 7; at 8 the
// CPU record's 56 bytes field by field (its work-RAM pointer written as zero:
// a host address means nothing to another process or peer); at 64 the APU
// port-write schedule; at 16,504 the console's master clock, then the APU
// pacing estimate, last sync cycles, last sync master clock, frame start
// master clock and main-CPU estimate (8 bytes each); at 16,552 the frame
// counter (4), at 16,556 the frame-time-valid byte; at 16,560 the bridge's
// 584-byte block; at 17,584 $420D's FastROM bit, the last HDMA enable and
// the interpreter's APU drive (a byte each); at 17,592 the DRAM-refresh
// phase and charged-up-to clock; at 17,608 the HDMA pending-init mask; at
// 17,616 the PPU's 920 bytes; at 18,536 the four frame-timeline words.
// Everything else is zero. Version 6 is the same without the last 32 bytes.
//
// A rollback buffer: the snapshot (n bytes), the game's execution block (e
// bytes, none without the game's hook), e as 32 bits, the residue. A load
// never rolls the audio output ring back, does not count as a new state for
// the host, and changes nothing when any step is refused: the live machine's
// own rollback image is kept first (in a buffer allocated once) and loaded
// back when a step after the snapshot fails.
//
// Emulation thread; the audio lock is held around every touch of the output
// ring and the residue capture. None of these has a caller in this program:
// they are offered to netplay and rollback layers.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    kRtlRbResidueBytes = 18568,   // version 7
    kRtlRbResidueV6Bytes = 18536, // version 6: without the frame-timeline words
    kRtlRbResidueVersion = 7,
    kRtlRbResidueCpuOffset = 8, // the whole CpuState record
    kRtlRbResidueTimelineOffset = 18536,
    kRtlRbResidueTimelineBytes = 32,
    kRtlRollbackTrailerBytes = kRtlRbResidueBytes + 4, // e as 32 bits, then the residue
    kRtlRollbackFixedBound = 1067148,
    kRtlBlankRingBytes = 32776, // the output ring's image: 8,192 frames and both counters
};

// Zeroes kRtlRbResidueBytes bytes at `residue` and fills the block from the
// live state.
void rtl_rb_residue_capture(uint8_t *residue);
// Restores the live state from a block of version 6 or 7 (the CPU record's
// work-RAM pointer stays); a block without "RBRS" changes nothing.
void rtl_rb_residue_apply(const uint8_t *residue);

// 1,067,148 plus the game's execution-state bound: what a caller reserves.
size_t RtlRollbackSnapshotBound(void);
// Bytes written (n + e + 18,572), 0 on failure.
size_t RtlRollbackSaveToMemory(void *buffer, size_t capacity);
// 1 on success; 0, with the machine as it was, on failure or refusal
// (residue other than "RBRS" version 7, e too large, 18,572 bytes or less).
int RtlRollbackLoadFromMemory(const void *buffer, size_t length);
// RtlRollbackSaveToMemory with the output ring blanked in the snapshot, so
// that equal machines give equal bytes whatever their rings hold.
size_t RtlNetplaySnapshotToMemory(void *buffer, size_t capacity);
// The leading bytes of a rollback buffer that a netplay layer hashes: the
// length less the residue, 0 when shorter.
size_t RtlNetplaySnapshotHashedBytes(size_t length);
// RtlSaveSnapshot with the output ring blanked in the file.
int RtlSaveSnapshotRingBlanked(const char *path);
// The S-DSP output ring's write counter (0 without a console), and setting
// it back; both under the audio lock.
uint32_t RtlAudioProducerCursor(void);
void RtlAudioRewindProducer(uint32_t counter);
