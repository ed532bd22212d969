// Skeletal mesh blob loader: copies the blob, checks the header, every
// section bound, every record and the limb tree in a fixed order (the first
// failing check decides the message), and builds the HostMesh record with
// its own copies of the texel and rotation sections. Every field is read
// with explicit little-endian loads from the copied bytes; every bound is
// computed in 64 bits.
#include "presentation/host_mesh.h"
#include "runtime/byte_order.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Reinterprets the little-endian bits as signed, so a stored 0xFFFFFFFF reads as -1, the "none"
// and root marker of materials and limbs.
int32_t read_i32(const uint8_t *p) {
    return (int32_t)load_le32(p);
}

// memcpy keeps the bit pattern exactly, NaN and infinities included, so the later finiteness
// checks see them as stored.
float read_f32(const uint8_t *p) {
    uint32_t bits = load_le32(p);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Stops at the first NaN or infinity; a count of 0 gives true.
bool all_finite(const float *values, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (!isfinite(values[i])) return false;
    return true;
}

// A vertex coordinate must be finite and within +-1,000,000 (NaN fails too).
bool plausible_coordinate(float value) {
    // Also applied to the texture coordinates s and t by the triangle loop.
    return fabsf(value) <= 1000000.0f;
}

// A count of 0 still gets one zeroed element, so a null result can only mean out of memory (an
// empty pose section still gives a non-null poses array).
void *alloc_array(size_t count, size_t element) {
    return calloc(count ? count : 1, element);
}

// Sentinels of the limb pass table.
const uint32_t kPassUnknown = 0xFFFFFFFFu;
// Real passes stay below count, which is at most HOST_MESH_MAX_COUNT, so none of these three
// values can be taken for a pass.
const uint32_t kPassVisiting = 0xFFFFFFFEu;
const uint32_t kPassCycle = 0xFFFFFFFDu;

// Orders the limbs as repeated passes in index order would (each pass
// appends every unplaced limb whose parent is a root marker or already
// placed, earlier in the same pass included), in linear time: a limb's pass
// is its parent's, plus one when the parent comes later in index order, and
// the order is by pass, then by index. Limbs on or below a cycle get no
// pass. Returns the number of limbs placed, or -1 when memory runs out.
long order_limbs(const HostMeshLimb *limbs, uint32_t count, uint32_t *order) {
    // Runs only after the empty-mesh check, so count is at least 1; first has count + 1 slots so
    // the prefix sums below can shift by one.
    uint32_t *pass = (uint32_t *)malloc(sizeof(uint32_t) * count);
    uint32_t *stack = (uint32_t *)malloc(sizeof(uint32_t) * count);
    uint32_t *first = (uint32_t *)calloc((size_t)count + 1, sizeof(uint32_t));
    if (!pass || !stack || !first) {
        free(pass);
        free(stack);
        free(first);
        return -1;
    }
    for (uint32_t i = 0; i < count; i++) pass[i] = kPassUnknown;
    for (uint32_t i = 0; i < count; i++) {
        // Walk up to a limb whose pass is known, a root, or back into this walk.
        uint32_t depth = 0, j = i;
        bool cycle = false;
        for (;;) {
            // The walk came back to a limb it already marked, so the chain loops.
            if (pass[j] == kPassVisiting) {
                cycle = true;
                break;
            }
            // A limb settled by an earlier walk ends this one; when it lies on or below a cycle,
            // every limb on the stack inherits the cycle mark.
            if (pass[j] != kPassUnknown) {
                cycle = pass[j] == kPassCycle;
                break;
            }
            // Marked before following the parent, so returning here in the same walk is seen as a
            // cycle.
            pass[j] = kPassVisiting;
            stack[depth++] = j;
            // A root stays on the stack and gets pass 0 when unwound.
            if (limbs[j].parent < 0) break;
            j = (uint32_t)limbs[j].parent;
        }
        // Pops from the furthest ancestor down, so each parent's pass is final before its child's.
        // Example: limb 0 (parent 2), limb 1 (root), limb 2 (parent 1): the walk from 0 pushes 0,
        // 2, 1; 1 gets 0, 2 gets 0 (parent 1 is earlier), 0 gets 1 (parent 2 is later), giving the
        // order 1, 2, 0.
        while (depth > 0) {
            uint32_t k = stack[--depth];
            if (cycle) {
                pass[k] = kPassCycle;
            } else if (limbs[k].parent < 0) {
                pass[k] = 0;
            } else {
                uint32_t parent = (uint32_t)limbs[k].parent;
                // A later parent is placed after this limb in the same index-order pass, so the
                // limb has to wait for the next pass.
                pass[k] = pass[parent] + (parent > k ? 1u : 0u);
            }
        }
    }
    // Counting sort by pass, stable in index order. Passes are below count.
    long placed = 0;
    // first[p + 1] counts limbs of pass p; the prefix sums then make first[p] the start of pass p,
    // first[count] being the total.
    for (uint32_t i = 0; i < count; i++)
        if (pass[i] != kPassCycle) {
            first[pass[i] + 1]++;
            placed++;
        }
    for (uint32_t p = 0; p < count; p++) first[p + 1] += first[p];
    // Index order inside a pass is kept because limbs are visited in increasing index and each
    // slot start only advances.
    for (uint32_t i = 0; i < count; i++)
        if (pass[i] != kPassCycle) order[first[pass[i]]++] = i;
    free(pass);
    free(stack);
    free(first);
    // Fewer than count means some limb sits on or below a cycle; the caller reports that.
    return placed;
}

// The box stays at zero when no memory is available for the world matrices or no limb has a vertex
// to add.
void compute_rest_bounds(HostMesh *mesh) {
    for (int axis = 0; axis < 3; axis++) {
        mesh->bounds_min[axis] = 0.0f;
        mesh->bounds_max[axis] = 0.0f;
    }
    float *world = (float *)malloc(sizeof(float) * 12 * mesh->limb_count);
    if (!world) return;
    static const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // A null rotations array makes every limb use its rest rotation.
    host_mesh_place_limbs(mesh, identity, nullptr, world);
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool visited = false;
    for (uint32_t l = 0; l < mesh->limb_count; l++) {
        int32_t list_index = mesh->limbs[l].display_list;
        if (list_index < 0) continue;
        const HostMeshDisplayList *list = &mesh->display_lists[list_index];
        // Row-major 3 x 4 applied to the vertex as a column vector with an implied 1.
        const float *m = &world[12 * (size_t)l];
        for (uint32_t t = 0; t < list->triangle_count; t++) {
            const HostMeshTriangle *tri = &mesh->triangles[list->first_triangle + t];
            for (const HostMeshVertex &v : tri->v) {
                float p[3];
                for (int row = 0; row < 3; row++)
                    p[row] = m[row * 4] * v.x + m[row * 4 + 1] * v.y + m[row * 4 + 2] * v.z +
                             m[row * 4 + 3];
                for (int axis = 0; axis < 3; axis++) {
                    lo[axis] = fminf(lo[axis], p[axis]);
                    hi[axis] = fmaxf(hi[axis], p[axis]);
                }
                visited = true;
            }
        }
    }
    free(world);
    // Every limb without a display list, or with only empty lists, leaves visited false and keeps
    // the zero box.
    if (!visited) return;
    for (int axis = 0; axis < 3; axis++) {
        mesh->bounds_min[axis] = lo[axis];
        mesh->bounds_max[axis] = hi[axis];
    }
}

// Names are read at a fixed stride through the records. Each stored name ends by byte 31, so a
// query longer than 31 characters differs at byte 31 and never matches.
int find_name(const char *names, size_t stride, uint32_t count, const char *name) {
    for (uint32_t i = 0; i < count; i++)
        if (strncmp(names + stride * i, name, 32) == 0) return (int)i;
    return -1;
}

// Holds the partly built mesh and the blob copy; releases both on failure.
struct Load {
    HostMesh *mesh = nullptr;
    uint8_t *bytes = nullptr;
    const char **error;

    // The mesh came from calloc, so its unset array pointers are null and host_mesh_free can
    // release a partly built mesh; returning null lets every check end with return load.fail(...).
    HostMesh *fail(const char *message) {
        host_mesh_free(mesh);
        free(bytes);
        if (error) *error = message;
        return nullptr;
    }
};

} // namespace

