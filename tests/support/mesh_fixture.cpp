// Mesh fixtures for the mesh drawing tests (see mesh_fixture.h).
#include "support/mesh_fixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

HostMeshVertex mesh_fixture_vertex(float x, float y, float z, float s, float t, uint32_t argb,
                                   int8_t nx, int8_t ny, int8_t nz) {
    HostMeshVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.s = s;
    v.t = t;
    v.nx = nx;
    v.ny = ny;
    v.nz = nz;
    // 0xAARRGGBB is unpacked byte by byte; for example 0x80FF0000 gives a 0x80, r 0xFF, g 0 and b
    // 0.
    v.r = (uint8_t)(argb >> 16);
    v.g = (uint8_t)(argb >> 8);
    v.b = (uint8_t)argb;
    v.a = (uint8_t)(argb >> 24);
    return v;
}

void mesh_fixture_add_quad(HostMeshBuilder *builder, int material, float x0, float y0, float x1,
                           float y1, float z, float s0, float t0, float s1, float t1, uint32_t argb,
                           int8_t nz) {
    // The corners go round in order (x0,y0), (x1,y0), (x1,y1), (x0,y1), and both triangles share
    // the diagonal a–c; the normal has only a z component.
    HostMeshVertex a = mesh_fixture_vertex(x0, y0, z, s0, t0, argb, 0, 0, nz);
    HostMeshVertex b = mesh_fixture_vertex(x1, y0, z, s1, t0, argb, 0, 0, nz);
    HostMeshVertex c = mesh_fixture_vertex(x1, y1, z, s1, t1, argb, 0, 0, nz);
    HostMeshVertex d = mesh_fixture_vertex(x0, y1, z, s0, t1, argb, 0, 0, nz);
    const HostMeshVertex first[3] = {a, b, c};
    const HostMeshVertex second[3] = {a, c, d};
    // Each add must return 1. A failed add records a test failure but does not stop the quad.
    EXPECT_EQ(host_mesh_builder_add_triangle(builder, (uint32_t)material, first), 1);
    EXPECT_EQ(host_mesh_builder_add_triangle(builder, (uint32_t)material, second), 1);
}

uint32_t mesh_fixture_color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t bytes[4] = {r, g, b, a};
    uint32_t color;
    // Copying the bytes sets memory order R, G, B, A on any host; on a little-endian host the
    // value reads 0xAABBGGRR.
    memcpy(&color, bytes, 4);
    return color;
}

HostMesh *mesh_fixture_load(HostMeshBuilder *builder) {
    void *blob = nullptr;
    size_t size = 0;
    const char *error = nullptr;
    if (!host_mesh_builder_finish(builder, &blob, &size, &error)) {
        ADD_FAILURE() << "finish failed: " << (error ? error : "no message");
        return nullptr;
    }
    HostMesh *mesh = host_mesh_load(blob, size, &error);
    // The blob is freed right after loading, whether or not the load succeeded.
    free(blob);
    if (!mesh) ADD_FAILURE() << "load failed: " << (error ? error : "no message");
    return mesh;
}

void mesh_fixture_project(void *user, float x, float y, float z, float *screen_x, float *screen_y) {
    const MeshPinhole *pinhole = (const MeshPinhole *)user;
    *screen_x = x / z * pinhole->focal + pinhole->centre_x;
    *screen_y = y / z * pinhole->focal + pinhole->centre_y;
}
