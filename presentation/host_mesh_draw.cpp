// Mesh posing and draw pipeline: places the limbs (pose, root matrix and
// the caller's per-limb override), finds the projected box of what will be
// drawn, clips every triangle at the near depth, hands the pieces to the
// rasterizer over supersampled buffers the size of that box, and resolves
// the samples into the caller's frame buffer by coverage. A draw keeps
// nothing between calls. Screen positions come from the caller and may be
// anything; every one that becomes an index is limited in floating point
// before it is converted, so only pixels inside the target are written.
#include "presentation/host_mesh.h"
#include "presentation/host_mesh_raster.h"

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Attachments beyond this many are ignored, both in the box pre-pass and when drawing.
const int kMaxAttachments = 8;
// A near_z below this is raised to it, so every clipped vertex has z of at least 0.001 and 1/z in
// raster_vertex is at most 1000.
const float kMinNearZ = 0.001f;

// Every limb placed as a draw places it, indexed by limb index.
struct Placement {
    float *world;       // limb_count 3 x 4 matrices
    int *display_lists; // after the callback
    // 1 when the limb's display list is to be drawn.
    uint8_t *drawn;
};

// free ignores null, so this also cleans up a placement where only some allocations succeeded.
void placement_free(Placement *placement) {
    free(placement->world);
    free(placement->display_lists);
    free(placement->drawn);
}

// The limb's display list is drawn unless the callback hid the limb or
// moved its display list out of range.
bool place_limbs(const HostMeshDrawParams *params, Placement *placement) {
    const HostMesh *mesh = params->mesh;
    size_t count = mesh->limb_count;
    placement->world = (float *)malloc(sizeof(float) * 12 * count);
    placement->display_lists = (int *)malloc(sizeof(int) * count);
    placement->drawn = (uint8_t *)malloc(count);
    if (!placement->world || !placement->display_lists || !placement->drawn) {
        placement_free(placement);
        return false;
    }
    const float *pose_rotations = nullptr;
    // An out-of-range pose, including the default -1, falls back to each limb's rest rotation.
    if (params->pose >= 0 && (uint32_t)params->pose < mesh->pose_count)
        pose_rotations = mesh->poses[params->pose].rotations;

    if (!params->limb_callback) {
        // Without a callback, the whole skeleton is placed in one call and every limb that has a
        // display list is drawn.
        host_mesh_place_limbs(mesh, params->root, pose_rotations, placement->world);
        for (size_t l = 0; l < count; l++) {
            placement->display_lists[l] = mesh->limbs[l].display_list;
            placement->drawn[l] = mesh->limbs[l].display_list >= 0;
        }
        return true;
    }
    // Walks limb_order rather than index order, because each child reads its parent's world matrix
    // at the multiply below, so the parent must already be placed.
    for (uint32_t n = 0; n < mesh->limb_count; n++) {
        uint32_t l = mesh->limb_order[n];
        const HostMeshLimb *limb = &mesh->limbs[l];
        int display_list = limb->display_list;
        float translation[3], rotation[3];
        // The callback gets copies, so its edits to translation and rotation affect only this
        // draw, never the mesh.
        const float *source = pose_rotations ? &pose_rotations[3 * (size_t)l] : limb->rest_rotation;
        for (int axis = 0; axis < 3; axis++) {
            translation[axis] = limb->translation[axis];
            rotation[axis] = source[axis];
        }
        int shown =
            params->limb_callback(params->limb_user, (int)l, &display_list, translation, rotation);
        // A callback may set any value; anything outside -1..display_list_count-1 becomes -1 and
        // the limb is not drawn.
        if (display_list < -1 || (long long)display_list >= (long long)mesh->display_list_count)
            display_list = -1;
        placement->display_lists[l] = display_list;
        placement->drawn[l] = shown != 0 && display_list != -1;
        float local[12];
        host_mesh_limb_local_matrix(translation, rotation, local);
        // Root limbs hang off the caller's root matrix.
        const float *parent =
            limb->parent < 0 ? params->root : &placement->world[12 * (size_t)limb->parent];
        host_mesh_matrix_multiply(parent, local, &placement->world[12 * (size_t)l]);
    }
    return true;
}

// Matrices are 3x4 row-major: row r is m[4r]..m[4r+3], and the last column is the translation.
void transform_point(const float m[12], float x, float y, float z, float out[3]) {
    for (int row = 0; row < 3; row++)
        out[row] = m[row * 4] * x + m[row * 4 + 1] * y + m[row * 4 + 2] * z + m[row * 4 + 3];
}

