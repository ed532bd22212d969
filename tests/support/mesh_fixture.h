// Small skeletal meshes for the mesh drawing tests: vertices and flat
// quads added through the mesh builder, a builder finished and loaded back
// in one step, and the pinhole projection the tests draw with
// (screen = x / z x focal + centre).
#pragma once

#include "presentation/host_mesh.h"
#include "presentation/host_mesh_builder.h"

#include <stdint.h>

// A vertex with texture coordinate (s, t), colour 0xAARRGGBB and the
// normal (nx, ny, nz) scaled by 127.
HostMeshVertex mesh_fixture_vertex(float x, float y, float z, float s, float t, uint32_t argb,
                                   int8_t nx = 0, int8_t ny = 0, int8_t nz = -127);

// Appends the rectangle (x0, y0)..(x1, y1) at depth z to the current
// display list as two triangles, (x0 y0, x1 y0, x1 y1) and
// (x0 y0, x1 y1, x0 y1), with texture coordinates (s0, t0)..(s1, t1).
void mesh_fixture_add_quad(HostMeshBuilder *builder, int material, float x0, float y0, float x1,
                           float y1, float z, float s0, float t0, float s1, float t1, uint32_t argb,
                           int8_t nz = -127);

// A material colour as the builder takes it (bytes R, G, B, A in memory).
uint32_t mesh_fixture_color(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Finishes and loads the builder's mesh; null (with a test failure) when
// either step fails.
HostMesh *mesh_fixture_load(HostMeshBuilder *builder);

struct MeshPinhole {
    float focal, centre_x, centre_y;
};
// HostMeshProjectFn over a MeshPinhole.
void mesh_fixture_project(void *user, float x, float y, float z, float *screen_x, float *screen_y);
