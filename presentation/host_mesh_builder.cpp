// Mesh builder: growable arrays of mesh records and two pools (texels and
// pose rotations), deduplication of textures and materials, display lists
// gathered from consecutive triangles, and the serialiser that lays the
// sections out contiguously and writes them field by field.
#include "presentation/host_mesh_builder.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <new>

namespace {

struct BuilderTexture {
    uint16_t width, height;
    uint8_t wrap_s, wrap_t, mask_s, mask_t;
    uint32_t texel_index; // in texels
};

struct BuilderPose {
    char name[32];
    float translation[3];
    uint32_t rotation_index; // in floats
    uint32_t rotation_count; // triples
};

// A growable array: capacity 16 on first use (or 32 doubled until the first
// request fits), then doubled until the new element count fits.
template <typename T>
struct Grow {
    T *data = nullptr;
    size_t count = 0, capacity = 0;

    bool reserve(size_t needed) {
        if (needed <= capacity) return true;
        size_t cap = capacity;
        // Needed 20 starts at 32 and stops there; needed 100 starts at 32 and doubles to 64 and
        // then 128.
        if (cap == 0) cap = needed <= 16 ? 16 : 32;
        while (cap < needed) {
            // Refuses to double once cap * 2 * sizeof(T) could exceed SIZE_MAX, so the byte count
            // handed to realloc never wraps.
            if (cap > ((size_t)-1 / 2) / sizeof(T)) return false;
            cap *= 2;
        }
        // realloc leaves the old block in place when it fails, so data and capacity are replaced
        // only after success and earlier elements stay valid.
        T *grown = (T *)realloc(data, cap * sizeof(T));
        if (!grown) return false;
        data = grown;
        capacity = cap;
        return true;
    }
    bool push(const T &value) {
        // On failure count is unchanged and nothing is written.
        if (!reserve(count + 1)) return false;
        data[count++] = value;
        return true;
    }
    bool append(const T *values, size_t n) {
        // The first test rejects an n so large that (count + n) elements would overflow a byte
        // count, before reserve is ever asked; an append either copies all n values or none.
        if (n > (size_t)-1 / sizeof(T) - count || !reserve(count + n)) return false;
        memcpy(data + count, values, n * sizeof(T));
        count += n;
        return true;
    }
    // Only frees the storage; count and capacity are left as they are, and it is called only when
    // the whole builder is destroyed.
    void release() { free(data); }
};

// Zero-fills all 32 bytes first, so the bytes after the name are fixed in the blob and the name is
// always terminated; a 40-character name keeps its first 31 characters.
void copy_name(char out[32], const char *name) {
    memset(out, 0, 32);
    strncpy(out, name, 31);
}

// The blob being written: starts at 4,096 bytes and doubles whenever the
// next field does not fit.
struct Writer {
    uint8_t *data = nullptr;
    size_t size = 0, capacity = 0;
    bool failed = false;

    // Once a growth fails, the buffer is freed and every later write does nothing, so finish
    // checks failed once at the end rather than after each field.
    bool room(size_t n) {
        if (failed) return false;
        if (size + n <= capacity) return true;
        // With size 4090, n 8 and capacity 4096, the buffer grows to 8192.
        size_t cap = capacity ? capacity : 4096;
        while (cap < size + n) cap *= 2;
        uint8_t *grown = (uint8_t *)realloc(data, cap);
        if (!grown) {
            free(data);
            data = nullptr;
            failed = true;
            return false;
        }
        data = grown;
        capacity = cap;
        return true;
    }
    void u8(uint8_t v) {
        if (room(1)) data[size++] = v;
    }
    void u16(uint16_t v) {
        if (room(2)) {
            // Low byte first: 0x1234 goes out as 34 12 whatever the host byte order.
            data[size++] = (uint8_t)v;
            data[size++] = (uint8_t)(v >> 8);
        }
    }
    void u32(uint32_t v) {
        if (room(4))
            for (int i = 0; i < 4; i++) data[size++] = (uint8_t)(v >> (8 * i));
    }
    void f32(float f) {
        uint32_t v;
        // memcpy takes the float's bit pattern unchanged; those bits then go out little-endian
        // like any u32.
        memcpy(&v, &f, 4);
        u32(v);
    }
    void bytes(const void *p, size_t n) {
        if (room(n)) {
            memcpy(data + size, p, n);
            size += n;
        }
    }
};

} // namespace

