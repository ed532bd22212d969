// Bus routing and the system registers $4016 and $4200-$421F: interrupt and
// automatic-joypad enables, the programmable I/O port, the multiplier and
// divider (results available at once), the H/V timers, the DMA and HDMA
// triggers and the status registers.
//
// There is no open-bus emulation here: unmapped reads give 0 (the runtime's
// open-bus read stands in front of this where it matters).
#include "console/snes_bus.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/cart.h"
#include "console/dma.h"
#include "console/joypad.h"
#include "console/msu1.h"
#include "console/ppu.h"
#include "console/ppu_dma_trace.h"
#include "console/ppu_raster.h"
#include "console/ppu_wlog.h"
#include "console/snes.h"
#include "coprocessors/sdd1.h"
#include "mods/mod_runtime.h"
#include "runtime/apu_sync.h"
#include "runtime/audio_lock.h"
#include "runtime/common_rtl.h"
#include "runtime/register_io.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

const uint32_t kPollClocks = 64;
const uint64_t kDmaStartClocks = 12;
const uint64_t kDmaClocksPerByte = 8;
const int kTraceNmitimenLines = 20;
const int kTraceDmaWrites = 30;

int s_reg_trace = -1; // -1 not read yet
int s_trace_nmitimen_lines;
int s_trace_dma_writes;

bool reg_trace_on(void) {
    if (s_reg_trace < 0) {
        const char *value = getenv("QUARNEL_REG_TRACE");
        s_reg_trace = value && value[0] && value[0] != '0';
    }
    return s_reg_trace;
}

bool wram_bank(uint8_t bank) {
    return bank == 0x7E || bank == 0x7F;
}

// Banks $7E/$7F map all 128 KiB; elsewhere only the low 8 KiB mirror.
uint32_t wram_offset(uint32_t address) {
    if (wram_bank((uint8_t)(address >> 16))) return address & 0x1FFFF;
    return address & 0xFFFF;
}

void store_wram(Snes *snes, uint32_t offset, uint8_t value, const char *tag) {
    uint8_t old = snes->ram[offset];
    snes->ram[offset] = value;
    snes_note_wram_write(offset, value, tag, old);
}

// One APU port byte as the main CPU reads it, the APU already brought up to
// the CPU under the audio lock: the port observers may replace it, then the
// audio trace hears it.
uint8_t observed_apu_port(Snes *snes, uint16_t address) {
    uint8_t port = address & 3;
    uint8_t value = rtl_apu_port_observers_read(address, snes->apu->outPorts[port]);
    audio_trace_on_cpu_port_read(port, value);
    return value;
}

uint8_t read_wram_port(Snes *snes) {
    uint8_t value = snes->ram[snes->ramAdr];
    snes->ramAdr = (snes->ramAdr + 1) & 0x1FFFF;
    return value;
}

void write_wram_port(Snes *snes, uint8_t reg, uint8_t value) {
    switch (reg) {
    case 0x80:
        store_wram(snes, snes->ramAdr, value, "wmdata");
        snes->ramAdr = (snes->ramAdr + 1) & 0x1FFFF;
        break;
    case 0x81: snes->ramAdr = (snes->ramAdr & 0x1FF00) | value; break;
    case 0x82: snes->ramAdr = (snes->ramAdr & 0x100FF) | (uint32_t)value << 8; break;
    case 0x83: snes->ramAdr = (snes->ramAdr & 0x0FFFF) | (uint32_t)(value & 1) << 16; break;
    default: break;
    }
}

uint8_t read_hvbjoy(Snes *snes) {
    if (!g_interp_apu_driving) snes_advance_beam_for_poll(snes, kPollClocks);
    bool vblank = snes->inVblank || snes->vPos > kSnesLastVisibleLine;
    return (uint8_t)((snes->autoJoyTimer != 0) | (snes->hPos > 1023) << 6 | vblank << 7);
}

uint8_t read_rdnmi(Snes *snes) {
    uint8_t value = snes->nmiFlag ? 0x82 : (uint8_t)(snes->inNmi << 7 | 2);
    snes->nmiFlag = 0;
    snes->inNmi = 0;
    return value;
}

