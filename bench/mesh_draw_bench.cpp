// The skeletal-mesh draw on the processor: a textured, lit mesh of 1,000
// triangles (a gently bent 25 x 20 grid of quads made by the mesh builder)
// filling about a quarter of a 256 x 224 target, at two samples a pixel
// edge. Counters: "draws_per_s", whole draws (placement, pre-pass,
// clipping, rasterizing and resolve) per host second, and "x_realtime",
// that rate over the console's 60.0988 frames per second (one draw a frame).
#include "bench/bench_rates.h"
#include "presentation/host_mesh.h"
#include "presentation/host_mesh_builder.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

namespace {

const int kColumns = 25, kRows = 20; // 2 triangles a cell: 1,000 triangles

HostMeshVertex grid_vertex(int column, int row) {
    HostMeshVertex v = {};
    v.x = -1.0f + 2.0f * (float)column / kColumns;
    v.y = -0.9f + 1.8f * (float)row / kRows;
    v.z = 0.2f * sinf(v.x * 3.0f);
    v.s = (float)column * 4.0f;
    v.t = (float)row * 4.0f;
    v.nx = (int8_t)(-30.0f * cosf(v.x * 3.0f));
    v.nz = -120;
    v.r = v.g = v.b = v.a = 255;
    return v;
}

HostMesh *bench_mesh() {
    HostMeshBuilder *builder = host_mesh_builder_create();
    std::vector<uint32_t> texels(32 * 32);
    for (int i = 0; i < 32 * 32; i++)
        texels[i] = ((i % 32) / 4 + (i / 32) / 4) % 2 ? 0xFFE08030u : 0xFF3080C0u;
    int texture = host_mesh_builder_add_texture(builder, 32, 32, HOST_MESH_WRAP_REPEAT,
                                                HOST_MESH_WRAP_MIRROR, 0, 0, texels.data());
    int material = host_mesh_builder_add_material(
        builder, HOST_MESH_MAT_TEXTURED | HOST_MESH_MAT_LIT | HOST_MESH_MAT_VERTEX_COLOR, texture,
        nullptr, nullptr);
    host_mesh_builder_begin_display_list(builder, "grid");
    for (int row = 0; row < kRows; row++) {
        for (int column = 0; column < kColumns; column++) {
            HostMeshVertex a = grid_vertex(column, row), b = grid_vertex(column + 1, row);
            HostMeshVertex c = grid_vertex(column + 1, row + 1), d = grid_vertex(column, row + 1);
            const HostMeshVertex first[3] = {a, b, c}, second[3] = {a, c, d};
            host_mesh_builder_add_triangle(builder, (uint32_t)material, first);
            host_mesh_builder_add_triangle(builder, (uint32_t)material, second);
        }
    }
    const float at[3] = {0, 0, 3}, rest[3] = {0, 0, 0};
    host_mesh_builder_add_limb(builder, -1, 0, at, rest);
    void *blob = nullptr;
    size_t size = 0;
    HostMesh *mesh = nullptr;
    if (host_mesh_builder_finish(builder, &blob, &size, nullptr))
        mesh = host_mesh_load(blob, size, nullptr);
    free(blob);
    host_mesh_builder_destroy(builder);
    return mesh;
}

// screen = x / z x 192 + centre: the grid spans about 128 x 115 pixels.
void project(void *, float x, float y, float z, float *screen_x, float *screen_y) {
    *screen_x = x / z * 192.0f + 128.0f;
    *screen_y = y / z * 192.0f + 112.0f;
}

void BM_MeshDraw(benchmark::State &state) {
    HostMesh *mesh = bench_mesh();
    if (!mesh) {
        state.SkipWithError("the benchmark mesh did not build");
        return;
    }
    std::vector<uint32_t> target(256 * 224, 0xFF202840u);
    HostMeshDrawStats stats;
    HostMeshDrawParams params;
    host_mesh_draw_params_init(&params);
    params.mesh = mesh;
    params.project = project;
    params.target = target.data();
    params.target_pitch = 256 * 4;
    params.target_width = 256;
    params.target_height = 224;
    params.supersample = (int)state.range(0);
    params.ambient = 0.4f;
    params.diffuse = 0.6f;
    params.stats = &stats;
    double seconds = 0;
    int64_t draws = 0;
    int written = 0;
    for (auto _ : state) {
        BenchHostClock clock;
        written = host_mesh_draw(&params);
        benchmark::DoNotOptimize(written);
        double elapsed = clock.seconds();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        draws++;
    }
    if (stats.triangles_rasterized != kColumns * kRows * 2 || written < 256 * 224 / 5)
        state.SkipWithError("the mesh did not cover about a quarter of the target");
    state.counters["draws_per_s"] = seconds > 0 ? draws / seconds : 0;
    state.counters["x_realtime"] = bench_ratio(draws / kRealFramesPerSecond, seconds);
    host_mesh_free(mesh);
}
BENCHMARK(BM_MeshDraw)->Arg(2)->UseManualTime();

} // namespace
