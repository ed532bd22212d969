// Mesh triangle rasterizer: one screen-space triangle into a draw's
// supersampled depth, colour and coverage buffers. The edge values are
// evaluated afresh at every sample centre and a sample counts as inside
// when all three are 0 or more, so samples exactly on an edge shared by two
// triangles belong to both. Attributes are interpolated perspective-
// correctly from their values times 1/z. Every float that becomes an index
// is limited in floating point before it is converted, so hostile vertices
// (huge but finite screen positions) cannot reach an out-of-range
// conversion or a write outside the buffers.
#include "presentation/host_mesh_raster.h"

#include <limits.h>
#include <math.h>

namespace {

// floor(value) as an int, held to +-2^30 (NaN gives 0): texture coordinates
// of a drawn sample are far inside that range, and the limit keeps the
// neighbour arithmetic of bilinear filtering inside int.
int floor_to_int(float value) {
    const float limit = 1073741824.0f;
    float f = floorf(value);
    if (f != f) return 0;
    if (f < -limit) return -(int)limit;
    if (f > limit) return (int)limit;
    return (int)f;
}

// c modulo m brought into 0..m - 1 (m > 0); a mask when m is a power of
// two, which gives the same result without a division.
int wrap_remainder(int c, int m) {
    if ((m & (m - 1)) == 0) return c & (m - 1);
    int r = c % m;
    return r < 0 ? r + m : r;
}

// One axis of the texel address: the wrap mode over the period (2^mask, or
// the size without a mask), then limited to the size.
int wrap_coordinate(int c, int size, uint8_t mode, uint8_t mask) {
    int period = mask ? 1 << mask : size;
    int wrapped;
    if (mode == HOST_MESH_WRAP_CLAMP) {
        wrapped = c < 0 ? 0 : c;
    } else if (mode == HOST_MESH_WRAP_MIRROR) {
        int twice = 2 * period;
        int q = wrap_remainder(c, twice);
        wrapped = q < period ? q : twice - 1 - q;
    } else {
        wrapped = wrap_remainder(c, period);
    }
    return wrapped > size - 1 ? size - 1 : wrapped;
}

float channel(uint32_t color, int shift) {
    return (float)((color >> shift) & 0xFFu);
}

// A 0..1 value (already limited) as a byte.
uint32_t to_byte(float value) {
    return (uint32_t)(int)(value * 255.0f + 0.5f);
}

// value x factor, limited to 0..1; NaN becomes 0.
float tint_and_clamp(float value, float factor) {
    float v = value * factor;
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// The texture colour at (s, t) in texels, channels 0 to 1.
void sample_texture(const HostMeshTexture *texture, bool bilinear, float s, float t, float out[4]) {
    if (!bilinear) {
        uint32_t texel = host_mesh_texel_fetch(texture, floor_to_int(s), floor_to_int(t));
        out[0] = channel(texel, 16) / 255.0f;
        out[1] = channel(texel, 8) / 255.0f;
        out[2] = channel(texel, 0) / 255.0f;
        out[3] = channel(texel, 24) / 255.0f;
        return;
    }
    float u = s - 0.5f, v = t - 0.5f;
    float fi = floorf(u), fj = floorf(v);
    int i = floor_to_int(u), j = floor_to_int(v);
    float fu = u - fi, fv = v - fj;
    uint32_t c00 = host_mesh_texel_fetch(texture, i, j);
    uint32_t c10 = host_mesh_texel_fetch(texture, i + 1, j);
    uint32_t c01 = host_mesh_texel_fetch(texture, i, j + 1);
    uint32_t c11 = host_mesh_texel_fetch(texture, i + 1, j + 1);
    static const int shifts[4] = {16, 8, 0, 24};
    for (int k = 0; k < 4; k++) {
        float a00 = channel(c00, shifts[k]), a10 = channel(c10, shifts[k]);
        float a01 = channel(c01, shifts[k]), a11 = channel(c11, shifts[k]);
        float top = (a10 - a00) * fu + a00;
        float bottom = (a11 - a01) * fu + a01;
        out[k] = ((bottom - top) * fv + top) / 255.0f;
    }
}

} // namespace

void host_mesh_stat_add(int *counter, long long amount) {
    long long sum = (long long)*counter + amount;
    *counter = sum > INT_MAX ? INT_MAX : (int)sum;
}

uint32_t host_mesh_texel_fetch(const HostMeshTexture *texture, int s, int t) {
    int x = wrap_coordinate(s, texture->width, texture->wrap_s, texture->mask_s);
    int y = wrap_coordinate(t, texture->height, texture->wrap_t, texture->mask_t);
    return texture->texels[(size_t)y * texture->width + (size_t)x];
}

void host_mesh_raster_triangle(const HostMeshSamples *samples, const HostMesh *mesh,
                               const HostMeshMaterial *material, const HostMeshDrawParams *shading,
                               const HostMeshRasterVertex *a, const HostMeshRasterVertex *b,
                               const HostMeshRasterVertex *c, HostMeshDrawStats *stats) {
    const HostMeshRasterVertex *v1 = a, *v2 = b, *v3 = c;
    float area = (v2->sx - v1->sx) * (v3->sy - v1->sy) - (v2->sy - v1->sy) * (v3->sx - v1->sx);
    if (area == 0.0f || !isfinite(area)) return;
    const uint32_t flags = material->flags;
    bool k = (shading->flip_winding != 0) != (area < 0.0f);
    if ((flags & HOST_MESH_MAT_CULL_POSITIVE) && !k) return;
    if ((flags & HOST_MESH_MAT_CULL_NEGATIVE) && k) return;
    if (area < 0.0f) {
        const HostMeshRasterVertex *swap = v2;
        v2 = v3;
        v3 = swap;
        area = -area;
    }

    // The box, limited to the buffers before it becomes int (a finite
    // area implies finite positions).
    double box_left = floor((double)fminf(fminf(v1->sx, v2->sx), v3->sx));
    double box_right = ceil((double)fmaxf(fmaxf(v1->sx, v2->sx), v3->sx));
    double box_top = floor((double)fminf(fminf(v1->sy, v2->sy), v3->sy));
    double box_bottom = ceil((double)fmaxf(fmaxf(v1->sy, v2->sy), v3->sy));
    if (box_left < 0) box_left = 0;
    if (box_top < 0) box_top = 0;
    if (box_right > samples->width - 1) box_right = samples->width - 1;
    if (box_bottom > samples->height - 1) box_bottom = samples->height - 1;
    if (!(box_left <= box_right) || !(box_top <= box_bottom)) return;
    const int x0 = (int)box_left, x1 = (int)box_right, y0 = (int)box_top, y1 = (int)box_bottom;

    host_mesh_stat_add(&stats->triangles_rasterized, 1);
    const HostMeshTexture *texture = nullptr;
    if ((flags & HOST_MESH_MAT_TEXTURED) && material->texture >= 0)
        texture = &mesh->textures[material->texture];
    const bool bilinear = (flags & HOST_MESH_MAT_BILINEAR) != 0;
    const bool vertex_color = (flags & HOST_MESH_MAT_VERTEX_COLOR) != 0;
    const bool depth_test = (flags & HOST_MESH_MAT_NO_DEPTH_TEST) == 0;
    const bool depth_write = (flags & HOST_MESH_MAT_NO_DEPTH_WRITE) == 0;
    const bool additive = (flags & HOST_MESH_MAT_ADDITIVE) != 0;
    const bool blend = (flags & HOST_MESH_MAT_BLEND) != 0;
    const bool alpha_test = (flags & HOST_MESH_MAT_ALPHA_TEST) != 0;

    // The combiner's constant factors.
    float color_a[4], color_b[4];
    for (int i = 0; i < 4; i++) {
        color_a[i] = material->color_a[i] / 255.0f;
        color_b[i] = material->color_b[i] / 255.0f;
    }
    const bool lerp = (flags & HOST_MESH_MAT_LERP_B_A) != 0;
    const bool mul_a_rgb = (flags & HOST_MESH_MAT_MUL_A_RGB) != 0;
    const bool mul_b_rgb = (flags & HOST_MESH_MAT_MUL_B_RGB) != 0;
    float alpha_factor = 1.0f;
    bool alpha_scaled = false;
    if (flags & HOST_MESH_MAT_MUL_A_ALPHA) alpha_factor *= color_a[3], alpha_scaled = true;
    if (flags & HOST_MESH_MAT_MUL_B_ALPHA) alpha_factor *= color_b[3], alpha_scaled = true;
    const float *tint = shading->tint;

    const float x1v = v1->sx, y1v = v1->sy, x2v = v2->sx, y2v = v2->sy, x3v = v3->sx, y3v = v3->sy;
    const size_t width = (size_t)samples->width;
    for (int y = y0; y <= y1; y++) {
        const float py = (float)y + 0.5f;
        for (int x = x0; x <= x1; x++) {
            const float px = (float)x + 0.5f;
            float e1 = (x3v - x2v) * (py - y2v) - (y3v - y2v) * (px - x2v);
            float e2 = (x1v - x3v) * (py - y3v) - (y1v - y3v) * (px - x3v);
            float e3 = (x2v - x1v) * (py - y1v) - (y2v - y1v) * (px - x1v);
            if (!(e1 >= 0.0f && e2 >= 0.0f && e3 >= 0.0f)) continue;
            float b1 = e1 / area, b2 = e2 / area, b3 = e3 / area;
            float q = b1 * v1->q + b2 * v2->q + b3 * v3->q;
            if (!(q > 0.0f)) continue;
            float depth = 1.0f / q;
            size_t index = (size_t)y * width + (size_t)x;
            if (depth_test && !(depth <= samples->depth[index])) continue;

            float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (texture) {
                float s = depth * (b1 * v1->sq + b2 * v2->sq + b3 * v3->sq);
                float t = depth * (b1 * v1->tq + b2 * v2->tq + b3 * v3->tq);
                sample_texture(texture, bilinear, s, t, color);
            }
            if (vertex_color) {
                color[0] *= depth * (b1 * v1->rq + b2 * v2->rq + b3 * v3->rq);
                color[1] *= depth * (b1 * v1->gq + b2 * v2->gq + b3 * v3->gq);
                color[2] *= depth * (b1 * v1->bq + b2 * v2->bq + b3 * v3->bq);
                color[3] *= depth * (b1 * v1->aq + b2 * v2->aq + b3 * v3->aq);
            }
            for (int i = 0; i < 3; i++) {
                if (lerp) {
                    color[i] = color_b[i] + color[i] * (color_a[i] - color_b[i]);
                } else {
                    if (mul_a_rgb) color[i] *= color_a[i];
                    if (mul_b_rgb) color[i] *= color_b[i];
                }
            }
            if (alpha_scaled) color[3] *= alpha_factor;
            for (int i = 0; i < 4; i++) color[i] = tint_and_clamp(color[i], tint[i]);
            const float alpha = color[3];

            if (alpha_test) {
                if (alpha < 0.5f) continue;
            } else if (alpha <= 0.0f && !blend && !additive) {
                continue;
            }

            uint32_t *stored = &samples->color[index];
            uint8_t *covered = &samples->coverage[index];
            if ((additive || blend) && *covered) {
                uint32_t dst = *stored;
                uint32_t out = 0xFF000000u;
                static const int shifts[3] = {16, 8, 0};
                for (int i = 0; i < 3; i++) {
                    float d = channel(dst, shifts[i]) / 255.0f;
                    float v =
                        additive ? fminf(1.0f, d + color[i] * alpha) : d + (color[i] - d) * alpha;
                    out |= to_byte(v) << shifts[i];
                }
                *stored = out;
            } else {
                uint32_t rgb =
                    (to_byte(color[0]) << 16) | (to_byte(color[1]) << 8) | to_byte(color[2]);
                if (additive || blend) {
                    uint32_t alpha_byte = to_byte(alpha);
                    if (alpha_byte > 0) {
                        *stored = (alpha_byte << 24) | rgb;
                        *covered = 1;
                    }
                } else {
                    *stored = 0xFF000000u | rgb;
                    *covered = 1;
                }
            }
            if (depth_write) samples->depth[index] = depth;
        }
    }
}
