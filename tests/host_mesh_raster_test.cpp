// Mesh triangle rasterizer: shared edges, the depth test and depth writes,
// culling, texel addressing (repeat, mirror, clamp, masks), nearest and
// bilinear filtering, perspective-correct coordinates, the combiner, the
// alpha gate and the three write modes, checked sample by sample on small
// buffers with materials and textures made by the mesh builder.
#include "presentation/host_mesh_raster.h"
#include "support/mesh_fixture.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

namespace {

// One draw's sample buffers, cleared as a draw clears them.
struct Samples {
    std::vector<float> depth;
    std::vector<uint32_t> color;
    std::vector<uint8_t> coverage;
    HostMeshSamples view;
    HostMeshDrawStats stats = {};
    Samples(int width, int height)
        : depth((size_t)width * height, INFINITY), color((size_t)width * height, 0),
          coverage((size_t)width * height, 0) {
        view = {width, height, depth.data(), color.data(), coverage.data()};
    }
    size_t index(int x, int y) const { return (size_t)y * view.width + x; }
    uint32_t at(int x, int y) const { return color[index(x, y)]; }
    bool covered(int x, int y) const { return coverage[index(x, y)] != 0; }
    int covered_count() const {
        int n = 0;
        for (uint8_t c : coverage) n += c;
        return n;
    }
};

// A loaded mesh holding the given materials (and one texture when texels
// are given), with the single triangle, display list and limb a mesh needs.
struct MaterialMesh {
    HostMesh *mesh = nullptr;
    MaterialMesh(const std::vector<HostMeshMaterial> &materials, uint16_t width = 0,
                 uint16_t height = 0, const std::vector<uint32_t> &texels = {},
                 uint8_t wrap = HOST_MESH_WRAP_CLAMP) {
        HostMeshBuilder *b = host_mesh_builder_create();
        if (width) host_mesh_builder_add_texture(b, width, height, wrap, wrap, 0, 0, texels.data());
        // The builder stores equal materials once: every one must differ.
        for (size_t i = 0; i < materials.size(); i++) {
            const HostMeshMaterial &m = materials[i];
            uint32_t a, c;
            memcpy(&a, m.color_a, 4);
            memcpy(&c, m.color_b, 4);
            EXPECT_EQ(host_mesh_builder_add_material(b, m.flags, m.texture, &a, &c), (int)i);
        }
        host_mesh_builder_begin_display_list(b, "one");
        const HostMeshVertex v[3] = {mesh_fixture_vertex(0, 0, 1, 0, 0, 0),
                                     mesh_fixture_vertex(1, 0, 1, 0, 0, 0),
                                     mesh_fixture_vertex(0, 1, 1, 0, 0, 0)};
        host_mesh_builder_add_triangle(b, 0, v);
        const float zero[3] = {0, 0, 0};
        host_mesh_builder_add_limb(b, -1, 0, zero, zero);
        mesh = mesh_fixture_load(b);
        host_mesh_builder_destroy(b);
    }
    ~MaterialMesh() { host_mesh_free(mesh); }
    const HostMeshMaterial *material(int i) const { return &mesh->materials[i]; }
};

HostMeshMaterial material(uint32_t flags, uint32_t color_a = 0xFFFFFFFF,
                          uint32_t color_b = 0xFFFFFFFF, int texture = -1) {
    HostMeshMaterial m;
    m.flags = flags;
    m.texture = (flags & HOST_MESH_MAT_TEXTURED) ? texture : -1;
    memcpy(m.color_a, &color_a, 4);
    memcpy(m.color_b, &color_b, 4);
    return m;
}

// A raster vertex at sample position (sx, sy), depth z, texture
// coordinate (s, t) and colour 0xAARRGGBB.
HostMeshRasterVertex rv(float sx, float sy, float z = 1, float s = 0, float t = 0,
                        uint32_t argb = 0xFFFFFFFF) {
    HostMeshRasterVertex v;
    v.x = sx;
    v.y = sy;
    v.z = z;
    v.sx = sx;
    v.sy = sy;
    v.q = 1.0f / z;
    v.sq = s * v.q;
    v.tq = t * v.q;
    v.rq = ((argb >> 16) & 0xFF) / 255.0f * v.q;
    v.gq = ((argb >> 8) & 0xFF) / 255.0f * v.q;
    v.bq = (argb & 0xFF) / 255.0f * v.q;
    v.aq = (argb >> 24) / 255.0f * v.q;
    return v;
}

HostMeshDrawParams shading_defaults() {
    HostMeshDrawParams p;
    host_mesh_draw_params_init(&p);
    return p;
}

void raster(Samples &samples, const HostMesh *mesh, const HostMeshMaterial *m,
            const HostMeshRasterVertex &a, const HostMeshRasterVertex &b,
            const HostMeshRasterVertex &c, const HostMeshDrawParams &shading = shading_defaults()) {
    host_mesh_raster_triangle(&samples.view, mesh, m, &shading, &a, &b, &c, &samples.stats);
}

// A triangle covering every sample of a 4 x 4 buffer.
void cover_all(Samples &samples, const HostMesh *mesh, const HostMeshMaterial *m, float z,
               uint32_t argb = 0xFFFFFFFF, float s = 0, float t = 0) {
    raster(samples, mesh, m, rv(-1, -1, z, s, t, argb), rv(12, -1, z, s, t, argb),
           rv(-1, 12, z, s, t, argb));
}

TEST(HostMeshRaster, SharedEdgeSamplesBelongToBothTriangles) {
    MaterialMesh m({material(HOST_MESH_MAT_VERTEX_COLOR | HOST_MESH_MAT_BLEND)});
    Samples samples(4, 4);
    // The square split along its diagonal: the centres (i + 0.5, i + 0.5)
    // lie exactly on the shared edge.
    const uint32_t red = 0x80FF0000, blue = 0x800000FF;
    raster(samples, m.mesh, m.material(0), rv(0, 0, 1, 0, 0, red), rv(4, 0, 1, 0, 0, red),
           rv(4, 4, 1, 0, 0, red));
    raster(samples, m.mesh, m.material(0), rv(0, 0, 1, 0, 0, blue), rv(4, 4, 1, 0, 0, blue),
           rv(0, 4, 1, 0, 0, blue));
    EXPECT_EQ(samples.stats.triangles_rasterized, 2);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            SCOPED_TRACE(testing::Message() << "sample " << x << "," << y);
            // Red first with alpha byte 128, then blue blended over it by
            // 128 / 255 and stored opaque (red 127, blue 128).
            uint32_t expected = x == y ? 0xFF7F0080u : x > y ? 0x80FF0000u : 0x800000FFu;
            EXPECT_EQ(samples.at(x, y), expected);
            EXPECT_TRUE(samples.covered(x, y));
        }
    }
}

