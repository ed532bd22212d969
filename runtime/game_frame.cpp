// The game's frame functions on the interpreter floor: see game_frame.h.
//
// The frame itself (slices up to line 225, IRQ delivery, the idle step) is
// the shared machinery of frame_slices.h; this module adds the scan-out
// latch, the game's interrupt entry, the draw step and the state blocks.
#include "runtime/game_frame.h"

#include "console/dma.h"
#include "console/ppu.h"
#include "console/ppu_raster.h"
#include "console/ppu_render.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_slices.h"
#include "runtime/state_stream.h"

#include <string.h>

namespace {

// Upper bound for a resume PC read from a state block; any larger value fails the load.
const uint32_t kLastAddress24 = 0xFFFFFF;

FrameTask s_task; // the main code: resume PC (0: not started) and WAI halt
bool s_scanout_valid;
uint16_t s_scanout_oam[kPpuOamWords];
uint8_t s_scanout_high_oam[kPpuHighOamBytes];
uint16_t s_scanout_cgram[kPpuCgramWords];

// The live memories set aside while the draw step shows the latched ones.
uint16_t s_live_oam[kPpuOamWords];
uint8_t s_live_high_oam[kPpuHighOamBytes];
uint16_t s_live_cgram[kPpuCgramWords];

// The game's interrupt entry: the interrupt frame, I set and D clear, then a
// quiescent run from the handler on past its RTI into the main code.
void enter_interrupt(FrameTask *task, uint16_t vector, uint64_t deadline) {
    frame_enter_handler_status(frame_push_interrupt_frame(task->resume_pc));
    // Unlike frame_run_handler, this run goes past the handler's RTI into the main code, so the
    // task's resume PC and WAI flag come from wherever that run stops.
    frame_run_slice(task, frame_read_vector(vector), deadline);
}

// ---------------------------------------------------------------------------
// The draw step

void show_latched_memories(void) {
    // The live memories are saved before being overwritten; restore_live_memories must follow the
    // draw, or the main code would resume with the frame-start sprites and colours.
    memcpy(s_live_oam, g_ppu->oam, sizeof(s_live_oam));
    memcpy(s_live_high_oam, g_ppu->high_oam, sizeof(s_live_high_oam));
    memcpy(s_live_cgram, g_ppu->cgram, sizeof(s_live_cgram));
    memcpy(g_ppu->oam, s_scanout_oam, sizeof(s_scanout_oam));
    memcpy(g_ppu->high_oam, s_scanout_high_oam, sizeof(s_scanout_high_oam));
    memcpy(g_ppu->cgram, s_scanout_cgram, sizeof(s_scanout_cgram));
}

void restore_live_memories(void) {
    memcpy(g_ppu->oam, s_live_oam, sizeof(s_live_oam));
    memcpy(g_ppu->high_oam, s_live_high_oam, sizeof(s_live_high_oam));
    memcpy(g_ppu->cgram, s_live_cgram, sizeof(s_live_cgram));
}

// ---------------------------------------------------------------------------
// State blocks

void stream_latches(RtlStateStream *stream, uint16_t *oam, uint8_t *high_oam, uint16_t *cgram) {
    // OAM and CGRAM go word by word, high OAM as raw bytes: 512 + 32 + 512 = 1,056 bytes, by the
    // header's sizes.
    for (int i = 0; i < kPpuOamWords; i++) rtl_stream_u16(stream, &oam[i]);
    rtl_stream_bytes(stream, high_oam, kPpuHighOamBytes);
    for (int i = 0; i < kPpuCgramWords; i++) rtl_stream_u16(stream, &cgram[i]);
}

void clear_latches(void) {
    memset(s_scanout_oam, 0, sizeof(s_scanout_oam));
    memset(s_scanout_high_oam, 0, sizeof(s_scanout_high_oam));
    memset(s_scanout_cgram, 0, sizeof(s_scanout_cgram));
}

// The fields of both blocks, loaded apart from the live state so that a bad
// block changes nothing.
struct GameStateFields {
    uint32_t resume_pc;
    // Four-byte words to match the save block; the execution-state block carries these two as
    // single bytes.
    uint32_t wai_halted;
    uint32_t scanout_valid;
    uint16_t oam[kPpuOamWords];
    uint8_t high_oam[kPpuHighOamBytes];
    uint16_t cgram[kPpuCgramWords];
    bool has_cpu;     // version 3: the registers below are taken over
    CpuState cpu;     // the registers only (not the work-RAM pointer or the clocks)
    uint8_t fast_rom; // g_memsel
};

// Version 3's register tail in stream order; flag bytes must be 0 or 1.
void stream_cpu_registers(RtlStateStream *stream, CpuState *cpu, uint8_t *fast_rom) {
    rtl_stream_u16(stream, &cpu->A);
    rtl_stream_u16(stream, &cpu->X);
    rtl_stream_u16(stream, &cpu->Y);
    rtl_stream_u16(stream, &cpu->S);
    rtl_stream_u16(stream, &cpu->D);
    rtl_stream_u8(stream, &cpu->DB);
    rtl_stream_u8(stream, &cpu->PB);
    rtl_stream_u8(stream, &cpu->P);
    // This order is the stream format; reordering it breaks existing snapshots.
    uint8_t *flags[] = {&cpu->m, &cpu->x, &cpu->e, &cpu->N,    &cpu->V,
                        &cpu->Z, &cpu->C, &cpu->I, &cpu->Dflag};
    for (uint8_t *flag : flags) rtl_stream_u8(stream, flag);
    rtl_stream_u8(stream, &cpu->call_frame);
    rtl_stream_u8(stream, &cpu->open_bus);
    rtl_stream_u8(stream, fast_rom);
    // Loading alone is checked: a flag byte or FastROM byte above 1 fails the stream, and
    // GameStateLoad then returns without committing.
    if (RtlStateStreamSaving(stream)) return;
    for (uint8_t *flag : flags)
        if (*flag > 1) RtlStateStreamFail(stream);
    if (*fast_rom > 1) RtlStateStreamFail(stream);
}

// Field by field rather than whole-struct assignment, so members of g_cpu that are not streamed
// keep their live values.
void commit_cpu_registers(const CpuState &cpu, uint8_t fast_rom) {
    g_cpu.A = cpu.A;
    g_cpu.X = cpu.X;
    g_cpu.Y = cpu.Y;
    g_cpu.S = cpu.S;
    g_cpu.D = cpu.D;
    g_cpu.DB = cpu.DB;
    g_cpu.PB = cpu.PB;
    g_cpu.P = cpu.P;
    g_cpu.m = cpu.m;
    g_cpu.x = cpu.x;
    g_cpu.e = cpu.e;
    g_cpu.N = cpu.N;
    g_cpu.V = cpu.V;
    g_cpu.Z = cpu.Z;
    g_cpu.C = cpu.C;
    g_cpu.I = cpu.I;
    g_cpu.Dflag = cpu.Dflag;
    g_cpu.call_frame = cpu.call_frame;
    g_cpu.open_bus = cpu.open_bus;
    g_memsel = fast_rom;
}

void commit_fields(const GameStateFields &fields) {
    // Called only after every check has passed, so a load changes all of this or nothing; with
    // has_cpu false (versions 1 and 2) the live registers stay as they are.
    s_task.resume_pc = fields.resume_pc;
    s_task.wai_halted = fields.wai_halted != 0;
    s_scanout_valid = fields.scanout_valid != 0;
    memcpy(s_scanout_oam, fields.oam, sizeof(s_scanout_oam));
    memcpy(s_scanout_high_oam, fields.high_oam, sizeof(s_scanout_high_oam));
    memcpy(s_scanout_cgram, fields.cgram, sizeof(s_scanout_cgram));
    if (fields.has_cpu) commit_cpu_registers(fields.cpu, fields.fast_rom);
}

void current_fields(GameStateFields *fields) {
    fields->resume_pc = s_task.resume_pc;
    fields->wai_halted = s_task.wai_halted;
    fields->scanout_valid = s_scanout_valid;
    memcpy(fields->oam, s_scanout_oam, sizeof(fields->oam));
    memcpy(fields->high_oam, s_scanout_high_oam, sizeof(fields->high_oam));
    memcpy(fields->cgram, s_scanout_cgram, sizeof(fields->cgram));
    // Always true when saving, so the save block carries the registers; the execution-state block
    // leaves them out.
    fields->has_cpu = true;
    fields->cpu = g_cpu;
    fields->fast_rom = g_memsel;
}

// The execution-state block: resume PC (4), WAI (1), latch valid (1), latches.
void stream_exec_fields(RtlStateStream *stream, GameStateFields *fields) {
    // Saving writes WAI and latch-valid as 0 or 1; loading reads them back as whatever byte was
    // stored, and commit_fields turns any nonzero value into true.
    uint8_t wai = fields->wai_halted != 0, valid = fields->scanout_valid != 0;
    rtl_stream_u32(stream, &fields->resume_pc);
    rtl_stream_u8(stream, &wai);
    rtl_stream_u8(stream, &valid);
    stream_latches(stream, fields->oam, fields->high_oam, fields->cgram);
    fields->wai_halted = wai;
    fields->scanout_valid = valid;
}

// E.g. version 0 or 4, a resume PC of 0x1000000 or a WAI word of 2 each reject the block.
bool header_is_acceptable(uint32_t magic, uint32_t version, uint32_t resume_pc, uint32_t wai) {
    return magic == kGameStateMagic && version >= 1 && version <= kGameStateVersion &&
           resume_pc <= kLastAddress24 && wai <= 1;
}

} // namespace

