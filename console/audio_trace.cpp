// Least form of the audio trace: the hooks accept their events and record
// nothing.
#include "console/audio_trace.h"

namespace {

AudioTraceBeamProbe *s_beam_probe;

} // namespace

void audio_trace_set_producer(int) {}

void audio_trace_set_beam_probe(AudioTraceBeamProbe *probe) {
    s_beam_probe = probe;
}

void audio_trace_on_guest_sync(int, uint64_t) {}
void audio_trace_on_cpu_port_write(uint8_t, uint8_t) {}
void audio_trace_on_cpu_port_apply(uint8_t, uint8_t) {}
void audio_trace_on_cpu_port_read(uint8_t, uint8_t) {}
void audio_trace_on_spc_port_read(uint8_t, uint8_t) {}
void audio_trace_on_spc_port_write(uint8_t, uint8_t) {}
