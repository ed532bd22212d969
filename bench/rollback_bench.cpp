// Rollback layers save a rollback buffer every frame and load one whenever
// they re-run frames: one save and one load of the running hdma_gradient
// machine per iteration. Counter: "round_trips", per host second (the frame
// rate is 60; a layer wants at least ten times that).
#include "bench/bench_cartridge.h"
#include "runtime/rollback.h"
#include "tools/headless_machine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_RollbackRoundTrip(benchmark::State &state) {
    if (!bench_start_cartridge("hdma_gradient")) {
        state.SkipWithError("test cartridge not built");
        return;
    }
    headless_machine_run_frames(30);
    std::vector<uint8_t> buffer(RtlRollbackSnapshotBound());
    int64_t trips = 0;
    for (auto _ : state) {
        size_t size = RtlRollbackSaveToMemory(buffer.data(), buffer.size());
        if (!size || !RtlRollbackLoadFromMemory(buffer.data(), size)) {
            state.SkipWithError("rollback round trip failed");
            break;
        }
        trips++;
    }
    state.counters["round_trips"] = benchmark::Counter((double)trips, benchmark::Counter::kIsRate);
    headless_machine_stop();
}
BENCHMARK(BM_RollbackRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
