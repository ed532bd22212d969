// Window and picture geometry: see window_layout.h.
#include "host/window_layout.h"

namespace {

// Indexed by display_aspect: the shown width is width x numerator / denominator, 7/6 for 0,
// unchanged for 1 and 7/8 for 2.
const int kAspectNumerator[] = {7, 1, 7};
const int kAspectDenominator[] = {6, 1, 8};
const int kResizeBand = 20;

// Rounds up for positive operands: ceil_ratio(1280, 256) is 5, and ceil_ratio(1281, 256) is 6.
int ceil_ratio(int numerator, int denominator) {
    return (numerator + denominator - 1) / denominator;
}

// Places a length inside the output: a gap of at most `close_limit` pixels
// is closed by stretching, a wider one is centred.
void fit_span(int output, int close_limit, int *position, int *length) {
    // A negative gap (length larger than output) gives a negative position, half the overhang.
    int gap = output - *length;
    if (gap > 0 && gap <= close_limit) {
        *position = 0;
        *length = output;
    } else {
        *position = gap / 2;
    }
}

} // namespace

void host_frame_size_policy(int *width, int *height, bool widescreen) {
    int widest = widescreen ? kHostMaxWidescreenWidth : 256;
    // Out-of-range values are reset to the defaults rather than clamped: a width of 300 without
    // widescreen becomes 256.
    if (*width < 1 || *width > widest) *width = 256;
    if (*height < 1 || *height > kHostMaxFrameHeight) *height = 224;
}

HostRect host_letterbox_rect(int width, int height, int out_width, int out_height,
                             int display_aspect, bool ignore_aspect) {
    // Never smaller than 1 x 1; it fills the whole output when aspect is ignored or a size is not
    // positive.
    HostRect rect = {0, 0, out_width > 1 ? out_width : 1, out_height > 1 ? out_height : 1};
    if (ignore_aspect || width <= 0 || height <= 0 || out_width <= 0 || out_height <= 0)
        return rect;
    if (display_aspect < 0 || display_aspect > 2) display_aspect = 0;
    double shown_width =
        (double)width * kAspectNumerator[display_aspect] / kAspectDenominator[display_aspect];
    // For 256 x 224 at aspect 0 in 1280 x 720, the shown width is 298.67, and the scales are 4.29
    // and 3.21; the smaller one gives a 960 x 720 picture.
    double scale_x = out_width / shown_width, scale_y = (double)out_height / height;
    double scale = scale_x < scale_y ? scale_x : scale_y;
    rect.w = (int)(shown_width * scale + 0.5);
    rect.h = (int)(height * scale + 0.5);
    // A gap of up to one source pixel's worth of output is stretched away; in the example, the
    // 320-pixel gap exceeds the limit of 5, so x becomes 160.
    fit_span(out_width, ceil_ratio(out_width, width), &rect.x, &rect.w);
    fit_span(out_height, ceil_ratio(out_height, height), &rect.y, &rect.h);
    return rect;
}

int host_max_window_scale(int unscaled_width, int unscaled_height, const int *bounds,
                          const int *borders) {
    if (!bounds || unscaled_width <= 0 || unscaled_height <= 0) return 10;
    // Border indices 1 and 3 come off the width, 0 and 2 off the height; adding a quarter of the
    // unscaled size lets a scale overshoot the area by less than that quarter: 1550 across at 320
    // gives (1550 + 80) / 320 = 5.
    int across = (bounds[2] + unscaled_width / 4 - borders[1] - borders[3]) / unscaled_width;
    int down = (bounds[3] + unscaled_height / 4 - borders[0] - borders[2]) / unscaled_height;
    // The result may be 0 on a small area; host_next_window_scale then raises it to 1.
    return across < down ? across : down;
}

bool host_fit_window_size(int *width, int *height, const int *bounds, const int *borders) {
    int most_w = bounds ? bounds[2] - borders[1] - borders[3] : kHostLargestWindow;
    int most_h = bounds ? bounds[3] - borders[0] - borders[2] : kHostLargestWindow;
    most_w = most_w < 1 ? 1 : most_w > kHostLargestWindow ? kHostLargestWindow : most_w;
    most_h = most_h < 1 ? 1 : most_h > kHostLargestWindow ? kHostLargestWindow : most_h;
    // Returns false, with the sizes untouched, when they already fit.
    if (*width <= most_w && *height <= most_h) return false;
    double share_w = (double)most_w / *width, share_h = (double)most_h / *height;
    double share = share_w < share_h ? share_w : share_h;
    // Truncates at the smaller share: 3000 x 2000 into 1920 x 1040 takes 0.52 and becomes 1560 x
    // 1040.
    int fitted_w = (int)(*width * share), fitted_h = (int)(*height * share);
    *width = fitted_w < 1 ? 1 : fitted_w > most_w ? most_w : fitted_w;
    *height = fitted_h < 1 ? 1 : fitted_h > most_h ? most_h : fitted_h;
    return true;
}

int host_next_window_scale(int current, int delta, int max_scale) {
    int scale = current + delta;
    if (scale > max_scale) scale = max_scale;
    // The lower bound is applied last, so 1 wins when max_scale is below 1.
    if (scale < 1) scale = 1;
    return scale;
}

int host_clamp_window_edge(int position, int size, int origin, int span, int before, int after) {
    // Keeps the window between origin + before and origin + span - size - after; a window too
    // large for the span ends up at the lower bound.
    int highest = origin + span - size - after;
    if (position > highest) position = highest;
    if (position < origin + before) position = origin + before;
    return position;
}

HostHitRegion host_hit_test_region(int width, int height, int x, int y, bool ctrl,
                                   bool fullscreen) {
    if (fullscreen) return kHostHitNormal;
    // With Ctrl held, the whole window drags.
    if (ctrl) return kHostHitDraggable;
    bool top = y < kResizeBand, bottom = y >= height - kResizeBand;
    bool left = x < kResizeBand, right = x >= width - kResizeBand;
    // Corners are checked before edges, each band being 20 pixels wide.
    if (top && left) return kHostHitTopLeft;
    if (top && right) return kHostHitTopRight;
    if (bottom && left) return kHostHitBottomLeft;
    if (bottom && right) return kHostHitBottomRight;
    if (top) return kHostHitTop;
    if (bottom) return kHostHitBottom;
    if (left) return kHostHitLeft;
    if (right) return kHostHitRight;
    return kHostHitNormal;
}
