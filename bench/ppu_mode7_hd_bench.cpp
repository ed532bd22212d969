// The Mode 7 HD line renderer against the plain line renderer: the mode7
// test cartridge's turned plane (set up by running the cartridge headless)
// drawn as a whole 224-line frame without a surface and, in turn, with a
// surface bound at scale 2 or 4. "hd_pixel_cost" is the cost of one surface
// pixel over the cost of one picture pixel of the plain frame,
// ((t_hd - t_plain) / (s x s x pixels)) / (t_plain / pixels); the target is
// at most 2. "x_realtime" is HD frames per host second over the console's
// 60.0988.
#include "bench/bench_cartridge.h"
#include "bench/bench_rates.h"
#include "console/ppu.h"
#include "console/ppu_ws_config.h"
#include "runtime/common_rtl.h"
#include "tests/support/ppu_scene.h"
#include "tools/headless_machine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace ppu_scene;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PpuMode7HdFrame(benchmark::State &state) {
    int scale = (int)state.range(0);
    if (!bench_start_cartridge("mode7")) {
        state.SkipWithError("test cartridge not built");
        return;
    }
    headless_machine_run_frames(6); // the cartridge's set-up is done
    Ppu *ppu = g_ppu;
    Frame frame;
    std::vector<uint32_t> surface((size_t)kWidth * scale * kHeight * scale);
    double plain_seconds = 0, hd_seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        PpuBindMode7HdSurface(ppu, nullptr, 0, 0, 0, 0, 0);
        auto start = std::chrono::steady_clock::now();
        render(ppu, &frame);
        plain_seconds += seconds_since(start);
        PpuBindMode7HdSurface(ppu, surface.data(), surface.size() * 4, (uint64_t)kWidth * scale * 4,
                              kWidth, kHeight, (uint32_t)scale);
        start = std::chrono::steady_clock::now();
        render(ppu, &frame);
        hd_seconds += seconds_since(start);
        benchmark::DoNotOptimize(surface.data());
        frames++;
    }
    PpuBindMode7HdSurface(ppu, nullptr, 0, 0, 0, 0, 0);
    if (frames > 0 && plain_seconds > 0) {
        state.counters["hd_pixel_cost"] =
            (hd_seconds - plain_seconds) / (scale * scale) / plain_seconds;
        state.counters["x_realtime"] = (double)frames / hd_seconds / kRealFramesPerSecond;
        state.counters["x_realtime_plain"] = (double)frames / plain_seconds / kRealFramesPerSecond;
    }
    headless_machine_stop();
}
BENCHMARK(BM_PpuMode7HdFrame)->Arg(2)->Arg(4);

} // namespace