// Texels and rotations are pooled across all textures and poses, with each record holding its
// start index. current_display_list stays -1 until a display list is begun, which add_triangle
// requires. failed stays set once any allocation fails.
struct HostMeshBuilder {
    Grow<BuilderTexture> textures;
    Grow<HostMeshMaterial> materials;
    Grow<HostMeshTriangle> triangles;
    Grow<HostMeshDisplayList> display_lists;
    Grow<HostMeshLimb> limbs;
    Grow<BuilderPose> poses;
    Grow<uint32_t> texels;
    Grow<float> rotations;
    int current_display_list = -1;
    float model_scale = 1.0f;
    bool failed = false;
};

HostMeshBuilder *host_mesh_builder_create(void) {
    // malloc followed by placement new runs the member initialisers (empty arrays, -1, scale 1),
    // and an allocation failure yields null rather than an exception.
    HostMeshBuilder *builder = (HostMeshBuilder *)malloc(sizeof(HostMeshBuilder));
    if (builder) new (builder) HostMeshBuilder();
    return builder;
}

// No destructor is run; the members hold only plain data and malloc'd arrays, so releasing each
// array and freeing the block is the whole teardown.
void host_mesh_builder_destroy(HostMeshBuilder *builder) {
    if (!builder) return;
    builder->textures.release();
    builder->materials.release();
    builder->triangles.release();
    builder->display_lists.release();
    builder->limbs.release();
    builder->poses.release();
    builder->texels.release();
    builder->rotations.release();
    free(builder);
}

int host_mesh_builder_add_texture(HostMeshBuilder *builder, uint16_t width, uint16_t height,
                                  uint8_t wrap_s, uint8_t wrap_t, uint8_t mask_s, uint8_t mask_t,
                                  const uint32_t *texels) {
    // The size limits keep a texture at most 1024 x 1024 = 1,048,576 texels.
    if (!builder || !texels || width < 1 || width > 1024 || height < 1 || height > 1024) return -1;
    size_t texel_count = (size_t)width * height;
    // Linear search: equal parameters and identical texel bytes return the existing index, so
    // adding the same texture twice stores it once.
    for (size_t i = 0; i < builder->textures.count; i++) {
        const BuilderTexture &t = builder->textures.data[i];
        if (t.width == width && t.height == height && t.wrap_s == wrap_s && t.wrap_t == wrap_t &&
            t.mask_s == mask_s && t.mask_t == mask_t &&
            memcmp(builder->texels.data + t.texel_index, texels, texel_count * sizeof(uint32_t)) ==
                0)
            return (int)i;
    }
    BuilderTexture record = {
        width, height, wrap_s, wrap_t, mask_s, mask_t, (uint32_t)builder->texels.count};
    // Reserving the record slot before appending texels means the push below cannot fail. A
    // texture is therefore never left with texels but no record, or with a record but no texels.
    if (!builder->textures.reserve(builder->textures.count + 1) ||
        !builder->texels.append(texels, texel_count)) {
        builder->failed = true;
        return -1;
    }
    builder->textures.push(record);
    return (int)builder->textures.count - 1;
}

