// Throughput of the two hashes over buffers from one block to a ROM-sized
// image, in bytes per second (ROM checks hash 1-4 MiB at start-up; save-state
// guards hash a few hundred KiB per save).
#include "runtime/crc32.h"
#include "runtime/sha256.h"

#include <benchmark/benchmark.h>
#include <stdint.h>
#include <vector>

namespace {

std::vector<uint8_t> bench_buffer(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) bytes[i] = (uint8_t)(i * 167 + 13);
    return bytes;
}

void BM_Crc32(benchmark::State &state) {
    std::vector<uint8_t> bytes = bench_buffer((size_t)state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(crc32_compute(bytes.data(), bytes.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(64)->Arg(4 << 10)->Arg(1 << 20)->Arg(4 << 20);

void BM_Sha256(benchmark::State &state) {
    std::vector<uint8_t> bytes = bench_buffer((size_t)state.range(0));
    uint8_t digest[kSha256DigestSize];
    for (auto _ : state) {
        sha256_compute(bytes.data(), bytes.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(64)->Arg(4 << 10)->Arg(1 << 20)->Arg(4 << 20);

} // namespace
