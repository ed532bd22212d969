// Watches the audio path without changing it: the recording hooks that the
// APU, the S-DSP and the runtime's APU sync call.
//
// This is the least form of the audio trace: it keeps the beam probe it is
// given and records nothing; the statistics, rings and WAV dump come with the
// full trace module.
#pragma once

#include <stdint.h>

// Fills the beam line and h position of the moment of a port event.
typedef int AudioTraceBeamProbe(int *line_out, int *h_out);

void audio_trace_set_producer(int producer);
void audio_trace_set_beam_probe(AudioTraceBeamProbe *probe);
void audio_trace_on_guest_sync(int at_frame_boundary, uint64_t cycles);
void audio_trace_on_cpu_port_write(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_apply(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_read(uint8_t port, uint8_t value);
// The sound CPU's side of the ports: its reads of $F4-$F7 and its writes.
void audio_trace_on_spc_port_read(uint8_t port, uint8_t value);
void audio_trace_on_spc_port_write(uint8_t port, uint8_t value);
