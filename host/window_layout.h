// The geometry of the window and of the picture inside it, as pure
// functions: the frame-size policy, the letterboxed destination rectangle,
// the largest window scale that fits the display, the window's placement and
// the hit-test regions of a borderless window.
#pragma once

#include "host/renderer_funcs.h"

enum {
    kHostMaxWidescreenWidth = 800,
    kHostMaxFrameHeight = 240,
    // The largest window SDL 2 creates ("Window is too large." above it).
    kHostLargestWindow = 16384,
};

// Holds a frame size to what the frame buffer can take: without the
// widescreen capability a width outside 1..256 becomes 256, with it a width
// outside 1..800 becomes 256; a height outside 1..240 becomes 224.
void host_frame_size_policy(int *width, int *height, bool widescreen);

// The picture's destination in an output of out_width x out_height: the
// whole output with `ignore_aspect` or a non-positive size; else the picture
// at the display aspect (0 "4:3", 1 "8:7", 2 "1:1"; others count as 0),
// scaled to fit, a gap of at most one source pixel's worth closed by
// stretching, any wider gap centred.
HostRect host_letterbox_rect(int width, int height, int out_width, int out_height,
                             int display_aspect, bool ignore_aspect);

// The largest whole window scale for an unscaled window of unscaled_width x
// unscaled_height on a display whose usable area is bounds (x, y, w, h),
// with window borders (top, left, bottom, right); 10 without bounds.
int host_max_window_scale(int unscaled_width, int unscaled_height, const int *bounds,
                          const int *borders);
// A window of *width x *height fitted to a display whose usable area is
// bounds (x, y, w, h) with window borders (top, left, bottom, right), or,
// without bounds, to the largest window the video system takes: a size that
// fits inside the usable area within its borders is kept, a larger one is
// made smaller at its own aspect until it does (at least 1 x 1). True when
// the size was changed.
bool host_fit_window_size(int *width, int *height, const int *bounds, const int *borders);
// The new scale after `delta`: at most `max_scale`, at least 1.
int host_next_window_scale(int current, int delta, int max_scale);
// A window edge at `position` of `size` held inside [origin, origin + span)
// with `before` and `after` border pixels.
int host_clamp_window_edge(int position, int size, int origin, int span, int before, int after);

enum HostHitRegion {
    kHostHitNormal,
    kHostHitDraggable,
    kHostHitTopLeft,
    kHostHitTopRight,
    kHostHitBottomLeft,
    kHostHitBottomRight,
    kHostHitTop,
    kHostHitBottom,
    kHostHitLeft,
    kHostHitRight,
};

// Normal in fullscreen, draggable anywhere with Ctrl held, else a 20-pixel
// resize band along each edge (corners where two meet).
HostHitRegion host_hit_test_region(int width, int height, int x, int y, bool ctrl, bool fullscreen);
