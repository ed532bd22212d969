// The 65816 interpreter. One `Interp816` is one processor: its registers, its
// flags, its interrupt lines and halt state, and the callbacks through which it
// reaches memory. It knows nothing of the console: every byte goes through the
// owner's callbacks, and the owner turns the cycles each step returns into
// emulated time. Two owners use it: the main CPU's bridge (which fills a record
// in its own storage) and the SA-1 (which allocates one with interp816_init).
//
// Use:
//     Interp816 *cpu = interp816_init(bus, bus_read8, bus_write8);
//     cpu->read16 = bus_read16;            // optional word paths
//     interp816_reset(cpu);                // PC from $00FFFC/$00FFFD
//     for (;;) clock += interp816_runOpcode(cpu);
//
// Guarantees: every one of the 256 opcodes is defined; a step never fails and
// returns at least 1 cycle; a step allocates nothing. Instances run on one
// thread; the profiling counters and the BRK report count are shared by all.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RtlStateStream;

// Reads the byte at a 24-bit address (bank in bits 16-23).
typedef uint8_t (*Interp816Read8Fn)(void *user, uint32_t address);
// Writes the byte at a 24-bit address.
typedef void (*Interp816Write8Fn)(void *user, uint32_t address, uint8_t value);
// Reads a 16-bit value whose low and high bytes lie at the two 24-bit
// addresses (not necessarily consecutive: direct-page pairs wrap in bank 0).
// Returns true with the value in *out, or false to have the interpreter make
// two read8 calls, low byte first.
typedef bool (*Interp816Read16Fn)(void *user, uint32_t low_address, uint32_t high_address,
                                  uint16_t *out);
// Writes a 16-bit value to the pair. Returns true when handled; false makes the
// interpreter write the two bytes with write8, low byte first, or high byte
// first when `high_byte_first` is set (read-modify-write instructions).
typedef bool (*Interp816Write16Fn)(void *user, uint32_t low_address, uint32_t high_address,
                                   uint16_t value, bool high_byte_first);

// One processor. The owner may read and write every field directly; the field
// order is part of the contract. Flags are one byte each, 0 or 1; the packed
// status byte P (bit 7 N, 6 V, 5 M, 4 X, 3 D, 2 I, 1 Z, 0 C) is not stored.
// Invariant kept by everything that loads P: in emulation mode (E = 1) M and
// flagX are 1, S is in page 1 and X and Y are 8-bit; with flagX = 1 the high
// bytes of X and Y are 0.
struct Interp816 {
    void *user; // passed first to every callback
    Interp816Read8Fn read8;
    Interp816Write8Fn write8;
    Interp816Read16Fn read16;   // optional (null: byte reads)
    Interp816Write16Fn write16; // optional (null: byte writes)
    uint16_t A, X, Y, S, PC, D;
    uint8_t PB, DB;
    uint8_t C, Z, V, N, I;
    uint8_t flagD; // decimal mode
    uint8_t flagX; // index registers 8-bit
    uint8_t M;     // accumulator and memory 8-bit
    uint8_t E;     // emulation mode
    // The owner's interrupt lines and the halt state. These four bytes are
    // consecutive so that a step tests them together.
    uint8_t irqPending; // set by the owner, cleared when the IRQ is taken
    uint8_t nmiPending; // set by the owner, cleared when the NMI is taken
    uint8_t waiting;    // set by WAI, cleared by an interrupt request
    uint8_t stopped;    // set by STP, cleared by reset or a loaded block
    uint8_t brkReportEnabled;
    uint8_t cycles; // cycles of the last step
    // Operand bytes the owner already holds for the instruction being run
    // (interp816_runFetchedInstruction): the next `fetchLeft` fetches from
    // the instruction stream take them from `fetchNext` instead of read8.
    // Zero outside such a step.
    uint8_t fetchLeft;
    const uint8_t *fetchNext;
};

// Size of the register block that interp816_saveload streams.
enum { kInterp816StateBytes = 28 };

