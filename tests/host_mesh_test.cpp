// Skeletal mesh blob loader: blobs written by a small writer of its own (not
// the mesh builder) load with every field as written or are refused with the
// first failing check's message; a byte- and word-level fuzz loop loads or
// fails cleanly; the limb order matches repeated passes over the limbs and
// a maximal limb chain loads.
#include "presentation/host_mesh.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One vertex as written: five floats (x, y, z, then s and t), three signed normal bytes, one
// reserved byte, then four color bytes, 28 bytes in all.
struct Vtx {
    float x, y, z, s, t;
    int8_t nx, ny, nz;
    uint8_t r, g, b, a;
};
// A triangle record is a material index and three vertices: 4 + 3 × 28 = 88 bytes, so valid_spec's
// two triangles take the 176 bytes the end_past cases copy.
struct Tri {
    uint32_t material;
    Vtx v[3];
};
// Texture record, 12 bytes: 16-bit width and height, the wrap and mask bytes, then the index of
// the first of its width × height texels in the shared texel section.
struct Tex {
    uint16_t w, h;
    uint8_t wrap_s, wrap_t, mask_s, mask_t;
    uint32_t texel_index;
};
// Material record, 16 bytes: flag word, texture index (-1 for none, written as its
// two's-complement word), then two four-byte colors that the loader exposes as color_a and
// color_b.
struct Mat {
    uint32_t flags;
    int32_t texture;
    uint8_t a[4], b[4];
};
// Display list record, 40 bytes: a run of count triangles starting at triangle first.
struct DList {
    std::string name; // written as 32 raw bytes (longer names are cut to 32, not 31)
    uint32_t first, count;
};
// Limb record, 32 bytes; parent and display_list use -1 for none, and t and r are a translation
// and rotations in degrees (valid_spec's 90 turns triangle 1 by a quarter turn).
struct Limb {
    int32_t parent, display_list;
    float t[3], r[3];
};
// Pose record, 48 bytes; rotation_index is the float index in the rotation section where the
// pose's three rotations per limb begin.
struct Pose {
    std::string name;
    float t[3];
    uint32_t rotation_index;
};

// Everything write_blob emits; version 1 is accepted by the loader, while the hostile cases show
// that 0 and 2 are refused.
struct Spec {
    uint32_t version = 1;
    float scale = 1.0f;
    std::vector<Tex> textures;
    std::vector<Mat> materials;
    std::vector<Tri> triangles;
    std::vector<DList> lists;
    std::vector<Limb> limbs;
    std::vector<Pose> poses;
    std::vector<uint32_t> texels;
    std::vector<float> rotations;
};

// Header field offsets.
enum : size_t {
    // The 8-byte magic fills bytes 0..7; the six counts follow at 12..32 in section order
    // (textures, materials, triangles, lists, limbs, poses), which is why code reaches them as
    // kTextureCount + 4 × i.
    kVersion = 8,
    kTextureCount = 12,
    kModelScale = 36,
    kTexturesOffset = 40,
    kMaterialsOffset = 44,
    kTrianglesOffset = 48,
    kListsOffset = 52,
    kLimbsOffset = 56,
    kPosesOffset = 60,
    kTexelsOffset = 64,
    // The texel and rotation sizes count bytes, four per entry, not entries.
    kTexelsSize = 68,
    kRotationsOffset = 72,
    kRotationsSize = 76,
    // The header ends after this word, at byte 84, where write_blob starts the first section.
    kTotalSize = 80,
};

using Blob = std::vector<uint8_t>;

