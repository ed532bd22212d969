// Mesh posing and draw pipeline: draws of small meshes made by the mesh
// builder through a pinhole projection (screen = x / z x 8 + 8 on a 16 x 16
// target unless a test says otherwise), checked pixel by pixel and by their
// statistics: parameter checks, the clip area, supersampling, near
// clipping, poses, the limb callback, attachments, lighting, the resolve
// (solid over clear, weights by alpha), hostile projections, and one golden
// picture of a textured, lit, posed two-limb mesh.
#include "presentation/host_mesh.h"
#include "support/golden_image.h"
#include "support/mesh_fixture.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The projection settings every draw shares: params_for hands them over as project_user, and
// project_hostile passes them straight to mesh_fixture_project. For example, x = -1 at depth 2
// lands at -1 / 2 x 8 + 8 = 4, the left edge of the red square.
MeshPinhole g_pinhole = {8, 8, 8};

// Owns one loaded mesh. The constructor loads the mesh and then destroys the builder at once, so
// any builder passed in is used up and must not be touched again. Copying is deleted so that only
// one owner ever frees the mesh.
struct Mesh {
    HostMesh *mesh = nullptr;
    explicit Mesh(HostMeshBuilder *builder) {
        mesh = mesh_fixture_load(builder);
        host_mesh_builder_destroy(builder);
    }
    ~Mesh() { host_mesh_free(mesh); }
    Mesh(const Mesh &) = delete;
    Mesh &operator=(const Mesh &) = delete;
};

// Serves as both a zero translation and a zero rotation for limbs and poses.
const float kZero[3] = {0, 0, 0};

// One material, the rectangle (x0, y0)..(x1, y1) as display list "rect",
// one root limb drawing it at depth z.
HostMeshBuilder *rect_builder(uint32_t flags, uint32_t color_a, float x0, float y0, float x1,
                              float y1, float z = 2, uint32_t vertex = 0xFFFFFFFF) {
    // The limb's parent is -1, so it is the root, and it draws display list 0, the only one the
    // builder holds. The quad's texture coordinates run 0..1, and `vertex` is the colour of all
    // four corners.
    HostMeshBuilder *b = host_mesh_builder_create();
    int material = host_mesh_builder_add_material(b, flags, -1, &color_a, nullptr);
    host_mesh_builder_begin_display_list(b, "rect");
    mesh_fixture_add_quad(b, material, x0, y0, x1, y1, 0, 0, 0, 1, 1, vertex);
    const float at[3] = {0, 0, z};
    host_mesh_builder_add_limb(b, -1, 0, at, kZero);
    return b;
}

// Packed by the fixture; the pixel checks below read them back as 0xFFFF0000 and 0xFFFFFFFF.
const uint32_t kRed = mesh_fixture_color(255, 0, 0, 255);
const uint32_t kWhite = mesh_fixture_color(255, 255, 255, 255);

// The square (-1, -1)..(1, 1) at depth 2: pixels 4..11 in both directions.
HostMeshBuilder *red_square() {
    // Edges at x = -1 and 1 project to 4 and 12. Pixel 12's centre, 12.5, lies outside the square,
    // so columns 4..11 are covered: 8 x 8 = 64 pixels from two triangles.
    return rect_builder(HOST_MESH_MAT_MUL_A_RGB, kRed, -1, -1, 1, 1);
}

// The bar (-1, -0.25)..(1, 0.25) at depth 2: pixels 4..11 x 7..8, with a
// pose "turned" that stands it upright (pixels 7..8 x 4..11).
HostMeshBuilder *bar_builder() {
    // A 2 x 0.5 bar covers 8 x 2 = 16 pixels in either orientation.
    HostMeshBuilder *b = rect_builder(HOST_MESH_MAT_MUL_A_RGB, kRed, -1, -0.25f, 1, 0.25f);
    // One rotation entry per limb, here a single one for the root; the third component is a
    // 90-degree turn about z. That turn maps the bar's x extent -1..1 onto y, and its y extent
    // onto x.
    const float turned[1][3] = {{0, 0, 90}};
    host_mesh_builder_add_pose(b, "turned", kZero, turned, 1);
    return b;
}

// A row-major 32-bit target. The default fill is opaque black, so any pixel a draw writes, and any
// pixel it leaves, can be told apart by exact value.
struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;
    Canvas(int w = 16, int h = 16, uint32_t fill = 0xFF000000u)
        : width(w), height(h), pixels((size_t)w * h, fill) {}
    uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// A complete, valid draw of `mesh` into `canvas`. Tests change single fields afterwards to probe
// one rule at a time. The pitch is in bytes, so four bytes per pixel gives 64 for the 16-wide
// canvas.
HostMeshDrawParams params_for(const HostMesh *mesh, Canvas &canvas, HostMeshDrawStats *stats) {
    HostMeshDrawParams p;
    host_mesh_draw_params_init(&p);
    p.mesh = mesh;
    p.project = mesh_fixture_project;
    p.project_user = &g_pinhole;
    p.target = canvas.pixels.data();
    p.target_pitch = (size_t)canvas.width * 4;
    p.target_width = canvas.width;
    p.target_height = canvas.height;
    p.stats = stats;
    return p;
}

