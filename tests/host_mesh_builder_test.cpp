// Mesh builder: deduplication, display lists gathered from consecutive
// triangles, the argument checks of the add operations, finish's checks in
// order, the exact contiguous layout, and blobs that load back unchanged.
#include "presentation/host_mesh_builder.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Builds the little-endian 32-bit word at a byte offset, so the checks do not depend on the host's
// byte order. The top byte is widened first so that shifting it by 24 cannot overflow an int.
uint32_t peek32(const void *blob, size_t at) {
    const uint8_t *b = (const uint8_t *)blob + at;
    return b[0] | (b[1] << 8) | (b[2] << 16) | ((uint32_t)b[3] << 24);
}

// The texture coordinates are twice the position, the normal is fixed at -127 0 64, and the four
// colour bytes run shade..shade+3. For example, shade 2 gives colour bytes 2 3 4 5, so each vertex
// can be told apart in the raw layout.
HostMeshVertex vtx(float x, float y, float z, uint8_t shade) {
    return HostMeshVertex{x,
                          y,
                          z,
                          x * 2,
                          y * 2,
                          -127,
                          0,
                          64,
                          shade,
                          (uint8_t)(shade + 1),
                          (uint8_t)(shade + 2),
                          (uint8_t)(shade + 3)};
}

// The destructor frees the builder even when an ASSERT leaves the test early.
struct Builder {
    HostMeshBuilder *b = host_mesh_builder_create();
    ~Builder() { host_mesh_builder_destroy(b); }
};

// Finishes the builder: "ok" or the message.
std::string finish(HostMeshBuilder *b) {
    void *blob = nullptr;
    size_t size = 0;
    // The "unset" marker means a success that does not write the error pointer fails the null
    // check below.
    const char *error = "unset";
    int ok = host_mesh_builder_finish(b, &blob, &size, &error);
    // Only the outcome matters here, so the blob is freed at once.
    free(blob);
    if (ok) {
        EXPECT_EQ(error, nullptr);
        return "ok";
    }
    return error ? error : "null message";
}

// One textured material, one triangle in one display list, one limb.
void add_minimal(HostMeshBuilder *b) {
    const uint32_t texels[4] = {0xFF112233, 0xFF445566, 0x80778899, 0x00AABBCC};
    // The arguments are width, height, then the wrap_s, wrap_t, mask_s and mask_t bytes, then the
    // texels, so this call sets only wrap_t.
    int texture = host_mesh_builder_add_texture(b, 2, 2, 0, 1, 0, 0, texels);
    int material =
        host_mesh_builder_add_material(b, HOST_MESH_MAT_TEXTURED, texture, nullptr, nullptr);
    host_mesh_builder_begin_display_list(b, "body");
    const HostMeshVertex v[3] = {vtx(0, 0, 0, 1), vtx(1, 0, 0, 2), vtx(0, 1, 0, 3)};
    host_mesh_builder_add_triangle(b, (uint32_t)material, v);
    const float zero[3] = {0, 0, 0};
    // A root limb with parent -1 that draws display list 0.
    host_mesh_builder_add_limb(b, -1, 0, zero, zero);
}

