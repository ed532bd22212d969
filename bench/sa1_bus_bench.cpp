// The SA-1's bus against its real clock: a mix of the SA-1's own I-RAM,
// ROM, BW-RAM and bitmap accesses, and the main CPU's accesses through the
// cartridge's view. "x_real_chip" counts one access per SA-1 cycle
// (10.74 MHz), which is more traffic than any SA-1 program makes.
#include "bench/bench_rates.h"
#include "coprocessors/sa1.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr double kSa1Hz = 21477272.0 / 2;

struct BenchSa1 {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x200000, 0x42);
    std::vector<uint8_t> bwram = std::vector<uint8_t>(0x10000);
    Sa1 *sa1 = sa1_create(rom.data(), (uint32_t)rom.size(), bwram.data(), (uint32_t)bwram.size());
    BenchSa1() {
        sa1_cpu_write(sa1, 0x00, 0x2226, 0x80); // BW-RAM writes open
        sa1_bus_write(sa1, 0x00222A, 0xFF);     // I-RAM writes open
        sa1_set_cpu_bus_address(sa1, 0x7E0000);
    }
    ~BenchSa1() { sa1_destroy(sa1); }
};

void BM_Sa1BusMixedTraffic(benchmark::State &state) {
    BenchSa1 chip;
    Sa1 *sa1 = chip.sa1;
    const uint32_t kAccesses = 64 * 1024;
    int64_t accesses = 0;
    BenchHostClock clock;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kAccesses; i += 8) {
            uint16_t low = (uint16_t)i;
            sum += sa1_bus_read(sa1, 0x000000 | (low & 0x7FF));
            sa1_bus_write(sa1, 0x000000 | (low & 0x7FF), (uint8_t)sum);
            sum += sa1_bus_read(sa1, 0x008000 | low);
            sum += sa1_bus_read(sa1, 0xC00000 | low);
            sum += sa1_bus_read(sa1, 0x400000 | low);
            sa1_bus_write(sa1, 0x600000 | low, (uint8_t)sum);
            sum += sa1_cpu_read(sa1, 0x00, (uint16_t)(0x8000 | low), 0xFF);
            sa1_cpu_write(sa1, 0x00, (uint16_t)(0x6000 | (low & 0x1FFF)), (uint8_t)sum);
        }
        benchmark::DoNotOptimize(sum);
        accesses += kAccesses;
    }
    state.counters["x_real_chip"] = bench_ratio((double)accesses / kSa1Hz, clock.seconds());
}
BENCHMARK(BM_Sa1BusMixedTraffic);

} // namespace