// Every pixel of the canvas: `inside` within the inclusive rectangle,
// `outside` elsewhere.
void expect_rect(const Canvas &canvas, int x0, int y0, int x1, int y1, uint32_t inside,
                 uint32_t outside) {
    // Counts every wrong pixel but reports only the first three, so one bad draw does not flood
    // the log.
    int wrong = 0;
    for (int y = 0; y < canvas.height; y++)
        for (int x = 0; x < canvas.width; x++) {
            bool in = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            if (canvas.at(x, y) != (in ? inside : outside) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << canvas.at(x, y);
        }
    EXPECT_EQ(wrong, 0);
}

void expect_stats(const HostMeshDrawStats &s, int limbs, int submitted, int rasterized,
                  int pixels) {
    EXPECT_EQ(s.limbs_drawn, limbs);
    EXPECT_EQ(s.triangles_submitted, submitted);
    EXPECT_EQ(s.triangles_rasterized, rasterized);
    EXPECT_EQ(s.pixels_written, pixels);
}

void expect_bounds(const HostMeshDrawStats &s, int min_x, int min_y, int max_x, int max_y) {
    EXPECT_EQ(s.min_x, min_x);
    EXPECT_EQ(s.min_y, min_y);
    EXPECT_EQ(s.max_x, max_x);
    EXPECT_EQ(s.max_y, max_y);
}

// The 0x5A fill makes leftover bytes visible, so init must set every field checked below. The call
// with a null pointer only has to return without crashing.
TEST(HostMeshDraw, DefaultsAndMatrixCompose) {
    HostMeshDrawParams p;
    memset(&p, 0x5A, sizeof p);
    host_mesh_draw_params_init(&p);
    host_mesh_draw_params_init(nullptr);
    EXPECT_EQ(p.mesh, nullptr);
    EXPECT_EQ(p.pose, -1);
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // root is a 3 x 4 row-major matrix whose translation sits at indices 3, 7 and 11, so identity
    // has ones at 0, 5 and 10.
    EXPECT_EQ(memcmp(p.root, identity, sizeof identity), 0);
    EXPECT_EQ(p.near_z, 1.0f);
    EXPECT_EQ(p.supersample, 1);
    EXPECT_EQ(p.light_dir[0], 0.0f);
    EXPECT_EQ(p.light_dir[2], -1.0f);
    EXPECT_EQ(p.ambient, 1.0f);
    EXPECT_EQ(p.diffuse, 0.0f);
    EXPECT_EQ(p.tint[0] + p.tint[1] + p.tint[2] + p.tint[3], 4.0f);
    EXPECT_EQ(p.target, nullptr);
    EXPECT_EQ(p.target_pitch, 0u);
    EXPECT_EQ(p.clip_width, 0);
    EXPECT_EQ(p.attachments, nullptr);
    EXPECT_EQ(p.stats, nullptr);

    // A 90-degree turn about z, stored row-major.
    const float rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const float translation[3] = {5, 6, 7};
    float out[12];
    // Compose scales each rotation entry by 2 and writes the translation into column 3 (5, 6, 7 at
    // indices 3, 7, 11). It returns its output pointer.
    EXPECT_EQ(host_mesh_matrix_compose(out, rotation, 2, translation), out);
    const float expected[12] = {0, -2, 0, 5, 2, 0, 0, 6, 0, 0, 2, 7};
    EXPECT_EQ(memcmp(out, expected, sizeof expected), 0);
    // A null translation leaves column 3 at zero, and a scale of 1 keeps the rotation entries as
    // given.
    host_mesh_matrix_compose(out, rotation, 1, nullptr);
    EXPECT_EQ(out[3] + out[7] + out[11], 0.0f);
    EXPECT_EQ(out[1], -1.0f);
}

TEST(HostMeshDraw, OpaqueSquareWritesItsPixelsAndStatistics) {
    Mesh m(red_square());
    Canvas canvas;
    HostMeshDrawStats stats;
    HostMeshDrawParams p = params_for(m.mesh, canvas, &stats);
    // The draw returns the number of pixels written, here the 64 of the square. The statistics
    // agree: one limb, two triangles submitted and rasterized.
    EXPECT_EQ(host_mesh_draw(&p), 64);
    expect_rect(canvas, 4, 4, 11, 11, 0xFFFF0000u, 0xFF000000u);
    expect_stats(stats, 1, 2, 2, 64);
    expect_bounds(stats, 4, 4, 11, 11);
    // Without a statistics record the result is the same.
    Canvas again;
    // A null stats pointer is allowed; the pixels must match byte for byte.
    p = params_for(m.mesh, again, nullptr);
    EXPECT_EQ(host_mesh_draw(&p), 64);
    EXPECT_EQ(again.pixels, canvas.pixels);
}

// Parameters that stop the draw, and the clip area.
TEST(HostMeshDraw, ParametersAndClipArea) {
    // stats_untouched marks early refusals: the sentinel stats and the canvas must both come back
    // unchanged. For the other cases the stats are filled in, and max_x is INT_MIN when nothing
    // was written.
    struct Case {
        const char *name;
        std::function<void(HostMeshDrawParams &)> change;
        int result;
        bool stats_untouched;
        int max_x; // of the written rectangle when pixels were written
    };
    // Worked cases. A pitch of 63 is less than the 64 bytes a 16-pixel row needs, so the draw is
    // refused. A width of 8 keeps columns 4..7 of the square: 4 x 8 = 32 pixels. Clip x -5 with
    // width 13 spans -5..7 and is cut to 0..7, again 32 pixels. A clip width of 0 means the whole
    // target, whatever clip_x and clip_height hold. A near plane at 3 lies beyond the square's
    // depth of 2, so everything is cut.
    const Case cases[] = {
        {"pitch of 4 x width - 1", [](HostMeshDrawParams &p) { p.target_pitch = 63; }, 0, true, 0},
        {"no mesh", [](HostMeshDrawParams &p) { p.mesh = nullptr; }, 0, true, 0},
        {"no target", [](HostMeshDrawParams &p) { p.target = nullptr; }, 0, true, 0},
        {"no projection", [](HostMeshDrawParams &p) { p.project = nullptr; }, 0, true, 0},
        {"height 0", [](HostMeshDrawParams &p) { p.target_height = 0; }, 0, true, 0},
        {"wider pitch", [](HostMeshDrawParams &p) { p.target_pitch = 64, p.target_width = 8; }, 32,
         false, 7},
        {"clip width 0 covers the target",
         [](HostMeshDrawParams &p) { p.clip_x = 100, p.clip_height = 3; }, 64, false, 11},
        {"clip wholly outside",
         [](HostMeshDrawParams &p) { p.clip_x = 20, p.clip_width = 4, p.clip_height = 4; }, 0,
         false, 0},
        {"clip left half",
         [](HostMeshDrawParams &p) { p.clip_x = -5, p.clip_width = 13, p.clip_height = 99; }, 32,
         false, 7},
        {"clip reaching past the largest int",
         [](HostMeshDrawParams &p) {
             // clip_x + clip_width exceeds INT_MAX here. The test expects no wrap to a small value
             // and no pixels, with the stats still written.
             p.clip_x = INT_MAX - 1, p.clip_width = INT_MAX, p.clip_height = 16;
         },
         0, false, 0},
        {"clip from the smallest int",
         [](HostMeshDrawParams &p) {
             // INT_MIN + INT_MAX is -1, so the clip ends left of column 0 and nothing may be
             // drawn.
             p.clip_x = INT_MIN, p.clip_width = INT_MAX, p.clip_height = 16;
         },
         0, false, 0},
        {"near plane behind the square", [](HostMeshDrawParams &p) { p.near_z = 3; }, 0, false, 0},
    };
    Mesh m(red_square());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        HostMeshDrawStats stats;
        // The 0x77 fill is a sentinel: a refused draw must not write even one field of the record.
        memset(&stats, 0x77, sizeof stats);
        const HostMeshDrawStats before = stats;
        HostMeshDrawParams p = params_for(m.mesh, canvas, &stats);
        c.change(p);
        EXPECT_EQ(host_mesh_draw(&p), c.result);
        if (c.stats_untouched) {
            EXPECT_EQ(memcmp(&stats, &before, sizeof stats), 0);
            // A fresh Canvas holds the default fill, so this checks that not one pixel changed.
            EXPECT_EQ(canvas.pixels, Canvas().pixels);
            continue;
        }
        EXPECT_EQ(stats.pixels_written, c.result);
        if (c.result)
            EXPECT_EQ(stats.max_x, c.max_x);
        else
            EXPECT_EQ(stats.max_x, INT_MIN);
    }
}