TEST(HostMeshRaster, DepthTestAndDepthWrites) {
    struct Case {
        const char *name;
        uint32_t second_flags;
        float first_z, second_z;
        uint32_t second_alpha;
        uint32_t expected_color;
        float expected_depth;
    };
    const Case cases[] = {
        {"equal depth passes and an opaque material overwrites", 0, 2, 2, 0xFF, 0xFF00FF00u, 2},
        {"farther sample fails", 0, 2, 3, 0xFF, 0xFFFF0000u, 2},
        {"nearer sample passes", 0, 2, 1, 0xFF, 0xFF00FF00u, 1},
        {"no depth test draws the farther one", HOST_MESH_MAT_NO_DEPTH_TEST, 2, 3, 0xFF,
         0xFF00FF00u, 3},
        {"no depth write keeps the depth", HOST_MESH_MAT_NO_DEPTH_WRITE, 2, 1, 0xFF, 0xFF00FF00u,
         2},
        {"opaque over a texel of alpha 0 leaves colour and depth", HOST_MESH_MAT_TEXTURED, 2, 1,
         0x00, 0xFFFF0000u, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second material: green by vertex colour, or a green texel
        // of the case's alpha under a white vertex colour.
        const std::vector<uint32_t> texel = {c.second_alpha << 24 | 0x00FF00};
        MaterialMesh m(
            {material(HOST_MESH_MAT_VERTEX_COLOR, 0xFFFFFFFF, 0),
             material(c.second_flags | HOST_MESH_MAT_VERTEX_COLOR, 0xFFFFFFFF, 0xFFFFFFFF, 0)},
            1, 1, texel);
        Samples samples(4, 4);
        cover_all(samples, m.mesh, m.material(0), c.first_z, 0xFFFF0000);
        cover_all(samples, m.mesh, m.material(1), c.second_z,
                  (c.second_flags & HOST_MESH_MAT_TEXTURED) ? 0xFFFFFFFF : 0xFF00FF00);
        EXPECT_EQ(samples.at(2, 1), c.expected_color);
        EXPECT_FLOAT_EQ(samples.depth[samples.index(2, 1)], c.expected_depth);
    }
}

TEST(HostMeshRaster, TranslucentFirstWriteRoundingToZeroStoresOnlyDepth) {
    MaterialMesh m({material(HOST_MESH_MAT_VERTEX_COLOR | HOST_MESH_MAT_BLEND),
                    material(HOST_MESH_MAT_VERTEX_COLOR)});
    Samples samples(4, 4);
    cover_all(samples, m.mesh, m.material(0), 1, 0x01FFFFFF); // alpha 1/255 x 255 + 0.5 = 1
    EXPECT_EQ(samples.covered_count(), 16);
    Samples faint(4, 4);
    // Alpha 0.001 rounds to 0: nothing is stored, yet the depth is written
    // and hides what lies behind.
    HostMeshDrawParams shading = shading_defaults();
    shading.tint[3] = 0.001f;
    raster(faint, m.mesh, m.material(0), rv(-1, -1, 1), rv(12, -1, 1), rv(-1, 12, 1), shading);
    EXPECT_EQ(faint.covered_count(), 0);
    EXPECT_FLOAT_EQ(faint.depth[faint.index(1, 1)], 1.0f);
    cover_all(faint, m.mesh, m.material(1), 2, 0xFF00FF00);
    EXPECT_EQ(faint.covered_count(), 0);
}

TEST(HostMeshRaster, CullingByWindingAndFlip) {
    struct Case {
        uint32_t flags;
        int flip;
        bool clockwise_on_screen; // positive area in the rasterizer's sense
        bool drawn;
    };
    const Case cases[] = {
        {0, 0, true, true},
        {0, 0, false, true},
        {HOST_MESH_MAT_CULL_POSITIVE, 0, true, false},
        {HOST_MESH_MAT_CULL_POSITIVE, 0, false, true},
        {HOST_MESH_MAT_CULL_NEGATIVE, 0, true, true},
        {HOST_MESH_MAT_CULL_NEGATIVE, 0, false, false},
        {HOST_MESH_MAT_CULL_POSITIVE, 1, true, true},
        {HOST_MESH_MAT_CULL_POSITIVE, 1, false, false},
        {HOST_MESH_MAT_CULL_NEGATIVE, 1, true, false},
        {HOST_MESH_MAT_CULL_POSITIVE | HOST_MESH_MAT_CULL_NEGATIVE, 0, true, false},
        {HOST_MESH_MAT_CULL_POSITIVE | HOST_MESH_MAT_CULL_NEGATIVE, 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " flip " << c.flip
                                        << (c.clockwise_on_screen ? " positive" : " negative"));
        MaterialMesh m({material(c.flags)});
        Samples samples(4, 4);
        HostMeshDrawParams shading = shading_defaults();
        shading.flip_winding = c.flip;
        // (0,0) (4,0) (0,4): area (4)(4) - 0 = +16.
        if (c.clockwise_on_screen)
            raster(samples, m.mesh, m.material(0), rv(0, 0), rv(4, 0), rv(0, 4), shading);
        else
            raster(samples, m.mesh, m.material(0), rv(0, 0), rv(0, 4), rv(4, 0), shading);
        EXPECT_EQ(samples.covered_count() > 0, c.drawn);
        EXPECT_EQ(samples.stats.triangles_rasterized, c.drawn ? 1 : 0);
        if (c.drawn) {
            // The same samples whichever the winding: (0,0)..(3,0) down to (0,3).
            EXPECT_EQ(samples.covered_count(), 10);
            EXPECT_TRUE(samples.covered(3, 0));
            EXPECT_FALSE(samples.covered(3, 1));
        }
    }
}

TEST(HostMeshRaster, DegenerateAndOutsideTrianglesAreNotCounted) {
    MaterialMesh m({material(0)});
    Samples samples(4, 4);
    raster(samples, m.mesh, m.material(0), rv(0, 0), rv(2, 2), rv(4, 4));    // collinear
    raster(samples, m.mesh, m.material(0), rv(5, 0), rv(9, 0), rv(5, 4));    // right of the buffers
    raster(samples, m.mesh, m.material(0), rv(0, -9), rv(4, -9), rv(0, -5)); // above
    raster(samples, m.mesh, m.material(0), rv(0, 0), rv(NAN, 0), rv(0, 4));
    raster(samples, m.mesh, m.material(0), rv(0, 0), rv(INFINITY, 0), rv(0, 4));
    EXPECT_EQ(samples.stats.triangles_rasterized, 0);
    EXPECT_EQ(samples.covered_count(), 0);
    raster(samples, m.mesh, m.material(0), rv(3, 3), rv(9, 3), rv(3, 9)); // partly inside
    EXPECT_EQ(samples.stats.triangles_rasterized, 1);
    EXPECT_EQ(samples.covered_count(), 1);
}

TEST(HostMeshRaster, TexelAddressing) {
    // A 4 x 4 texture whose texel at (s, t) holds t x 4 + s.
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; i++) texels[i] = i;
    struct Case {
        uint8_t wrap, mask;
        int s;
        uint32_t expected;
    };
    const Case cases[] = {
        // Repeat with mask 1: period 2.
        {HOST_MESH_WRAP_REPEAT, 1, 0, 0},
        {HOST_MESH_WRAP_REPEAT, 1, 1, 1},
        {HOST_MESH_WRAP_REPEAT, 1, 2, 0},
        {HOST_MESH_WRAP_REPEAT, 1, 3, 1},
        {HOST_MESH_WRAP_REPEAT, 1, -1, 1},
        // Repeat with mask 3: period 8, 4..7 limited to texel 3.
        {HOST_MESH_WRAP_REPEAT, 3, 4, 3},
        {HOST_MESH_WRAP_REPEAT, 3, 7, 3},
        {HOST_MESH_WRAP_REPEAT, 3, 8, 0},
        {HOST_MESH_WRAP_REPEAT, 3, -6, 2},
        // Repeat without mask: period 4, non-negative remainders.
        {HOST_MESH_WRAP_REPEAT, 0, 5, 1},
        {HOST_MESH_WRAP_REPEAT, 0, -1, 3},
        {HOST_MESH_WRAP_REPEAT, 0, -4, 0},
        // Mirror without mask.
        {HOST_MESH_WRAP_MIRROR, 0, -1, 0},
        {HOST_MESH_WRAP_MIRROR, 0, 4, 3},
        {HOST_MESH_WRAP_MIRROR, 0, 5, 2},
        {HOST_MESH_WRAP_MIRROR, 0, 7, 0},
        {HOST_MESH_WRAP_MIRROR, 0, -9, 0},
        // Mirror with mask 1: 0 1 1 0 0 1 ...
        {HOST_MESH_WRAP_MIRROR, 1, 2, 1},
        {HOST_MESH_WRAP_MIRROR, 1, 3, 0},
        // Clamp.
        {HOST_MESH_WRAP_CLAMP, 0, -5, 0},
        {HOST_MESH_WRAP_CLAMP, 0, 100, 3},
        {HOST_MESH_WRAP_CLAMP, 0, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "wrap " << (int)c.wrap << " mask " << (int)c.mask << " coordinate " << c.s);
        HostMeshBuilder *b = host_mesh_builder_create();
        // The s axis in the mode under test, the t axis clamped.
        host_mesh_builder_add_texture(b, 4, 4, c.wrap, HOST_MESH_WRAP_CLAMP, c.mask, 0,
                                      texels.data());
        host_mesh_builder_add_material(b, HOST_MESH_MAT_TEXTURED, 0, nullptr, nullptr);
        host_mesh_builder_begin_display_list(b, "one");
        mesh_fixture_add_quad(b, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 0);
        const float zero[3] = {0, 0, 0};
        host_mesh_builder_add_limb(b, -1, 0, zero, zero);
        HostMesh *mesh = mesh_fixture_load(b);
        host_mesh_builder_destroy(b);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(host_mesh_texel_fetch(&mesh->textures[0], c.s, 2), 8 + c.expected);
        // The t axis of the same texture, by row.
        EXPECT_EQ(host_mesh_texel_fetch(&mesh->textures[0], 1, 9), 12u + 1);
        host_mesh_free(mesh);
    }
}