void write_nmitimen(Snes *snes, uint8_t value) {
    snes->autoJoyRead = value & 1;
    if (!snes->autoJoyRead) snes->autoJoyTimer = 0;
    snes->hIrqEnabled = (value >> 4) & 1;
    snes->vIrqEnabled = (value >> 5) & 1;
    if (reg_trace_on() && s_trace_nmitimen_lines < kTraceNmitimenLines) {
        s_trace_nmitimen_lines++;
        fprintf(stderr, "[CPU_W] $4200=$%02X (NMI=%d IRQ_h=%d IRQ_v=%d AJR=%d)\n", value,
                (value >> 7) & 1, (value >> 4) & 1, (value >> 5) & 1, value & 1);
    }
    snes->nmiEnabled = (value >> 7) & 1;
    if (!snes->hIrqEnabled && !snes->vIrqEnabled) snes->irqFlag = 0;
}

void write_wrio(Snes *snes, uint8_t value) {
    if (snes->ppuLatch && !(value & 0x80)) ppu_read(g_ppu, 0x37);
    snes->ppuLatch = value >> 7;
    joypad_write_iobit(snes, value);
}

void write_divisor(Snes *snes, uint8_t value) {
    if (value) {
        snes->divideResult = snes->divideA / value;
        snes->multiplyResult = snes->divideA % value;
    } else {
        snes->divideResult = 0xFFFF;
        snes->multiplyResult = snes->divideA;
    }
}

void write_vtime_low(Snes *snes, uint8_t value) {
    snes->vTimer = (uint16_t)((snes->vTimer & 0x100) | value);
    if (snes->vIrqEnabled && snes->vPos <= kSnesLastVisibleLine && snes->vTimer < snes->vPos) {
        snes->vTimerBehindCount++;
        snes->vTimerBehindKey = (uint32_t)snes->vPos * 65536u + snes->vTimer;
    }
}

void trace_dma_trigger(const Dma *dma, uint8_t value) {
    if (!value || !reg_trace_on() || s_trace_dma_writes >= kTraceDmaWrites) return;
    s_trace_dma_writes++;
    for (int c = 0; c < kDmaChannelCount; c++) {
        if (!(value & (1 << c))) continue;
        const DmaChannel *ch = &dma->channel[c];
        fprintf(stderr, "[DMA_TRIG] ch%d bAdr=$%02X src=%02X:%04X size=$%04X\n", c, ch->bAdr,
                ch->aBank, ch->aAdr, ch->size);
    }
}

// Master clocks from the beam to the next field's HDMA start (line 0, h 0).
uint32_t clocks_until_field_start(const Snes *snes) {
    return (uint32_t)((kSnesLinesPerField - snes->vPos) * kSnesClocksPerLine - snes->hPos);
}

// Master clocks from the beam to its next HDMA event: the HDMA point of a
// visible line still ahead (h 1024 of lines 0-224; the beam standing on one
// has passed it), else the next field's HDMA start. `line` receives that
// line, or kSnesLinesPerField for the field start.
uint32_t clocks_until_hdma_event(const Snes *snes, int *line) {
    int v = snes->vPos, h = snes->hPos;
    if (v <= kSnesLastVisibleLine && h < kSnesHdmaPosition) {
        *line = v;
        return (uint32_t)(kSnesHdmaPosition - h);
    }
    if (v < kSnesLastVisibleLine) {
        *line = v + 1;
        return (uint32_t)(kSnesClocksPerLine - h + kSnesHdmaPosition);
    }
    *line = kSnesLinesPerField;
    return clocks_until_field_start(snes);
}