HostMesh *host_mesh_load(const void *blob, size_t size, const char **error) {
    Load load;
    load.error = error;
    // Cleared first so a successful load leaves null.
    if (error) *error = nullptr;
    // Size is bounded before anything is allocated or copied.
    if (!blob || size < HOST_MESH_HEADER_SIZE || size > HOST_MESH_MAX_BLOB_SIZE)
        return load.fail("host_mesh: blob missing or implausible size");
    load.mesh = (HostMesh *)calloc(1, sizeof(HostMesh));
    load.bytes = (uint8_t *)malloc(size);
    if (!load.mesh || !load.bytes) return load.fail("host_mesh: out of memory");
    // Everything below reads the private copy, and the caller's blob is never touched again.
    memcpy(load.bytes, blob, size);
    const uint8_t *b = load.bytes;
    HostMesh *mesh = load.mesh;

    if (memcmp(b, "N64MESHB", 8) != 0) return load.fail("host_mesh: bad magic");
    if (load_le32(b + 8) != 1) return load.fail("host_mesh: unsupported version");

    uint32_t counts[6];
    for (int i = 0; i < 6; i++) {
        counts[i] = load_le32(b + 12 + 4 * i);
        if (counts[i] > HOST_MESH_MAX_COUNT) return load.fail("host_mesh: count out of range");
    }
    mesh->texture_count = counts[0];
    mesh->material_count = counts[1];
    mesh->triangle_count = counts[2];
    mesh->display_list_count = counts[3];
    mesh->limb_count = counts[4];
    mesh->pose_count = counts[5];

    // The header's size field at byte 80 has to equal the given size exactly.
    uint64_t total_size = load_le32(b + 80);
    if (total_size != size) return load.fail("host_mesh: total_size mismatch");

    mesh->model_scale = read_f32(b + 36);
    // Zero and negative scales fail the > test; NaN fails both.
    if (!isfinite(mesh->model_scale) || !(mesh->model_scale > 0.0f))
        return load.fail("host_mesh: bad model_scale");

    // The six record sections, then the texel and rotation sections.
    static const uint64_t record_sizes[6] = {12, 16, 88, 40, 32, 48};
    uint32_t offsets[6];
    // Offsets sit at bytes 40..63. The end is computed in 64 bits: 1,048,576 triangles of 88 bytes
    // already need 92,274,688 bytes, over the 64 MiB blob limit, so such a section always fails.
    for (int i = 0; i < 6; i++) {
        offsets[i] = load_le32(b + 40 + 4 * i);
        if (offsets[i] % 4 != 0 || (uint64_t)counts[i] * record_sizes[i] + offsets[i] > total_size)
            return load.fail("host_mesh: section out of bounds");
    }
    uint32_t texels_offset = load_le32(b + 64), texels_size = load_le32(b + 68);
    uint32_t rotations_offset = load_le32(b + 72), rotations_size = load_le32(b + 76);
    // Texel and rotation sections are described at bytes 64..79 and must be whole 4-byte words
    // that fit.
    if (texels_offset % 4 != 0 || texels_size % 4 != 0 ||
        (uint64_t)texels_offset + texels_size > total_size || rotations_offset % 4 != 0 ||
        rotations_size % 4 != 0 || (uint64_t)rotations_offset + rotations_size > total_size)
        return load.fail("host_mesh: section out of bounds");

    // Textures and poses may be absent; the other four sections must not be, and later code relies
    // on at least one display list and one limb.
    if (!mesh->display_list_count || !mesh->triangle_count || !mesh->limb_count ||
        !mesh->material_count)
        return load.fail("host_mesh: empty mesh");

    uint32_t texel_count = texels_size / 4, rotation_count = rotations_size / 4;
    mesh->textures = (HostMeshTexture *)alloc_array(mesh->texture_count, sizeof(HostMeshTexture));
    mesh->materials =
        (HostMeshMaterial *)alloc_array(mesh->material_count, sizeof(HostMeshMaterial));
    mesh->triangles =
        (HostMeshTriangle *)alloc_array(mesh->triangle_count, sizeof(HostMeshTriangle));
    mesh->display_lists =
        (HostMeshDisplayList *)alloc_array(mesh->display_list_count, sizeof(HostMeshDisplayList));
    mesh->limbs = (HostMeshLimb *)alloc_array(mesh->limb_count, sizeof(HostMeshLimb));
    mesh->poses = (HostMeshPose *)alloc_array(mesh->pose_count, sizeof(HostMeshPose));
    mesh->limb_order = (uint32_t *)alloc_array(mesh->limb_count, sizeof(uint32_t));
    mesh->texel_data = (uint32_t *)alloc_array(texel_count, sizeof(uint32_t));
    mesh->rotation_data = (float *)alloc_array(rotation_count, sizeof(float));
    if (!mesh->textures || !mesh->materials || !mesh->triangles || !mesh->display_lists ||
        !mesh->limbs || !mesh->poses || !mesh->limb_order || !mesh->texel_data ||
        !mesh->rotation_data)
        return load.fail("host_mesh: out of memory");
    // The texels and rotations get their own copies so textures and poses can keep pointing into
    // them after the blob copy is freed.
    for (uint32_t i = 0; i < texel_count; i++)
        mesh->texel_data[i] = load_le32(b + texels_offset + 4 * (size_t)i);
    for (uint32_t i = 0; i < rotation_count; i++)
        mesh->rotation_data[i] = read_f32(b + rotations_offset + 4 * (size_t)i);

    for (uint32_t i = 0; i < mesh->texture_count; i++) {
        // 12-byte record: width and height (16-bit), wrap s and t, mask s and t, texel start
        // index.
        const uint8_t *r = b + offsets[0] + 12 * (size_t)i;
        HostMeshTexture *t = &mesh->textures[i];
        t->width = load_le16(r);
        t->height = load_le16(r + 2);
        t->wrap_s = r[4];
        t->wrap_t = r[5];
        t->mask_s = r[6];
        t->mask_t = r[7];
        uint32_t texel_index = load_le32(r + 8);
        // The texel block must fit: a 1024 x 1024 texture needs 1,048,576 texels past its start.
        if (t->width < 1 || t->width > 1024 || t->height < 1 || t->height > 1024 || t->wrap_s > 2 ||
            t->wrap_t > 2 || t->mask_s > 10 || t->mask_t > 10 ||
            (uint64_t)texel_index + (uint64_t)t->width * t->height > texel_count)
            return load.fail("host_mesh: invalid texture record");
        t->texels = mesh->texel_data + texel_index;
    }

    for (uint32_t i = 0; i < mesh->material_count; i++) {
        const uint8_t *r = b + offsets[1] + 16 * (size_t)i;
        HostMeshMaterial *m = &mesh->materials[i];
        m->flags = load_le32(r);
        m->texture = read_i32(r + 4);
        memcpy(m->color_a, r + 8, 4);
        memcpy(m->color_b, r + 12, 4);
        // -1 is accepted only when the textured flag is clear, so with no textures every material
        // must be untextured.
        if (m->texture < -1 || (m->texture >= 0 && (uint32_t)m->texture >= mesh->texture_count) ||
            (m->texture == -1 && (m->flags & HOST_MESH_MAT_TEXTURED)))
            return load.fail("host_mesh: invalid material texture");
    }

    for (uint32_t i = 0; i < mesh->triangle_count; i++) {
        // 88-byte record: the material index, then three 28-byte vertices.
        const uint8_t *r = b + offsets[2] + 88 * (size_t)i;
        HostMeshTriangle *t = &mesh->triangles[i];
        t->material = load_le32(r);
        if (t->material >= mesh->material_count)
            return load.fail("host_mesh: triangle material out of range");
        for (int k = 0; k < 3; k++) {
            // Position and texture coordinate at 0..19, normal at 20..22, byte 23 skipped, colour
            // at 24..27.
            const uint8_t *vr = r + 4 + 28 * k;
            HostMeshVertex *v = &t->v[k];
            v->x = read_f32(vr);
            v->y = read_f32(vr + 4);
            v->z = read_f32(vr + 8);
            v->s = read_f32(vr + 12);
            v->t = read_f32(vr + 16);
            v->nx = (int8_t)vr[20];
            v->ny = (int8_t)vr[21];
            v->nz = (int8_t)vr[22];
            v->r = vr[24];
            v->g = vr[25];
            v->b = vr[26];
            v->a = vr[27];
            // Normals and colours are raw bytes with no invalid values, so only the five floats
            // are checked.
            if (!plausible_coordinate(v->x) || !plausible_coordinate(v->y) ||
                !plausible_coordinate(v->z) || !plausible_coordinate(v->s) ||
                !plausible_coordinate(v->t))
                return load.fail("host_mesh: non-finite vertex");
        }
    }

    for (uint32_t i = 0; i < mesh->display_list_count; i++) {
        const uint8_t *r = b + offsets[3] + 40 * (size_t)i;
        HostMeshDisplayList *d = &mesh->display_lists[i];
        memcpy(d->name, r, 32);
        // A 32-byte name with no terminator is cut to 31 characters.
        d->name[31] = '\0';
        d->first_triangle = load_le32(r + 32);
        d->triangle_count = load_le32(r + 36);
        // An empty list (triangle_count 0) is accepted.
        if ((uint64_t)d->first_triangle + d->triangle_count > mesh->triangle_count)
            return load.fail("host_mesh: display list range out of bounds");
    }

    for (uint32_t i = 0; i < mesh->limb_count; i++) {
        // 32-byte record: parent, display list, translation, rest rotation.
        const uint8_t *r = b + offsets[4] + 32 * (size_t)i;
        HostMeshLimb *l = &mesh->limbs[i];
        l->parent = read_i32(r);
        l->display_list = read_i32(r + 4);
        for (int k = 0; k < 3; k++) {
            l->translation[k] = read_f32(r + 8 + 4 * k);
            l->rest_rotation[k] = read_f32(r + 20 + 4 * k);
        }
        // A limb that is its own parent is rejected here; longer loops are found by order_limbs.
        if (l->parent < -1 || (l->parent >= 0 && (uint32_t)l->parent >= mesh->limb_count) ||
            l->parent == (int32_t)i || l->display_list < -1 ||
            (l->display_list >= 0 && (uint32_t)l->display_list >= mesh->display_list_count) ||
            !all_finite(l->translation, 3) || !all_finite(l->rest_rotation, 3))
            return load.fail("host_mesh: invalid limb record");
    }

    // Runs only after every parent index is range-checked, since the ordering follows parent
    // links.
    long placed = order_limbs(mesh->limbs, mesh->limb_count, mesh->limb_order);
    if (placed < 0) return load.fail("host_mesh: out of memory");
    if ((uint64_t)placed < mesh->limb_count) return load.fail("host_mesh: limb parent cycle");
    bool has_root = false;
    for (uint32_t i = 0; i < mesh->limb_count && !has_root; i++)
        has_root = mesh->limbs[i].parent == -1;
    if (!has_root) return load.fail("host_mesh: no root limb");

    for (uint32_t i = 0; i < mesh->pose_count; i++) {
        // 48-byte record: name, translation, rotation start index at byte 44.
        const uint8_t *r = b + offsets[5] + 48 * (size_t)i;
        HostMeshPose *p = &mesh->poses[i];
        memcpy(p->name, r, 32);
        p->name[31] = '\0';
        for (int k = 0; k < 3; k++) p->translation[k] = read_f32(r + 32 + 4 * k);
        uint32_t rotation_index = load_le32(r + 44);
        // The start must be a whole triple and limb_count triples must fit: with 10 limbs, index 3
        // needs 33 rotation floats.
        if (rotation_index % 3 != 0 ||
            (uint64_t)rotation_index + 3ull * mesh->limb_count > rotation_count ||
            !all_finite(p->translation, 3))
            return load.fail("host_mesh: invalid pose record");
        p->rotations = mesh->rotation_data + rotation_index;
        // Checked after the range test so the scan stays inside the rotation copy.
        if (!all_finite(p->rotations, 3 * (size_t)mesh->limb_count))
            return load.fail("host_mesh: non-finite pose rotation");
    }

    // Last, because it walks limb_order and every display list and triangle, all validated by now.
    compute_rest_bounds(mesh);
    // The mesh holds no pointer into the blob copy, so it goes on success as well.
    free(load.bytes);
    return mesh;
}

