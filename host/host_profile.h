// Profiling of the main loop: nine stages timed while the profile window is
// open (HOST_PROFILE or FRAME_TIMING), with per-stage totals, peaks and
// counts, and with FRAME_TIMING a table of up to 36,000 frame-timing rows
// written as CSV at the end of the loop. Costs nothing while off.
#pragma once

#include <stdint.h>

enum HostStage {
    kStageGuest,
    kStageRasterCapture,
    kStageSurfaceAcquire,
    kStageCompose,
    kStageUploadPresent,
    kStageStateTrace,
    kStageGameHook,
    kStageEventPump,
    kStageDeadlineWait,
    kHostStageCount,
};

enum { kHostFrameTimingRows = 36000 };

// Reads HOST_PROFILE, FRAME_TIMING and HOST_PROFILE_START_FRAME (through
// HostGetenv) and allocates the frame-timing table.
void host_profile_configure(void);
// Whether profiling was asked for, and whether its window is open.
bool host_profile_enabled(void);
bool host_profile_open(void);
// Opens the window once frame `frame` reaches the start frame.
void host_profile_frame(uint32_t frame, double now);
// A stage's start time (0 while the window is closed) and its end.
double host_profile_begin(void);
void host_profile_end(HostStage stage, double start);
// Appends a frame-timing row (FRAME_TIMING only, while rows are left).
void host_profile_note_present(uint32_t frame, double now, double guest_periods);
uint32_t host_profile_row_count(void);
// Writes the frame-timing file, leaves the profile breadcrumbs and frees
// the table.
void host_profile_finish(uint32_t presentations);