// Whether HDMA runs channel c at one of its events, `line` being the visible
// line of that event or kSnesLinesPerField for the next field's start.
// The field start reloads every channel enabled in $420C, whatever its
// table did this field. On a visible line the channel must also still be
// running this field: while the beam runs HDMA the channel's own state
// says so; while the runtime replays HDMA after the frame, that state
// belongs to the last replay, so the table is walked from its start
// instead.
bool hdma_runs_channel_at(Snes *snes, int c, int line) {
    Dma *dma = snes->dma;
    const DmaChannel *ch = &dma->channel[c];
    if (!ch->hdmaActive) return false;
    if (line >= kSnesLinesPerField) return true;
    if (!snes->hdmaNotByBeam) return !ch->terminated || (dma_hdma_pending_init_get(dma) >> c & 1);
    uint32_t lines = dma_hdma_table_lines(dma, c, (uint32_t)line + 1);
    return lines > (uint32_t)line;
}

// A $420B start laid out in time from the beam: 12 clocks, then each
// selected channel in order, 8 clocks of set-up and 8 per byte (a byte
// count of 0 meaning 65,536). HDMA takes priority: a channel still moving
// when HDMA takes it back is ended there, at the beam's next HDMA event
// when HDMA runs the channel then, else at the next field's start when the
// channel is enabled for HDMA (its table ended this field, or the beam is
// past the visible lines). It moves only the bytes that fit before that
// point and takes the time up to it; nothing when earlier channels already
// ran past it. At most one channel moves bytes up to the next field's start.
struct DmaTriggerPlan {
    uint64_t cost;
    uint8_t ended_by_hdma; // bit n: channel n
    int field_cut;         // the channel that moves bytes up to the field start, or -1
    uint64_t to_field;     // the clocks up to the field start, when there is one
    uint32_t bytes[kDmaChannelCount];
};

DmaTriggerPlan plan_dma_trigger(Snes *snes, uint8_t value) {
    const Dma *dma = snes->dma;
    DmaTriggerPlan plan = {kDmaStartClocks, 0, -1, 0, {}};
    int line = 0;
    uint64_t until_event = clocks_until_hdma_event(snes, &line);
    uint64_t until_field = clocks_until_field_start(snes);
    for (int c = 0; c < kDmaChannelCount; c++) {
        if (!(value & (1 << c))) continue;
        uint64_t bytes = dma->channel[c].size ? dma->channel[c].size : 0x10000;
        uint64_t whole = kDmaClocksPerByte * (bytes + 1);
        uint64_t end = plan.cost + whole;
        uint64_t taken_at;
        if (end > until_event && hdma_runs_channel_at(snes, c, line)) {
            taken_at = until_event;
        } else if (end > until_field && hdma_runs_channel_at(snes, c, kSnesLinesPerField)) {
            taken_at = until_field;
        } else {
            plan.cost = end;
            continue;
        }
        uint64_t room = taken_at > plan.cost ? taken_at - plan.cost : 0;
        plan.ended_by_hdma |= (uint8_t)(1 << c);
        plan.bytes[c] = room > kDmaClocksPerByte
                            ? (uint32_t)((room - kDmaClocksPerByte) / kDmaClocksPerByte)
                            : 0;
        plan.cost += room;
        if (taken_at == until_field && plan.bytes[c]) {
            plan.field_cut = c;
            plan.to_field = until_field;
        }
    }
    return plan;
}

// General DMA runs whole inside the register write, after its time has been
// charged; the plan is made first, from the beam and the HDMA state at the
// write. HDMA's set-up at the next field's start reads each table from its
// A address, which a channel cut there has moved on: when the beam runs
// HDMA, the charge stops at the field start with the set-up held back until
// the bytes up to that channel have moved, then charges the rest. The draw
// step's set-up comes after the whole transfer anyway.
void write_mdmaen(Snes *snes, uint8_t value) {
    Dma *dma = snes->dma;
    trace_dma_trigger(dma, value);
    for (int c = 0; c < kDmaChannelCount; c++) {
        if (!(value & (1 << c))) continue;
        const DmaChannel *ch = &dma->channel[c];
        ppudma_record_dma(c, ch->fromB, ch->aBank, ch->aAdr, ch->bAdr, ch->size);
    }
    DmaTriggerPlan plan = plan_dma_trigger(snes, value);
    bool hold = plan.field_cut >= 0 && !snes->hdmaNotByBeam;
    uint64_t first = hold ? plan.to_field : plan.cost;
    if (hold) dma_hold_field_start(dma);
    snes_charge_master_clocks(snes, first);
    dma_startDma(dma, value, false);
    for (int c = 0; c < kDmaChannelCount; c++)
        if (plan.ended_by_hdma & (1 << c)) dma_end_before_hdma(dma, c, plan.bytes[c]);
    if (hold) {
        dma_run_channels_through(dma, plan.field_cut);
        dma_release_field_start(dma);
        if (plan.cost > first) snes_charge_master_clocks(snes, plan.cost - first);
    }
    while (dma_cycle(dma)) {
    }
}

