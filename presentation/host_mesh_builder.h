// Mesh builder: assembles a skeletal mesh piece by piece in memory and
// serialises it into an "N64MESHB" version 1 blob that host_mesh_load reads.
// Identical textures and materials are stored once; triangles join the
// display list begun most recently; finish checks the whole and writes the
// sections contiguously (header, textures, materials, triangles, display
// lists, limbs, poses, texels, rotations), field by field in little-endian.
//
// Add operations return an index (or 1) on success and -1 (or 0) on
// failure; an allocation failure inside them also marks the builder failed,
// so that finish refuses it. Finish does not consume the builder: it may be
// finished again after further additions. Every operation accepts a null
// builder and then fails or returns 0.
#pragma once

#include "presentation/host_mesh.h"

#include <stddef.h>
#include <stdint.h>

struct HostMeshBuilder;

HostMeshBuilder *host_mesh_builder_create(void);
void host_mesh_builder_destroy(HostMeshBuilder *builder);

// Texels are width x height values 0xAARRGGBB, row after row. Width and
// height must be 1..1024; wrap and mask values are not checked here.
int host_mesh_builder_add_texture(HostMeshBuilder *builder, uint16_t width, uint16_t height,
                                  uint8_t wrap_s, uint8_t wrap_t, uint8_t mask_s, uint8_t mask_t,
                                  const uint32_t *texels);
// With HOST_MESH_MAT_TEXTURED the texture must exist; without it the
// texture is stored as -1. A colour is four bytes R, G, B, A in memory
// order; null stands for opaque white.
int host_mesh_builder_add_material(HostMeshBuilder *builder, uint32_t flags, int texture,
                                   const uint32_t *color_a, const uint32_t *color_b);
// Starts a new, empty display list at the current triangle count and makes
// it current. Names are cut to 31 characters.
int host_mesh_builder_begin_display_list(HostMeshBuilder *builder, const char *name);
// Appends a triangle to the current display list: 1 on success, 0 on failure.
int host_mesh_builder_add_triangle(HostMeshBuilder *builder, uint32_t material,
                                   const HostMeshVertex vertices[3]);
// The parent is checked by finish; the display list must exist already.
int host_mesh_builder_add_limb(HostMeshBuilder *builder, int parent, int display_list,
                               const float translation[3], const float rest_rotation[3]);
// `count` rotation triples (degrees about x, y, z), one per limb.
int host_mesh_builder_add_pose(HostMeshBuilder *builder, const char *name,
                               const float translation[3], const float rotations[][3],
                               uint32_t count);
// Takes the scale only when it is greater than 0.
void host_mesh_builder_set_model_scale(HostMeshBuilder *builder, float scale);

int host_mesh_builder_texture_count(const HostMeshBuilder *builder);
int host_mesh_builder_material_count(const HostMeshBuilder *builder);
int host_mesh_builder_triangle_count(const HostMeshBuilder *builder);
int host_mesh_builder_display_list_count(const HostMeshBuilder *builder);
int host_mesh_builder_limb_count(const HostMeshBuilder *builder);

// On success returns 1 with *blob a malloc'd buffer (release with free) of
// *size bytes. On failure returns 0 and, when error is not null, sets it to
// a static message; *error is set to null first.
int host_mesh_builder_finish(HostMeshBuilder *builder, void **blob, size_t *size,
                             const char **error);