// The first attachments that are drawn: at most 8, none for a null array.
int attachments_drawn(const HostMeshDrawParams *params) {
    if (!params->attachments || params->attachment_count < 1) return 0;
    return params->attachment_count < kMaxAttachments ? params->attachment_count : kMaxAttachments;
}

// Attachment display lists come from the caller and are checked at each use.
bool display_list_in_range(const HostMesh *mesh, int display_list) {
    return display_list >= 0 && (uint32_t)display_list < mesh->display_list_count;
}

// The nine values a vertex carries through clipping.
struct ClipVertex {
    // The nine floats are consecutive, so clip_crossing interpolates them all through a float
    // pointer.
    float x, y, z, s, t, r, g, b, a;
};

// Everything one draw's triangles need.
struct DrawContext {
    const HostMeshDrawParams *params;
    const HostMesh *mesh;
    HostMeshSamples samples;
    HostMeshDrawStats *stats;
    float near_z;
    int supersample;
    int left, top;
};

// Calls the projection; outputs it leaves unwritten read as NaN.
void project(const HostMeshDrawParams *params, float x, float y, float z, float *sx, float *sy) {
    *sx = NAN;
    *sy = NAN;
    // A projection that declines a point leaves NaN, which the box pre-pass skips.
    params->project(params->project_user, x, y, z, sx, sy);
}

