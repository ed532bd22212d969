// S-DD1 decompression through the DMA path of a bare chip: a 64 KiB block
// of tile-like data, compressed by the test compressor (four bit planes),
// taken byte by byte as the console's DMA takes it. Counter "x_real_chip":
// bytes per host second over the real chip's DMA rate of one byte per 8
// master clocks (about 2.68 MB/s).
#include "bench/bench_rates.h"
#include "coprocessors/sdd1.h"
#include "support/sdd1_encoder.h"

#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

namespace {

const double kMasterClockHz = 21477272.0;
const double kRealDmaBytesPerSecond = kMasterClockHz / 8.0;
const uint32_t kBlockBytes = 0x10000;

void BM_Sdd1DmaDecompress(benchmark::State &state) {
    std::vector<uint8_t> data = sdd1_tile_like_data(kBlockBytes, 3);
    std::vector<uint8_t> packed = sdd1_encode(data, 0x80);
    std::vector<uint8_t> rom(0x100000);
    memcpy(rom.data(), packed.data(), packed.size());
    Sdd1 *sdd1 = sdd1_create(rom.data(), (uint32_t)rom.size(), nullptr, 0);
    if (!sdd1) {
        state.SkipWithError("out of memory");
        return;
    }
    uint64_t bytes = 0;
    uint32_t check = 0;
    BenchHostClock host;
    for (auto _ : state) {
        sdd1_write(sdd1, 0x4800, 0x01);
        sdd1_write(sdd1, 0x4801, 0x01);
        sdd1_dma_init(sdd1, 0, 0xC00000, 0); // 65,536 bytes
        while (sdd1_dma_active(sdd1, 0)) check = check * 31 + sdd1_dma_get_byte(sdd1, 0);
        bytes += kBlockBytes;
    }
    double seconds = host.seconds();
    benchmark::DoNotOptimize(check);
    if (memcmp(sdd1->dma_ch[0].buf, data.data(), kBlockBytes) != 0) {
        state.SkipWithError("the block did not decompress to its data");
    }
    state.counters["x_real_chip"] = bench_ratio((double)bytes / kRealDmaBytesPerSecond, seconds);
    state.counters["bytes_per_s"] = benchmark::Counter((double)bytes, benchmark::Counter::kIsRate);
    sdd1_destroy(sdd1);
}

} // namespace

BENCHMARK(BM_Sdd1DmaDecompress)->Unit(benchmark::kMillisecond);
