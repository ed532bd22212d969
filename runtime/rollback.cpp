// Rollback residue, rollback buffers and netplay snapshots (see rollback.h).
#include "runtime/rollback.h"

#include "console/apu.h"
#include "console/dma.h"
#include "console/dsp.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "runtime/apu_sync.h"
#include "runtime/audio_lock.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dram_refresh.h"
#include "runtime/interp_bridge.h"
#include "runtime/le_bytes.h"
#include "runtime/register_io.h"
#include "runtime/state_snapshot.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Residue offsets.
enum : size_t {
    kOffVersion = 4,
    kOffCpu = kRtlRbResidueCpuOffset,
    kOffPortSchedule = 64,
    kPortScheduleField = 16440,
    kOffMasterClock = 16504,
    kOffPaceEstimate = 16512,
    kOffLastSyncCycles = 16520,
    kOffLastSyncMaster = 16528,
    kOffFrameStartMaster = 16536,
    kOffMainCpuEstimate = 16544,
    kOffFrameCounter = 16552,
    kOffFrameTimeValid = 16556,
    kOffBridge = 16560,
    kOffMemsel = 17584,
    kOffLastHdmaen = 17585,
    kOffApuDriving = 17586,
    kOffRefreshPhase = 17592,
    kOffRefreshCharged = 17600,
    kOffHdmaPendingInit = 17608,
    kOffPpu = 17616,
    kOffTimeline = kRtlRbResidueTimelineOffset,
};
static_assert(kOffPortSchedule + (size_t)kApuPortSchedSize <= kOffMasterClock,
              "port schedule fits");
static_assert(kOffBridge + (size_t)kInterpBridgeRbStateBytes <= kOffMemsel, "bridge block fits");
static_assert(kOffPpu + (size_t)kPpuRbResidueBytes == kOffTimeline, "PPU residue fits");
static_assert(kOffTimeline + (size_t)kRtlRbResidueTimelineBytes == (size_t)kRtlRbResidueBytes,
              "residue size");
static_assert((int)kDspRingSnapshotSize == (int)kRtlBlankRingBytes,
              "the blank ring is a ring image");

const uint8_t kResidueMagic[4] = {'R', 'B', 'R', 'S'};

// The CPU record in its 56-byte layout: the 24 register bytes, the work-RAM
// pointer's word (zero here), the cycle count and the two clocks.
void put_cpu(uint8_t *at, const CpuState *cpu) {
    le_put32(at + 0, (uint32_t)cpu->A | (uint32_t)cpu->X << 16);
    le_put32(at + 4, (uint32_t)cpu->Y | (uint32_t)cpu->S << 16);
    le_put32(at + 8, (uint32_t)cpu->D | (uint32_t)cpu->DB << 16 | (uint32_t)cpu->PB << 24);
    const uint8_t bytes[12] = {cpu->call_frame, cpu->P, cpu->m, cpu->x, cpu->e,     cpu->N,
                               cpu->V,          cpu->Z, cpu->C, cpu->I, cpu->Dflag, cpu->open_bus};
    memcpy(at + 12, bytes, sizeof(bytes));
    le_put64(at + 24, 0);
    le_put64(at + 32, cpu->cycles);
    le_put64(at + 40, cpu->master_clock);
    le_put64(at + 48, cpu->coproc_clock);
}

void get_cpu(const uint8_t *at, CpuState *cpu) {
    cpu->A = (uint16_t)le_get32(at + 0);
    cpu->X = (uint16_t)(le_get32(at + 0) >> 16);
    cpu->Y = (uint16_t)le_get32(at + 4);
    cpu->S = (uint16_t)(le_get32(at + 4) >> 16);
    cpu->D = (uint16_t)le_get32(at + 8);
    cpu->DB = at[10];
    cpu->PB = at[11];
    uint8_t *bytes[12] = {&cpu->call_frame, &cpu->P, &cpu->m, &cpu->x, &cpu->e,     &cpu->N,
                          &cpu->V,          &cpu->Z, &cpu->C, &cpu->I, &cpu->Dflag, &cpu->open_bus};
    for (int i = 0; i < 12; i++) *bytes[i] = at[12 + i];
    cpu->cycles = le_get64(at + 32);
    cpu->master_clock = le_get64(at + 40);
    cpu->coproc_clock = le_get64(at + 48);
}

Dsp *output_dsp(void) {
    return g_snes && g_snes->apu ? g_snes->apu->dsp : nullptr;
}

const RtlGameInfo *game(void) {
    return g_rtl_game_info;
}

// The live machine's rollback image, kept while a load runs so that a
// refused step can put it back; allocated once at the bound's size (again
// only when the bound grows).
uint8_t *s_live_image;
size_t s_live_image_size;

uint8_t s_residue[kRtlRbResidueBytes];
uint8_t s_ring_copy[kDspRingSnapshotSize];
uint8_t s_blank_ring_saved[kDspRingSnapshotSize];
const uint8_t kBlankRing[kDspRingSnapshotSize] = {};