// Appends v little-endian, lowest byte first, the byte order peek32 reads back.
void put32(Blob &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
// memcpy moves the float's bits into a word without reading through a cast pointer.
void putf(Blob &b, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    put32(b, v);
}
// Pads with zeros to exactly 32 bytes; a name of 32 or more characters leaves no terminating zero
// in the blob.
void put_name(Blob &b, const std::string &name) {
    for (size_t i = 0; i < 32; i++) b.push_back(i < name.size() ? (uint8_t)name[i] : 0);
}
// Overwrites four bytes that must already exist; at + 4 must not exceed the blob size.
void poke32(Blob &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
void pokef(Blob &b, size_t at, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    poke32(b, at, v);
}
uint32_t peek32(const Blob &b, size_t at) {
    // The top byte is widened to 32 bits before the shift of 24, so a byte of 0x80 or more does
    // not shift into the sign bit of int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

// Writes the sections contiguously after the header in format order.
Blob write_blob(const Spec &s) {
    // 84 zero bytes of header; each header field is then poked in place while the sections are
    // appended behind it.
    Blob b(84, 0);
    memcpy(b.data(), "N64MESHB", 8);
    poke32(b, kVersion, s.version);
    const size_t counts[6] = {s.textures.size(), s.materials.size(), s.triangles.size(),
                              s.lists.size(),    s.limbs.size(),     s.poses.size()};
    for (int i = 0; i < 6; i++) poke32(b, kTextureCount + 4 * i, (uint32_t)counts[i]);
    pokef(b, kModelScale, s.scale);
    // Each offset field takes b.size() just before its section is appended, so sections sit back
    // to back; every record is a multiple of 4 bytes (12, 16, 88, 40, 32, 48), so every offset
    // stays 4-aligned.
    poke32(b, kTexturesOffset, (uint32_t)b.size());
    for (const Tex &t : s.textures) {
        b.push_back((uint8_t)t.w), b.push_back((uint8_t)(t.w >> 8));
        b.push_back((uint8_t)t.h), b.push_back((uint8_t)(t.h >> 8));
        b.push_back(t.wrap_s), b.push_back(t.wrap_t), b.push_back(t.mask_s), b.push_back(t.mask_t);
        put32(b, t.texel_index);
    }
    poke32(b, kMaterialsOffset, (uint32_t)b.size());
    for (const Mat &m : s.materials) {
        put32(b, m.flags);
        put32(b, (uint32_t)m.texture);
        b.insert(b.end(), m.a, m.a + 4);
        b.insert(b.end(), m.b, m.b + 4);
    }
    poke32(b, kTrianglesOffset, (uint32_t)b.size());
    for (const Tri &t : s.triangles) {
        put32(b, t.material);
        for (const Vtx &v : t.v) {
            for (float f : {v.x, v.y, v.z, v.s, v.t}) putf(b, f);
            b.push_back((uint8_t)v.nx), b.push_back((uint8_t)v.ny), b.push_back((uint8_t)v.nz);
            b.push_back(0x5A); // reserved: ignored by the reader
            b.push_back(v.r), b.push_back(v.g), b.push_back(v.b), b.push_back(v.a);
        }
    }
    poke32(b, kListsOffset, (uint32_t)b.size());
    for (const DList &d : s.lists) {
        put_name(b, d.name);
        put32(b, d.first);
        put32(b, d.count);
    }
    poke32(b, kLimbsOffset, (uint32_t)b.size());
    for (const Limb &l : s.limbs) {
        put32(b, (uint32_t)l.parent);
        put32(b, (uint32_t)l.display_list);
        for (float f : l.t) putf(b, f);
        for (float f : l.r) putf(b, f);
    }
    poke32(b, kPosesOffset, (uint32_t)b.size());
    for (const Pose &p : s.poses) {
        put_name(b, p.name);
        for (float f : p.t) putf(b, f);
        put32(b, p.rotation_index);
    }
    poke32(b, kTexelsOffset, (uint32_t)b.size());
    // Five texels give a size of 20, not 5.
    poke32(b, kTexelsSize, (uint32_t)(4 * s.texels.size()));
    for (uint32_t t : s.texels) put32(b, t);
    poke32(b, kRotationsOffset, (uint32_t)b.size());
    poke32(b, kRotationsSize, (uint32_t)(4 * s.rotations.size()));
    for (float f : s.rotations) putf(b, f);
    // The total covers the whole blob, so any later edit that grows the blob must rewrite this
    // word, or the loader refuses the blob for a total_size mismatch.
    poke32(b, kTotalSize, (uint32_t)b.size());
    return b;
}

Vtx vtx(float x, float y, float z) {
    // Fixed s, t, normal and color bytes; ny -2 and nz 127 check that signed normals survive, and
    // the color 10, 20, 30, 40 is read back from triangle 1.
    return Vtx{x, y, z, 0.5f, 1.5f, 1, -2, 127, 10, 20, 30, 40};
}

// Two textures sharing texels, two materials, two triangles in two display
// lists, two limbs (the second under the first) and one pose.
Spec valid_spec() {
    Spec s;
    s.scale = 2.0f;
    // Texture 0 (2 × 2 from index 0) uses the first four texels and texture 1 (1 × 1 from index 4)
    // the last, so the section ends exactly where texture 1 does.
    s.texels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0x80FFFFFF};
    s.textures = {{2, 2, 0, 1, 0, 10, 0}, {1, 1, 2, 2, 1, 0, 4}};
    // Material 0 carries an extra flag bit 0x10000 that the valid-blob test expects back
    // unchanged, and names texture 1; material 1 has no texture.
    s.materials = {{HOST_MESH_MAT_TEXTURED | 0x10000, 1, {1, 2, 3, 4}, {5, 6, 7, 8}},
                   {HOST_MESH_MAT_VERTEX_COLOR, -1, {255, 255, 255, 255}, {0, 0, 0, 0}}};
    s.triangles = {{0, {vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)}},
                   {1, {vtx(-2, 3, 4), vtx(5, -6, 7), vtx(8, 9, -10)}}};
    s.lists = {{"body", 0, 1}, {"arm", 1, 1}};
    // Limb 0 is a root drawing list 0; limb 1 hangs under it, draws list 1, is moved +10 in x and
    // is turned 90 about z.
    s.limbs = {{-1, 0, {0, 0, 0}, {0, 0, 0}}, {0, 1, {10, 0, 0}, {0, 0, 90}}};
    s.poses = {{"wave", {1, 2, 3}, 3}};
    // With rotation_index 3 and two limbs, the pose reads rotations 3..8 (0, 0, 45 and 0, 0, 90);
    // the leading 9s lie outside it.
    s.rotations = {9, 9, 9, 0, 0, 45, 0, 0, 90};
    return s;
}

// Loads on construction and hands the result to host_mesh_free when the test scope ends; error
// starts as "unset", so a loader that never writes it is visible.
struct Loaded {
    HostMesh *mesh = nullptr;
    const char *error = "unset";
    explicit Loaded(const Blob &b) { mesh = host_mesh_load(b.data(), b.size(), &error); }
    ~Loaded() { host_mesh_free(mesh); }
};

// Reduces a load to one string, "loads" or the loader's message, so each hostile case compares a
// single value; a success must also have set the error to null.
std::string message(const Blob &b) {
    Loaded l(b);
    if (l.mesh) {
        EXPECT_EQ(l.error, nullptr);
        return "loads";
    }
    return l.error ? l.error : "null message";
}

TEST(HostMeshLoad, ValidBlobLoadsEveryFieldAsWritten) {
    Spec s = valid_spec();
    Blob b = write_blob(s);
    Loaded l(b);
    ASSERT_NE(l.mesh, nullptr) << l.error;
    EXPECT_EQ(l.error, nullptr);
    b.assign(b.size(), 0xEE); // the mesh holds copies, not the caller's bytes
    const HostMesh *m = l.mesh;
    EXPECT_EQ(m->texture_count, 2u);
    EXPECT_EQ(m->material_count, 2u);
    EXPECT_EQ(m->triangle_count, 2u);
    EXPECT_EQ(m->display_list_count, 2u);
    EXPECT_EQ(m->limb_count, 2u);
    EXPECT_EQ(m->pose_count, 1u);
    EXPECT_EQ(m->model_scale, 2.0f);
    EXPECT_EQ(m->textures[0].width, 2);
    EXPECT_EQ(m->textures[0].wrap_t, 1);
    EXPECT_EQ(m->textures[0].mask_t, 10);
    EXPECT_EQ(m->textures[0].texels[3], 0xFF000004u);
    EXPECT_EQ(m->textures[1].wrap_s, 2);
    EXPECT_EQ(m->textures[1].mask_s, 1);
    EXPECT_EQ(m->textures[1].texels[0], 0x80FFFFFFu);
    EXPECT_EQ(m->materials[0].flags, HOST_MESH_MAT_TEXTURED | 0x10000u);
    EXPECT_EQ(m->materials[0].texture, 1);
    EXPECT_EQ(m->materials[0].color_a[3], 4);
    EXPECT_EQ(m->materials[0].color_b[0], 5);
    EXPECT_EQ(m->materials[1].texture, -1);
    // Triangle 1's last vertex is vtx(8, 9, -10), so it carries the fixed s, t, normal and color
    // checked below.
    const HostMeshVertex &v = m->triangles[1].v[2];
    EXPECT_EQ(m->triangles[1].material, 1u);
    EXPECT_EQ(v.x, 8.0f);
    EXPECT_EQ(v.z, -10.0f);
    EXPECT_EQ(v.t, 1.5f);
    EXPECT_EQ(v.ny, -2);
    EXPECT_EQ(v.nz, 127);
    EXPECT_EQ(v.r, 10);
    EXPECT_EQ(v.a, 40);
    EXPECT_STREQ(m->display_lists[1].name, "arm");
    EXPECT_EQ(m->display_lists[1].first_triangle, 1u);
    EXPECT_EQ(m->limbs[1].parent, 0);
    EXPECT_EQ(m->limbs[1].translation[0], 10.0f);
    EXPECT_EQ(m->limbs[1].rest_rotation[2], 90.0f);
    EXPECT_STREQ(m->poses[0].name, "wave");
    EXPECT_EQ(m->poses[0].translation[2], 3.0f);
    EXPECT_EQ(m->poses[0].rotations[2], 45.0f);
    EXPECT_EQ(m->poses[0].rotations[5], 90.0f);
    // Limb 1 hangs under limb 0, so the order is 0 then 1.
    EXPECT_EQ(m->limb_order[0], 0u);
    EXPECT_EQ(m->limb_order[1], 1u);
    EXPECT_EQ(host_mesh_find_display_list(m, "arm"), 1);
    EXPECT_EQ(host_mesh_find_display_list(m, "leg"), -1);
    // A null mesh or a null name gives -1 rather than an index.
    EXPECT_EQ(host_mesh_find_display_list(nullptr, "arm"), -1);
    EXPECT_EQ(host_mesh_find_display_list(m, nullptr), -1);
    EXPECT_EQ(host_mesh_find_pose(m, "wave"), 0);
    EXPECT_EQ(host_mesh_find_pose(m, "body"), -1);

    // Rest pose: limb 0 draws triangle 0 unmoved; limb 1 turns triangle 1 by
    // 90 degrees about z ((x, y) -> (-y, x)) and moves it by +10 in x.
    // Triangle 1 becomes (7, -2, 4), (16, 5, 7), (1, 8, -10).
    const float want_min[3] = {0, -2, -10}, want_max[3] = {16, 8, 7};
    for (int axis = 0; axis < 3; axis++) {
        EXPECT_NEAR(m->bounds_min[axis], want_min[axis], 1e-4) << axis;
        EXPECT_NEAR(m->bounds_max[axis], want_max[axis], 1e-4) << axis;
    }
    float lo[3] = {}, hi[3] = {};
    // List bounds come from the triangles as stored, not moved by any limb: list 1's raw vertices
    // give min x -2, min y -6 and max z 7.
    EXPECT_EQ(host_mesh_display_list_bounds(m, 1, lo, hi), 1);
    EXPECT_EQ(lo[0], -2.0f);
    EXPECT_EQ(lo[1], -6.0f);
    EXPECT_EQ(hi[2], 7.0f);
    // A null lo is accepted and hi is still filled: triangle 0's largest y is 1.
    EXPECT_EQ(host_mesh_display_list_bounds(m, 0, nullptr, hi), 1);
    EXPECT_EQ(hi[1], 1.0f);
    // Index 2 equals the list count, so it is refused with 0, as are -1 and a null mesh.
    EXPECT_EQ(host_mesh_display_list_bounds(m, 2, lo, hi), 0);
    EXPECT_EQ(host_mesh_display_list_bounds(m, -1, lo, hi), 0);
    EXPECT_EQ(host_mesh_display_list_bounds(nullptr, 0, lo, hi), 0);
}

TEST(HostMeshLoad, TransformRuleComposesParentTimesLocal) {
    // Rotations about x, then y, then z (T x Rz x Ry x Rx): x turned 90 about
    // y lands on -z, then 90 about z leaves it there; y turned 90 about x
    // lands on z, then about y on x, then about z on y.
    float m[12];
    // The 12 floats are three rows of a 3 × 4 matrix: rotation in the first three columns,
    // translation in the fourth (elements 3, 7, 11), as the 1, 2, 3 in want show.
    const float t[3] = {1, 2, 3}, r[3] = {90, 90, 90};
    host_mesh_limb_local_matrix(t, r, m);
    const float want[12] = {0, 0, 1, 1, 0, 1, 0, 2, -1, 0, 0, 3};
    for (int i = 0; i < 12; i++) EXPECT_NEAR(m[i], want[i], 1e-6) << i;
    float parent[12], child[12], out[12];
    const float tp[3] = {5, 0, 0}, rp[3] = {0, 0, 90}, tc[3] = {1, 0, 0}, zero[3] = {0, 0, 0};
    host_mesh_limb_local_matrix(tp, rp, parent);
    host_mesh_limb_local_matrix(tc, zero, child);
    // out = parent × child, so its translation is the parent's rotation applied to the child's
    // offset plus the parent's offset: (0, 1, 0) + (5, 0, 0).
    host_mesh_matrix_multiply(parent, child, out);
    // The child's offset (1, 0, 0) is turned by the parent into (0, 1, 0).
    EXPECT_NEAR(out[3], 5.0f, 1e-6);
    EXPECT_NEAR(out[7], 1.0f, 1e-6);
    EXPECT_NEAR(out[11], 0.0f, 1e-6);
}

// One hostile input: an optional edit of the spec before writing, an optional edit of the bytes
// after it, and the expected outcome.
struct HostileCase {
    const char *what;
    std::function<void(Spec &)> edit_spec; // may be null
    std::function<void(Blob &)> edit_blob; // applied after writing; may be null
    const char *want;                      // "loads" or the message
};

float nan_f() {
    return NAN;
}

TEST(HostMeshLoad, HostileBlobsAreRefusedWithTheFirstFailingCheck) {
    // inf is a local, so the lambdas that use it capture by reference with [&], while the others
    // need no capture.
    const float inf = INFINITY;
    // Copies a section to the end of the blob and points its offset there,
    // moved `past` bytes further (so the section ends that far past the end).
    auto end_past = [](size_t offset_field, uint32_t section_bytes, int64_t past) {
        return [=](Blob &b) {
            uint32_t from = peek32(b, offset_field);
            b.insert(b.end(), b.begin() + from, b.begin() + from + section_bytes);
            poke32(b, kTotalSize, (uint32_t)b.size());
            // With past 0 the copied section ends exactly at the new total; past 4 pushes it one
            // word beyond but keeps it aligned. The total is rewritten first, so only the offset
            // is wrong.
            poke32(b, offset_field, (uint32_t)((int64_t)b.size() - section_bytes + past));
        };
    };
    // The section byte counts passed to end_past are valid_spec's two-record sizes: 24 for
    // textures, 32 for materials, 176 for triangles, 80 for lists and 64 for limbs, plus 48 for
    // its single pose.
    const std::vector<HostileCase> cases = {
        {"valid", nullptr, nullptr, "loads"},
        {"bad magic", nullptr, [](Blob &b) { b[7] = 'C'; }, "host_mesh: bad magic"},
        {"version 2", [](Spec &s) { s.version = 2; }, nullptr, "host_mesh: unsupported version"},
        {"version 0", [](Spec &s) { s.version = 0; }, nullptr, "host_mesh: unsupported version"},
        {"count above the limit beats a wrong total", nullptr,
         [](Blob &b) {
             // kTextureCount + 20 is the pose count; the total of 4 is wrong too, so the expected
             // message shows that counts are checked before the total.
             poke32(b, kTextureCount + 20, 0x100001);
             poke32(b, kTotalSize, 4);
         },
         "host_mesh: count out of range"},
        {"total_size one more", nullptr,
         [](Blob &b) { poke32(b, kTotalSize, (uint32_t)b.size() + 1); },
         "host_mesh: total_size mismatch"},
        {"scale 0", [](Spec &s) { s.scale = 0; }, nullptr, "host_mesh: bad model_scale"},
        {"scale -1", [](Spec &s) { s.scale = -1; }, nullptr, "host_mesh: bad model_scale"},
        {"scale NaN", [](Spec &s) { s.scale = nan_f(); }, nullptr, "host_mesh: bad model_scale"},
        {"scale inf", [&](Spec &s) { s.scale = inf; }, nullptr, "host_mesh: bad model_scale"},
        // Offsets and sizes.
        {"textures offset not a multiple of 4", nullptr,
         [](Blob &b) { poke32(b, kTexturesOffset, peek32(b, kTexturesOffset) + 2); },
         "host_mesh: section out of bounds"},
        {"limbs offset not a multiple of 4", nullptr,
         [](Blob &b) { poke32(b, kLimbsOffset, peek32(b, kLimbsOffset) + 1); },
         "host_mesh: section out of bounds"},
        {"texels size not a multiple of 4", nullptr,
         [](Blob &b) { poke32(b, kTexelsSize, peek32(b, kTexelsSize) - 2); },
         "host_mesh: section out of bounds"},
        {"rotations offset not a multiple of 4", nullptr,
         [](Blob &b) { poke32(b, kRotationsOffset, peek32(b, kRotationsOffset) + 3); },
         "host_mesh: section out of bounds"},
        {"textures end at the end", nullptr, end_past(kTexturesOffset, 24, 0), "loads"},
        {"textures one word past", nullptr, end_past(kTexturesOffset, 24, 4),
         "host_mesh: section out of bounds"},
        {"materials one word past", nullptr, end_past(kMaterialsOffset, 32, 4),
         "host_mesh: section out of bounds"},
        {"triangles one word past", nullptr, end_past(kTrianglesOffset, 176, 4),
         "host_mesh: section out of bounds"},
        {"lists end at the end", nullptr, end_past(kListsOffset, 80, 0), "loads"},
        {"lists one word past", nullptr, end_past(kListsOffset, 80, 4),
         "host_mesh: section out of bounds"},
        {"limbs one word past", nullptr, end_past(kLimbsOffset, 64, 4),
         "host_mesh: section out of bounds"},
        {"poses one word past", nullptr, end_past(kPosesOffset, 48, 4),
         "host_mesh: section out of bounds"},
        {"texels one word past", nullptr,
         [](Blob &b) { poke32(b, kTexelsSize, peek32(b, kTexelsSize) + 40); },
         "host_mesh: section out of bounds"},
        {"rotations one word past", nullptr,
         [](Blob &b) { poke32(b, kRotationsSize, peek32(b, kRotationsSize) + 4); },
         "host_mesh: section out of bounds"},
        {"offset near 2^32 does not wrap", nullptr,
         [](Blob &b) { poke32(b, kTrianglesOffset, 0xFFFFFFFC); },
         "host_mesh: section out of bounds"},
        {"rotation size near 2^32 does not wrap", nullptr,
         [](Blob &b) { poke32(b, kRotationsSize, 0xFFFFFFFC); },
         "host_mesh: section out of bounds"},
        {"one byte past the end (odd total size)", nullptr,
         [](Blob &b) {
             // Three bytes of padding make the total odd; the rotation
             // section moved to the end then reaches one byte past it.
             uint32_t rotation_bytes = peek32(b, kRotationsSize);
             // The written blob size is a multiple of 4, so after three bytes it is 3 mod 4, and
             // size + 1 - rotation_bytes is a multiple of 4 again: the offset is aligned, and only
             // the section's end, one byte past the total, is wrong.
             b.resize(b.size() + 3, 0);
             poke32(b, kTotalSize, (uint32_t)b.size());
             poke32(b, kRotationsOffset, (uint32_t)(b.size() + 1 - rotation_bytes));
         },
         "host_mesh: section out of bounds"},
        {"zero-count poses at the end", [](Spec &s) { s.poses.clear(); },
         [](Blob &b) { poke32(b, kPosesOffset, (uint32_t)b.size()); }, "loads"},
        {"zero-count poses past the end", [](Spec &s) { s.poses.clear(); },
         [](Blob &b) { poke32(b, kPosesOffset, (uint32_t)b.size() + 4); },
         "host_mesh: section out of bounds"},
        {"zero-count textures misaligned",
         [](Spec &s) {
             // With no textures, material 0 gets flags 0 and texture -1 so that it stays valid;
             // offset 86 is not a multiple of 4 and must be refused even though the section is
             // empty.
             s.textures.clear();
             s.materials[0].flags = 0;
             s.materials[0].texture = -1;
         },
         [](Blob &b) { poke32(b, kTexturesOffset, 86); }, "host_mesh: section out of bounds"},
        {"no display list",
         [](Spec &s) {
             // The one limb keeps no display list, so nothing refers to the removed lists.
             s.lists.clear(), s.limbs = {{-1, -1, {}, {}}};
         },
         nullptr, "host_mesh: empty mesh"},
        {"no limb", [](Spec &s) { s.limbs.clear(); }, nullptr, "host_mesh: empty mesh"},
        // Textures.
        {"texture width 0", [](Spec &s) { s.textures[1].w = 0; }, nullptr,
         "host_mesh: invalid texture record"},
        {"texture width 1025", [](Spec &s) { s.textures[1] = {1025, 1, 0, 0, 0, 0, 0}; }, nullptr,
         "host_mesh: invalid texture record"},
        {"texture height 0", [](Spec &s) { s.textures[0].h = 0; }, nullptr,
         "host_mesh: invalid texture record"},
        {"texture 1024 x 1",
         [](Spec &s) { s.textures[1] = {1024, 1, 0, 0, 0, 0, 0}, s.texels.resize(1024); }, nullptr,
         "loads"},
        {"wrap 3", [](Spec &s) { s.textures[0].wrap_t = 3; }, nullptr,
         "host_mesh: invalid texture record"},
        {"mask 11", [](Spec &s) { s.textures[0].mask_s = 11; }, nullptr,
         "host_mesh: invalid texture record"},
        {"texels past the end by one", [](Spec &s) { s.textures[0].texel_index = 2; }, nullptr,
         "host_mesh: invalid texture record"},
        {"texels end at the end", [](Spec &s) { s.textures[0].texel_index = 1; }, nullptr, "loads"},
        {"texel index near 2^32", [](Spec &s) { s.textures[1].texel_index = 0xFFFFFFFF; }, nullptr,
         "host_mesh: invalid texture record"},
        // Materials.
        {"texture -1 flags 0x2",
         [](Spec &s) {
             // Flag word 0x2 with no texture loads, while the next case adds bit 0x1 and is
             // refused, so the missing texture is an error only with that bit.
             s.materials[1] = {0x2, -1, {}, {}};
         },
         nullptr, "loads"},
        {"texture -1 flags 0x3",
         [](Spec &s) {
             s.materials[1] = {0x3, -1, {}, {}};
         },
         nullptr, "host_mesh: invalid material texture"},
        {"texture -2", [](Spec &s) { s.materials[1].texture = -2; }, nullptr,
         "host_mesh: invalid material texture"},
        {"texture == count", [](Spec &s) { s.materials[1].texture = 2; }, nullptr,
         "host_mesh: invalid material texture"},
        // Triangles and vertices.
        {"material == count", [](Spec &s) { s.triangles[1].material = 2; }, nullptr,
         "host_mesh: triangle material out of range"},
        {"material check before vertices",
         [](Spec &s) {
             // Triangle 1 has both a bad material and a NaN vertex; the material message shows
             // that check comes first.
             s.triangles[1].material = 7;
             s.triangles[1].v[0].x = nan_f();
         },
         nullptr, "host_mesh: triangle material out of range"},
        {"coordinate 1,000,000", [](Spec &s) { s.triangles[1].v[2].z = -1000000.0f; }, nullptr,
         "loads"},
        {"coordinate 1,000,000.125", [](Spec &s) { s.triangles[1].v[2].z = 1000000.125f; }, nullptr,
         "host_mesh: non-finite vertex"},
        {"vertex x NaN", [](Spec &s) { s.triangles[0].v[0].x = nan_f(); }, nullptr,
         "host_mesh: non-finite vertex"},
        {"vertex y inf", [&](Spec &s) { s.triangles[0].v[1].y = inf; }, nullptr,
         "host_mesh: non-finite vertex"},
        {"vertex z -inf", [&](Spec &s) { s.triangles[1].v[2].z = -inf; }, nullptr,
         "host_mesh: non-finite vertex"},
        {"vertex s NaN", [](Spec &s) { s.triangles[1].v[1].s = nan_f(); }, nullptr,
         "host_mesh: non-finite vertex"},
        {"vertex t inf", [&](Spec &s) { s.triangles[0].v[2].t = inf; }, nullptr,
         "host_mesh: non-finite vertex"},
        // Display lists.
        {"list range past the triangles", [](Spec &s) { s.lists[1].count = 2; }, nullptr,
         "host_mesh: display list range out of bounds"},
        {"list first near 2^32",
         [](Spec &s) {
             // In 32 bits, first + count wraps to 1, which would look inside two triangles; the
             // loader must still refuse it.
             s.lists[1] = {"x", 0xFFFFFFFF, 2};
         },
         nullptr, "host_mesh: display list range out of bounds"},
        {"empty list at the end",
         [](Spec &s) {
             // An empty run may start at 2, the triangle count itself.
             s.lists[1] = {"x", 2, 0};
         },
         nullptr, "loads"},
        // Limbs.
        {"own parent", [](Spec &s) { s.limbs[1].parent = 1; }, nullptr,
         "host_mesh: invalid limb record"},
        {"parent == count", [](Spec &s) { s.limbs[1].parent = 2; }, nullptr,
         "host_mesh: invalid limb record"},
        {"parent -2", [](Spec &s) { s.limbs[1].parent = -2; }, nullptr,
         "host_mesh: invalid limb record"},
        {"display list == count", [](Spec &s) { s.limbs[0].display_list = 2; }, nullptr,
         "host_mesh: invalid limb record"},
        {"display list -2", [](Spec &s) { s.limbs[0].display_list = -2; }, nullptr,
         "host_mesh: invalid limb record"},
        {"limb translation NaN", [](Spec &s) { s.limbs[1].t[2] = nan_f(); }, nullptr,
         "host_mesh: invalid limb record"},
        {"limb rotation inf", [&](Spec &s) { s.limbs[0].r[0] = inf; }, nullptr,
         "host_mesh: invalid limb record"},
        {"limbs 0 -> 1 and 1 -> 0", [](Spec &s) { s.limbs[0].parent = 1; }, nullptr,
         "host_mesh: limb parent cycle"},
        {"self parent beats a cycle elsewhere",
         [](Spec &s) {
             // Limbs 0 and 1 form a cycle and limb 2 names itself; the per-record check reports
             // the self-parent before any cycle is sought.
             s.limbs[0].parent = 1;
             s.limbs.push_back({2, -1, {}, {}});
         },
         nullptr, "host_mesh: invalid limb record"},
        {"a cycle beside a root",
         [](Spec &s) {
             // Limbs 2 and 3 name each other while limb 0 stays a root above limb 1; the six extra
             // rotations keep the pose's 4 × 3 floats from index 3 within the 15-entry array, so
             // only the cycle is wrong.
             s.limbs.push_back({3, -1, {}, {}});
             s.limbs.push_back({2, -1, {}, {}});
             s.rotations.resize(s.rotations.size() + 6);
         },
         nullptr, "host_mesh: limb parent cycle"},
        // Poses.
        {"rotation_index 4", [](Spec &s) { s.poses[0].rotation_index = 4; }, nullptr,
         "host_mesh: invalid pose record"},
        {"rotations past the end", [](Spec &s) { s.poses[0].rotation_index = 6; }, nullptr,
         "host_mesh: invalid pose record"},
        {"rotation_index 0", [](Spec &s) { s.poses[0].rotation_index = 0; }, nullptr, "loads"},
        {"pose translation NaN", [](Spec &s) { s.poses[0].t[1] = nan_f(); }, nullptr,
         "host_mesh: invalid pose record"},
        {"pose rotation inf", [&](Spec &s) { s.rotations[8] = -inf; }, nullptr,
         "host_mesh: non-finite pose rotation"},
        {"pose rotation NaN outside the pose", [](Spec &s) { s.rotations[0] = nan_f(); }, nullptr,
         "loads"},
        {"pose rotation NaN", [](Spec &s) { s.rotations[3] = nan_f(); }, nullptr,
         "host_mesh: non-finite pose rotation"},
    };
    // Each case starts from a fresh valid_spec, so no edit carries over into the next case.
    for (const HostileCase &c : cases) {
        Spec s = valid_spec();
        if (c.edit_spec) c.edit_spec(s);
        Blob b = write_blob(s);
        if (c.edit_blob) c.edit_blob(b);
        EXPECT_EQ(message(b), c.want) << c.what;
    }
}

TEST(HostMeshLoad, SizeLimitsAndTheBareHeader) {
    const char *error = "unset";
    // A null blob gets the same message as a bad size; a null error pointer is also accepted, and
    // the load still returns null.
    EXPECT_EQ(host_mesh_load(nullptr, 100, &error), nullptr);
    EXPECT_STREQ(error, "host_mesh: blob missing or implausible size");
    EXPECT_EQ(host_mesh_load(nullptr, 100, nullptr), nullptr);

    // A bare header has zero counts, every section offset at 84 (its own end) and zero sizes; it
    // passes the structural checks and is refused only as empty.
    Blob header(84, 0);
    memcpy(header.data(), "N64MESHB", 8);
    poke32(header, kVersion, 1);
    pokef(header, kModelScale, 1.0f);
    // kTexturesOffset through kPosesOffset in steps of 4 covers the six record sections; the texel
    // and rotation offsets are set next.
    for (size_t field = kTexturesOffset; field <= kPosesOffset; field += 4)
        poke32(header, field, 84);
    poke32(header, kTexelsOffset, 84);
    poke32(header, kRotationsOffset, 84);
    poke32(header, kTotalSize, 84);
    EXPECT_EQ(message(header), "host_mesh: empty mesh");
    // 83 bytes is one short of the header.
    EXPECT_EQ(host_mesh_load(header.data(), 83, &error), nullptr);
    EXPECT_STREQ(error, "host_mesh: blob missing or implausible size");

    // A valid mesh padded to exactly 64 MiB loads (sections need not reach
    // the end); one byte more is refused before anything else is read.
    Blob big = write_blob(valid_spec());
    // 67108864 bytes is 64 × 1024 × 1024.
    big.resize(67108864, 0);
    poke32(big, kTotalSize, 67108864);
    EXPECT_EQ(message(big), "loads");
    big.push_back(0);
    poke32(big, kTotalSize, 67108865);
    EXPECT_EQ(message(big), "host_mesh: blob missing or implausible size");
}

TEST(HostMeshLoad, NamesCountThirtyOneCharactersAndEmptyBoundsAreZero) {
    Spec s = valid_spec();
    const std::string full = "abcdefghijklmnopqrstuvwxyz012345"; // 32 characters, no NUL
    s.lists[1].name = full;
    s.poses[0].name = full;
    // A single limb with no display list but a translation of (3, 4, 5): nothing is drawn, so the
    // bounds checked below stay zero.
    s.limbs = {{-1, -1, {3, 4, 5}, {10, 20, 30}}};
    // One limb needs three pose rotations, read from index 0.
    s.rotations.resize(3);
    s.poses[0].rotation_index = 0;
    Blob b = write_blob(s);
    Loaded l(b);
    ASSERT_NE(l.mesh, nullptr) << l.error;
    // The 32 raw bytes come back as a 31-character name, so lookups match the first 31 characters
    // and the full 32-character name finds nothing.
    EXPECT_EQ(strlen(l.mesh->display_lists[1].name), 31u);
    EXPECT_EQ(host_mesh_find_display_list(l.mesh, full.substr(0, 31).c_str()), 1);
    EXPECT_EQ(host_mesh_find_display_list(l.mesh, full.c_str()), -1);
    EXPECT_EQ(host_mesh_find_pose(l.mesh, full.substr(0, 31).c_str()), 0);
    EXPECT_EQ(host_mesh_find_pose(l.mesh, full.c_str()), -1);
    for (int axis = 0; axis < 3; axis++) {
        EXPECT_EQ(l.mesh->bounds_min[axis], 0.0f);
        EXPECT_EQ(l.mesh->bounds_max[axis], 0.0f);
    }
}

// The limb order as the format defines it: repeated passes in index order,
// each appending every unplaced limb whose parent is a root marker or
// already placed; stops when a pass places nothing.
std::vector<uint32_t> order_by_passes(const std::vector<int32_t> &parents) {
    std::vector<uint32_t> order;
    std::vector<bool> placed(parents.size(), false);
    // Runs until all limbs are placed or a pass adds none; limbs on or below a cycle are never
    // placed, so a short result marks a forest the loader must refuse.
    for (bool progress = true; progress && order.size() < parents.size();) {
        progress = false;
        for (size_t i = 0; i < parents.size(); i++)
            if (!placed[i] && (parents[i] < 0 || placed[parents[i]])) {
                placed[i] = true;
                order.push_back((uint32_t)i);
                progress = true;
            }
    }
    return order;
}

// Keeps valid_spec's triangles and lists but drops the poses, whose rotation range depends on the
// limb count; each limb draws nothing and moves +1 in x.
Spec forest_spec(const std::vector<int32_t> &parents) {
    Spec s = valid_spec();
    s.poses.clear();
    s.limbs.clear();
    for (int32_t p : parents) s.limbs.push_back({p, -1, {1, 0, 0}, {0, 0, 0}});
    return s;
}

TEST(HostMeshLoad, LimbOrderMatchesRepeatedPasses) {
    std::vector<std::vector<int32_t>> forests = {
        {-1},
        {2, -1, -1},      // limb 0 under limb 2: 1, 2, then 0
        {2, 0, -1},       // 2, 0, 1
        {1, 2, 3, -1},    // descending chain: one pass per limb
        {-1, 0, 1, 2},    // ascending chain: one pass
        {3, -1, 1, 1, 0}, // mixed
        {4, 4, 0, 2, -1, 6, -1, 5},
        {1, 0, -1},       // cycle beside a root
        {-1, 2, 3, 1, 1}, // limb 4 below a cycle
    };
    // Random forests: a parent index anywhere (cycles included).
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so the 200 forests are the same on every
    // run; only the high bits are used because the low bits of such a generator repeat quickly.
    auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int n = 0; n < 200; n++) {
        size_t count = 1 + next() % 12;
        std::vector<int32_t> parents(count);
        for (size_t i = 0; i < count; i++) {
            // For count 3, next() % 5 - 1 spans -1..3; a limb naming itself or naming count
            // becomes a root, so every parent is -1 or a valid index and only cycles of two or
            // more limbs can occur.
            int32_t p = (int32_t)(next() % (count + 2)) - 1;
            parents[i] = (p == (int32_t)i || p >= (int32_t)count) ? -1 : p;
        }
        forests.push_back(parents);
    }
    for (const std::vector<int32_t> &parents : forests) {
        std::vector<uint32_t> want = order_by_passes(parents);
        Loaded l(write_blob(forest_spec(parents)));
        std::string what = ::testing::PrintToString(parents);
        // When the passes leave limbs unplaced, the loader must refuse the forest as a cycle
        // rather than return a partial order.
        if (want.size() < parents.size()) {
            EXPECT_EQ(l.mesh, nullptr) << what;
            EXPECT_STREQ(l.error, "host_mesh: limb parent cycle") << what;
            continue;
        }
        ASSERT_NE(l.mesh, nullptr) << what << l.error;
        EXPECT_EQ(std::vector<uint32_t>(l.mesh->limb_order, l.mesh->limb_order + parents.size()),
                  want)
            << what;
    }
}