void write_hdmaen(Snes *snes, uint8_t value) {
    g_quarnel_last_hdmaen = value;
    ppu_wlog_note_reg(0x420C, value);
    ppu_rasterRecord(0x420C, snes->vPos, value);
    dma_startDma(snes->dma, value, true);
}

} // namespace

uint8_t snes_read_apu_port(Snes *snes, uint16_t address) {
    RtlApuLock();
    rtl_sync_apu_to_cpu_locked();
    uint8_t value = observed_apu_port(snes, address);
    RtlApuUnlock();
    return value;
}

uint16_t snes_read_apu_port_pair(Snes *snes, uint16_t address) {
    RtlApuLock();
    rtl_sync_apu_to_cpu_locked();
    uint8_t low = observed_apu_port(snes, address);
    uint8_t high = observed_apu_port(snes, (uint16_t)(address + 1));
    RtlApuUnlock();
    return (uint16_t)(high << 8 | low);
}

void snes_write_apu_port(uint16_t address, uint8_t value) {
    if (snes_mod_runtime_filter_apu_write_c(address, value)) return;
    RtlApuWrite(address, value);
}

void snes_write_dma_register(Snes *snes, uint16_t address, uint8_t value) {
    dma_write(snes->dma, address, value);
    Cart *cart = snes->cart;
    if (cart && cart->type == kCartSdd1 && cart->sdd1)
        sdd1_dma_channel_write(cart->sdd1, address, value);
}

SnesBusPart snes_bbus_part(uint8_t reg, bool write) {
    if (reg < 0x40) return kSnesBusPpu;
    if (reg < 0x80) return kSnesBusApuPort;
    if (reg == 0x80 || (write && reg <= 0x83)) return kSnesBusWramPort;
    return kSnesBusNone;
}

bool snes_msu1_answers(uint32_t address) {
    uint16_t a = (uint16_t)address;
    bool system_bank = (address & 0x400000) == 0;
    return system_bank && a >= 0x2000 && a <= 0x2007 && msu1_enabled();
}

SnesBusPart snes_bus_part(uint32_t address, bool write) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t a = (uint16_t)address;
    if (wram_bank(bank)) return kSnesBusWram;
    if (bank & 0x40) return kSnesBusCart;
    if (a < 0x2000) return kSnesBusWram;
    if (a >= 0x2100 && a <= 0x21FF) return snes_bbus_part((uint8_t)a, write);
    if (a == 0x4016 || (a == 0x4017 && !write)) return kSnesBusJoypad;
    if (a >= 0x4200 && a <= 0x421F) return kSnesBusSystemReg;
    if (a >= 0x4300 && a <= 0x437F) return kSnesBusDma;
    if (snes_msu1_answers(address)) return kSnesBusMsu1;
    return kSnesBusCart;
}

uint8_t snes_read(Snes *snes, uint32_t address) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t a = (uint16_t)address;
    switch (snes_bus_part(address, false)) {
    case kSnesBusWram: return snes->ram[wram_offset(address)];
    case kSnesBusCart: return cart_read(snes->cart, bank, a);
    case kSnesBusPpu:
    case kSnesBusApuPort:
    case kSnesBusWramPort: return snes_readBBus(snes, (uint8_t)a);
    case kSnesBusJoypad: return joypad_read_port(snes, a - 0x4016);
    case kSnesBusSystemReg: return snes_readReg(snes, a);
    case kSnesBusDma: return dma_read(snes->dma, a);
    case kSnesBusMsu1: return msu1_read(a);
    case kSnesBusNone: return 0;
    }
    return 0;
}