TEST(HostMeshDraw, SupersampleIsClampedToOneToFour) {
    // A triangle with slanted edges: partly covered pixels differ between
    // one and sixteen samples.
    HostMeshBuilder *b = host_mesh_builder_create();
    int material = host_mesh_builder_add_material(b, HOST_MESH_MAT_MUL_A_RGB, -1, &kWhite, nullptr);
    host_mesh_builder_begin_display_list(b, "slant");
    const HostMeshVertex v[3] = {mesh_fixture_vertex(-1.3f, -1.1f, 0, 0, 0, 0xFFFFFFFF),
                                 mesh_fixture_vertex(1.2f, -0.4f, 0, 0, 0, 0xFFFFFFFF),
                                 mesh_fixture_vertex(-0.2f, 1.3f, 0, 0, 0, 0xFFFFFFFF)};
    host_mesh_builder_add_triangle(b, (uint32_t)material, v);
    const float at[3] = {0, 0, 2};
    host_mesh_builder_add_limb(b, -1, 0, at, kZero);
    Mesh m(b);
    // Each call draws into a new canvas, so results from different sample counts can be compared
    // directly.
    auto draw = [&](int supersample) {
        Canvas canvas;
        HostMeshDrawParams p = params_for(m.mesh, canvas, nullptr);
        p.supersample = supersample;
        EXPECT_GT(host_mesh_draw(&p), 0);
        return canvas.pixels;
    };
    // supersample counts samples per pixel edge: 4 means 4 x 4 = 16 samples a pixel. The checks
    // below expect 0 and negative values to act as 1, and 9 and INT_MAX to act as 4.
    std::vector<uint32_t> one = draw(1), four = draw(4);
    EXPECT_NE(one, four);
    EXPECT_EQ(draw(0), one);
    EXPECT_EQ(draw(-7), one);
    EXPECT_EQ(draw(9), four);
    EXPECT_EQ(draw(INT_MAX), four);
    // One sample a pixel writes only the colour itself; sixteen also grey
    // levels in steps of 1/16.
    bool grey = false;
    // Any value other than pure black or pure white can only come from partial coverage.
    for (uint32_t pixel : four) grey |= pixel != 0xFF000000u && pixel != 0xFFFFFFFFu;
    EXPECT_TRUE(grey);
    for (uint32_t pixel : one) EXPECT_TRUE(pixel == 0xFF000000u || pixel == 0xFFFFFFFFu);
}

