// Main-loop profiling: see host_profile.h.
#include "host/host_profile.h"

#include "host/desktop_host.h"
#include "host/host_report.h"
#include "host/sdl_platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Times the main loop's stages while a profile window is open and, with FRAME_TIMING, keeps one
// row per presented frame. host_profile_configure runs first. host_profile_frame opens the window
// on the first frame at or past the start frame, and the window then stays open. Each begin/end
// pair then adds to its stage's StageRecord. Each present records, as that row's deltas, how much
// each stage total grew since the previous row. host_profile_finish writes and frees the rows,
// then logs one breadcrumb per stage. kStageNames must follow HostStage's order, and all state is
// file-static and unguarded.
const char *const kStageNames[kHostStageCount] = {
    "guest",       "raster-capture", "surface-acquire", "compose",       "upload-present",
    "state-trace", "game-hook",      "event-pump",      "deadline-wait",
};

// One stage's sums since the window opened: total seconds, call count, and the longest single call
// with the frame it fell in.
struct StageRecord {
    double total, largest;
    uint32_t count, largest_frame;
};

struct FrameTimingRow {
    uint32_t frame;
    double time, guest_periods;
    double stage_delta[kHostStageCount];
};

bool s_enabled, s_open;
uint32_t s_start_frame = 1, s_frame, s_first_frame, s_last_frame;
double s_window_start;
StageRecord s_stages[kHostStageCount];
// Totals as of the previous row, so each row holds only time spent since then. They are zero
// before the first row, so that row carries everything since the window opened.
double s_stage_totals_at_last_row[kHostStageCount];
FrameTimingRow *s_rows;
uint32_t s_row_count;
const char *s_timing_path;

bool nonzero_number(const char *text) {
    // strtol with base 0 accepts "1", "0x10" or "010". Text that does not start with a number
    // reads as 0 and leaves this switch off.
    return text && strtol(text, nullptr, 0) != 0;
}

void write_rows(void) {
    FILE *file = fopen(s_timing_path, "w");
    if (!file) {
        host_report_breadcrumb("could not write frame timing file: %s", s_timing_path);
        return;
    }
    fputs("frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,"
          "present_ms,trace_ms,hook_ms,events_ms,wait_ms\n",
          file);
    for (uint32_t i = 0; i < s_row_count; i++) {
        const FrameTimingRow &row = s_rows[i];
        // Times are written relative to the window's opening, and stage deltas in milliseconds: a
        // row 2.5 s in with 0.004 s of guest stage time prints 2.500000000 and 4.000000.
        fprintf(file, "%u,%.9f,%.6f", row.frame, row.time - s_window_start, row.guest_periods);
        for (double delta : row.stage_delta) fprintf(file, ",%.6f", delta * 1000.0);
        fputc('\n', file);
    }
    fclose(file);
}

} // namespace

void host_profile_configure(void) {
    s_timing_path = HostGetenv("FRAME_TIMING");
    // A FRAME_TIMING path turns profiling on by itself; HOST_PROFILE needs a nonzero number.
    s_enabled = s_timing_path || nonzero_number(HostGetenv("HOST_PROFILE"));
    const char *start = HostGetenv("HOST_PROFILE_START_FRAME");
    s_start_frame = start ? (uint32_t)strtoul(start, nullptr, 10) : 1;
    // A start frame of 0, or text that strtoul reads as 0, becomes 1.
    if (s_start_frame == 0) s_start_frame = 1;
    // The table is allocated only once, so a second configure keeps the rows already taken. If
    // calloc fails, s_rows stays null and note_present and finish skip the table.
    if (s_timing_path && !s_rows)
        s_rows = (FrameTimingRow *)calloc(kHostFrameTimingRows, sizeof(FrameTimingRow));
}

bool host_profile_enabled(void) {
    return s_enabled;
}

bool host_profile_open(void) {
    return s_open;
}

void host_profile_frame(uint32_t frame, double now) {
    // The frame is kept even while profiling is off, so host_profile_end can tag a peak with the
    // frame it happened in.
    s_frame = frame;
    if (!s_enabled) return;
    if (!s_open && frame >= s_start_frame) {
        s_open = true;
        s_window_start = now;
        s_first_frame = frame;
    }
    if (s_open) s_last_frame = frame;
}

double host_profile_begin(void) {
    // Returns 0 while the window is closed. host_profile_end ignores its start then, so timing a
    // closed window costs one flag test per call.
    return s_open ? host_sdl_now() : 0;
}

void host_profile_end(HostStage stage, double start) {
    if (!s_open) return;
    double seconds = host_sdl_now() - start;
    StageRecord &record = s_stages[stage];
    record.total += seconds;
    record.count++;
    if (seconds > record.largest) {
        record.largest = seconds;
        record.largest_frame = s_frame;
    }
}

void host_profile_note_present(uint32_t frame, double now, double guest_periods) {
    // Once kHostFrameTimingRows rows are taken, later presents are dropped while the stage totals
    // keep growing. At 60 presents a second the table fills in 600 seconds.
    if (!s_open || !s_rows || s_row_count >= kHostFrameTimingRows) return;
    FrameTimingRow &row = s_rows[s_row_count++];
    row.frame = frame;
    row.time = now;
    row.guest_periods = guest_periods;
    for (int i = 0; i < kHostStageCount; i++) {
        row.stage_delta[i] = s_stages[i].total - s_stage_totals_at_last_row[i];
        s_stage_totals_at_last_row[i] = s_stages[i].total;
    }
}

uint32_t host_profile_row_count(void) {
    return s_row_count;
}

void host_profile_finish(uint32_t presentations) {
    if (s_rows) {
        write_rows();
        free(s_rows);
        s_rows = nullptr;
    }
    // Rows are written even if the window never opened, leaving a file with only its header, but
    // the breadcrumbs need an open window.
    if (!s_open) return;
    host_report_breadcrumb("video profile window: first=%u last=%u seconds=%.6f presentations=%u",
                           s_first_frame, s_last_frame, host_sdl_now() - s_window_start,
                           presentations);
    for (int i = 0; i < kHostStageCount; i++) {
        const StageRecord &record = s_stages[i];
        // A stage never timed reports count 0 and mean 0 instead of dividing by zero.
        double mean = record.count ? record.total / record.count : 0;
        host_report_breadcrumb("video profile: stage=%s count=%u total_ms=%.3f mean_ms=%.3f "
                               "max_ms=%.3f max_frame=%u",
                               kStageNames[i], record.count, record.total * 1000.0, mean * 1000.0,
                               record.largest * 1000.0, record.largest_frame);
    }
}
