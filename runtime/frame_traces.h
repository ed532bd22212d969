// Diagnostic traces written after every frame, each switched on by an
// environment variable naming its output file (read once; a file that cannot
// be opened switches the trace off for the process):
// - QUARNEL_WRAM_TRACE_FILE: the first 8,192 bytes of work RAM;
// - QUARNEL_APURAM_TRACE_FILE: the 64 KiB of APU RAM;
// - QUARNEL_DSPREG_TRACE_FILE: the 128 S-DSP registers;
// as JSON lines, every byte on a trace's first frame and every changed byte
// afterwards; and QUARNEL_DSPOUT: the raw stereo frames the S-DSP produced
// since the previous frame (16-bit left, right).
#pragma once

void rtl_frame_traces_write(void);