// The square (4, 4)..(8.5, 8.5) on the screen at two samples a pixel edge:
// column 8 and row 8 half covered, pixel (8, 8) a quarter.
TEST(HostMeshDraw, ResolveBlendsByCoverageAndSolidOverClear) {
    // The right and bottom edges at 0.125 project to 0.125 / 2 x 8 + 8 = 8.5. With samples at .25
    // and .75 inside a pixel, column 8 keeps its 8.25 sample and loses 8.75: two of four samples.
    // Pixel (8, 8) keeps one of four.
    Mesh m(rect_builder(HOST_MESH_MAT_MUL_A_RGB, kWhite, -1, -1, 0.125f, 0.125f));
    struct Case {
        const char *name;
        uint32_t background;
        int result;
        uint32_t inner, half, quarter;
    };
    // Both backgrounds have zero alpha and differ only in colour. The first draw writes 16 inner
    // pixels plus 4 + 4 half-covered ones, 24 in all, and leaves (8, 8) as it was. The second also
    // writes the quarter pixel, 25 in all, and both cases must end fully opaque.
    const Case cases[] = {
        {"over clear: opaque, the quarter left at 0", 0x00000000u, 24, 0xFFFFFFFFu, 0xFFFFFFFFu,
         0x00000000u},
        // 63 + 192 x 0.5 = 159, 63 + 192 x 0.25 = 111.
        {"over grey with zero alpha: blended", 0x003F3F3Fu, 25, 0xFFFFFFFFu, 0xFF9F9F9Fu,
         0xFF6F6F6Fu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16, c.background);
        HostMeshDrawStats stats;
        HostMeshDrawParams p = params_for(m.mesh, canvas, &stats);
        p.supersample = 2;
        p.solid_over_clear = 1;
        EXPECT_EQ(host_mesh_draw(&p), c.result);
        // (4, 4) and (7, 7) are the corners of the fully covered 4 x 4 block.
        EXPECT_EQ(canvas.at(4, 4), c.inner);
        EXPECT_EQ(canvas.at(7, 7), c.inner);
        EXPECT_EQ(canvas.at(8, 5), c.half);
        EXPECT_EQ(canvas.at(5, 8), c.half);
        EXPECT_EQ(canvas.at(8, 8), c.quarter);
        // (9, 5) is right of the edge at 8.5 and (3, 4) is left of the edge at 4, so both must
        // keep the background.
        EXPECT_EQ(canvas.at(9, 5), c.background);
        EXPECT_EQ(canvas.at(3, 4), c.background);
        expect_bounds(stats, 4, 4, 8, 8);
    }
}

TEST(HostMeshDraw, ResolveWeighsSamplesByTheirAlpha) {
    // White at alpha 128 over empty samples, over opaque black: a pixel
    // shows 128 / 255 of it however many samples it has. Samples on the
    // diagonal both triangles share are blended twice and end opaque.
    const uint32_t half_white = mesh_fixture_color(255, 255, 255, 128);
    // BLEND with MUL_A_ALPHA is the combination that makes the material's alpha of 128 act as a
    // blend weight over the black canvas.
    Mesh m(rect_builder(HOST_MESH_MAT_BLEND | HOST_MESH_MAT_MUL_A_ALPHA, half_white, -1, -1, 1, 1));
    struct Case {
        int supersample;
        uint32_t diagonal; // 1 of 1 samples opaque; 3 of 9: (6 x 128 / 255 + 3) / 9 = 0.668
    };
    // Supersample 3 gives 9 samples a pixel, 3 of them on the shared diagonal. 0.668 x 255 rounds
    // to 170, which is 0xAA.
    for (const Case &c : {Case{1, 0xFFFFFFFFu}, Case{3, 0xFFAAAAAAu}}) {
        SCOPED_TRACE(c.supersample);
        Canvas canvas;
        HostMeshDrawParams p = params_for(m.mesh, canvas, nullptr);
        p.supersample = c.supersample;
        EXPECT_EQ(host_mesh_draw(&p), 64);
        // (8, 5) and (4, 11) lie off the diagonal. 255 x 128 / 255 = 128 gives 0x80 at one sample
        // and at nine alike.
        EXPECT_EQ(canvas.at(8, 5), 0xFF808080u);
        EXPECT_EQ(canvas.at(4, 11), 0xFF808080u);
        EXPECT_EQ(canvas.at(6, 6), c.diagonal);
        // Column 3 lies outside the square and must keep the background.
        EXPECT_EQ(canvas.at(3, 6), 0xFF000000u);
    }
}

TEST(HostMeshDraw, NearClipping) {
    // One triangle: two vertices at depth 2, the third at 0.5 behind the
    // near plane at 1. The kept part is a quadrilateral cut at the plane
    // (screen y 10.67), drawn as two triangles.
    auto one_triangle = [](float third_z) {
        // The limb sits at the origin, so vertex depths reach the projection as written.
        HostMeshBuilder *b = host_mesh_builder_create();
        int material =
            host_mesh_builder_add_material(b, HOST_MESH_MAT_MUL_A_RGB, -1, &kWhite, nullptr);
        host_mesh_builder_begin_display_list(b, "tri");
        const HostMeshVertex v[3] = {mesh_fixture_vertex(-1, -1, 2, 0, 0, 0xFFFFFFFF),
                                     mesh_fixture_vertex(1, -1, 2, 0, 0, 0xFFFFFFFF),
                                     mesh_fixture_vertex(0, 1, third_z, 0, 0, 0xFFFFFFFF)};
        host_mesh_builder_add_triangle(b, (uint32_t)material, v);
        host_mesh_builder_add_limb(b, -1, 0, kZero, kZero);
        return b;
    };
    {
        Mesh m(one_triangle(0.5f));
        Canvas canvas;
        HostMeshDrawStats stats;
        HostMeshDrawParams p = params_for(m.mesh, canvas, &stats);
        EXPECT_GT(host_mesh_draw(&p), 0);
        EXPECT_EQ(stats.triangles_submitted, 1);
        EXPECT_EQ(stats.triangles_rasterized, 2);
        // The two kept vertices at depth 2 project to rows 4 and x 4..12. Each side reaches z = 1
        // at t = 2 / 3 of the way to the apex, at (-1/3, 1/3) and (1/3, 1/3). These project to x
        // 5.33 and 10.67 at y 10.67, so the bottom row written is 10.
        expect_bounds(stats, 4, 4, 11, 10);
        // Cut at 10.67, where the sides reach 5.33 and 10.67: row 10
        // (centre 10.5) spans x 5.3..10.7.
        EXPECT_EQ(canvas.at(4, 10), 0xFF000000u);
        EXPECT_EQ(canvas.at(5, 10), 0xFFFFFFFFu);
        EXPECT_EQ(canvas.at(10, 10), 0xFFFFFFFFu);
        EXPECT_EQ(canvas.at(11, 10), 0xFF000000u);
        // NaN near depth acts as 0.001: the whole triangle is in front.
        Canvas whole;
        // The same stats record is reused. It must show 1 rather than 3, so each draw overwrites
        // the counts instead of adding to them.
        p = params_for(m.mesh, whole, &stats);
        p.near_z = NAN;
        EXPECT_GT(host_mesh_draw(&p), 0);
        EXPECT_EQ(stats.triangles_rasterized, 1);
        // Screen y = 1 / 0.5 x 8 + 8 = 24, beyond the target, so the bounds stop at the last row,
        // 15.
        EXPECT_EQ(stats.max_y, 15); // the apex at depth 0.5 projects to y 24
    }
    {
        // Every vertex behind: counted as submitted, nothing rasterized.
        Mesh m(rect_builder(HOST_MESH_MAT_MUL_A_RGB, kWhite, -1, -1, 1, 1, 0.5f));
        Canvas canvas;
        HostMeshDrawStats stats;
        HostMeshDrawParams p = params_for(m.mesh, canvas, &stats);
        EXPECT_EQ(host_mesh_draw(&p), 0);
        // The one limb is still counted as drawn, and its two triangles as submitted, even though
        // neither reaches the rasterizer.
        expect_stats(stats, 1, 2, 0, 0);
        EXPECT_EQ(canvas.pixels, Canvas().pixels);
    }
}