int host_mesh_builder_add_material(HostMeshBuilder *builder, uint32_t flags, int texture,
                                   const uint32_t *color_a, const uint32_t *color_b) {
    if (!builder) return -1;
    HostMeshMaterial record;
    memset(&record, 0, sizeof record);
    record.flags = flags;
    if (flags & HOST_MESH_MAT_TEXTURED) {
        // A textured material must name a texture already added; with 3 textures, index 3 fails.
        if (texture < 0 || (size_t)texture >= builder->textures.count) return -1;
        record.texture = texture;
    } else {
        record.texture = -1;
    }
    // A null colour becomes 0xFF bytes before comparison, so a null colour and an explicit opaque
    // white produce the same material.
    memset(record.color_a, 0xFF, 4);
    memset(record.color_b, 0xFF, 4);
    if (color_a) memcpy(record.color_a, color_a, 4);
    if (color_b) memcpy(record.color_b, color_b, 4);
    // The same flags, texture and colours return the earlier index instead of adding a duplicate.
    for (size_t i = 0; i < builder->materials.count; i++) {
        const HostMeshMaterial &m = builder->materials.data[i];
        if (m.flags == record.flags && m.texture == record.texture &&
            memcmp(m.color_a, record.color_a, 4) == 0 && memcmp(m.color_b, record.color_b, 4) == 0)
            return (int)i;
    }
    if (!builder->materials.push(record)) {
        builder->failed = true;
        return -1;
    }
    return (int)builder->materials.count - 1;
}

int host_mesh_builder_begin_display_list(HostMeshBuilder *builder, const char *name) {
    // Null or empty names are refused with -1, as is a name equal to the stored name of an
    // existing list.
    if (!builder || !name || !name[0]) return -1;
    for (size_t i = 0; i < builder->display_lists.count; i++)
        if (strncmp(builder->display_lists.data[i].name, name, 32) == 0) return -1;
    HostMeshDisplayList record;
    copy_name(record.name, name);
    // Triangles only ever join the current list, and this call makes the new list current, so
    // every list is a contiguous range of the triangle array and no two ranges overlap.
    record.first_triangle = (uint32_t)builder->triangles.count;
    record.triangle_count = 0;
    if (!builder->display_lists.push(record)) {
        builder->failed = true;
        return -1;
    }
    builder->current_display_list = (int)builder->display_lists.count - 1;
    return builder->current_display_list;
}

int host_mesh_builder_add_triangle(HostMeshBuilder *builder, uint32_t material,
                                   const HostMeshVertex vertices[3]) {
    // Returns 0 before any display list has been begun, or when the material index has not been
    // added yet.
    if (!builder || !vertices || builder->current_display_list < 0 ||
        material >= builder->materials.count)
        return 0;
    HostMeshTriangle record;
    record.material = material;
    memcpy(record.v, vertices, sizeof record.v);
    if (!builder->triangles.push(record)) {
        builder->failed = true;
        return 0;
    }
    // The current list always ends at the last triangle, because every triangle added since it
    // began went to it; incrementing its count therefore extends its range by exactly the triangle
    // just pushed.
    builder->display_lists.data[builder->current_display_list].triangle_count++;
    return 1;
}

int host_mesh_builder_add_limb(HostMeshBuilder *builder, int parent, int display_list,
                               const float translation[3], const float rest_rotation[3]) {
    // display_list -1 is a limb with nothing to draw; any other value must name an existing list.
    // The parent is stored unchecked, since limbs may be added in any order; finish checks it
    // against the final count.
    if (!builder || !translation || !rest_rotation || display_list < -1 ||
        (display_list >= 0 && (size_t)display_list >= builder->display_lists.count))
        return -1;
    HostMeshLimb record;
    record.parent = parent;
    record.display_list = display_list;
    memcpy(record.translation, translation, sizeof record.translation);
    memcpy(record.rest_rotation, rest_rotation, sizeof record.rest_rotation);
    if (!builder->limbs.push(record)) {
        builder->failed = true;
        return -1;
    }
    return (int)builder->limbs.count - 1;
}

int host_mesh_builder_add_pose(HostMeshBuilder *builder, const char *name,
                               const float translation[3], const float rotations[][3],
                               uint32_t count) {
    // Equality of count with the limb count is left to finish, since more limbs may still be
    // added.
    if (!builder || !name || !translation || !rotations || count == 0) return -1;
    for (size_t i = 0; i < builder->poses.count; i++)
        if (strncmp(builder->poses.data[i].name, name, 32) == 0) return -1;
    BuilderPose record;
    copy_name(record.name, name);
    memcpy(record.translation, translation, sizeof record.translation);
    // Indices are counted in floats: after two 10-limb poses, the third starts at 60.
    record.rotation_index = (uint32_t)builder->rotations.count;
    record.rotation_count = count;
    // As for textures, the record slot is reserved first, so the pose is either fully added or not
    // added at all.
    if (!builder->poses.reserve(builder->poses.count + 1) ||
        !builder->rotations.append(&rotations[0][0], 3 * (size_t)count)) {
        builder->failed = true;
        return -1;
    }
    builder->poses.push(record);
    return (int)builder->poses.count - 1;
}

