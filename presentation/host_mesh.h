// Skeletal mesh blobs ("N64MESHB", version 1): the record a loaded mesh is
// read through, the loader that validates a blob and turns it into that
// record, lookups by name, and the limb transform rule that places limbs.
//
// A blob is an 84-byte header followed by sections the header locates by
// byte offset: textures, materials, triangles, display lists, limbs, poses,
// texels and pose rotations. All numbers are little-endian; every count,
// offset, index and float is checked before the mesh is handed out, so the
// posing and drawing code may trust every field of a HostMesh.
//
// Use: host_mesh_load copies the blob (the caller may release it at once)
// and returns a mesh or null with a static message; host_mesh_free releases
// the mesh. Nothing is printed. The names, argument orders, record layouts,
// results and messages form a fixed contract with generated game code.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define HOST_MESH_HEADER_SIZE   84u
#define HOST_MESH_MAX_BLOB_SIZE 67108864u // 64 MiB
#define HOST_MESH_MAX_COUNT     1048576u  // 0x100000, the largest count of any section

// Texture wrap modes.
#define HOST_MESH_WRAP_REPEAT 0
#define HOST_MESH_WRAP_MIRROR 1
#define HOST_MESH_WRAP_CLAMP  2

// Material flags; other bits are carried and ignored.
#define HOST_MESH_MAT_TEXTURED       0x1u
#define HOST_MESH_MAT_VERTEX_COLOR   0x2u
#define HOST_MESH_MAT_LIT            0x4u
#define HOST_MESH_MAT_MUL_A_RGB      0x8u
#define HOST_MESH_MAT_MUL_A_ALPHA    0x10u
#define HOST_MESH_MAT_MUL_B_RGB      0x20u
#define HOST_MESH_MAT_MUL_B_ALPHA    0x40u
#define HOST_MESH_MAT_BLEND          0x80u
#define HOST_MESH_MAT_ALPHA_TEST     0x100u
#define HOST_MESH_MAT_CULL_POSITIVE  0x200u
#define HOST_MESH_MAT_CULL_NEGATIVE  0x400u
#define HOST_MESH_MAT_BILINEAR       0x800u
#define HOST_MESH_MAT_NO_DEPTH_WRITE 0x1000u
#define HOST_MESH_MAT_NO_DEPTH_TEST  0x2000u
#define HOST_MESH_MAT_ADDITIVE       0x4000u
#define HOST_MESH_MAT_LERP_B_A       0x8000u

struct HostMeshTexture {
    uint16_t width, height; // 1..1024
    uint8_t wrap_s, wrap_t; // HOST_MESH_WRAP_*
    uint8_t mask_s, mask_t; // 0..10; n > 0 makes the wrap period 2^n
    const uint32_t *texels; // height rows of width texels, 0xAARRGGBB, in the mesh's texel copy
};

struct HostMeshMaterial {
    uint32_t flags;     // HOST_MESH_MAT_*
    int32_t texture;    // -1 for none
    uint8_t color_a[4]; // R, G, B, A
    uint8_t color_b[4];
};

// One vertex, natural alignment (in the blob the colour sits at offset 24,
// after a reserved byte).
struct HostMeshVertex {
    float x, y, z;      // position
    float s, t;         // texture coordinate in texels
    int8_t nx, ny, nz;  // normal scaled by 127
    uint8_t r, g, b, a; // vertex colour
};

struct HostMeshTriangle {
    uint32_t material;
    HostMeshVertex v[3];
};

struct HostMeshDisplayList {
    char name[32]; // NUL-terminated, at most 31 characters
    uint32_t first_triangle;
    uint32_t triangle_count;
};

struct HostMeshLimb {
    int32_t parent;         // -1 for a root
    int32_t display_list;   // -1 for none
    float translation[3];   // relative to the parent
    float rest_rotation[3]; // degrees about x, y, z
};

struct HostMeshPose {
    char name[32];          // NUL-terminated, at most 31 characters
    float translation[3];   // kept for the caller; limb placement ignores it
    const float *rotations; // limb_count triples (x, y, z degrees), in the mesh's rotation copy
};

struct HostMesh {
    uint32_t texture_count, material_count, triangle_count;
    uint32_t display_list_count, limb_count, pose_count;
    HostMeshTexture *textures;
    HostMeshMaterial *materials;
    HostMeshTriangle *triangles;
    HostMeshDisplayList *display_lists;
    HostMeshLimb *limbs;
    HostMeshPose *poses;
    uint32_t *limb_order;               // every limb once, each parent before its children
    float model_scale;                  // carried; the renderer does not apply it
    float bounds_min[3], bounds_max[3]; // rest-pose bounding box
    // The mesh's own copies of the texel and rotation sections.
    uint32_t *texel_data;
    float *rotation_data;
};

// Loads a blob of `size` bytes. On success returns the mesh and sets *error
// (when error is not null) to null; on failure returns null, frees
// everything and sets *error to a static message.
HostMesh *host_mesh_load(const void *blob, size_t size, const char **error);
void host_mesh_free(HostMesh *mesh);

// Index of the first display list / pose whose name equals `name` in the
// first 32 characters, or -1 (also for a null mesh or name).
int host_mesh_find_display_list(const HostMesh *mesh, const char *name);
int host_mesh_find_pose(const HostMesh *mesh, const char *name);