// Sends every vertex to NaN on both axes.
void project_nan(void *, float, float, float, float *sx, float *sy) {
    *sx = NAN;
    *sy = NAN;
}

TEST(HostMeshDraw, ProjectionToNaNCountsSubmittedAndDrawsNothing) {
    Mesh m(red_square());
    Canvas canvas;
    HostMeshDrawStats stats;
    HostMeshDrawParams p = params_for(m.mesh, canvas, &stats);
    p.project = project_nan;
    EXPECT_EQ(host_mesh_draw(&p), 0);
    // Triangles count as submitted before projection, and NaN positions keep each of them from
    // being rasterized.
    EXPECT_EQ(stats.triangles_submitted, 2);
    EXPECT_EQ(stats.triangles_rasterized, 0);
    EXPECT_EQ(canvas.pixels, Canvas().pixels);
}

TEST(HostMeshDraw, PoseSelection) {
    Mesh m(bar_builder());
    // Every pose must write the same 16 bar pixels; only their place changes.
    auto draw = [&](int pose, HostMeshDrawStats *stats) {
        Canvas canvas;
        HostMeshDrawParams p = params_for(m.mesh, canvas, stats);
        p.pose = pose;
        EXPECT_EQ(host_mesh_draw(&p), 16);
        return canvas.pixels;
    };
    HostMeshDrawStats stats;
    std::vector<uint32_t> rest = draw(-1, &stats);
    expect_bounds(stats, 4, 7, 11, 8);
    // Only one pose exists, so index 1 is out of range. The test expects out-of-range indices,
    // like -1, to fall back to the rest pose.
    EXPECT_EQ(draw(1, &stats), rest); // pose_count: the rest pose
    EXPECT_EQ(draw(INT_MIN, &stats), rest);
    draw(0, &stats);
    // Pose 0 turns the bar upright: columns 7..8, rows 4..11.
    expect_bounds(stats, 7, 4, 8, 11);
}

// The callback's user data; each case tells limb_callback how to change the limb and what to
// return.
struct CallbackCase {
    const char *name;
    int result;
    int new_display_list; // INT_MIN: unchanged
    float shift_x, turn_z;
};

// The checks confirm what the callback receives: the root limb's index, its display list, and the
// depth of 2 set by rect_builder. The callback then edits the display list, translation and
// rotation in place, and its return value decides whether the limb is drawn.
int limb_callback(void *user, int limb, int *display_list, float translation[3],
                  float rotation[3]) {
    const CallbackCase *c = (const CallbackCase *)user;
    EXPECT_EQ(limb, 0);
    EXPECT_EQ(*display_list, 0);
    EXPECT_EQ(translation[2], 2.0f);
    // INT_MIN means the display list stays as it came.
    if (c->new_display_list != INT_MIN) *display_list = c->new_display_list;
    translation[0] += c->shift_x;
    rotation[2] += c->turn_z;
    return c->result;
}

TEST(HostMeshDraw, LimbCallbackChangesOrHidesTheLimb) {
    Mesh m(bar_builder());
    struct Expected {
        CallbackCase c;
        int pixels;
        int min_x, min_y, max_x, max_y;
    };
    // A shift of 1 at depth 2 moves the bar 1 / 2 x 8 = 4 pixels, from columns 4..11 to 8..15. A
    // return of 5 draws just like 1, so any nonzero value appears to mean "draw". Returning 0, or
    // choosing display list 1 (equal to the count), -1 or -2, must leave limbs_drawn and all other
    // counts at 0.
    const Expected cases[] = {
        {{"unchanged", 1, INT_MIN, 0, 0}, 16, 4, 7, 11, 8},
        {{"shifted right by 1 (4 pixels)", 5, INT_MIN, 1, 0}, 16, 8, 7, 15, 8},
        {{"turned upright", 1, INT_MIN, 0, 90}, 16, 7, 4, 8, 11},
        {{"returns 0", 0, INT_MIN, 0, 0}, 0, 0, 0, 0, 0},
        {{"display list = display_list_count", 1, 1, 0, 0}, 0, 0, 0, 0, 0},
        {{"display list -2", 1, -2, 0, 0}, 0, 0, 0, 0, 0},
        {{"display list -1", 1, -1, 0, 0}, 0, 0, 0, 0, 0},
    };
    for (const Expected &e : cases) {
        SCOPED_TRACE(e.c.name);
        Canvas canvas;
        HostMeshDrawStats stats;
        HostMeshDrawParams p = params_for(m.mesh, canvas, &stats);
        p.limb_callback = limb_callback;
        p.limb_user = (void *)&e.c;
        EXPECT_EQ(host_mesh_draw(&p), e.pixels);
        if (e.pixels) {
            expect_stats(stats, 1, 2, 2, e.pixels);
            expect_bounds(stats, e.min_x, e.min_y, e.max_x, e.max_y);
        } else {
            expect_stats(stats, 0, 0, 0, 0);
        }
    }
}

