// The inner stage of the mesh draw: fills one screen-space triangle into a
// draw's supersampled buffers with culling, a depth test, perspective-
// correct texturing (repeat, mirror and clamp addressing, nearest or
// bilinear), the material's colour combiner, an alpha gate and the three
// write modes. Single-precision floats throughout; it allocates nothing and
// writes only inside the buffers, whatever the vertices hold.
#pragma once

#include "presentation/host_mesh.h"

#include <stdint.h>

// One draw's sample buffers, width x height samples each, row after row.
struct HostMeshSamples {
    int width, height;
    float *depth;      // +infinity at start
    uint32_t *color;   // 0xAARRGGBB; the alpha byte is the sample's weight in the resolve
    uint8_t *coverage; // 1 once the sample holds a colour
};

// A vertex ready for rasterizing: view-space position, position in samples
// relative to the buffers' top-left corner, q = 1/z and the attributes
// times q (texture coordinates in texels, colour 0 to 1).
struct HostMeshRasterVertex {
    float x, y, z;
    float sx, sy;
    float q;
    float sq, tq, rq, gq, bq, aq;
};

// Draws triangle (a, b, c) with the material. `shading` supplies tint and
// flip_winding; `mesh` the textures. Counts the triangle in
// stats->triangles_rasterized once it reaches the buffers.
void host_mesh_raster_triangle(const HostMeshSamples *samples, const HostMesh *mesh,
                               const HostMeshMaterial *material, const HostMeshDrawParams *shading,
                               const HostMeshRasterVertex *a, const HostMeshRasterVertex *b,
                               const HostMeshRasterVertex *c, HostMeshDrawStats *stats);

// The texel at integer coordinates (s, t) after the texture's wrap modes
// and masks.
uint32_t host_mesh_texel_fetch(const HostMeshTexture *texture, int s, int t);

// Adds to a statistics counter, stopping at the largest int.
void host_mesh_stat_add(int *counter, long long amount);
