// A flat 16 MiB memory behind an interpreter's callbacks, for the interpreter
// tests: every byte is plain RAM, the word callbacks can be left out, made to
// serve every pair or made to decline, and every callback is logged so that a
// test can check which addresses an instruction touched and in what order.
#pragma once

#include "runtime/interp816.h"

#include <initializer_list>
#include <memory>
#include <stddef.h>
#include <stdint.h>
#include <vector>

enum class BusOp { kRead8, kWrite8, kRead16, kWrite16 };

struct BusAccess {
    BusOp op;
    uint32_t lo;
    uint32_t hi; // word accesses only (0 for byte accesses)
    uint16_t value;
    bool high_byte_first; // word writes only
    bool operator==(const BusAccess &) const = default;
};

enum class WordCallbacks {
    kNone,    // read16 and write16 absent
    kServe,   // they serve every pair
    kDecline, // they are present and answer false
};

// 16 MiB of memory, all zero when it is handed out. The buffers are kept for
// the next bus of the test program, cleared, when a bus ends, so a program
// makes one for each bus alive at once instead of one for each test case
// (a fresh 16 MiB costs a tenth of a second under the address sanitizer).
class FlatMemory {
  public:
    FlatMemory();
    ~FlatMemory();
    FlatMemory(const FlatMemory &) = delete;
    FlatMemory &operator=(const FlatMemory &) = delete;
    uint8_t &operator[](size_t address) { return bytes_[address]; }
    const uint8_t &operator[](size_t address) const { return bytes_[address]; }
    // Every byte alike.
    bool operator==(const FlatMemory &other) const;

  private:
    std::unique_ptr<uint8_t[]> bytes_;
};

struct FlatBus {
    FlatMemory memory;
    std::vector<BusAccess> log;
    bool logging = false;
    WordCallbacks words = WordCallbacks::kNone;
};

struct Interp816Deleter {
    void operator()(Interp816 *cpu) const { interp816_free(cpu); }
};
typedef std::unique_ptr<Interp816, Interp816Deleter> Interp816Ptr;

// A new instance (interp816_init: registers 0, BRK report on) on the bus.
Interp816Ptr flat_bus_new_cpu(FlatBus *bus, WordCallbacks words);
// Stores bytes at consecutive 24-bit addresses (wrapping at 16 MiB).
void flat_bus_poke(FlatBus *bus, uint32_t address, std::initializer_list<uint8_t> bytes);
uint16_t flat_bus_peek16(const FlatBus *bus, uint32_t address);

// Shorthands for the log.
BusAccess bus_read8(uint32_t address, uint8_t value);
BusAccess bus_write8(uint32_t address, uint8_t value);
BusAccess bus_read16(uint32_t lo, uint32_t hi, uint16_t value);
BusAccess bus_write16(uint32_t lo, uint32_t hi, uint16_t value, bool high_byte_first);