bool reserve_live_image(void) {
    size_t bound = RtlRollbackSnapshotBound();
    if (s_live_image && s_live_image_size >= bound) return true;
    uint8_t *image = (uint8_t *)realloc(s_live_image, bound);
    if (!image) return false;
    s_live_image = image;
    s_live_image_size = bound;
    return true;
}

// Loads the three parts of a rollback buffer whose trailer was checked: the
// output ring stays as it is and the state generation does not move. False
// when the snapshot or the execution block is refused; `snapshot_loaded`
// then says whether the machine was changed.
bool load_parts(const uint8_t *bytes, size_t n, size_t e, const uint8_t *residue,
                bool *snapshot_loaded) {
    Dsp *dsp = output_dsp();
    uint64_t generation = RtlStateGeneration();
    RtlApuLock();
    dsp_output_ring_save(dsp, s_ring_copy);
    RtlApuUnlock();
    bool ok = RtlLoadSnapshotFromMemory(bytes, n) == 1;
    rtl_state_generation_put_back(generation);
    *snapshot_loaded = ok;
    if (ok && e) ok = game() && game()->exec_state_load && game()->exec_state_load(bytes + n, e);
    RtlApuLock();
    dsp_output_ring_restore(dsp, s_ring_copy);
    if (ok) rtl_rb_residue_apply(residue);
    RtlApuUnlock();
    return ok;
}

// Runs `save` with the output ring blanked: the ring is saved and emptied
// to its zero image, and put back afterwards, all under one hold of the
// audio lock so that the audio thread never sees the blank ring.
template <typename Save>
auto with_blank_ring(Save save) -> decltype(save()) {
    Dsp *dsp = output_dsp();
    if (!dsp) return 0;
    RtlApuLock();
    dsp_output_ring_save(dsp, s_blank_ring_saved);
    dsp_output_ring_restore(dsp, kBlankRing);
    auto result = save();
    dsp_output_ring_restore(dsp, s_blank_ring_saved);
    RtlApuUnlock();
    return result;
}

} // namespace

void rtl_rb_residue_capture(uint8_t *residue) {
    memset(residue, 0, kRtlRbResidueBytes);
    memcpy(residue, kResidueMagic, sizeof(kResidueMagic));
    le_put32(residue + kOffVersion, kRtlRbResidueVersion);
    put_cpu(residue + kOffCpu, &g_cpu);
    if (g_snes && g_snes->apu) apu_port_sched_save(g_snes->apu, residue + kOffPortSchedule);
    le_put64(residue + kOffMasterClock, g_snes ? g_snes->masterClock : 0);
    le_put64(residue + kOffPaceEstimate, g_apu_pace_cycles_estimate);
    le_put64(residue + kOffLastSyncCycles, g_apu_last_sync_cycles);
    le_put64(residue + kOffLastSyncMaster, g_apu_last_sync_master);
    uint64_t frame_start = 0;
    bool frame_time_valid = false;
    rtl_apu_snapshot_pacing(&frame_start, &frame_time_valid);
    le_put64(residue + kOffFrameStartMaster, frame_start);
    le_put64(residue + kOffMainCpuEstimate, g_main_cpu_cycles_estimate);
    le_put32(residue + kOffFrameCounter, snes_frame_counter);
    residue[kOffFrameTimeValid] = frame_time_valid ? 1 : 0;
    interp_bridge_rb_state_save(residue + kOffBridge);
    residue[kOffMemsel] = g_memsel;
    residue[kOffLastHdmaen] = g_quarnel_last_hdmaen;
    residue[kOffApuDriving] = g_interp_apu_driving ? 1 : 0;
    le_put64(residue + kOffRefreshPhase, s_refresh_phase);
    le_put64(residue + kOffRefreshCharged, g_refresh_charged_upto);
    if (g_snes && g_snes->dma)
        residue[kOffHdmaPendingInit] = dma_hdma_pending_init_get(g_snes->dma);
    if (g_snes && g_snes->ppu) ppu_rb_residue_get(g_snes->ppu, residue + kOffPpu);
    const uint64_t *timeline = rtl_apu_frame_clock_words();
    for (int i = 0; i < 4; i++) le_put64(residue + kOffTimeline + 8 * i, timeline[i]);
}