TEST(HostMeshLoad, MaximalDescendingLimbChainLoads) {
    const uint32_t count = HOST_MESH_MAX_COUNT;
    std::vector<int32_t> parents(count);
    // Limb i hangs under limb i + 1 and the last limb is the root, so each pass places one limb
    // and the order is exactly reversed: count - 1 first, 0 last.
    for (uint32_t i = 0; i < count; i++) parents[i] = i + 1 < count ? (int32_t)(i + 1) : -1;
    Spec s = forest_spec(parents);
    s.limbs.back().display_list = 0; // the root draws: bounds from triangle 0 moved by +1 in x
    Loaded l(write_blob(s));
    ASSERT_NE(l.mesh, nullptr) << l.error;
    bool reversed = true;
    // The loop stops at the first position that breaks the reversal.
    for (uint32_t n = 0; n < count && reversed; n++)
        reversed = l.mesh->limb_order[n] == count - 1 - n;
    EXPECT_TRUE(reversed);
    // Triangle 0 spans x 0..1; the root's +1 translation gives 1..2, and no other limb draws.
    EXPECT_EQ(l.mesh->bounds_min[0], 1.0f);
    EXPECT_EQ(l.mesh->bounds_max[0], 2.0f);
}

// Checks the invariants the posing and drawing code relies on.
void expect_consistent(const HostMesh *m) {
    // Together with the assertions below, this requires limb_order to be a permutation in which
    // each parent comes before its children.
    std::vector<bool> seen(m->limb_count, false);
    for (uint32_t n = 0; n < m->limb_count; n++) {
        uint32_t l = m->limb_order[n];
        ASSERT_LT(l, m->limb_count);
        ASSERT_FALSE(seen[l]);
        int32_t parent = m->limbs[l].parent;
        ASSERT_TRUE(parent == -1 || seen[parent]);
        seen[l] = true;
    }
    for (uint32_t i = 0; i < m->texture_count; i++) {
        const HostMeshTexture &t = m->textures[i];
        volatile uint32_t last =
            t.texels[(size_t)t.width * t.height - 1]; // inside the copy (checked by ASan)
        (void)last;
    }
    // A texture index of -1 passes; only the upper bound is checked here.
    for (uint32_t i = 0; i < m->material_count; i++)
        ASSERT_LT(m->materials[i].texture, (int32_t)m->texture_count);
    // The sum is widened to 64 bits, so a first near 2^32 cannot wrap back below the triangle
    // count.
    for (uint32_t i = 0; i < m->display_list_count; i++)
        ASSERT_LE((uint64_t)m->display_lists[i].first_triangle + m->display_lists[i].triangle_count,
                  m->triangle_count);
    for (uint32_t i = 0; i < m->pose_count; i++) {
        // Reading the last of the pose's 3 × limb_count rotations lets ASan catch a copy that is
        // too short.
        volatile float last = m->poses[i].rotations[3 * (size_t)m->limb_count - 1];
        (void)last;
    }
    ASSERT_TRUE(isfinite(m->bounds_min[0]) && isfinite(m->bounds_max[2]));
}