// 1 and the per-axis minimum and maximum of the untransformed vertex
// positions of the display list's triangles (either output may be null);
// 0, outputs untouched, for a null mesh, a bad index or an empty list.
int host_mesh_display_list_bounds(const HostMesh *mesh, int index, float min[3], float max[3]);

// The limb transform rule. Matrices are 3 rows x 4 columns, row-major:
// rotation-scale in the first three columns, translation in the fourth, the
// bottom row 0 0 0 1 implied; they apply to column vectors.
// A limb's local matrix is T x Rz x Ry x Rx (angles in degrees).
void host_mesh_limb_local_matrix(const float translation[3], const float rotation_degrees[3],
                                 float out[12]);
// out = a x b (out may not alias a or b).
void host_mesh_matrix_multiply(const float a[12], const float b[12], float out[12]);
// Places every limb in limb_order: world = parent's world (root_matrix for
// roots) x local, with each limb's rotation taken from `rotations` (a
// limb_count array of triples) or, when null, from its rest rotation.
// `world` receives limb_count matrices.
void host_mesh_place_limbs(const HostMesh *mesh, const float root_matrix[12],
                           const float *rotations, float *world);

// Drawing a posed mesh into a 32-bit frame buffer on the processor.
//
// The caller gives a root matrix that takes the mesh into view space, a
// projection that maps a view-space point (z: depth along the view
// direction, never below the near depth) to a position in target pixels,
// and optionally a pose, a per-limb override, up to eight extra display
// lists with matrices of their own, and a record for statistics. The draw
// clips every triangle at the near depth, rasterizes it into supersampled
// depth, colour and coverage buffers (1 to 4 samples per pixel edge, over
// the projected box of the mesh only) and blends the result into the
// target by coverage. Nothing is kept between draws.
//
// Use: host_mesh_draw_params_init, then set mesh, project, target,
// target_pitch, target_width and target_height (and whatever else differs
// from the defaults), then host_mesh_draw.

// Maps a view-space point to a position in target pixels.
typedef void (*HostMeshProjectFn)(void *user, float x, float y, float z, float *screen_x,
                                  float *screen_y);
// Called once per limb while limbs are placed, with copies of the limb's
// display list, translation and rotation (degrees), which it may change;
// returning 0 hides the limb.
typedef int (*HostMeshLimbFn)(void *user, int limb, int *display_list, float translation[3],
                              float rotation[3]);

// An extra display list drawn with a matrix of its own (taking its
// vertices straight to view space; the root matrix is not applied) and an
// alpha multiplied into the tint's alpha.
struct HostMeshAttachment {
    int display_list;
    float matrix[12];
    float alpha;
};

struct HostMeshDrawStats {
    int limbs_drawn;
    int triangles_submitted;
    int triangles_rasterized;
    int pixels_written;
    int min_x, min_y, max_x, max_y; // written pixels, inclusive, in target coordinates
};

// Fields in order; host_mesh_draw_params_init's defaults in brackets.
struct HostMeshDrawParams {
    const HostMesh *mesh; // [null]
    // Outside 0..pose_count - 1 selects the rest pose [-1].
    int pose;
    // Applied to every root limb [identity].
    float root[12];
    // Required [null, null].
    HostMeshProjectFn project;
    void *project_user;
    // The near clipping depth; below 0.001 and NaN act as 0.001 [1].
    float near_z;
    HostMeshLimbFn limb_callback; // [null]
    void *limb_user;              // [null]
    // Pixels 0xAARRGGBB (bytes B, G, R, A), rows target_pitch bytes apart
    // [null, 0, 0, 0].
    void *target;
    size_t target_pitch;
    int target_width, target_height;
    // Used only when both sizes are above 0 [0, 0, 0, 0].
    int clip_x, clip_y, clip_width, clip_height;
    // Samples per pixel edge, clamped to 1..4 [1].
    int supersample;
    // Non-zero swaps which windings the cull flags discard [0].
    int flip_winding;
    // Lighting of lit materials [(0, 0, -1), 1, 0].
    float light_dir[3];
    float ambient;
    float diffuse;
    // R, G, B, A multipliers of every sample [(1, 1, 1, 1)].
    float tint[4];
    // Non-zero: a target pixel whose four bytes are all 0 takes the mesh's
    // colour solid where at least half covered, and is left alone otherwise
    // [0].
    int solid_over_clear;
    // Only the first 8 are drawn [null, 0].
    const HostMeshAttachment *attachments;
    int attachment_count;
    HostMeshDrawStats *stats; // [null]
};

// Sets every field to its default; null is ignored.
void host_mesh_draw_params_init(HostMeshDrawParams *params);
// out = the 3 x 3 row-major rotation times scale, with the translation (or
// 0, 0, 0 when null) in the fourth column. Returns out.
float *host_mesh_matrix_compose(float out[12], const float rotation[9], float scale,
                                const float translation[3]);
// Places every limb as a draw would (pose, root matrix, callback) and
// writes the translation column of the limb's world matrix: 1, or 0
// without writing for null params or mesh, a limb out of range or no memory.
int host_mesh_limb_origin(const HostMeshDrawParams *params, int limb, float out[3]);
// Draws the mesh; returns the number of target pixels written (0 when
// nothing was drawn or on any failure).
int host_mesh_draw(const HostMeshDrawParams *params);