void host_mesh_builder_set_model_scale(HostMeshBuilder *builder, float scale) {
    // A scale of zero or less, or NaN (which fails the comparison), leaves the previous value.
    if (builder && scale > 0.0f) builder->model_scale = scale;
}

int host_mesh_builder_texture_count(const HostMeshBuilder *builder) {
    return builder ? (int)builder->textures.count : 0;
}
int host_mesh_builder_material_count(const HostMeshBuilder *builder) {
    return builder ? (int)builder->materials.count : 0;
}
int host_mesh_builder_triangle_count(const HostMeshBuilder *builder) {
    return builder ? (int)builder->triangles.count : 0;
}
int host_mesh_builder_display_list_count(const HostMeshBuilder *builder) {
    return builder ? (int)builder->display_lists.count : 0;
}
int host_mesh_builder_limb_count(const HostMeshBuilder *builder) {
    return builder ? (int)builder->limbs.count : 0;
}

int host_mesh_builder_finish(HostMeshBuilder *builder, void **blob, size_t *size,
                             const char **error) {
    // Every failure path goes through fail, which stores the message only when the caller passed a
    // place for it.
    auto fail = [error](const char *message) {
        if (error) *error = message;
        return 0;
    };
    if (error) *error = nullptr;
    if (!builder || !blob || !size) return fail("builder: bad arguments");
    // A failed add may have dropped data the caller did not notice, so the builder as a whole is
    // refused.
    if (builder->failed) return fail("builder: out of memory during construction");
    const HostMeshBuilder &b = *builder;
    // These four sections must each be non-empty; textures and poses may be absent.
    if (!b.triangles.count || !b.display_lists.count || !b.limbs.count || !b.materials.count)
        return fail("builder: empty mesh");
    for (size_t i = 0; i < b.limbs.count; i++) {
        int32_t parent = b.limbs.data[i].parent;
        // Rejects parents outside -1..count-1 and any limb that names itself as its parent.
        if (parent < -1 || (parent >= 0 && (size_t)parent >= b.limbs.count) || (size_t)parent == i)
            return fail("builder: limb parent out of range");
    }
    // Each pose needs one rotation triple per limb: a 12-limb mesh requires 12 triples in every
    // pose.
    for (size_t i = 0; i < b.poses.count; i++)
        if (b.poses.data[i].rotation_count != b.limbs.count)
            return fail("builder: pose limb count mismatch");

    // Layout (in 64 bits; the header carries the low 32 bits, and a blob
    // that does not fit them fails the final size check).
    const uint64_t textures_offset = HOST_MESH_HEADER_SIZE;
    // Record sizes match the fields written below: texture 2+2+4+4 = 12, material 4+4+4+4 = 16,
    // triangle 4 plus three 28-byte vertices = 88, display list 32+4+4 = 40, limb 4+4+12+12 = 32,
    // pose 32+12+4 = 48.
    const uint64_t materials_offset = textures_offset + 12 * (uint64_t)b.textures.count;
    const uint64_t triangles_offset = materials_offset + 16 * (uint64_t)b.materials.count;
    const uint64_t lists_offset = triangles_offset + 88 * (uint64_t)b.triangles.count;
    const uint64_t limbs_offset = lists_offset + 40 * (uint64_t)b.display_lists.count;
    const uint64_t poses_offset = limbs_offset + 32 * (uint64_t)b.limbs.count;
    const uint64_t texels_offset = poses_offset + 48 * (uint64_t)b.poses.count;
    const uint64_t rotations_offset = texels_offset + 4 * (uint64_t)b.texels.count;
    const uint32_t total_size = (uint32_t)(rotations_offset + 4 * (uint64_t)b.rotations.count);

    Writer w;
    // Header: 8 magic bytes, version 1, six counts, the scale, six section offsets, the texel and
    // rotation offsets each with its byte size, and the total size. Its length must equal
    // HOST_MESH_HEADER_SIZE for the offsets to hold, which the final size check enforces.
    w.bytes("N64MESHB", 8);
    w.u32(1);
    for (size_t count : {b.textures.count, b.materials.count, b.triangles.count,
                         b.display_lists.count, b.limbs.count, b.poses.count})
        w.u32((uint32_t)count);
    w.f32(b.model_scale);
    for (uint64_t offset : {textures_offset, materials_offset, triangles_offset, lists_offset,
                            limbs_offset, poses_offset})
        w.u32((uint32_t)offset);
    w.u32((uint32_t)texels_offset);
    w.u32((uint32_t)(4 * b.texels.count));
    w.u32((uint32_t)rotations_offset);
    w.u32((uint32_t)(4 * b.rotations.count));
    w.u32(total_size);
    for (size_t i = 0; i < b.textures.count; i++) {
        const BuilderTexture &t = b.textures.data[i];
        w.u16(t.width);
        w.u16(t.height);
        w.u8(t.wrap_s);
        w.u8(t.wrap_t);
        w.u8(t.mask_s);
        w.u8(t.mask_t);
        w.u32(t.texel_index);
    }
    for (size_t i = 0; i < b.materials.count; i++) {
        const HostMeshMaterial &m = b.materials.data[i];
        w.u32(m.flags);
        // The -1 of an untextured material is written as 0xFFFFFFFF.
        w.u32((uint32_t)m.texture);
        w.bytes(m.color_a, 4);
        w.bytes(m.color_b, 4);
    }
    for (size_t i = 0; i < b.triangles.count; i++) {
        const HostMeshTriangle &t = b.triangles.data[i];
        w.u32(t.material);
        for (const HostMeshVertex &v : t.v) {
            w.f32(v.x);
            w.f32(v.y);
            w.f32(v.z);
            w.f32(v.s);
            w.f32(v.t);
            // Normal components are cast to single bytes, and the zero byte after them pads each
            // vertex to 28 bytes.
            w.u8((uint8_t)v.nx);
            w.u8((uint8_t)v.ny);
            w.u8((uint8_t)v.nz);
            w.u8(0);
            w.u8(v.r);
            w.u8(v.g);
            w.u8(v.b);
            w.u8(v.a);
        }
    }
    for (size_t i = 0; i < b.display_lists.count; i++) {
        const HostMeshDisplayList &d = b.display_lists.data[i];
        w.bytes(d.name, 32);
        w.u32(d.first_triangle);
        w.u32(d.triangle_count);
    }
    for (size_t i = 0; i < b.limbs.count; i++) {
        const HostMeshLimb &l = b.limbs.data[i];
        // A parent or display list of -1 is written as 0xFFFFFFFF.
        w.u32((uint32_t)l.parent);
        w.u32((uint32_t)l.display_list);
        for (float f : l.translation) w.f32(f);
        for (float f : l.rest_rotation) w.f32(f);
    }
    for (size_t i = 0; i < b.poses.count; i++) {
        const BuilderPose &p = b.poses.data[i];
        w.bytes(p.name, 32);
        for (float f : p.translation) w.f32(f);
        // The triples themselves go into the rotations section; this index locates them, in
        // floats, from that section's start.
        w.u32(p.rotation_index);
    }
    for (size_t i = 0; i < b.texels.count; i++) w.u32(b.texels.data[i]);
    for (size_t i = 0; i < b.rotations.count; i++) w.f32(b.rotations.data[i]);
    if (w.failed) return fail("builder: out of memory");
    // On success the caller takes ownership of w.data; on a mismatch the buffer is freed here, and
    // the builder itself stays usable either way.
    if (w.size != total_size) {
        free(w.data);
        return fail("builder: size");
    }
    *blob = w.data;
    *size = w.size;
    return 1;
}