// Texture and pose pointers point into texel_data and rotation_data, so those two frees release
// them.
void host_mesh_free(HostMesh *mesh) {
    if (!mesh) return;
    free(mesh->textures);
    free(mesh->materials);
    free(mesh->triangles);
    free(mesh->display_lists);
    free(mesh->limbs);
    free(mesh->poses);
    free(mesh->limb_order);
    free(mesh->texel_data);
    free(mesh->rotation_data);
    free(mesh);
}

int host_mesh_find_display_list(const HostMesh *mesh, const char *name) {
    if (!mesh || !name) return -1;
    // The loader requires at least one display list, so display_lists[0] exists for any loaded
    // mesh.
    return find_name(mesh->display_lists[0].name, sizeof(HostMeshDisplayList),
                     mesh->display_list_count, name);
}

int host_mesh_find_pose(const HostMesh *mesh, const char *name) {
    // Poses may be absent, so an empty pose section returns -1 before poses[0] is used.
    if (!mesh || !name || !mesh->pose_count) return -1;
    return find_name(mesh->poses[0].name, sizeof(HostMeshPose), mesh->pose_count, name);
}

int host_mesh_display_list_bounds(const HostMesh *mesh, int index, float min[3], float max[3]) {
    if (!mesh || index < 0 || (uint32_t)index >= mesh->display_list_count) return 0;
    const HostMeshDisplayList *list = &mesh->display_lists[index];
    // An empty list has no vertex to bound, so the outputs are left as they were.
    if (!list->triangle_count) return 0;
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t t = 0; t < list->triangle_count; t++)
        for (const HostMeshVertex &v : mesh->triangles[list->first_triangle + t].v) {
            const float p[3] = {v.x, v.y, v.z};
            for (int axis = 0; axis < 3; axis++) {
                lo[axis] = fminf(lo[axis], p[axis]);
                hi[axis] = fmaxf(hi[axis], p[axis]);
            }
        }
    for (int axis = 0; axis < 3; axis++) {
        if (min) min[axis] = lo[axis];
        if (max) max[axis] = hi[axis];
    }
    return 1;
}

