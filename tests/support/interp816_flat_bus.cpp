// The interpreter tests' flat memory bus (see interp816_flat_bus.h).
#include "support/interp816_flat_bus.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string.h>

namespace {

// One byte for each 24-bit address (16,777,216 bytes), so any address masked with 0xFFFFFF indexes
// inside the buffer.
constexpr size_t kFlatMemorySize = 1u << 24;

// Cleared buffers of ended buses, for the next ones.
std::mutex s_spare_lock;
// Each ~FlatMemory zeroes its buffer and pushes it here, and the next FlatMemory constructor pops
// it. s_spare_lock guards every push and pop.
std::vector<std::unique_ptr<uint8_t[]>> s_spare;

// Checks the raw addresses before the callbacks mask them: an address above 24 bits still reaches
// wrapped memory, but the test fails. The access is logged whether or not the word callbacks then
// decline it.
void note(FlatBus *bus, BusAccess access) {
    if (access.lo > 0xFFFFFF || access.hi > 0xFFFFFF)
        ADD_FAILURE() << "bus access beyond 24 bits: $" << std::hex << access.lo << "/$"
                      << access.hi;
    if (bus->logging) bus->log.push_back(access);
}

uint8_t read8(void *user, uint32_t address) {
    FlatBus *bus = (FlatBus *)user;
    // The mask wraps the address; for example 0x1000010 reads byte 0x000010, and note has already
    // flagged it.
    uint8_t value = bus->memory[address & 0xFFFFFF];
    note(bus, bus_read8(address, value));
    return value;
}

void write8(void *user, uint32_t address, uint8_t value) {
    FlatBus *bus = (FlatBus *)user;
    bus->memory[address & 0xFFFFFF] = value;
    note(bus, bus_write8(address, value));
}

bool read16(void *user, uint32_t lo, uint32_t hi, uint16_t *out) {
    FlatBus *bus = (FlatBus *)user;
    // Little-endian: the byte at lo is the low byte. The two addresses come separately, so the
    // pair need not be consecutive.
    uint16_t value = (uint16_t)(bus->memory[lo & 0xFFFFFF] | bus->memory[hi & 0xFFFFFF] << 8);
    note(bus, bus_read16(lo, hi, value));
    // A declining bus still logs the read but leaves *out untouched.
    if (bus->words == WordCallbacks::kDecline) return false;
    *out = value;
    return true;
}

bool write16(void *user, uint32_t lo, uint32_t hi, uint16_t value, bool high_byte_first) {
    FlatBus *bus = (FlatBus *)user;
    // On decline the write is logged and memory stays unchanged; high_byte_first is only recorded,
    // and the bytes are stored the same way either way.
    note(bus, bus_write16(lo, hi, value, high_byte_first));
    if (bus->words == WordCallbacks::kDecline) return false;
    bus->memory[lo & 0xFFFFFF] = (uint8_t)value;
    bus->memory[hi & 0xFFFFFF] = (uint8_t)(value >> 8);
    return true;
}

} // namespace

// A reused buffer is already all zero because the destructor cleared it; the lock's scope ends
// before any fresh allocation.
FlatMemory::FlatMemory() {
    {
        std::lock_guard<std::mutex> hold(s_spare_lock);
        if (!s_spare.empty()) {
            bytes_ = std::move(s_spare.back());
            s_spare.pop_back();
            return;
        }
    }
    // make_unique of an array value-initialises it, so a fresh buffer is also all zero.
    bytes_ = std::make_unique<uint8_t[]>(kFlatMemorySize);
}

FlatMemory::~FlatMemory() {
    // Clearing here keeps the rule that every buffer the constructor hands out is all zero.
    memset(bytes_.get(), 0, kFlatMemorySize);
    std::lock_guard<std::mutex> hold(s_spare_lock);
    s_spare.push_back(std::move(bytes_));
}

bool FlatMemory::operator==(const FlatMemory &other) const {
    return memcmp(bytes_.get(), other.bytes_.get(), kFlatMemorySize) == 0;
}

Interp816Ptr flat_bus_new_cpu(FlatBus *bus, WordCallbacks words) {
    // The bus is the user pointer every callback casts back. words is stored on the bus so that
    // read16 and write16 know whether to decline.
    Interp816Ptr cpu(interp816_init(bus, read8, write8));
    bus->words = words;
    // With kNone the word callbacks are left as interp816_init set them.
    if (words != WordCallbacks::kNone) {
        cpu->read16 = read16;
        cpu->write16 = write16;
    }
    return cpu;
}

void flat_bus_poke(FlatBus *bus, uint32_t address, std::initializer_list<uint8_t> bytes) {
    // The address is incremented before it is masked, so a write starting at 0xFFFFFF continues at
    // 0x000000.
    for (uint8_t byte : bytes) bus->memory[address++ & 0xFFFFFF] = byte;
}

uint16_t flat_bus_peek16(const FlatBus *bus, uint32_t address) {
    // Reads without logging, so checking memory does not disturb the access log.
    return (uint16_t)(bus->memory[address & 0xFFFFFF] | bus->memory[(address + 1) & 0xFFFFFF] << 8);
}

BusAccess bus_read8(uint32_t address, uint8_t value) {
    // Byte entries carry hi 0 and high_byte_first false, so they compare equal to logged entries
    // under the defaulted ==.
    return {BusOp::kRead8, address, 0, value, false};
}
BusAccess bus_write8(uint32_t address, uint8_t value) {
    return {BusOp::kWrite8, address, 0, value, false};
}
BusAccess bus_read16(uint32_t lo, uint32_t hi, uint16_t value) {
    return {BusOp::kRead16, lo, hi, value, false};
}
BusAccess bus_write16(uint32_t lo, uint32_t hi, uint16_t value, bool high_byte_first) {
    return {BusOp::kWrite16, lo, hi, value, high_byte_first};
}