// A texture is reused only when its size, all four mode bytes and every texel match, and the first
// such texture's index is returned. Rejected calls return -1 and do not change the count, which
// stays at 4.
TEST(HostMeshBuilder, TexturesAndMaterialsAreStoredOnce) {
    Builder k;
    uint32_t texels[4] = {1, 2, 3, 4};
    EXPECT_EQ(host_mesh_builder_add_texture(k.b, 2, 2, 0, 0, 0, 0, texels), 0);
    EXPECT_EQ(host_mesh_builder_add_texture(k.b, 2, 2, 0, 0, 0, 0, texels), 0);
    EXPECT_EQ(host_mesh_builder_add_texture(k.b, 4, 1, 0, 0, 0, 0, texels),
              1); // same texels, other size
    EXPECT_EQ(host_mesh_builder_add_texture(k.b, 2, 2, 0, 0, 0, 1, texels),
              2); // one mode byte differs
    texels[3] = 5;
    EXPECT_EQ(host_mesh_builder_add_texture(k.b, 2, 2, 0, 0, 0, 0, texels), 3); // one texel differs
    EXPECT_EQ(host_mesh_builder_add_texture(k.b, 0, 2, 0, 0, 0, 0, texels), -1);
    EXPECT_EQ(host_mesh_builder_add_texture(k.b, 1025, 1, 0, 0, 0, 0, texels), -1);
    EXPECT_EQ(host_mesh_builder_add_texture(k.b, 1, 1, 0, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(host_mesh_builder_texture_count(k.b), 4);

    // Without the textured flag the texture is stored as -1 whatever was passed.
    EXPECT_EQ(host_mesh_builder_add_material(k.b, 0, 5, nullptr, nullptr), 0);
    EXPECT_EQ(host_mesh_builder_add_material(k.b, 0, -1, nullptr, nullptr), 0);
    // The red word is built from bytes, so in memory it reads R, G, B, A on any host, and it loads
    // back with color_a[0] = 255.
    const uint32_t white = 0xFFFFFFFF, red = 0;
    uint8_t red_bytes[4] = {255, 0, 0, 255};
    uint32_t red_word;
    memcpy(&red_word, red_bytes, 4);
    EXPECT_EQ(host_mesh_builder_add_material(k.b, 0, -1, &white, nullptr),
              0); // null colour is opaque white
    EXPECT_EQ(host_mesh_builder_add_material(k.b, 0, -1, &red_word, nullptr), 1);
    // An explicit colour_b of 0 differs from the default white, so this is a new material. It
    // loads with color_b[3] = 0.
    EXPECT_EQ(host_mesh_builder_add_material(k.b, 0, -1, nullptr, &red), 2);
    EXPECT_EQ(host_mesh_builder_add_material(k.b, HOST_MESH_MAT_TEXTURED, 3, nullptr, nullptr), 3);
    // Only textures 0..3 exist, and a textured material cannot use -1, so both calls are rejected.
    EXPECT_EQ(host_mesh_builder_add_material(k.b, HOST_MESH_MAT_TEXTURED, 4, nullptr, nullptr), -1);
    EXPECT_EQ(host_mesh_builder_add_material(k.b, HOST_MESH_MAT_TEXTURED, -1, nullptr, nullptr),
              -1);
    EXPECT_EQ(host_mesh_builder_material_count(k.b), 4);

    // The texel pool holds 4 + 4 + 4 + 4 texels, not the duplicate's.
    host_mesh_builder_begin_display_list(k.b, "d");
    const HostMeshVertex v[3] = {vtx(0, 0, 0, 0), vtx(1, 0, 0, 0), vtx(0, 1, 0, 0)};
    // add_triangle returns 1 on success and 0 on failure, while the other add calls return an
    // index or -1.
    ASSERT_EQ(host_mesh_builder_add_triangle(k.b, 3, v), 1);
    const float zero[3] = {0, 0, 0};
    ASSERT_EQ(host_mesh_builder_add_limb(k.b, -1, 0, zero, zero), 0);
    void *blob = nullptr;
    size_t size = 0;
    ASSERT_EQ(host_mesh_builder_finish(k.b, &blob, &size, nullptr), 1);
    // The header word at offset 68 gives the texel pool's size in bytes: 16 texels of 4 bytes
    // each, or 64. The duplicate texture added no texels.
    EXPECT_EQ(peek32(blob, 68), 16u * 4);
    const char *error = nullptr;
    HostMesh *mesh = host_mesh_load(blob, size, &error);
    free(blob);
    ASSERT_NE(mesh, nullptr) << error;
    EXPECT_EQ(mesh->materials[1].color_a[0], 255);
    EXPECT_EQ(mesh->materials[1].color_a[1], 0);
    EXPECT_EQ(mesh->materials[1].color_b[2], 255);
    EXPECT_EQ(mesh->materials[2].color_b[3], 0);
    EXPECT_EQ(mesh->materials[0].texture, -1);
    EXPECT_EQ(mesh->textures[3].texels[3], 5u);
    host_mesh_free(mesh);
}

TEST(HostMeshBuilder, DisplayListsLimbsAndPosesCheckTheirArguments) {
    Builder k;
    const HostMeshVertex v[3] = {vtx(0, 0, 0, 0), vtx(1, 0, 0, 0), vtx(0, 1, 0, 0)};
    const float zero[3] = {0, 0, 0};
    const float rotations[2][3] = {{1, 2, 3}, {4, 5, 6}};
    host_mesh_builder_add_material(k.b, 0, -1, nullptr, nullptr);
    // A triangle added before any display list has begun is refused.
    EXPECT_EQ(host_mesh_builder_add_triangle(k.b, 0, v), 0); // no display list yet
    EXPECT_EQ(host_mesh_builder_begin_display_list(k.b, ""), -1);
    EXPECT_EQ(host_mesh_builder_begin_display_list(k.b, nullptr), -1);
    EXPECT_EQ(host_mesh_builder_begin_display_list(k.b, "first"), 0);
    EXPECT_EQ(host_mesh_builder_add_triangle(k.b, 0, v), 1);
    EXPECT_EQ(host_mesh_builder_add_triangle(k.b, 1, v), 0); // no such material
    EXPECT_EQ(host_mesh_builder_add_triangle(k.b, 0, nullptr), 0);
    EXPECT_EQ(host_mesh_builder_begin_display_list(k.b, "second"), 1);
    // A repeated name is refused and does not switch lists, so the next two triangles go to list
    // 1.
    EXPECT_EQ(host_mesh_builder_begin_display_list(k.b, "first"),
              -1); // the current list stays "second"
    EXPECT_EQ(host_mesh_builder_add_triangle(k.b, 0, v), 1);
    EXPECT_EQ(host_mesh_builder_add_triangle(k.b, 0, v), 1);
    EXPECT_EQ(host_mesh_builder_display_list_count(k.b), 2);
    EXPECT_EQ(host_mesh_builder_triangle_count(k.b), 3);

    // A display list index must be -1 or an existing list, so 2 and -2 are out of range here. A
    // null translation or rotation is also refused.
    EXPECT_EQ(host_mesh_builder_add_limb(k.b, -1, 2, zero, zero), -1);
    EXPECT_EQ(host_mesh_builder_add_limb(k.b, -1, -2, zero, zero), -1);
    EXPECT_EQ(host_mesh_builder_add_limb(k.b, -1, 0, nullptr, zero), -1);
    EXPECT_EQ(host_mesh_builder_add_limb(k.b, -1, 0, zero, nullptr), -1);
    EXPECT_EQ(host_mesh_builder_add_limb(k.b, -1, 1, zero, zero), 0);
    // A parent that is a limb already added and a display list of -1 (no geometry) are both
    // accepted.
    EXPECT_EQ(host_mesh_builder_add_limb(k.b, 0, -1, zero, zero), 1);
    EXPECT_EQ(host_mesh_builder_limb_count(k.b), 2);

    // A pose needs a nonzero limb count and non-null name, translation and rotations. Its name
    // must be new, so the second "p" is refused.
    EXPECT_EQ(host_mesh_builder_add_pose(k.b, "p", zero, rotations, 0), -1);
    EXPECT_EQ(host_mesh_builder_add_pose(k.b, nullptr, zero, rotations, 2), -1);
    EXPECT_EQ(host_mesh_builder_add_pose(k.b, "p", nullptr, rotations, 2), -1);
    EXPECT_EQ(host_mesh_builder_add_pose(k.b, "p", zero, nullptr, 2), -1);
    EXPECT_EQ(host_mesh_builder_add_pose(k.b, "p", zero, rotations, 2), 0);
    EXPECT_EQ(host_mesh_builder_add_pose(k.b, "p", zero, rotations, 2), -1);

    void *blob = nullptr;
    size_t size = 0;
    ASSERT_EQ(host_mesh_builder_finish(k.b, &blob, &size, nullptr), 1);
    HostMesh *mesh = host_mesh_load(blob, size, nullptr);
    free(blob);
    ASSERT_NE(mesh, nullptr);
    // Each list covers a run of consecutive triangles: list 0 holds triangle 0, and list 1 holds
    // triangles 1 and 2.
    EXPECT_EQ(mesh->display_lists[0].first_triangle, 0u);
    EXPECT_EQ(mesh->display_lists[0].triangle_count, 1u);
    EXPECT_EQ(mesh->display_lists[1].first_triangle, 1u);
    EXPECT_EQ(mesh->display_lists[1].triangle_count, 2u);
    host_mesh_free(mesh);

    // Null builders.
    EXPECT_EQ(host_mesh_builder_add_texture(nullptr, 1, 1, 0, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(host_mesh_builder_add_material(nullptr, 0, -1, nullptr, nullptr), -1);
    EXPECT_EQ(host_mesh_builder_begin_display_list(nullptr, "x"), -1);
    EXPECT_EQ(host_mesh_builder_add_triangle(nullptr, 0, v), 0);
    EXPECT_EQ(host_mesh_builder_add_limb(nullptr, -1, -1, zero, zero), -1);
    EXPECT_EQ(host_mesh_builder_add_pose(nullptr, "x", zero, rotations, 1), -1);
    EXPECT_EQ(host_mesh_builder_limb_count(nullptr), 0);
    host_mesh_builder_set_model_scale(nullptr, 2);
    host_mesh_builder_destroy(nullptr);
}

struct FinishCase {
    const char *what;
    void (*build)(HostMeshBuilder *b);
    const char *want_finish; // "ok" or the message
    const char *want_load;   // when finish succeeds: "loads" or the loader's message
};

// The case builders are lambdas with no captures, so they convert to plain function pointers and
// cannot capture locals. Shared data must therefore be at file scope.
const float kZero[3] = {0, 0, 0};

// Finish checks for an empty mesh first, then limb parents, then pose sizes. A parent must be -1
// or another existing limb, and the check runs at finish, so a parent added before its limb exists
// is accepted. Cycles, an infinite scale and wrap 3 pass finish, but the loader refuses them.
TEST(HostMeshBuilder, FinishChecksInOrderAndTheLoaderRefusesWhatFinishLetsPass) {
    const FinishCase cases[] = {
        {"minimal", [](HostMeshBuilder *b) { add_minimal(b); }, "ok", "loads"},
        {"nothing", [](HostMeshBuilder *) {}, "builder: empty mesh", nullptr},
        {"no limb",
         [](HostMeshBuilder *b) {
             host_mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
             host_mesh_builder_begin_display_list(b, "x");
             const HostMeshVertex v[3] = {vtx(0, 0, 0, 0), vtx(1, 0, 0, 0), vtx(0, 1, 0, 0)};
             host_mesh_builder_add_triangle(b, 0, v);
         },
         "builder: empty mesh", nullptr},
        {"self-parent limb",
         [](HostMeshBuilder *b) {
             add_minimal(b);
             // add_minimal made limb 0, so this is limb 1 naming itself as its parent.
             host_mesh_builder_add_limb(b, 1, -1, kZero, kZero);
         },
         "builder: limb parent out of range", nullptr},
        {"parent past the limbs",
         [](HostMeshBuilder *b) {
             add_minimal(b);
             // There are only limbs 0 and 1, so parent 2 is out of range.
             host_mesh_builder_add_limb(b, 2, -1, kZero, kZero);
         },
         "builder: limb parent out of range", nullptr},
        {"parent -2",
         [](HostMeshBuilder *b) {
             add_minimal(b);
             host_mesh_builder_add_limb(b, -2, -1, kZero, kZero);
         },
         "builder: limb parent out of range", nullptr},
        {"two mutual parents",
         [](HostMeshBuilder *b) {
             add_minimal(b);
             // Limb 1's parent is 2 and limb 2's parent is 1. Once both exist each parent is in
             // range, so only the loader sees the cycle.
             host_mesh_builder_add_limb(b, 2, -1, kZero, kZero);
             host_mesh_builder_add_limb(b, 1, -1, kZero, kZero);
         },
         "ok", "host_mesh: limb parent cycle"},
        {"3 rotations for 4 limbs",
         [](HostMeshBuilder *b) {
             add_minimal(b);
             // This gives four limbs in all, but the pose has only three rotations.
             for (int i = 0; i < 3; i++) host_mesh_builder_add_limb(b, 0, -1, kZero, kZero);
             const float r[3][3] = {};
             host_mesh_builder_add_pose(b, "short", kZero, r, 3);
         },
         "builder: pose limb count mismatch", nullptr},
        {"parent checked before poses",
         [](HostMeshBuilder *b) {
             add_minimal(b);
             host_mesh_builder_add_limb(b, 1, -1, kZero, kZero);
             const float r[3][3] = {};
             host_mesh_builder_add_pose(b, "short", kZero, r, 3);
         },
         "builder: limb parent out of range", nullptr},
        {"model scale -1 keeps 1",
         [](HostMeshBuilder *b) {
             add_minimal(b);
             // A zero, negative or NaN scale is ignored, so the mesh loads with the starting scale
             // of 1.
             host_mesh_builder_set_model_scale(b, -1);
             host_mesh_builder_set_model_scale(b, 0);
             host_mesh_builder_set_model_scale(b, NAN);
         },
         "ok", "loads"},
        {"model scale +infinity",
         [](HostMeshBuilder *b) {
             add_minimal(b);
             host_mesh_builder_set_model_scale(b, INFINITY);
         },
         "ok", "host_mesh: bad model_scale"},
        {"wrap 3 is left to the loader",
         [](HostMeshBuilder *b) {
             const uint32_t texel = 0;
             // This texture is added first, so it is index 0 and add_minimal's own texture becomes
             // index 1.
             host_mesh_builder_add_texture(b, 1, 1, 3, 0, 0, 0, &texel);
             add_minimal(b);
         },
         "ok", "host_mesh: invalid texture record"},
        {"empty display list only",
         [](HostMeshBuilder *b) {
             host_mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
             host_mesh_builder_begin_display_list(b, "x");
             // A display list with no triangles does not count as content, even with a limb that
             // draws it.
             host_mesh_builder_add_limb(b, -1, 0, kZero, kZero);
         },
         "builder: empty mesh", nullptr},
    };
    for (const FinishCase &c : cases) {
        Builder k;
        c.build(k.b);
        void *blob = nullptr;
        size_t size = 0;
        const char *error = "unset";
        int ok = host_mesh_builder_finish(k.b, &blob, &size, &error);
        EXPECT_EQ(ok ? std::string("ok") : std::string(error ? error : "null"), c.want_finish)
            << c.what;
        // A blob is loaded only when finish succeeded and the case names what loading should give.
        if (ok && c.want_load) {
            const char *load_error = nullptr;
            HostMesh *mesh = host_mesh_load(blob, size, &load_error);
            EXPECT_EQ(mesh ? std::string("loads") : std::string(load_error), c.want_load) << c.what;
            if (mesh) {
                EXPECT_EQ(mesh->model_scale, 1.0f) << c.what;
            }
            host_mesh_free(mesh);
        }
        free(blob);
    }
    void *blob = nullptr;
    size_t size = 0;
    const char *error = nullptr;
    // A null builder, blob pointer or size pointer gives "bad arguments", and a null error pointer
    // still gets the 0 result. Afterwards the builder still finishes, so these calls leave it
    // unchanged.
    EXPECT_EQ(host_mesh_builder_finish(nullptr, &blob, &size, &error), 0);
    EXPECT_STREQ(error, "builder: bad arguments");
    Builder k;
    add_minimal(k.b);
    EXPECT_EQ(host_mesh_builder_finish(k.b, nullptr, &size, &error), 0);
    EXPECT_STREQ(error, "builder: bad arguments");
    EXPECT_EQ(host_mesh_builder_finish(k.b, &blob, nullptr, &error), 0);
    EXPECT_STREQ(error, "builder: bad arguments");
    EXPECT_EQ(host_mesh_builder_finish(k.b, &blob, nullptr, nullptr), 0);
    EXPECT_EQ(finish(k.b), "ok");
}

// The minimal blob is 288 bytes. After the 8-byte magic, the header words run to offset 84. From
// there the sections are a 12-byte texture, a 16-byte material, an 88-byte triangle (a 4-byte
// material followed by three 28-byte vertices), a 40-byte display list, a 32-byte limb and 16
// bytes of texels. 0x3F800000 is the bit pattern of the float 1.0.
TEST(HostMeshBuilder, MinimalMeshHasTheExactLayout) {
    Builder k;
    add_minimal(k.b);
    void *blob = nullptr;
    size_t size = 0;
    ASSERT_EQ(host_mesh_builder_finish(k.b, &blob, &size, nullptr), 1);
    EXPECT_EQ(size, 288u);
    EXPECT_EQ(memcmp(blob, "N64MESHB", 8), 0);
    const uint32_t want_header[] = {1,   1,   1,   1,   1,   1,  0,   0x3F800000, 84, 96,
                                    112, 200, 240, 272, 272, 16, 288, 0,          288};
    for (size_t i = 0; i < sizeof want_header / sizeof want_header[0]; i++)
        EXPECT_EQ(peek32(blob, 8 + 4 * i), want_header[i]) << "header word at " << 8 + 4 * i;
    const uint8_t *b = (const uint8_t *)blob;
    // Texture: 2, 2, modes 0 1 0 0, texel index 0.
    EXPECT_EQ(peek32(blob, 84), 0x00020002u);
    EXPECT_EQ(peek32(blob, 88), 0x00000100u);
    // Material: flags, texture 0, both colours opaque white.
    EXPECT_EQ(peek32(blob, 96), HOST_MESH_MAT_TEXTURED);
    EXPECT_EQ(peek32(blob, 100), 0u);
    EXPECT_EQ(peek32(blob, 104), 0xFFFFFFFFu);
    // The second vertex (offset 112 + 32): x = 1, s = 2, normal -127 0 64 and
    // a zero byte, then the colour 2 3 4 5 at the vertex's offset 24.
    EXPECT_EQ(peek32(blob, 144), 0x3F800000u);
    EXPECT_EQ(peek32(blob, 156), 0x40000000u);
    // 0x81 is -127 as a signed byte, followed by 0 and 0x40 (64) and a zero pad byte.
    EXPECT_EQ(peek32(blob, 164), 0x00400081u);
    EXPECT_EQ(peek32(blob, 168), 0x05040302u);
    EXPECT_EQ(std::string((const char *)b + 200), "body");
    // The name field is 32 bytes, and its last byte is always a zero terminator.
    EXPECT_EQ(b[231], 0);
    EXPECT_EQ(peek32(blob, 232), 0u);
    EXPECT_EQ(peek32(blob, 236), 1u);
    // The root's parent of -1 is stored as an all-ones word.
    EXPECT_EQ(peek32(blob, 240), 0xFFFFFFFFu); // root
    EXPECT_EQ(peek32(blob, 244), 0u);
    // Texels as 0xAARRGGBB words.
    EXPECT_EQ(peek32(blob, 272), 0xFF112233u);
    EXPECT_EQ(peek32(blob, 284), 0x00AABBCCu);
    free(blob);
}

TEST(HostMeshBuilder, BuiltMeshLoadsBackUnchanged) {
    Builder k;
    const uint32_t texels[6] = {0xFF000000, 0xFF0000FF, 0xFF00FF00,
                                0xFFFF0000, 0x80808080, 0x00000001};
    const uint32_t colour_a = 0x04030201, colour_b = 0x08070605;
    // A 3x2 texture needs six texels. Distinct mode values 1..4 would expose any mix-up of the
    // fields when loaded back.
    ASSERT_EQ(host_mesh_builder_add_texture(k.b, 3, 2, 1, 2, 3, 4, texels), 0);
    ASSERT_EQ(host_mesh_builder_add_material(k.b, HOST_MESH_MAT_TEXTURED | HOST_MESH_MAT_BLEND, 0,
                                             &colour_a, &colour_b),
              0);
    // Without the textured flag, texture 0 loads as -1. The unknown flag bit 0x40000000 is kept,
    // and the null colour_a becomes white.
    ASSERT_EQ(
        host_mesh_builder_add_material(k.b, HOST_MESH_MAT_LIT | 0x40000000, 0, nullptr, &colour_a),
        1);
    host_mesh_builder_set_model_scale(k.b, 0.25f);
    const HostMeshVertex tri0[3] = {vtx(0, 0, 0, 10), vtx(4, 0, 0, 20), vtx(0, 4, 0, 30)};
    const HostMeshVertex tri1[3] = {vtx(-1, -2, -3, 40), vtx(1, 2, 3, 50), vtx(5, -5, 0.5f, 60)};
    const HostMeshVertex tri2[3] = {vtx(9, 9, 9, 70), vtx(8, 8, 8, 80), vtx(7, 7, 7, 90)};
    ASSERT_EQ(host_mesh_builder_begin_display_list(k.b, "torso"), 0);
    ASSERT_EQ(host_mesh_builder_add_triangle(k.b, 0, tri0), 1);
    // The name is cut to 31 characters plus the terminator, so it is found under "a name longer
    // than thirty-one c".
    ASSERT_EQ(host_mesh_builder_begin_display_list(k.b, "a name longer than thirty-one characters"),
              1);
    ASSERT_EQ(host_mesh_builder_add_triangle(k.b, 1, tri1), 1);
    ASSERT_EQ(host_mesh_builder_add_triangle(k.b, 0, tri2), 1);
    const float t0[3] = {1, 2, 3}, r0[3] = {10, 20, 30}, t1[3] = {0, 5, 0}, r1[3] = {0, 0, -45};
    ASSERT_EQ(host_mesh_builder_add_limb(k.b, -1, 0, t0, r0), 0);
    ASSERT_EQ(host_mesh_builder_add_limb(k.b, 0, 1, t1, r1), 1);
    const float rotations[2][3] = {{0, 90, 0}, {1.5f, -2.5f, 360}};
    const float pose_t[3] = {7, 8, 9};
    ASSERT_EQ(host_mesh_builder_add_pose(k.b, "walk", pose_t, rotations, 2), 0);

    void *blob = nullptr;
    size_t size = 0;
    const char *error = "unset";
    ASSERT_EQ(host_mesh_builder_finish(k.b, &blob, &size, &error), 1);
    EXPECT_EQ(error, nullptr);
    HostMesh *m = host_mesh_load(blob, size, &error);
    free(blob);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->texture_count, 1u);
    EXPECT_EQ(m->material_count, 2u);
    EXPECT_EQ(m->triangle_count, 3u);
    EXPECT_EQ(m->display_list_count, 2u);
    EXPECT_EQ(m->limb_count, 2u);
    EXPECT_EQ(m->pose_count, 1u);
    EXPECT_EQ(m->model_scale, 0.25f);
    const HostMeshTexture &t = m->textures[0];
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    EXPECT_EQ(t.wrap_s, 1);
    EXPECT_EQ(t.wrap_t, 2);
    EXPECT_EQ(t.mask_s, 3);
    EXPECT_EQ(t.mask_t, 4);
    EXPECT_EQ(memcmp(t.texels, texels, sizeof texels), 0);
    EXPECT_EQ(m->materials[0].flags, HOST_MESH_MAT_TEXTURED | HOST_MESH_MAT_BLEND);
    EXPECT_EQ(m->materials[0].texture, 0);
    EXPECT_EQ(memcmp(m->materials[0].color_a, &colour_a, 4), 0);
    EXPECT_EQ(memcmp(m->materials[0].color_b, &colour_b, 4), 0);
    EXPECT_EQ(m->materials[1].flags, HOST_MESH_MAT_LIT | 0x40000000u);
    EXPECT_EQ(m->materials[1].texture, -1);
    EXPECT_EQ(m->materials[1].color_a[2], 255);
    const HostMeshVertex *want[3] = {tri0, tri1, tri2};
    const uint32_t want_material[3] = {0, 1, 0};
    // Comparing field by field keeps any padding bytes in HostMeshVertex out of the check.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m->triangles[i].material, want_material[i]);
        for (int k2 = 0; k2 < 3; k2++) {
            const HostMeshVertex &got = m->triangles[i].v[k2], &w = want[i][k2];
            EXPECT_TRUE(got.x == w.x && got.y == w.y && got.z == w.z && got.s == w.s &&
                        got.t == w.t && got.nx == w.nx && got.ny == w.ny && got.nz == w.nz &&
                        got.r == w.r && got.g == w.g && got.b == w.b && got.a == w.a)
                << "triangle " << i << " vertex " << k2;
        }
    }
    EXPECT_STREQ(m->display_lists[0].name, "torso");
    EXPECT_STREQ(m->display_lists[1].name, "a name longer than thirty-one c");
    EXPECT_EQ(m->display_lists[1].first_triangle, 1u);
    EXPECT_EQ(m->display_lists[1].triangle_count, 2u);
    EXPECT_EQ(m->limbs[0].parent, -1);
    EXPECT_EQ(m->limbs[1].parent, 0);
    EXPECT_EQ(m->limbs[1].display_list, 1);
    EXPECT_EQ(memcmp(m->limbs[0].translation, t0, 12), 0);
    EXPECT_EQ(memcmp(m->limbs[0].rest_rotation, r0, 12), 0);
    EXPECT_EQ(memcmp(m->limbs[1].translation, t1, 12), 0);
    EXPECT_EQ(memcmp(m->limbs[1].rest_rotation, r1, 12), 0);
    EXPECT_STREQ(m->poses[0].name, "walk");
    EXPECT_EQ(memcmp(m->poses[0].translation, pose_t, 12), 0);
    EXPECT_EQ(memcmp(m->poses[0].rotations, rotations, sizeof rotations), 0);
    EXPECT_EQ(host_mesh_find_display_list(m, "a name longer than thirty-one c"), 1);
    EXPECT_EQ(host_mesh_find_pose(m, "walk"), 0);
    host_mesh_free(m);

    // Finishing again after further additions gives a new, larger blob.
    ASSERT_EQ(host_mesh_builder_add_limb(k.b, 1, -1, t1, r1), 2);
    EXPECT_EQ(finish(k.b), "builder: pose limb count mismatch");
    const float three[3][3] = {};
    ASSERT_EQ(host_mesh_builder_add_pose(k.b, "rest", pose_t, three, 3), 1);
    EXPECT_EQ(finish(k.b), "builder: pose limb count mismatch"); // "walk" still has two rotations
}

} // namespace