TEST(HostMeshRaster, TexturedSamplesNearestBilinearAndPerspective) {
    // 32 x 2 texture: texel (s, t) has red s x 8, green t x 100, alpha 255.
    std::vector<uint32_t> texels(64);
    for (uint32_t t = 0; t < 2; t++)
        for (uint32_t s = 0; s < 32; s++)
            texels[t * 32 + s] = 0xFF000000u | (s * 8) << 16 | (t * 100) << 8;
    MaterialMesh m(
        {material(HOST_MESH_MAT_TEXTURED, 0xFFFFFFFF, 0xFFFFFFFF, 0),
         material(HOST_MESH_MAT_TEXTURED | HOST_MESH_MAT_BILINEAR, 0xFFFFFFFF, 0xFFFFFFFF, 0)},
        32, 2, texels);
    // Nearest: a flat triangle whose texture coordinate equals the sample
    // position reads texel (floor(x + 0.5), 0).
    Samples flat(32, 1);
    raster(flat, m.mesh, m.material(0), rv(0, 0, 1, 0, 0), rv(32, 0, 1, 32, 0),
           rv(0, 32, 1, 0, 32));
    EXPECT_EQ(flat.at(0, 0), 0xFF000000u);
    EXPECT_EQ(flat.at(6, 0), 0xFF300000u);
    // Bilinear, same triangle shifted by half a texel so the sample at
    // column 5 reads s = 5.75: u = 5.25, red 40 + 0.25 x 8 = 42; v = 0.25
    // gives green 25.
    Samples smooth(32, 1);
    raster(smooth, m.mesh, m.material(1), rv(0, 0, 1, 0.25f, 0.25f), rv(32, 0, 1, 32.25f, 0.25f),
           rv(0, 32, 1, 0.25f, 32.25f));
    EXPECT_EQ(smooth.at(5, 0), 0xFF2A1900u);
    // Perspective: the vertex at column 32 lies three times as deep; at
    // column 16.5 the coordinate is 8 b / (1 - 2b / 3) with b = 16.5 / 32,
    // 6.29 (texel 6, red 48), where screen-linear interpolation would read
    // texel 12.
    Samples deep(32, 1);
    raster(deep, m.mesh, m.material(0), rv(0, 0, 1, 0, 0), rv(32, 0, 3, 24, 0), rv(0, 32, 1, 0, 0));
    EXPECT_EQ(deep.at(16, 0), 0xFF300000u);
}