TEST(HostMeshDraw, LimbOrigin) {
    // A root turned 90 degrees about z and a child 1, 2, 3 from it.
    HostMeshBuilder *b = rect_builder(HOST_MESH_MAT_MUL_A_RGB, kRed, -1, -1, 1, 1, 0);
    const float child_at[3] = {1, 2, 3};
    host_mesh_builder_add_limb(b, 0, 0, child_at, kZero);
    Mesh m(b);
    // The loaded mesh's limbs are reachable, so the rest rotation can be changed after building:
    // 90 degrees about z.
    m.mesh->limbs[0].rest_rotation[2] = 90;
    HostMeshDrawParams p;
    host_mesh_draw_params_init(&p);
    p.mesh = m.mesh;
    float out[3] = {7, 7, 7};
    ASSERT_EQ(host_mesh_limb_origin(&p, 0, out), 1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    // The child's offset (1, 2, 3) is turned 90 degrees about z by its parent: x' = -2, y' = 1, z
    // stays 3.
    ASSERT_EQ(host_mesh_limb_origin(&p, 1, out), 1);
    EXPECT_NEAR(out[0], -2, 1e-6);
    EXPECT_NEAR(out[1], 1, 1e-6);
    EXPECT_NEAR(out[2], 3, 1e-6);
    // The root matrix and the callback take part as in a draw.
    p.root[3] = 10;
    CallbackCase shift = {"shift", 1, INT_MIN, 0.5f, 0};
    // A capture-free lambda converts to a plain function pointer, so it can fill the C callback
    // field.
    p.limb_callback = [](void *user, int, int *, float translation[3], float *) {
        translation[0] += ((const CallbackCase *)user)->shift_x;
        return 1;
    };
    p.limb_user = &shift;
    ASSERT_EQ(host_mesh_limb_origin(&p, 0, out), 1);
    EXPECT_EQ(out[0], 10.5f);
    // Refusals leave the output alone.
    float untouched[3] = {7, 7, 7};
    EXPECT_EQ(host_mesh_limb_origin(nullptr, 0, untouched), 0);
    // Limb index 2 equals the limb count of this two-limb mesh and is refused like -1.
    EXPECT_EQ(host_mesh_limb_origin(&p, 2, untouched), 0);
    EXPECT_EQ(host_mesh_limb_origin(&p, -1, untouched), 0);
    p.mesh = nullptr;
    EXPECT_EQ(host_mesh_limb_origin(&p, 0, untouched), 0);
    // 7 + 7 + 7: the refused calls wrote nothing to the output.
    EXPECT_EQ(untouched[0] + untouched[1] + untouched[2], 21.0f);
}

TEST(HostMeshDraw, Attachments) {
    // The bar's limb draws nothing; attachments draw the bar with their own
    // matrix (depth 2) and alpha.
    const uint32_t white = kWhite;
    HostMeshBuilder *b = host_mesh_builder_create();
    int material = host_mesh_builder_add_material(b, HOST_MESH_MAT_BLEND | HOST_MESH_MAT_MUL_A_RGB,
                                                  -1, &white, nullptr);
    host_mesh_builder_begin_display_list(b, "bar");
    mesh_fixture_add_quad(b, material, -1, -0.25f, 1, 0.25f, 0, 0, 0, 1, 1, 0xFFFFFFFF);
    // Display list -1 for the limb means the limb draws nothing. Every pixel then comes from
    // attachments, and limbs_drawn stays 0.
    host_mesh_builder_add_limb(b, -1, -1, kZero, kZero);
    Mesh m(b);
    // Identity rotation with a z translation of 2 at index 11, so the bar lands where a limb at
    // depth 2 would put it.
    HostMeshAttachment bar = {0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2}, 1.0f};
    HostMeshAttachment skipped = bar;
    skipped.display_list = 1; // display_list_count

    struct Case {
        const char *name;
        std::vector<HostMeshAttachment> list;
        int count;
        int result;
        uint32_t pixel;
    };
    HostMeshAttachment faint = bar;
    faint.alpha = 0.5f;
    // Eight skipped entries and then the bar at index 8: the test expects entries past the eighth
    // to be ignored even when the count covers them.
    std::vector<HostMeshAttachment> ninth(8, skipped);
    ninth.push_back(bar);
    std::vector<HostMeshAttachment> eighth(7, skipped);
    eighth.push_back(bar);
    // (6, 7) lies inside the bar, which covers columns 4..11 and rows 7..8. An alpha of 0.5 over
    // black gives 0x80. Two triangles count as submitted only when the bar is actually drawn.
    const Case cases[] = {
        {"one attachment", {bar}, 1, 16, 0xFFFFFFFFu},
        {"alpha 0.5 halves the weight", {faint}, 1, 16, 0xFF808080u},
        {"count 0", {bar}, 0, 0, 0xFF000000u},
        {"out-of-range display lists", {skipped, skipped}, 2, 0, 0xFF000000u},
        {"the eighth is drawn", eighth, 8, 16, 0xFFFFFFFFu},
        {"the ninth is ignored", ninth, 9, 0, 0xFF000000u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        HostMeshDrawStats stats;
        HostMeshDrawParams p = params_for(m.mesh, canvas, &stats);
        p.attachments = c.list.data();
        p.attachment_count = c.count;
        EXPECT_EQ(host_mesh_draw(&p), c.result);
        EXPECT_EQ(stats.limbs_drawn, 0);
        EXPECT_EQ(stats.triangles_submitted, c.result ? 2 : 0);
        EXPECT_EQ(canvas.at(6, 7), c.pixel);
    }
}

TEST(HostMeshDraw, LightingFromTheNormal) {
    // Two squares side by side: the left one facing the viewer (normal -z,
    // towards the light), the right one facing away.
    struct Case {
        const char *name;
        uint32_t flags;
        float light[3];
        float diffuse;
        uint32_t facing, away;
    };
    // The grey background shows that a black result was really written rather than left alone.
    // With ambient 0, brightness comes from diffuse alone. A light of length 5 must be normalised,
    // so a diffuse of 0.5 gives 0.5 x 255, which rounds to 0x80.
    const Case cases[] = {
        {"lit with vertex colour",
         HOST_MESH_MAT_LIT | HOST_MESH_MAT_VERTEX_COLOR,
         {0, 0, -1},
         1,
         0xFFFFFFFFu,
         0xFF000000u},
        {"light direction is normalised",
         HOST_MESH_MAT_LIT | HOST_MESH_MAT_VERTEX_COLOR,
         {0, 0, -5},
         0.5f,
         0xFF808080u,
         0xFF000000u},
        {"lit without vertex colour shows no light",
         HOST_MESH_MAT_LIT,
         {0, 0, -1},
         1,
         0xFFFFFFFFu,
         0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostMeshBuilder *b = host_mesh_builder_create();
        // With no material colour and no multiply flags, the expected white comes from the white
        // vertices.
        int material = host_mesh_builder_add_material(b, c.flags, -1, nullptr, nullptr);
        host_mesh_builder_begin_display_list(b, "two");
        // The last argument sets the quads' normals, -127 for the left square and 127 for the
        // right. The left square covers columns 4..7 and the right one 8..11.
        mesh_fixture_add_quad(b, material, -1, -1, 0, 1, 0, 0, 0, 1, 1, 0xFFFFFFFF, -127);
        mesh_fixture_add_quad(b, material, 0, -1, 1, 1, 0, 0, 0, 1, 1, 0xFFFFFFFF, 127);
        const float at[3] = {0, 0, 2};
        host_mesh_builder_add_limb(b, -1, 0, at, kZero);
        Mesh m(b);
        Canvas canvas(16, 16, 0xFF404040u);
        HostMeshDrawParams p = params_for(m.mesh, canvas, nullptr);
        p.ambient = 0;
        p.diffuse = c.diffuse;
        memcpy(p.light_dir, c.light, sizeof c.light);
        EXPECT_EQ(host_mesh_draw(&p), 64);
        // (5, 8) is in the left square and (10, 8) in the right one.
        EXPECT_EQ(canvas.at(5, 8), c.facing);
        EXPECT_EQ(canvas.at(10, 8), c.away);
    }
}

TEST(HostMeshDraw, TexturedSquareMapsTexels) {
    // A 2 x 2 texture over the square: each quarter of it shows one texel.
    const uint32_t texels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    HostMeshBuilder *b = host_mesh_builder_create();
    // Clamp wrapping on both axes.
    int texture = host_mesh_builder_add_texture(b, 2, 2, HOST_MESH_WRAP_CLAMP, HOST_MESH_WRAP_CLAMP,
                                                0, 0, texels);
    int material =
        host_mesh_builder_add_material(b, HOST_MESH_MAT_TEXTURED, texture, nullptr, nullptr);
    host_mesh_builder_begin_display_list(b, "square");
    // The quad's texture coordinates run 0..2 over the 2 x 2 texture. At two samples a pixel edge,
    // every sample of the pixels checked below falls inside one texel's quarter, so each pixel
    // must equal a texel exactly.
    mesh_fixture_add_quad(b, material, -1, -1, 1, 1, 0, 0, 0, 2, 2, 0xFFFFFFFF);
    const float at[3] = {0, 0, 2};
    host_mesh_builder_add_limb(b, -1, 0, at, kZero);
    Mesh m(b);
    Canvas canvas;
    HostMeshDrawParams p = params_for(m.mesh, canvas, nullptr);
    p.supersample = 2;
    EXPECT_EQ(host_mesh_draw(&p), 64);
    EXPECT_EQ(canvas.at(4, 4), texels[0]);
    EXPECT_EQ(canvas.at(7, 7), texels[0]);
    // texels[1] appears at the top right and texels[2] at the bottom left, so the texel array is
    // read row by row.
    EXPECT_EQ(canvas.at(8, 4), texels[1]);
    EXPECT_EQ(canvas.at(4, 11), texels[2]);
    EXPECT_EQ(canvas.at(11, 11), texels[3]);
}

// Screen positions as the pinhole gives them, except for vertices right of
// x = 0.5, which go to `hostile` on one axis.
struct HostileProjection {
    // The value forced onto one screen axis, and whether that axis is y rather than x.
    float hostile;
    bool on_y;
};

void project_hostile(void *user, float x, float y, float z, float *sx, float *sy) {
    const HostileProjection *h = (const HostileProjection *)user;
    mesh_fixture_project(&g_pinhole, x, y, z, sx, sy);
    // Only the square's right-hand vertices, at x = 1, are changed. Each triangle then gets a mix
    // of sane and hostile corners.
    if (x > 0.5f) *(h->on_y ? sy : sx) = h->hostile;
}

TEST(HostMeshDraw, HostileProjectionsWriteOnlyInsideTheTarget) {
    // The 16 x 16 target sits inside a 20 x 20 buffer whose border must
    // stay untouched.
    const float values[] = {1e30f,         -1e30f,         3.0e38f,  -3.0e38f,
                            2147483648.0f, -2147483904.0f, INFINITY, NAN};
    Mesh m(red_square());
    for (float value : values) {
        for (bool on_y : {false, true}) {
            for (int supersample : {1, 4}) {
                SCOPED_TRACE(testing::Message()
                             << value << (on_y ? " on y" : " on x") << " x" << supersample);
                Canvas frame(20, 20, 0x12345678u);
                HostMeshDrawStats stats;
                Canvas unused;
                // The spare canvas only supplies the 16 x 16 size; the target pointer and pitch
                // are replaced next.
                HostMeshDrawParams p = params_for(m.mesh, unused, &stats);
                // The target starts 2 rows and 2 columns into the 20 x 20 frame, and its rows are
                // 80 bytes apart. Any write outside the 16 x 16 area therefore lands on the border
                // being checked.
                p.target = &frame.pixels[2 * 20 + 2];
                p.target_pitch = 20 * 4;
                HostileProjection hostile = {value, on_y};
                p.project = project_hostile;
                p.project_user = &hostile;
                p.supersample = supersample;
                int written = host_mesh_draw(&p);
                EXPECT_EQ(written, stats.pixels_written);
                // 256 is every pixel of the 16 x 16 target, so no pixel can be counted twice.
                EXPECT_LE(written, 256);
                int border_changed = 0;
                for (int y = 0; y < 20; y++)
                    for (int x = 0; x < 20; x++)
                        border_changed +=
                            (x < 2 || y < 2 || x >= 18 || y >= 18) && frame.at(x, y) != 0x12345678u;
                EXPECT_EQ(border_changed, 0);
                if (written) {
                    EXPECT_GE(stats.min_x, 0);
                    EXPECT_GE(stats.min_y, 0);
                    EXPECT_LE(stats.max_x, 15);
                    EXPECT_LE(stats.max_y, 15);
                }
            }
        }
    }
}

// A textured, lit two-limb figure in a posed stance at two samples a pixel
// edge: a body panel turned about y and an arm raised by the pose.
TEST(HostMeshDraw, GoldenPosedTexturedLitFigure) {
    uint32_t checker[64];
    for (int i = 0; i < 64; i++)
        checker[i] = ((i % 8) / 2 + (i / 8) / 2) % 2 ? 0xFFE08030u : 0xFF30A0C0u;
    HostMeshBuilder *b = host_mesh_builder_create();
    // Repeat wrapping on one axis and mirror wrapping on the other, so both modes appear in the
    // picture.
    int texture = host_mesh_builder_add_texture(b, 8, 8, HOST_MESH_WRAP_REPEAT,
                                                HOST_MESH_WRAP_MIRROR, 0, 0, checker);
    int material = host_mesh_builder_add_material(
        b, HOST_MESH_MAT_TEXTURED | HOST_MESH_MAT_LIT | HOST_MESH_MAT_VERTEX_COLOR, texture,
        nullptr, nullptr);
    host_mesh_builder_begin_display_list(b, "body");
    mesh_fixture_add_quad(b, material, -1, -1.5f, 1, 1.5f, 0, 0, 0, 8, 12, 0xFFFFFFFF);
    host_mesh_builder_begin_display_list(b, "arm");
    mesh_fixture_add_quad(b, material, 0, -0.25f, 2, 0.25f, 0, 0, 0, 16, 4, 0xFFFFFFFF);
    // The arm limb's offset from the body, at the body's side.
    const float shoulder[3] = {1, -1.2f, 0};
    host_mesh_builder_add_limb(b, -1, 0, kZero, kZero);
    host_mesh_builder_add_limb(b, 0, 1, shoulder, kZero);
    // One rotation per limb: the body tilted about x and turned about y, the arm turned -35
    // degrees about z.
    const float stance[2][3] = {{10, 25, 0}, {0, 0, -35}};
    host_mesh_builder_add_pose(b, "wave", kZero, stance, 2);
    Mesh m(b);

    Canvas canvas(64, 64, 0xFF202840u);
    // A larger scale and centre than the shared pinhole, to fit the 64 x 64 target.
    MeshPinhole pinhole = {40, 28, 34};
    HostMeshDrawStats stats;
    HostMeshDrawParams p = params_for(m.mesh, canvas, &stats);
    p.project_user = &pinhole;
    p.pose = host_mesh_find_pose(m.mesh, "wave");
    // Pushes the whole figure to depth 5, beyond the default near plane at 1, so no triangle is
    // cut.
    p.root[11] = 5;
    p.supersample = 2;
    const float light[3] = {-0.5f, -0.5f, -1};
    memcpy(p.light_dir, light, sizeof light);
    p.ambient = 0.35f;
    p.diffuse = 0.8f;
    EXPECT_GT(host_mesh_draw(&p), 0);
    // Two limbs of two triangles each, all rasterized. pixels_written is compared with itself
    // because its exact count is left to the golden picture.
    expect_stats(stats, 2, 4, 4, stats.pixels_written);
    EXPECT_TRUE(
        golden_image_matches(std::string(CORVATH_TEST_DATA_DIR) + "/golden/mesh_posed_figure.png",
                             canvas.pixels.data(), 64, 64, 64));
}

} // namespace