TEST(HostMeshLoad, EveryByteAndWordOverwrittenLoadsOrFailsCleanly) {
    const Blob valid = write_blob(valid_spec());
    int loaded = 0, refused = 0;
    auto attempt = [&](const Blob &b) {
        const char *error = "unset";
        HostMesh *m = host_mesh_load(b.data(), b.size(), &error);
        if (m) {
            EXPECT_EQ(error, nullptr);
            expect_consistent(m);
            loaded++;
        } else {
            ASSERT_NE(error, nullptr);
            // 11 is the length of the "host_mesh: " prefix.
            EXPECT_EQ(strncmp(error, "host_mesh: ", 11), 0);
            refused++;
        }
        host_mesh_free(m);
    };
    // Every byte is set to 0x00 and to 0xFF, then every aligned word to 0, all ones and
    // 0x7FFFFFFF; each variant must either load a mesh that passes expect_consistent or fail with
    // a "host_mesh: " message.
    for (size_t at = 0; at < valid.size(); at++)
        for (uint8_t value : {0x00, 0xFF}) {
            Blob b = valid;
            b[at] = value;
            attempt(b);
        }
    for (size_t at = 0; at + 4 <= valid.size(); at += 4)
        for (uint32_t value : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
            Blob b = valid;
            poke32(b, at, value);
            attempt(b);
        }
    // Both counts must be nonzero, so the overwrites reach both the success path and the refusal
    // path.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
