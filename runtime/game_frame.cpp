// The game's frame functions on the interpreter floor: see game_frame.h.
//
// Time: the deadline of a frame is the start of line 225 on the console's
// beam. The main code runs in slices of the interpreter bridge up to that
// deadline; between slices this module delivers IRQs and, while the CPU
// idles (halted in WAI or stopped as quiescent), moves the CPU's clock to
// the next timer IRQ point or by one line at most, time that DRAM refresh
// never charges. What is left of the frame after the slices is run on the
// console alone.
//
// The IRQ line is the console's timer IRQ flag or a coprocessor asking for
// an interrupt (SuperFX, Cx4, SA-1, each only when the cartridge has it).
#include "runtime/game_frame.h"

#include "console/cart.h"
#include "console/dma.h"
#include "console/ppu.h"
#include "console/ppu_raster.h"
#include "console/ppu_render.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/register_io.h"
#include "runtime/state_stream.h"

#include <string.h>

namespace {

const uint16_t kResetVector = 0xFFFC;
const uint16_t kNmiVector = 0xFFEA; // native
const uint16_t kIrqVector = 0xFFEE; // native
const uint32_t kIdleStepCap = kSnesClocksPerLine - 1;
const uint32_t kLastAddress24 = 0xFFFFFF;
const uint8_t kStatusDecimal = 0x08;
const uint8_t kStatusIrqDisable = 0x04;

uint32_t s_resume_pc; // 0: not started, the next frame starts at the reset vector
bool s_wai_halted;
bool s_scanout_valid;
uint16_t s_scanout_oam[kPpuOamWords];
uint8_t s_scanout_high_oam[kPpuHighOamBytes];
uint16_t s_scanout_cgram[kPpuCgramWords];

// The live memories set aside while the draw step shows the latched ones.
uint16_t s_live_oam[kPpuOamWords];
uint8_t s_live_high_oam[kPpuHighOamBytes];
uint16_t s_live_cgram[kPpuCgramWords];

// ---------------------------------------------------------------------------
// The machine as the frame function sees it

uint16_t read_vector(uint16_t address) {
    uint8_t low = snes_read(g_snes, address);
    uint8_t high = snes_read(g_snes, (uint32_t)address + 1);
    return (uint16_t)(high << 8 | low);
}

uint64_t frame_deadline(void) {
    uint32_t until = snes_master_clocks_until_line(g_snes, kSnesVblankLine);
    return g_snes->masterClock + (until ? until : (uint32_t)kSnesClocksPerField);
}

// One slice of the bridge's slice protocol, entered at `entry`.
void run_on_interpreter(uint32_t entry, uint64_t deadline) {
    interp_bridge_set_master_deadline(deadline);
    interp_bridge_run_until_quiescent(&g_cpu, entry);
    interp_bridge_set_master_deadline(0);
    uint32_t resume = interp_bridge_lle_resume_pc();
    if (resume) s_resume_pc = resume;
    if (interp_bridge_lle_took_wai()) s_wai_halted = true;
}

// ---------------------------------------------------------------------------
// Interrupt frames

// A push as the interpreter makes it: in emulation mode S stays in page 1.
void push_stack_byte(uint8_t value) {
    cpu_write8(&g_cpu, 0, g_cpu.S, value);
    g_cpu.S--;
    if (g_cpu.e) g_cpu.S = (uint16_t)(0x0100 | (g_cpu.S & 0xFF));
}

// ---------------------------------------------------------------------------
// The frame

void start_at_reset_vector(void) {
    s_resume_pc = read_vector(kResetVector);
    snes_set_hdma_beam_enabled(g_snes, false);
    snes_set_raster_irq_beam_enabled(true);
    ppu_rasterBegin(g_ppu);
}

void start_later_frame(uint64_t deadline) {
    ppu_checkOverscan(g_ppu);
    ppu_handleVblank(g_ppu);
    snes_set_hdma_beam_enabled(g_snes, false);
    snes_set_raster_irq_beam_enabled(true);
    ppu_rasterBegin(g_ppu);
    if (!g_snes->nmiEnabled) return;
    g_snes->inNmi = 1;
    s_wai_halted = false;
    run_interrupt(kNmiVector, deadline);
    g_snes->inNmi = 0;
}

// False when the frame has reached its deadline and the IRQ must wait.
bool deliver_irq(uint64_t deadline) {
    if (g_cpu.master_clock >= deadline) return false;
    s_wai_halted = false;
    run_interrupt(kIrqVector, deadline);
    return true;
}

// How far an idle CPU moves: to one clock past the next timer IRQ point, at
// most one line. A point at the beam itself counts (a line-long step may
// end exactly on the point, where the beam has not fired it yet: the next
// step must be the one clock that fires it, not another line).
uint64_t idle_step(void) {
    uint64_t until_irq;
    if (g_snes->irqFlag || !snes_next_irq_master(g_snes, 0, &until_irq)) return kSnesClocksPerLine;
    return (until_irq < kIdleStepCap ? until_irq : kIdleStepCap) + 1;
}

// When no CPU time passed, the idle CPU's clock moves on (idle_step), never
// past the deadline; refresh is not charged for it. Then the console and
// the coprocessors catch up.
void idle_and_sync(uint64_t deadline) {
    if (g_snes->masterClock >= g_cpu.master_clock && g_cpu.master_clock < deadline) {
        uint64_t target = g_cpu.master_clock + idle_step();
        g_cpu.master_clock = target < deadline ? target : deadline;
        snes_refresh_exempt();
    }
    interp_bridge_sync_machine_to_cpu(&g_cpu);
}

void run_main_code_slices(uint64_t deadline) {
    for (int i = 0; i < kGameSliceIterations && g_cpu.master_clock < deadline; i++) {
        if (s_wai_halted) {
            if (!snes_irq_line_up(g_snes)) {
                idle_and_sync(deadline);
                continue;
            }
            s_wai_halted = false; // WAI ends whether or not I is set
        }
        if (!g_cpu.I && snes_irq_line_up(g_snes)) {
            if (!deliver_irq(deadline)) break;
            continue;
        }
        run_on_interpreter(s_resume_pc, deadline);
        if (g_cpu.master_clock >= deadline) break;
        if (!g_cpu.I && snes_irq_line_up(g_snes)) {
            if (!deliver_irq(deadline)) break;
            continue;
        }
        idle_and_sync(deadline);
    }
    if (g_cpu.master_clock < deadline) { // every iteration used up
        g_cpu.master_clock = deadline;
        snes_refresh_exempt();
        interp_bridge_sync_machine_to_cpu(&g_cpu);
    }
}

void finish_frame_on_console(uint64_t deadline) {
    for (int i = 0; i < kGameFinishAdvances && g_snes->masterClock < deadline; i++) {
        uint64_t gap = deadline - g_snes->masterClock;
        uint64_t before = g_snes->masterClock;
        snes_advance_master_cycles(g_snes, gap > UINT32_MAX ? UINT32_MAX : (uint32_t)gap);
        if (g_snes->masterClock == before) break;
    }
    cart_sync_coprocessors(g_snes->cart, g_cpu.master_clock);
}

// ---------------------------------------------------------------------------
// The draw step

void show_latched_memories(void) {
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

void start_hdma_met_by_replay(void) {
    uint8_t enable;
    if (ppu_rasterTakeHdmaen(&enable)) dma_startDma(g_dma, enable, true);
}

// ---------------------------------------------------------------------------
// State blocks

void stream_latches(RtlStateStream *stream, uint16_t *oam, uint8_t *high_oam, uint16_t *cgram) {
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
    uint32_t wai_halted;
    uint32_t scanout_valid;
    uint16_t oam[kPpuOamWords];
    uint8_t high_oam[kPpuHighOamBytes];
    uint16_t cgram[kPpuCgramWords];
};

void commit_fields(const GameStateFields &fields) {
    s_resume_pc = fields.resume_pc;
    s_wai_halted = fields.wai_halted != 0;
    s_scanout_valid = fields.scanout_valid != 0;
    memcpy(s_scanout_oam, fields.oam, sizeof(s_scanout_oam));
    memcpy(s_scanout_high_oam, fields.high_oam, sizeof(s_scanout_high_oam));
    memcpy(s_scanout_cgram, fields.cgram, sizeof(s_scanout_cgram));
}

void current_fields(GameStateFields *fields) {
    fields->resume_pc = s_resume_pc;
    fields->wai_halted = s_wai_halted;
    fields->scanout_valid = s_scanout_valid;
    memcpy(fields->oam, s_scanout_oam, sizeof(fields->oam));
    memcpy(fields->high_oam, s_scanout_high_oam, sizeof(fields->high_oam));
    memcpy(fields->cgram, s_scanout_cgram, sizeof(fields->cgram));
}

// The execution-state block: resume PC (4), WAI (1), latch valid (1), latches.
void stream_exec_fields(RtlStateStream *stream, GameStateFields *fields) {
    uint8_t wai = fields->wai_halted != 0, valid = fields->scanout_valid != 0;
    rtl_stream_u32(stream, &fields->resume_pc);
    rtl_stream_u8(stream, &wai);
    rtl_stream_u8(stream, &valid);
    stream_latches(stream, fields->oam, fields->high_oam, fields->cgram);
    fields->wai_halted = wai;
    fields->scanout_valid = valid;
}

bool header_is_acceptable(uint32_t magic, uint32_t version, uint32_t resume_pc, uint32_t wai) {
    return magic == kGameStateMagic && (version == 1 || version == 2) &&
           resume_pc <= kLastAddress24 && wai <= 1;
}

} // namespace

void GameRunOneFrame(void) {
    snes_set_beam_line_hook(capture_scanout);
    s_scanout_valid = false;
    uint64_t deadline = frame_deadline();
    if (s_resume_pc == 0)
        start_at_reset_vector();
    else
        start_later_frame(deadline);
    run_main_code_slices(deadline);
    finish_frame_on_console(deadline);
}

void run_interrupt(uint16_t vector, uint64_t deadline) {
    uint8_t status = cpu_packed_status(&g_cpu);
    push_stack_byte((uint8_t)(s_resume_pc >> 16));
    push_stack_byte((uint8_t)(s_resume_pc >> 8));
    push_stack_byte((uint8_t)s_resume_pc);
    push_stack_byte(status);
    g_cpu.P = (uint8_t)((status & ~kStatusDecimal) | kStatusIrqDisable);
    g_cpu.Dflag = 0;
    g_cpu.I = 1;
    run_on_interpreter(read_vector(vector), deadline);
}

void capture_scanout(Snes *snes, int line) {
    if (snes != g_snes || line != 0) return;
    s_scanout_valid = true;
    memcpy(s_scanout_oam, snes->ppu->oam, sizeof(s_scanout_oam));
    memcpy(s_scanout_high_oam, snes->ppu->high_oam, sizeof(s_scanout_high_oam));
    memcpy(s_scanout_cgram, snes->ppu->cgram, sizeof(s_scanout_cgram));
}

void GameDrawPpuFrame(void) {
    bool latched = s_scanout_valid && !g_ppu_scanout_latch_bypass;
    if (latched) show_latched_memories();
    snes_set_hdma_beam_enabled(g_snes, false);
    ppu_rasterRenderBegin(g_ppu);
    ppu_rasterApplyLine(g_ppu, 0);
    start_hdma_met_by_replay();
    dma_initHdma(g_dma);
    dma_doHdma(g_dma);
    start_hdma_met_by_replay();
    ppu_runLine(g_ppu, 0);
    ppu_runLine(g_ppu, 1);
    dma_doHdma(g_dma);
    for (int line = 2; line <= kSnesLastVisibleLine; line++) {
        ppu_rasterApplyLine(g_ppu, line - 1);
        start_hdma_met_by_replay();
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
    rtl_stream_u32(stream, &magic);
    rtl_stream_u32(stream, &version);
    rtl_stream_u32(stream, &fields.resume_pc);
    rtl_stream_u32(stream, &fields.wai_halted);
    rtl_stream_u32(stream, &fields.scanout_valid);
    stream_latches(stream, fields.oam, fields.high_oam, fields.cgram);
}

void GameStateLoad(RtlStateStream *stream, uint32_t) {
    uint32_t magic = 0, version = 0;
    GameStateFields fields = {};
    rtl_stream_u32(stream, &magic);
    rtl_stream_u32(stream, &version);
    rtl_stream_u32(stream, &fields.resume_pc);
    rtl_stream_u32(stream, &fields.wai_halted);
    if (RtlStateStreamFailed(stream) ||
        !header_is_acceptable(magic, version, fields.resume_pc, fields.wai_halted)) {
        RtlStateStreamFail(stream);
        return;
    }
    if (version == 2) {
        rtl_stream_u32(stream, &fields.scanout_valid);
        stream_latches(stream, fields.oam, fields.high_oam, fields.cgram);
        if (RtlStateStreamFailed(stream) || fields.scanout_valid > 1) {
            RtlStateStreamFail(stream);
            return;
        }
    }
    commit_fields(fields);
}

void GameSessionReset(void) {
    s_resume_pc = 0;
    s_wai_halted = false;
    s_scanout_valid = false;
    clear_latches();
}

size_t GameExecStateBound(void) {
    return kGameExecStateBytes;
}

size_t GameExecStateSave(void *destination, size_t capacity) {
    if (capacity < kGameExecStateBytes) return 0;
    GameStateFields fields;
    current_fields(&fields);
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, destination, kGameExecStateBytes, true);
    stream_exec_fields(&stream, &fields);
    return kGameExecStateBytes;
}

bool GameExecStateLoad(const void *source, size_t length) {
    if (length < kGameExecStateBytes) return false;
    GameStateFields fields = {};
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, (void *)source, kGameExecStateBytes, false);
    stream_exec_fields(&stream, &fields);
    if (RtlStateStreamFailed(&stream)) return false;
    commit_fields(fields);
    return true;
}