void host_mesh_limb_local_matrix(const float translation[3], const float rotation_degrees[3],
                                 float out[12]) {
    // pi / 180. Example: rotation (0, 0, 90) gives cz near 0 and sz = 1, so out[1] = -1 and out[4]
    // = 1: the x axis maps to y.
    const float to_radians = 0.017453292f;
    float ax = rotation_degrees[0] * to_radians, ay = rotation_degrees[1] * to_radians,
          az = rotation_degrees[2] * to_radians;
    float cx = cosf(ax), sx = sinf(ax), cy = cosf(ay), sy = sinf(ay), cz = cosf(az), sz = sinf(az);
    // Rz x Ry x Rx written out.
    out[0] = cz * cy;
    out[1] = cz * sy * sx - sz * cx;
    out[2] = cz * sy * cx + sz * sx;
    out[3] = translation[0];
    out[4] = sz * cy;
    out[5] = sz * sy * sx + cz * cx;
    out[6] = sz * sy * cx - cz * sx;
    out[7] = translation[1];
    // Third row of Rz x Ry x Rx; Rz leaves the z row alone.
    out[8] = -sy;
    out[9] = cy * sx;
    out[10] = cy * cx;
    out[11] = translation[2];
}

void host_mesh_matrix_multiply(const float a[12], const float b[12], float out[12]) {
    for (int row = 0; row < 3; row++) {
        const float *ar = &a[row * 4];
        for (int col = 0; col < 3; col++)
            out[row * 4 + col] = ar[0] * b[col] + ar[1] * b[4 + col] + ar[2] * b[8 + col];
        // With the implied bottom row 0 0 0 1, the result's translation is a's rotation applied to
        // b's translation plus a's translation.
        out[row * 4 + 3] = ar[0] * b[3] + ar[1] * b[7] + ar[2] * b[11] + ar[3];
    }
}

void host_mesh_place_limbs(const HostMesh *mesh, const float root_matrix[12],
                           const float *rotations, float *world) {
    // limb_order puts each parent first, so a parent's world matrix is written before any child
    // reads it.
    for (uint32_t n = 0; n < mesh->limb_count; n++) {
        uint32_t l = mesh->limb_order[n];
        const HostMeshLimb *limb = &mesh->limbs[l];
        float local[12];
        host_mesh_limb_local_matrix(
            limb->translation, rotations ? &rotations[3 * (size_t)l] : limb->rest_rotation, local);
        const float *parent = limb->parent < 0 ? root_matrix : &world[12 * (size_t)limb->parent];
        host_mesh_matrix_multiply(parent, local, &world[12 * (size_t)l]);
    }
}