TEST(HostMeshRaster, AlphaTestAt127And128) {
    for (uint32_t alpha : {127u, 128u}) {
        SCOPED_TRACE(alpha);
        const std::vector<uint32_t> texel = {alpha << 24 | 0x123456};
        MaterialMesh m({material(HOST_MESH_MAT_TEXTURED | HOST_MESH_MAT_ALPHA_TEST, 0xFFFFFFFF,
                                 0xFFFFFFFF, 0)},
                       1, 1, texel);
        Samples samples(4, 4);
        cover_all(samples, m.mesh, m.material(0), 1);
        EXPECT_EQ(samples.covered_count(), alpha == 128 ? 16 : 0);
        // An opaque write: alpha byte 255.
        if (alpha == 128) {
            EXPECT_EQ(samples.at(0, 0), 0xFF123456u);
        }
    }
}

// The combiner on one sample over an empty buffer (or over a stored colour
// for the blending write modes).
TEST(HostMeshRaster, CombinerAndWriteModes) {
    const uint32_t A = mesh_fixture_color(200, 100, 50, 128);
    const uint32_t B = mesh_fixture_color(10, 20, 30, 64);
    struct Case {
        const char *name;
        uint32_t flags;
        uint32_t vertex; // 0xAARRGGBB
        float tint[4];
        uint32_t under; // stored opaque first (0: nothing)
        uint32_t expected;
    };
    const Case cases[] = {
        {"plain white", 0, 0xFFFFFFFF, {1, 1, 1, 1}, 0, 0xFFFFFFFF},
        {"vertex colour", HOST_MESH_MAT_VERTEX_COLOR, 0xFF336699, {1, 1, 1, 1}, 0, 0xFF336699},
        {"mul a rgb", HOST_MESH_MAT_MUL_A_RGB, 0, {1, 1, 1, 1}, 0, 0xFFC86432},
        {"mul a then b rgb",
         HOST_MESH_MAT_MUL_A_RGB | HOST_MESH_MAT_MUL_B_RGB,
         0,
         {1, 1, 1, 1},
         0,
         0xFF080806}, // 200 x 10 / 255 = 7.8, 100 x 20 / 255 = 7.8, 50 x 30 / 255 = 5.9
        {"lerp b to a by vertex colour",
         HOST_MESH_MAT_LERP_B_A | HOST_MESH_MAT_VERTEX_COLOR | HOST_MESH_MAT_MUL_A_RGB,
         0xFF80FF00,
         {1, 1, 1, 1},
         0,
         0xFF69641E}, // 10 + 128 / 255 x 190, 100, 30
        {"tint scales and clamps",
         HOST_MESH_MAT_VERTEX_COLOR,
         0xFF808080,
         {2, 0.5f, -1, 1},
         0,
         0xFFFF4000},
        {"NaN tint gives 0", HOST_MESH_MAT_VERTEX_COLOR, 0xFFFFFFFF, {NAN, 1, 1, 1}, 0, 0xFF00FFFF},
        {"alpha from a and b, blended first write",
         HOST_MESH_MAT_BLEND | HOST_MESH_MAT_MUL_A_ALPHA | HOST_MESH_MAT_MUL_B_ALPHA,
         0,
         {1, 1, 1, 1},
         0,
         0x20FFFFFF}, // 128/255 x 64/255 = 0.126 -> 32
        {"blend over a stored sample",
         HOST_MESH_MAT_BLEND | HOST_MESH_MAT_MUL_A_ALPHA,
         0,
         {1, 1, 1, 1},
         0xFF000000,
         0xFF808080},
        {"additive over a stored sample",
         HOST_MESH_MAT_ADDITIVE | HOST_MESH_MAT_MUL_A_ALPHA,
         0,
         {1, 1, 1, 1},
         0xFFC00010,
         0xFFFF8090},
        {"opaque replaces a stored sample", 0, 0, {1, 1, 1, 0.2f}, 0xFF102030, 0xFFFFFFFF},
        {"zero alpha without blending is skipped",
         HOST_MESH_MAT_VERTEX_COLOR,
         0x00FFFFFF,
         {1, 1, 1, 1},
         0xFF102030,
         0xFF102030},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MaterialMesh m({material(c.flags, A, B), material(0)});
        Samples samples(1, 1);
        if (c.under) {
            HostMeshDrawParams under = shading_defaults();
            raster(samples, m.mesh, m.material(1), rv(-1, -1, 2), rv(9, -1, 2), rv(-1, 9, 2),
                   under);
            samples.color[0] = c.under; // the stored colour under test
        }
        HostMeshDrawParams shading = shading_defaults();
        for (int i = 0; i < 4; i++) shading.tint[i] = c.tint[i];
        uint32_t vertex = c.vertex ? c.vertex : 0xFFFFFFFF;
        raster(samples, m.mesh, m.material(0), rv(-1, -1, 1, 0, 0, vertex),
               rv(9, -1, 1, 0, 0, vertex), rv(-1, 9, 1, 0, 0, vertex), shading);
        EXPECT_EQ(samples.color[0], c.expected) << std::hex << samples.color[0];
    }
}

} // namespace