void rtl_rb_residue_apply(const uint8_t *residue) {
    if (!residue || memcmp(residue, kResidueMagic, sizeof(kResidueMagic)) != 0) return;
    get_cpu(residue + kOffCpu, &g_cpu);
    if (g_snes && g_snes->apu) apu_port_sched_restore(g_snes->apu, residue + kOffPortSchedule);
    if (g_snes) g_snes->masterClock = le_get64(residue + kOffMasterClock);
    g_apu_pace_cycles_estimate = le_get64(residue + kOffPaceEstimate);
    g_apu_last_sync_cycles = le_get64(residue + kOffLastSyncCycles);
    g_apu_last_sync_master = le_get64(residue + kOffLastSyncMaster);
    rtl_apu_restore_pacing(le_get64(residue + kOffFrameStartMaster),
                           residue[kOffFrameTimeValid] != 0);
    g_main_cpu_cycles_estimate = le_get64(residue + kOffMainCpuEstimate);
    snes_frame_counter = le_get32(residue + kOffFrameCounter);
    interp_bridge_rb_state_load(residue + kOffBridge);
    g_memsel = residue[kOffMemsel];
    g_quarnel_last_hdmaen = residue[kOffLastHdmaen];
    g_interp_apu_driving = residue[kOffApuDriving] != 0;
    s_refresh_phase = le_get64(residue + kOffRefreshPhase);
    g_refresh_charged_upto = le_get64(residue + kOffRefreshCharged);
    if (g_snes && g_snes->dma) dma_hdma_pending_init_set(g_snes->dma, residue[kOffHdmaPendingInit]);
    if (g_snes && g_snes->ppu) ppu_rb_residue_set(g_snes->ppu, residue + kOffPpu);
    uint64_t *timeline = rtl_apu_frame_clock_words();
    for (int i = 0; i < 4; i++) timeline[i] = le_get64(residue + kOffTimeline + 8 * i);
}

size_t RtlRollbackSnapshotBound(void) {
    size_t bound = kRtlRollbackFixedBound;
    if (game() && game()->exec_state_bound) bound += game()->exec_state_bound();
    return bound;
}

size_t RtlRollbackSaveToMemory(void *buffer, size_t capacity) {
    if (!buffer || !g_snes) return 0;
    uint8_t *bytes = (uint8_t *)buffer;
    size_t n = RtlSaveSnapshotToMemory(buffer, capacity);
    if (!n || capacity < n || capacity - n < kRtlRollbackTrailerBytes) return 0;
    size_t room = capacity - n - kRtlRollbackTrailerBytes;
    size_t e = 0;
    if (game() && game()->exec_state_save) {
        e = game()->exec_state_save(bytes + n, room);
        if (!e || e > room || e > UINT32_MAX) return 0;
    }
    le_put32(bytes + n + e, (uint32_t)e);
    RtlApuLock();
    rtl_rb_residue_capture(s_residue);
    RtlApuUnlock();
    memcpy(bytes + n + e + 4, s_residue, sizeof(s_residue));
    return n + e + kRtlRollbackTrailerBytes;
}

int RtlRollbackLoadFromMemory(const void *buffer, size_t length) {
    if (!buffer || !g_snes || length <= kRtlRollbackTrailerBytes) return 0;
    const uint8_t *bytes = (const uint8_t *)buffer;
    const uint8_t *residue = bytes + length - kRtlRbResidueBytes;
    if (memcmp(residue, kResidueMagic, sizeof(kResidueMagic)) != 0 ||
        le_get32(residue + kOffVersion) != kRtlRbResidueVersion)
        return 0;
    size_t e = le_get32(residue - 4);
    if (e > length - kRtlRollbackTrailerBytes) return 0;
    size_t n = length - kRtlRollbackTrailerBytes - e;
    // Without room for the live image nothing is touched.
    if (!reserve_live_image()) return 0;
    size_t live = RtlRollbackSaveToMemory(s_live_image, s_live_image_size);
    if (!live) return 0;
    bool snapshot_loaded = false;
    if (load_parts(bytes, n, e, residue, &snapshot_loaded)) return 1;
    if (snapshot_loaded) {
        // Put the machine back from its own image, which loads.
        const uint8_t *image_residue = s_live_image + live - kRtlRbResidueBytes;
        size_t image_e = le_get32(image_residue - 4);
        size_t image_n = live - kRtlRollbackTrailerBytes - image_e;
        bool ignored;
        load_parts(s_live_image, image_n, image_e, image_residue, &ignored);
    }
    return 0;
}

size_t RtlNetplaySnapshotToMemory(void *buffer, size_t capacity) {
    if (!buffer || !g_snes) return 0;
    return with_blank_ring([&] { return RtlRollbackSaveToMemory(buffer, capacity); });
}

size_t RtlNetplaySnapshotHashedBytes(size_t length) {
    return length > kRtlRbResidueBytes ? length - kRtlRbResidueBytes : 0;
}

int RtlSaveSnapshotRingBlanked(const char *path) {
    if (!g_snes) return 0;
    return with_blank_ring([&] { return RtlSaveSnapshot(path); });
}

uint32_t RtlAudioProducerCursor(void) {
    RtlApuLock();
    uint32_t counter = dsp_output_ring_write(output_dsp());
    RtlApuUnlock();
    return counter;
}

void RtlAudioRewindProducer(uint32_t counter) {
    RtlApuLock();
    dsp_output_ring_set_write(output_dsp(), counter);
    RtlApuUnlock();
}