// The vertex in view space with its colour from the shading rule.
ClipVertex shade_vertex(const HostMeshVertex *v, const float m[12],
                        const HostMeshMaterial *material, const HostMeshDrawParams *shading) {
    ClipVertex out;
    float p[3];
    transform_point(m, v->x, v->y, v->z, p);
    out.x = p[0];
    out.y = p[1];
    out.z = p[2];
    out.s = v->s;
    out.t = v->t;
    // Alpha always comes from the vertex, whether or not the material is lit.
    out.a = v->a / 255.0f;
    if (!(material->flags & HOST_MESH_MAT_LIT)) {
        out.r = v->r / 255.0f;
        out.g = v->g / 255.0f;
        out.b = v->b / 255.0f;
        return out;
    }
    float n[3];
    // Normal bytes divided by 127 give roughly -1..1; they are turned by the matrix's 3x3 part
    // only, without its translation.
    float nx = v->nx / 127.0f, ny = v->ny / 127.0f, nz = v->nz / 127.0f;
    for (int row = 0; row < 3; row++)
        n[row] = m[row * 4] * nx + m[row * 4 + 1] * ny + m[row * 4 + 2] * nz;
    // Dividing by the length normalises the turned normal, which a scaled matrix lengthens. Since
    // host_mesh_draw normalises light_dir, d is a cosine. A degenerate normal gives d = 0, and !(d
    // >= 0) also turns NaN into 0.
    float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float d = 0.0f;
    if (length > 0.000001f) {
        const float *l = shading->light_dir;
        d = (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / length;
        if (!(d >= 0.0f)) d = 0.0f;
    }
    // With ambient 0.2, diffuse 0.8 and d 0.5, intensity is 0.6 grey, clamped to 0..1. Lit
    // vertices lose their vertex colour.
    float intensity = shading->ambient + shading->diffuse * d;
    if (!(intensity > 0.0f)) intensity = 0.0f;
    if (intensity > 1.0f) intensity = 1.0f;
    out.r = out.g = out.b = intensity;
    return out;
}

ClipVertex clip_crossing(const ClipVertex &from, const ClipVertex &to, float near_z) {
    // t is the fraction along the edge where z reaches near_z. It is called only when exactly one
    // end is kept, so the two depths differ. With from.z 0.5, to.z 2 and near 1, t = 1/3.
    float t = (near_z - from.z) / (to.z - from.z);
    const float *a = &from.x, *b = &to.x;
    ClipVertex out;
    float *o = &out.x;
    for (int i = 0; i < 9; i++) o[i] = a[i] + (b[i] - a[i]) * t;
    // Rounding may leave the new depth a hair below the plane.
    out.z = fmaxf(out.z, near_z);
    return out;
}

// Sutherland-style clipping against z = near, keeping z >= near: returns
// the number of vertices written to out (0 to 4).
int clip_near(const ClipVertex in[3], float near_z, ClipVertex out[4]) {
    int count = 0;
    // For each edge, the start is kept if it lies in front, and the crossing is added if the edge
    // crosses the plane. All three in front gives 3 vertices, one behind gives 4, two behind give
    // 3, and all behind give 0.
    for (int i = 0; i < 3; i++) {
        const ClipVertex &from = in[i];
        const ClipVertex &to = in[(i + 1) % 3];
        bool from_kept = from.z >= near_z, to_kept = to.z >= near_z;
        if (from_kept) out[count++] = from;
        if (from_kept != to_kept) out[count++] = clip_crossing(from, to, near_z);
    }
    return count;
}

HostMeshRasterVertex raster_vertex(const DrawContext *ctx, const ClipVertex &v) {
    HostMeshRasterVertex out;
    float screen_x, screen_y;
    project(ctx->params, v.x, v.y, v.z, &screen_x, &screen_y);
    // Screen positions become sample positions relative to the area's top-left: screen x 105.5
    // with left 100 and supersample 2 gives 11.
    float scale = (float)ctx->supersample;
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
    out.sx = (screen_x - (float)ctx->left) * scale;
    out.sy = (screen_y - (float)ctx->top) * scale;
    // Attributes are multiplied by q = 1/z, the form used for perspective-correct interpolation.
    out.q = 1.0f / v.z;
    out.sq = v.s * out.q;
    out.tq = v.t * out.q;
    out.rq = v.r * out.q;
    out.gq = v.g * out.q;
    out.bq = v.b * out.q;
    out.aq = v.a * out.q;
    return out;
}

// Draws every triangle of the display list through matrix m.
void draw_display_list(const DrawContext *ctx, int display_list, const float m[12],
                       const HostMeshDrawParams *shading) {
    const HostMesh *mesh = ctx->mesh;
    const HostMeshDisplayList *list = &mesh->display_lists[display_list];
    for (uint32_t i = 0; i < list->triangle_count; i++) {
        const HostMeshTriangle *tri = &mesh->triangles[list->first_triangle + i];
        const HostMeshMaterial *material = &mesh->materials[tri->material];
        ClipVertex shaded[3], clipped[4];
        for (int k = 0; k < 3; k++) shaded[k] = shade_vertex(&tri->v[k], m, material, shading);
        int count = clip_near(shaded, ctx->near_z, clipped);
        // Fully clipped triangles are skipped; a four-vertex result is drawn as the fan 0-1-2 and
        // 0-2-3.
        if (count < 3) continue;
        HostMeshRasterVertex raster[4];
        for (int k = 0; k < count; k++) raster[k] = raster_vertex(ctx, clipped[k]);
        host_mesh_raster_triangle(&ctx->samples, mesh, material, shading, &raster[0], &raster[1],
                                  &raster[2], ctx->stats);
        if (count == 4)
            host_mesh_raster_triangle(&ctx->samples, mesh, material, shading, &raster[0],
                                      &raster[2], &raster[3], ctx->stats);
    }
}

// The screen box of a display list's projected vertices, folded into
// lo/hi; returns whether any projection was finite.
bool fold_projected_box(const HostMeshDrawParams *params, int display_list, const float m[12],
                        float near_z, float lo[2], float hi[2]) {
    const HostMesh *mesh = params->mesh;
    const HostMeshDisplayList *list = &mesh->display_lists[display_list];
    bool found = false;
    for (uint32_t i = 0; i < list->triangle_count; i++) {
        const HostMeshTriangle *tri = &mesh->triangles[list->first_triangle + i];
        for (const HostMeshVertex &v : tri->v) {
            float p[3], sx, sy;
            transform_point(m, v.x, v.y, v.z, p);
            // Depth is lifted to near_z, so vertices behind the plane are projected at the plane
            // rather than at zero or negative depth.
            project(params, p[0], p[1], fmaxf(p[2], near_z), &sx, &sy);
            if (!isfinite(sx) || !isfinite(sy)) continue;
            lo[0] = fminf(lo[0], sx);
            lo[1] = fminf(lo[1], sy);
            hi[0] = fmaxf(hi[0], sx);
            hi[1] = fmaxf(hi[1], sy);
            found = true;
        }
    }
    return found;
}

// Raises `low` to floor(minimum) - 1 and lowers `high` (exclusive) to
// ceil(maximum) + 2, limited in floating point before the conversion.
void narrow_span(float minimum, float maximum, int *low, int *high) {
    // With minimum 10.3, maximum 50.2 and a span of 0..640, the span becomes 9..53. Doubles hold
    // any floorf or ceilf result, and infinities compare correctly, so the int conversion only
    // happens inside the existing range.
    double new_low = (double)floorf(minimum) - 1.0;
    double new_high = (double)ceilf(maximum) + 2.0;
    // A new low at or past high collapses the span to empty, which host_mesh_draw then rejects.
    if (new_low > *low) *low = new_low >= *high ? *high : (int)new_low;
    if (new_high < *high) *high = new_high <= *low ? *low : (int)new_high;
}

// Allocates the three sample buffers, carved from one block (depth, then
// colour, then coverage); false when a size does not fit or memory runs
// out. One block per draw also lets the allocator hand the same memory to
// the next draw.
bool samples_alloc(HostMeshSamples *samples, int area_width, int area_height, int supersample) {
    size_t width = (size_t)area_width * (size_t)supersample;
    size_t height = (size_t)area_height * (size_t)supersample;
    // Each sample takes 4 bytes of depth, 4 of colour and 1 of coverage, 9 bytes in all.
    const size_t per_sample = sizeof(float) + sizeof(uint32_t) + 1;
    // Cleared first so that samples_free after a failed allocation frees null.
    samples->depth = nullptr;
    if (width > INT_MAX || height > INT_MAX) return false;
    // Guards width*height and the byte count against overflow; a 640x480 area at supersample 4 is
    // 2560x1920 samples, or 44,236,800 bytes.
    if (width > SIZE_MAX / height || width * height > SIZE_MAX / per_sample) return false;
    size_t count = width * height;
    uint8_t *block = (uint8_t *)malloc(count * per_sample);
    if (!block) return false;
    samples->width = (int)width;
    samples->height = (int)height;
    samples->depth = (float *)block;
    samples->color = (uint32_t *)(block + count * sizeof(float));
    samples->coverage = block + count * (sizeof(float) + sizeof(uint32_t));
    // Depth starts at INFINITY, beyond any finite depth, and coverage 0 marks samples nothing has
    // touched.
    for (size_t i = 0; i < count; i++) samples->depth[i] = INFINITY;
    memset(samples->color, 0, count * sizeof(uint32_t));
    memset(samples->coverage, 0, count);
    return true;
}

void samples_free(HostMeshSamples *samples) {
    free(samples->depth);
}

uint32_t resolve_channel(float value) {
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5, which becomes 128.
    return (uint32_t)(int)(value * 255.0f + 0.5f);
}

// Blends every pixel of the area with its covered samples, weighted by
// their alpha bytes.
void resolve(const DrawContext *ctx, int right, int bottom) {
    const HostMeshDrawParams *params = ctx->params;
    const HostMeshSamples *samples = &ctx->samples;
    const int s = ctx->supersample;
    const float sample_count = (float)(s * s);
    HostMeshDrawStats *stats = ctx->stats;
    for (int py = ctx->top; py < bottom; py++) {
        // target_pitch is in bytes, so the row is located through a byte pointer.
        uint32_t *row = (uint32_t *)((uint8_t *)params->target + (size_t)py * params->target_pitch);
        for (int px = ctx->left; px < right; px++) {
            float weight = 0.0f, sum[3] = {0.0f, 0.0f, 0.0f};
            for (int sy = 0; sy < s; sy++) {
                // The pixel's sample rows start at (py - top) * s, and within a row its s samples
                // start at (px - left) * s.
                size_t base = ((size_t)(py - ctx->top) * s + sy) * (size_t)samples->width +
                              (size_t)(px - ctx->left) * s;
                for (int sx = 0; sx < s; sx++) {
                    if (!samples->coverage[base + sx]) continue;
                    uint32_t c = samples->color[base + sx];
                    // Each covered sample weighs by its alpha byte: at supersample 2, samples with
                    // alpha 255, 255, 0 and 0 give a weight of 2 and a coverage of 0.5.
                    float w = (float)(c >> 24) / 255.0f;
                    weight += w;
                    sum[0] += w * ((float)((c >> 16) & 0xFFu) / 255.0f);
                    sum[1] += w * ((float)((c >> 8) & 0xFFu) / 255.0f);
                    sum[2] += w * ((float)(c & 0xFFu) / 255.0f);
                }
            }
            // A pixel with no covered samples, or only fully transparent ones, keeps its
            // frame-buffer value.
            if (weight == 0.0f) continue;
            float coverage = weight / sample_count;
            uint32_t dst = row[px];
            float out[3];
            static const int shifts[3] = {16, 8, 0};
            // With solid_over_clear over a pixel that is exactly 0, the mesh colour is written
            // unblended when the pixel is at least half covered; otherwise the pixel is left
            // alone.
            if (params->solid_over_clear && dst == 0) {
                if (coverage < 0.5f) continue;
                for (int i = 0; i < 3; i++) out[i] = sum[i] / weight;
            } else {
                for (int i = 0; i < 3; i++) {
                    float d = (float)((dst >> shifts[i]) & 0xFFu) / 255.0f;
                    // Otherwise the existing pixel is blended toward the weighted mean by
                    // coverage: d 0, mean 1 and coverage 0.5 give 0.5.
                    out[i] = d + (sum[i] / weight - d) * coverage;
                }
            }
            // Alpha is always written as 0xFF.
            row[px] = 0xFF000000u | (resolve_channel(out[0]) << 16) |
                      (resolve_channel(out[1]) << 8) | resolve_channel(out[2]);
            host_mesh_stat_add(&stats->pixels_written, 1);
            if (px < stats->min_x) stats->min_x = px;
            if (py < stats->min_y) stats->min_y = py;
            if (px > stats->max_x) stats->max_x = px;
            if (py > stats->max_y) stats->max_y = py;
        }
    }
}

} // namespace