void GameRunOneFrame(void) {
    snes_set_beam_line_hook(capture_scanout);
    s_scanout_valid = false;
    frame_run_to_vblank(&s_task, enter_interrupt);
}

void run_interrupt(uint16_t vector, uint64_t deadline) {
    enter_interrupt(&s_task, vector, deadline);
}

void capture_scanout(Snes *snes, int line) {
    // Ignores any other console instance and every line but 0.
    if (snes != g_snes || line != 0) return;
    s_scanout_valid = true;
    memcpy(s_scanout_oam, snes->ppu->oam, sizeof(s_scanout_oam));
    memcpy(s_scanout_high_oam, snes->ppu->high_oam, sizeof(s_scanout_high_oam));
    memcpy(s_scanout_cgram, snes->ppu->cgram, sizeof(s_scanout_cgram));
}

void GameDrawPpuFrame(void) {
    // When the bypass is set or no latch was taken this frame, the live OAM, high OAM and CGRAM
    // are drawn.
    bool latched = s_scanout_valid && !g_ppu_scanout_latch_bypass;
    if (latched) show_latched_memories();
    snes_set_hdma_beam_enabled(g_snes, false);
    ppu_rasterRenderBegin(g_ppu);
    ppu_rasterApplyLine(g_ppu, 0);
    frame_start_hdma_met_by_replay();
    dma_initHdma(g_dma);
    dma_doHdma(g_dma);
    frame_start_hdma_met_by_replay();
    ppu_runLine(g_ppu, 0);
    ppu_runLine(g_ppu, 1);
    dma_doHdma(g_dma);
    for (int line = 2; line <= kSnesLastVisibleLine; line++) {
        ppu_rasterApplyLine(g_ppu, line - 1);
        frame_start_hdma_met_by_replay();
        ppu_runLine(g_ppu, line);
        dma_doHdma(g_dma);
    }
    ppu_rasterRenderEnd(g_ppu);
    if (latched) restore_live_memories();
}