// Allocates an instance with the three callbacks, no word callbacks, every
// register, flag and line 0 and the BRK report on. Null when out of memory.
// Run interp816_reset (or set the registers) before stepping it.
Interp816 *interp816_init(void *user, Interp816Read8Fn read8, Interp816Write8Fn write8);
void interp816_free(Interp816 *p);
// Power-on state: A = X = Y = D = 0, S = $0100, PB = DB = 0, I = M = flagX = E
// = 1, the other flags, the lines, waiting and stopped 0, PC from $00FFFC/D
// (two read8 calls). The BRK report setting is kept.
void interp816_reset(Interp816 *p);
// Turns the "[brk]" report of executed BRK instructions on or off (null p is
// ignored).
void interp816_set_brk_hook_enabled(Interp816 *p, bool enabled);
// Saves or loads the 28-byte register block: A, X, Y, S, PC, D (16-bit,
// little-endian), PB, DB, C, Z, V, N, I, D, X, M, E, IRQ pending, NMI pending,
// waiting, stopped, BRK report enabled. A short stream marks the stream failed.
void interp816_saveload(Interp816 *p, RtlStateStream *stream);
// One step: an interrupt entry, an idle step (stopped or waiting) or one
// instruction. Returns its cycles (at least 1; 8 for an interrupt entry).
int interp816_runOpcode(Interp816 *p);
// The same step for an owner that has already read the opcode at PB:PC
// through its own read8 with every line and the halt state clear: the
// instruction runs without reading its opcode again.
int interp816_runFetchedOpcode(Interp816 *p, uint8_t opcode);
// The same step for an owner that also holds the bytes after the opcode:
// the instruction's fetches from the instruction stream (every operand byte
// but those of an accumulator or index immediate, which are read as data
// through the callbacks) take the `count` bytes at `operands` in order, then
// read8 again. interp816_fetched_operand_bytes gives the count an
// instruction fetches, so that the owner can account for the bus cycles.
int interp816_runFetchedInstruction(Interp816 *p, uint8_t opcode, const uint8_t *operands,
                                    int count);
// Bytes the instruction `opcode` fetches from the instruction stream after
// its opcode with the accumulator 8-bit (`m`) or not: every operand byte of
// its length except the immediates of the accumulator and index operations
// (ORA AND EOR ADC LDA CMP SBC #, LDX LDY CPX CPY #), which are data reads.
int interp816_fetched_operand_bytes(uint8_t opcode, bool m);
// The packed status byte P.
uint8_t interp816_getFlags(const Interp816 *p);
// Unpacks P into the flags, then applies the emulation-mode rule (E = 1: M =
// flagX = 1, S into page 1, X and Y 8-bit) or, with flagX = 1, clears the high
// bytes of X and Y.
void interp816_setFlags(Interp816 *p, uint8_t value);

// 24-bit address of the opcode being executed (shared by all instances).
extern uint32_t g_interp816_cur_pc;

// Profiling counters, shared by all instances. Totals count executed
// instructions only (interrupt entries and idle steps excluded); a page is a
// 24-bit opcode address shifted right by 8.
uint64_t interp816_insns_total(void);
uint64_t interp816_cycles_total(void);
uint64_t interp816_page_insns(uint32_t page);  // 0 above $FFFF
uint64_t interp816_page_cycles(uint32_t page); // 0 above $FFFF
uint32_t interp816_page_count(void);           // 65,536
// With QUARNEL_PHASE_MS set (even empty), every 8th step samples PB:PC; this
// prints the 16 busiest sampled addresses to standard error and clears them.
void interp816_perf_dump(void);
// With QUARNEL_INTERP_OPCODE_HIST set and not starting with '0', every 64th
// instruction is timed; this prints the 24 costliest opcodes to standard error
// and clears the timings.
void interp816_opcode_hist_dump(void);

// Nanoseconds of the host's monotonic high-resolution clock (the standard
// steady clock, always available here).
uint64_t quarnel_host_now_ns(void);