void host_mesh_draw_params_init(HostMeshDrawParams *params) {
    if (!params) return;
    // The defaults are an identity root, no pose, near 1, no supersampling and light along -z.
    // Ambient is 1 and diffuse is 0 (from the memset), so lit materials shade at full intensity.
    // The tint is opaque white.
    memset(params, 0, sizeof *params);
    params->pose = -1;
    params->root[0] = params->root[5] = params->root[10] = 1.0f;
    params->near_z = 1.0f;
    params->supersample = 1;
    params->light_dir[2] = -1.0f;
    params->ambient = 1.0f;
    for (float &t : params->tint) t = 1.0f;
}

// rotation is a row-major 3x3 whose elements are all scaled by the same factor; a null translation
// places the matrix at the origin.
float *host_mesh_matrix_compose(float out[12], const float rotation[9], float scale,
                                const float translation[3]) {
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) out[row * 4 + col] = rotation[row * 3 + col] * scale;
        out[row * 4 + 3] = translation ? translation[row] : 0.0f;
    }
    return out;
}

// Runs the whole placement, limb callback included, to read one limb's translation column. Returns
// 0 for a bad limb or a failed allocation.
int host_mesh_limb_origin(const HostMeshDrawParams *params, int limb, float out[3]) {
    if (!params || !params->mesh || limb < 0 || (uint32_t)limb >= params->mesh->limb_count)
        return 0;
    Placement placement;
    if (!place_limbs(params, &placement)) return 0;
    const float *m = &placement.world[12 * (size_t)limb];
    out[0] = m[3];
    out[1] = m[7];
    out[2] = m[11];
    placement_free(&placement);
    return 1;
}