void GameStateSave(RtlStateStream *stream) {
    uint32_t magic = kGameStateMagic, version = kGameStateVersion;
    GameStateFields fields;
    current_fields(&fields);
    // Save order: magic, version, resume PC, WAI, latch-valid, latches, registers (16 + 1,060 + 25
    // = 1,101 bytes).
    rtl_stream_u32(stream, &magic);
    rtl_stream_u32(stream, &version);
    rtl_stream_u32(stream, &fields.resume_pc);
    rtl_stream_u32(stream, &fields.wai_halted);
    rtl_stream_u32(stream, &fields.scanout_valid);
    stream_latches(stream, fields.oam, fields.high_oam, fields.cgram);
    stream_cpu_registers(stream, &fields.cpu, &fields.fast_rom);
}

void GameStateLoad(RtlStateStream *stream, uint32_t) {
    uint32_t magic = 0, version = 0;
    // Zeroed, so a version-1 block commits zero latches and has_cpu false, and a version-2 block
    // has_cpu false.
    GameStateFields fields = {};
    rtl_stream_u32(stream, &magic);
    rtl_stream_u32(stream, &version);
    rtl_stream_u32(stream, &fields.resume_pc);
    rtl_stream_u32(stream, &fields.wai_halted);
    // A bad header fails the stream before anything live is touched.
    if (RtlStateStreamFailed(stream) ||
        !header_is_acceptable(magic, version, fields.resume_pc, fields.wai_halted)) {
        RtlStateStreamFail(stream);
        return;
    }
    if (version >= 2) {
        rtl_stream_u32(stream, &fields.scanout_valid);
        stream_latches(stream, fields.oam, fields.high_oam, fields.cgram);
        // A latch-valid word other than 0 or 1 fails the load.
        if (RtlStateStreamFailed(stream) || fields.scanout_valid > 1) {
            RtlStateStreamFail(stream);
            return;
        }
    }
    if (version >= 3) {
        fields.has_cpu = true;
        stream_cpu_registers(stream, &fields.cpu, &fields.fast_rom);
        // stream_cpu_registers has already failed the stream on a bad flag byte; nothing is
        // committed.
        if (RtlStateStreamFailed(stream)) return;
    }
    commit_fields(fields);
}

void GameSessionReset(void) {
    // Resume PC 0 makes the next frame start at the reset vector; the latches are zeroed as well.
    s_task.resume_pc = 0;
    s_task.wai_halted = false;
    s_scanout_valid = false;
    clear_latches();
}

size_t GameExecStateBound(void) {
    return kGameExecStateBytes;
}

size_t GameExecStateSave(void *destination, size_t capacity) {
    // Returns 0 without writing anything.
    if (capacity < kGameExecStateBytes) return 0;
    GameStateFields fields;
    current_fields(&fields);
    RtlStateStream stream;
    // The stream is bounded to exactly 1,062 bytes: 4 + 1 + 1 + 1,056; capacity beyond that is
    // left untouched.
    RtlStateStreamInitMemory(&stream, destination, kGameExecStateBytes, true);
    stream_exec_fields(&stream, &fields);
    return kGameExecStateBytes;
}

bool GameExecStateLoad(const void *source, size_t length) {
    // A longer source is accepted; only its first 1,062 bytes are read.
    if (length < kGameExecStateBytes) return false;
    GameStateFields fields = {};
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, (void *)source, kGameExecStateBytes, false);
    stream_exec_fields(&stream, &fields);
    // The live state is committed only when the whole block streamed without failure.
    if (RtlStateStreamFailed(&stream)) return false;
    commit_fields(fields);
    return true;
}