void snes_write(Snes *snes, uint32_t address, uint8_t value) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t a = (uint16_t)address;
    switch (snes_bus_part(address, true)) {
    case kSnesBusWram:
        store_wram(snes, wram_offset(address), value,
                   wram_bank(bank) ? "snes_write" : "snes_write_mirror");
        break;
    case kSnesBusPpu:
    case kSnesBusApuPort:
    case kSnesBusWramPort:
    case kSnesBusNone: snes_writeBBus(snes, (uint8_t)a, value); break;
    case kSnesBusJoypad:
    case kSnesBusSystemReg: snes_writeReg(snes, a, value); break;
    case kSnesBusDma: snes_write_dma_register(snes, a, value); break;
    case kSnesBusMsu1: msu1_write(a, value); break;
    case kSnesBusCart: break;
    }
    cart_write(snes->cart, bank, a, value);
}

uint8_t snes_readBBus(Snes *snes, uint8_t reg) {
    switch (snes_bbus_part(reg, false)) {
    case kSnesBusPpu: return ppu_read(g_ppu, reg);
    case kSnesBusApuPort: return snes_read_apu_port(snes, (uint16_t)(0x2100 | reg));
    case kSnesBusWramPort: return read_wram_port(snes);
    default: return 0;
    }
}

void snes_writeBBus(Snes *snes, uint8_t reg, uint8_t value) {
    switch (snes_bbus_part(reg, true)) {
    case kSnesBusPpu: ppu_write(g_ppu, reg, value); break;
    case kSnesBusApuPort: snes_write_apu_port((uint16_t)(0x2100 | reg), value); break;
    case kSnesBusWramPort: write_wram_port(snes, reg, value); break;
    default: break;
    }
}

uint8_t snes_readReg(Snes *snes, uint16_t address) {
    switch (address) {
    case 0x4016:
    case 0x4017: return joypad_read_port(snes, address - 0x4016);
    case 0x4210: return read_rdnmi(snes);
    case 0x4211: {
        uint8_t value = (uint8_t)(snes->irqFlag << 7);
        snes->irqFlag = 0;
        return value;
    }
    case 0x4212: return read_hvbjoy(snes);
    case 0x4213: return joypad_read_iobit();
    case 0x4214: return (uint8_t)snes->divideResult;
    case 0x4215: return (uint8_t)(snes->divideResult >> 8);
    case 0x4216: return (uint8_t)snes->multiplyResult;
    case 0x4217: return (uint8_t)(snes->multiplyResult >> 8);
    default:
        if (address >= 0x4218 && address <= 0x421F) return joypad_auto_read_reg_addr(snes, address);
        return 0;
    }
}

void snes_writeReg(Snes *snes, uint16_t address, uint8_t value) {
    switch (address) {
    case 0x4016: joypad_write_strobe(snes, value); break;
    case 0x4200: write_nmitimen(snes, value); break;
    case 0x4201: write_wrio(snes, value); break;
    case 0x4202: snes->multiplyA = value; break;
    case 0x4203: snes->multiplyResult = (uint16_t)(snes->multiplyA * value); break;
    case 0x4204: snes->divideA = (uint16_t)((snes->divideA & 0xFF00) | value); break;
    case 0x4205: snes->divideA = (uint16_t)((snes->divideA & 0x00FF) | value << 8); break;
    case 0x4206: write_divisor(snes, value); break;
    case 0x4207: snes->hTimer = (uint16_t)((snes->hTimer & 0x100) | value); break;
    case 0x4208: snes->hTimer = (uint16_t)((snes->hTimer & 0xFF) | (value & 1) << 8); break;
    case 0x4209: write_vtime_low(snes, value); break;
    case 0x420A: snes->vTimer = (uint16_t)((snes->vTimer & 0xFF) | (value & 1) << 8); break;
    case 0x420B: write_mdmaen(snes, value); break;
    case 0x420C: write_hdmaen(snes, value); break;
    default: break;
    }
}

uint16_t SwapInputBits(uint16_t word) {
    return joypad_auto_read_word(word);
}