int host_mesh_draw(const HostMeshDrawParams *params) {
    if (!params || !params->mesh || !params->target || !params->project) return 0;
    if (params->target_width < 1 || params->target_height < 1) return 0;
    // The pitch, in bytes, must hold target_width 32-bit pixels.
    if (params->target_pitch < 4 * (size_t)params->target_width) return 0;
    const HostMesh *mesh = params->mesh;

    HostMeshDrawStats own_stats;
    // Stats are always counted, into a local when the caller gave none, because the return value
    // is pixels_written.
    HostMeshDrawStats *stats = params->stats ? params->stats : &own_stats;
    stats->limbs_drawn = 0;
    stats->triangles_submitted = 0;
    stats->triangles_rasterized = 0;
    stats->pixels_written = 0;
    stats->min_x = INT_MAX;
    stats->min_y = INT_MAX;
    stats->max_x = INT_MIN;
    stats->max_y = INT_MIN;

    Placement placement;
    if (!place_limbs(params, &placement)) return 0;
    // The copy carries the normalised light for shading, while params itself is left as given and
    // still serves for projection and the target.
    HostMeshDrawParams shading = *params;
    float light_length = sqrtf(shading.light_dir[0] * shading.light_dir[0] +
                               shading.light_dir[1] * shading.light_dir[1] +
                               shading.light_dir[2] * shading.light_dir[2]);
    if (light_length > 0.000001f)
        for (float &component : shading.light_dir) component /= light_length;
    // A NaN near_z also fails the >= test and falls back to kMinNearZ.
    const float near_z = params->near_z >= kMinNearZ ? params->near_z : kMinNearZ;

    // The area: the target, or the clip rectangle within it.
    long long left = 0, top = 0, right = params->target_width, bottom = params->target_height;
    // A clip width or height of zero or less means no clipping. Otherwise the rectangle is
    // intersected with the target in 64 bits, so clip_x + clip_width cannot overflow.
    if (params->clip_width > 0 && params->clip_height > 0) {
        if (params->clip_x > left) left = params->clip_x;
        if (params->clip_y > top) top = params->clip_y;
        right = (long long)params->clip_x + params->clip_width;
        bottom = (long long)params->clip_y + params->clip_height;
        if (right > params->target_width) right = params->target_width;
        if (bottom > params->target_height) bottom = params->target_height;
    }
    // An empty intersection draws nothing and returns 0.
    if (right <= left || bottom <= top) {
        placement_free(&placement);
        return 0;
    }

    // Pre-pass: what will be submitted and where it lands on the screen.
    const int attachment_count = attachments_drawn(params);
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    bool found = false;
    for (uint32_t l = 0; l < mesh->limb_count; l++) {
        if (!placement.drawn[l]) continue;
        int list = placement.display_lists[l];
        // A limb whose list is empty adds nothing to the box, but it is still counted in
        // limbs_drawn below.
        if (mesh->display_lists[list].triangle_count == 0) continue;
        host_mesh_stat_add(&stats->triangles_submitted, mesh->display_lists[list].triangle_count);
        found |= fold_projected_box(params, list, &placement.world[12 * (size_t)l], near_z, lo, hi);
    }
    for (int i = 0; i < attachment_count; i++) {
        const HostMeshAttachment *attachment = &params->attachments[i];
        if (!display_list_in_range(mesh, attachment->display_list)) continue;
        host_mesh_stat_add(&stats->triangles_submitted,
                           mesh->display_lists[attachment->display_list].triangle_count);
        found |= fold_projected_box(params, attachment->display_list, attachment->matrix, near_z,
                                    lo, hi);
    }
    // These casts are exact, because the area lies within 0..target size.
    int area_left = (int)left, area_top = (int)top, area_right = (int)right,
        area_bottom = (int)bottom;
    // With no triangles, or none projecting to a finite point, the draw returns 0 before any
    // sample buffer is allocated.
    if (stats->triangles_submitted == 0 || !found) {
        placement_free(&placement);
        return 0;
    }
    // The area shrinks to the projected box plus its margin, but never grows beyond the clip area.
    narrow_span(lo[0], hi[0], &area_left, &area_right);
    narrow_span(lo[1], hi[1], &area_top, &area_bottom);
    if (area_right <= area_left || area_bottom <= area_top) {
        placement_free(&placement);
        return 0;
    }

    DrawContext ctx;
    ctx.params = params;
    ctx.mesh = mesh;
    ctx.stats = stats;
    ctx.near_z = near_z;
    // The supersample factor is limited to 1..4.
    ctx.supersample = params->supersample < 1   ? 1
                      : params->supersample > 4 ? 4
                                                : params->supersample;
    ctx.left = area_left;
    ctx.top = area_top;
    if (!samples_alloc(&ctx.samples, area_right - area_left, area_bottom - area_top,
                       ctx.supersample)) {
        // samples_alloc set depth to null on failure, so this free then does nothing.
        samples_free(&ctx.samples);
        placement_free(&placement);
        return 0;
    }

    // Uses the same drawn test as the pre-pass, so every triangle counted as submitted is drawn.
    // Limbs go before attachments, all into the same sample buffers.
    for (uint32_t l = 0; l < mesh->limb_count; l++) {
        if (!placement.drawn[l]) continue;
        stats->limbs_drawn++;
        draw_display_list(&ctx, placement.display_lists[l], &placement.world[12 * (size_t)l],
                          &shading);
    }
    for (int i = 0; i < attachment_count; i++) {
        const HostMeshAttachment *attachment = &params->attachments[i];
        if (!display_list_in_range(mesh, attachment->display_list)) continue;
        HostMeshDrawParams attachment_shading = shading;
        // The attachment's alpha scales only its own tint alpha.
        attachment_shading.tint[3] = shading.tint[3] * attachment->alpha;
        draw_display_list(&ctx, attachment->display_list, attachment->matrix, &attachment_shading);
    }
    // Samples become pixels only here, after every triangle has been rasterized into the shared
    // sample buffers.
    resolve(&ctx, area_right, area_bottom);

    samples_free(&ctx.samples);
    placement_free(&placement);
    // This can be 0 even after a full draw, when no sample ended up covered with a non-zero alpha.
    return stats->pixels_written;
}
