// The picture processor's record, register ports, lifecycle, save-state
// section and rollback residue. Register writes are also handed to the
// write log and the raster record (ppu_wlog.cpp, ppu_raster.cpp); pixels are
// produced by the renderer (ppu_render.cpp).
#include "console/ppu.h"

#include "console/ppu_raster.h"
#include "console/ppu_wlog.h"
#include "console/snes.h"
#include "console/ws_shadow.h"
#include "mods/snes_text_xlate.h"
#include "runtime/common_rtl.h"
#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

uint32_t g_snes_ppu_dbg_layer_mask = 0xFF;
uint8_t g_ppu_scanout_latch_bypass = 0;

static PpuVramWriteLogHook s_vram_write_log_hook;
// 16-bit VMDATAL stores since the process started. Kept beside the record:
// the record's fields and the "PPU0" layout have no place for it.
static uint32_t s_vram_word_writes;

static const uint8_t kVramIncrementSteps[4] = {1, 32, 128, 128};

// ---------------------------------------------------------------------------
// Lifecycle

static void start_sprite_history(Ppu *ppu) {
    ppu->oam_history_on = 1;
    ppu->history_line = -1;
}

Ppu *ppu_init(void) {
    // calloc leaves every other field zero, including all four video memories and the whole
    // register file.
    Ppu *ppu = (Ppu *)calloc(1, sizeof(Ppu));
    if (!ppu) return nullptr;
    start_sprite_history(ppu);
    return ppu;
}

void ppu_free(Ppu *ppu) {
    free(ppu);
}

// What the host binds survives a reset.
struct PpuHostBindings {
    // Only pointers, pitches and flags are held here; the surfaces they point to are neither
    // copied nor freed across a reset.
    uint32_t render_flags;
    uint32_t render_pitch;
    uint32_t *render_target;
    PpuMode7HdSurface mode7_hd;
    uint32_t overlay_pitch[kPpuOverlaySlots];
    uint32_t *overlay_pixels[kPpuOverlaySlots];
};

static void take_host_bindings(const Ppu *ppu, PpuHostBindings *b) {
    b->render_flags = ppu->render_flags;
    b->render_pitch = ppu->render_pitch;
    b->render_target = ppu->render_target;
    b->mode7_hd = ppu->mode7_hd;
    memcpy(b->overlay_pitch, ppu->overlay_pitch, sizeof(b->overlay_pitch));
    memcpy(b->overlay_pixels, ppu->overlay_pixels, sizeof(b->overlay_pixels));
}

static void give_host_bindings(Ppu *ppu, const PpuHostBindings *b) {
    ppu->render_flags = b->render_flags;
    ppu->render_pitch = b->render_pitch;
    ppu->render_target = b->render_target;
    ppu->mode7_hd = b->mode7_hd;
    memcpy(ppu->overlay_pitch, b->overlay_pitch, sizeof(b->overlay_pitch));
    memcpy(ppu->overlay_pixels, b->overlay_pixels, sizeof(b->overlay_pixels));
}

void ppu_reset(Ppu *ppu) {
    PpuHostBindings bindings;
    take_host_bindings(ppu, &bindings);
    // Wipes the registers, latches, line buffers and all four video memories. The bindings must be
    // taken before this memset and given back after it, or the host's frame buffer pointer would
    // be lost.
    memset(ppu, 0, sizeof(*ppu));
    give_host_bindings(ppu, &bindings);
    // Step 1 is the increment that VMAIN value 0 selects from kVramIncrementSteps.
    ppu->vram_increment = 1;
    start_sprite_history(ppu);
}

void PpuResetWidescreenOamHistory(Ppu *ppu) {
    if (!ppu) return;
    start_sprite_history(ppu);
    // Only the per-sprite history is cleared; the left and right hints and the OAM port keep their
    // values. A null record is ignored.
    memset(ppu->sprite_last_x, 0, sizeof(ppu->sprite_last_x));
    memset(ppu->sprite_signature, 0, sizeof(ppu->sprite_signature));
    memset(ppu->sprite_history_valid, 0, sizeof(ppu->sprite_history_valid));
    memset(ppu->sprite_countdown, 0, sizeof(ppu->sprite_countdown));
}

static void read_layer_mask_switch(void) {
    const char *text = getenv("QUARNEL_LAYER_MASK");
    if (!text || !*text) return;
    // Base 0 accepts decimal, "0x" hex and leading-zero octal. For example "0x05" lets layers 0
    // and 2 draw. Text that does not parse gives 0, which hides every layer. Bits above the low
    // byte of the value are dropped, and the upper 24 bits of the mask keep their old value.
    uint32_t mask = (uint32_t)strtoul(text, nullptr, 0);
    g_snes_ppu_dbg_layer_mask = (g_snes_ppu_dbg_layer_mask & ~0xFFu) | (mask & 0xFFu);
}

void PpuBeginDrawing(Ppu *ppu, uint32_t *pixels, uint32_t pitch, uint32_t render_flags) {
    // Function-local static, so the environment is read once per process on the first call,
    // whichever record is passed.
    static bool switch_read;
    if (!switch_read) {
        switch_read = true;
        read_layer_mask_switch();
    }
    ppu->render_target = pixels;
    ppu->render_pitch = pitch;
    ppu->render_flags = render_flags;
}

int ppu_checkOverscan(Ppu *ppu) {
    ppu->overscan_latched = (ppu->regs.setini >> 2) & 1;
    return ppu->overscan_latched;
}

static void reload_oam_port(Ppu *ppu) {
    // The next data byte starts a fresh pair at word OAMADDL, in the table chosen by OAMADDH bit
    // 0.
    ppu->oam_port.address = ppu->regs.oamaddl;
    ppu->oam_port.second = false;
    ppu->oam_port.in_high = ppu->regs.oamaddh & 1;
}

int ppu_handleVblank(Ppu *ppu) {
    // INIDISP bit 7 set (forced blank) leaves the OAM port wherever the game's accesses left it.
    if (!(ppu->regs.inidisp & 0x80)) reload_oam_port(ppu);
    ppu->interlace_latched = ppu->regs.setini & 1;
    return ppu->interlace_latched;
}

void ppu_set_vram_write_log_hook(PpuVramWriteLogHook hook) {
    s_vram_write_log_hook = hook;
}

// ---------------------------------------------------------------------------
// OAM port

static void advance_oam_address(PpuOamPort *port) {
    port->address++;
    // The 8-bit address wraps after word 255, and each wrap flips the table. For example address
    // 255 in the low table becomes address 0 in the high table.
    if (port->address == 0) port->in_high = !port->in_high;
}

static uint8_t *high_oam_byte(Ppu *ppu) {
    const PpuOamPort *port = &ppu->oam_port;
    // The high table is indexed by the address modulo 16 (two bytes each) plus the pair half. For
    // example address 0x13, second byte: (0x26 & 0x1E) | 1 = 7.
    return &ppu->high_oam[((port->address * 2) & 0x1E) | (port->second ? 1 : 0)];
}

static void write_oam_data(Ppu *ppu, uint8_t value) {
    PpuOamPort *port = &ppu->oam_port;
    if (port->in_high) {
        *high_oam_byte(ppu) = value;
        if (port->second) advance_oam_address(port);
    } else if (!port->second) {
        // A low-table write stores nothing on the first byte; the word is only written when its
        // second byte arrives.
        port->buffer = value;
    } else {
        ppu->oam[port->address] = (uint16_t)(value << 8 | port->buffer);
        advance_oam_address(port);
    }
    // The pair flag flips on every access in both tables, so the high table still advances once
    // per two bytes.
    port->second = !port->second;
}

static uint8_t read_oam_data(Ppu *ppu) {
    PpuOamPort *port = &ppu->oam_port;
    uint8_t result;
    if (port->in_high) {
        result = *high_oam_byte(ppu);
        if (port->second) advance_oam_address(port);
    } else if (!port->second) {
        result = ppu->oam[port->address] & 0xFF;
    } else {
        result = ppu->oam[port->address] >> 8;
        advance_oam_address(port);
    }
    port->second = !port->second;
    return result;
}

// ---------------------------------------------------------------------------
// VRAM port

// VRAM word address after the VMAIN remapping, inside VRAM.
static uint16_t ppu_vram_remap(const Ppu *ppu, uint16_t a) {
    uint16_t r;
    switch (ppu->vram_remap_mode) {
    // Modes 1-3 rotate the low 8, 9 or 10 bits left by 3. Mode 1 with a = 0x0021: 0 | 0x08 | 1 =
    // 0x0009.
    case 1: r = (a & 0xFF00) | ((a << 3) & 0x00FF) | ((a >> 5) & 7); break;
    case 2: r = (a & 0xFE00) | ((a << 3) & 0x01F8) | ((a >> 6) & 7); break;
    case 3: r = (a & 0xFC00) | ((a << 3) & 0x03F8) | ((a >> 7) & 7); break;
    default: r = a; break;
    }
    // The 15-bit mask keeps every remapped address inside the 32,768 VRAM words, however far
    // vram_address has run.
    return r & (kPpuVramWords - 1);
}

static void refill_vram_read_latch(Ppu *ppu) {
    // Reads are served from this latch, not from VRAM directly, so they return the word fetched at
    // the last refill.
    ppu->vram_read_latch = ppu->vram[ppu_vram_remap(ppu, ppu->vram_address)];
}

static void write_vram_data(Ppu *ppu, bool high, uint8_t value) {
    uint16_t word = ppu_vram_remap(ppu, ppu->vram_address);
    uint16_t old = ppu->vram[word];
    ppu->vram[word] =
        high ? (uint16_t)((old & 0x00FF) | value << 8) : (uint16_t)((old & 0xFF00) | value);
    // The byte address is word * 2 plus 1 for the high byte; the value is passed in both value
    // arguments.
    if (s_vram_write_log_hook) s_vram_write_log_hook(word * 2u + (high ? 1 : 0), value, value, ppu);
    snes_text_xlate_on_vram_write_c(word);
    // Both hooks run after the store, so they see the updated word.
    WsShadowOnVramWrite(word, ppu->vram[word]);
    // Only the byte selected by VMAIN bit 7 advances the address. For example, with VMAIN = 0x80
    // and step 1, the low and high bytes land in the same word, and then the address moves on.
    if (high == ppu->vram_increment_on_high) ppu->vram_address += ppu->vram_increment;
}

static uint8_t read_vram_data(Ppu *ppu, bool high) {
    uint8_t result = high ? ppu->vram_read_latch >> 8 : ppu->vram_read_latch & 0xFF;
    if (high == ppu->vram_increment_on_high) {
        // The latch is refilled from the address before it is advanced.
        refill_vram_read_latch(ppu);
        ppu->vram_address += ppu->vram_increment;
    }
    return result;
}

static void write_vmain(Ppu *ppu, uint8_t value) {
    // Bits 0-1 give the step (VMAIN = 0x81 gives 32), bits 2-3 the remap mode, and bit 7 which
    // byte advances.
    ppu->vram_increment = kVramIncrementSteps[value & 3];
    ppu->vram_remap_mode = (value >> 2) & 3;
    ppu->vram_increment_on_high = value >> 7;
}

// ---------------------------------------------------------------------------
// Scroll and Mode 7 latches

static void write_hscroll(Ppu *ppu, int layer, uint8_t value) {
    ppu->regs.hscroll[layer] =
        (uint16_t)((value << 8 | (ppu->scroll_latch & ~7) | (ppu->hscroll_latch & 7)) & 0x3FF);
    ppu->scroll_latch = value;
    ppu->hscroll_latch = value;
}

static void write_vscroll(Ppu *ppu, int layer, uint8_t value) {
    // Vertical scroll uses only the shared latch, so the horizontal latch keeps its older value.
    ppu->regs.vscroll[layer] = (uint16_t)((value << 8 | ppu->scroll_latch) & 0x3FF);
    ppu->scroll_latch = value;
}

static void write_mode7(Ppu *ppu, int index, uint8_t value, uint16_t mask) {
    // Mask 0x1FFF keeps the 13 bits of the centre and offset entries; the matrix entries pass
    // 0xFFFF and keep all 16.
    ppu->regs.m7matrix[index] = (int16_t)((value << 8 | ppu->m7_latch) & mask);
    ppu->m7_latch = value;
}

// ---------------------------------------------------------------------------
// CGRAM port and fixed colour

static void write_cgram_data(Ppu *ppu, uint8_t value) {
    if (!ppu->cgram_second) {
        // The first byte waits in the buffer. The second stores the word with all 8 of its bits,
        // and the 8-bit address wraps from 255 to 0.
        ppu->cgram_buffer = value;
    } else {
        ppu->cgram[ppu->cgram_address] = (uint16_t)(value << 8 | ppu->cgram_buffer);
        ppu->cgram_address++;
    }
    ppu->cgram_second = !ppu->cgram_second;
}

static uint8_t read_cgram_data(Ppu *ppu) {
    uint8_t result;
    if (!ppu->cgram_second) {
        result = ppu->cgram[ppu->cgram_address] & 0xFF;
    } else {
        // On a read the high byte keeps only bits 0-6.
        result = (ppu->cgram[ppu->cgram_address] >> 8) & 0x7F;
        ppu->cgram_address++;
    }
    ppu->cgram_second = !ppu->cgram_second;
    return result;
}

static void write_coldata(Ppu *ppu, uint8_t value) {
    uint16_t intensity = value & 0x1F;
    uint16_t color = ppu->regs.fixed_color;
    // Bits 7, 6 and 5 each choose whether blue, green or red takes the 5-bit intensity. For
    // example 0xF0 sets all three to 16, giving 0x4210.
    if (value & 0x80) color = (uint16_t)((color & ~0x7C00) | intensity << 10);
    if (value & 0x40) color = (uint16_t)((color & ~0x03E0) | intensity << 5);
    if (value & 0x20) color = (uint16_t)((color & ~0x001F) | intensity);
    ppu->regs.fixed_color = color;
}

// ---------------------------------------------------------------------------
// Register writes

// The register-file byte that a plain store lands in, or null.
static uint8_t *plain_register(Ppu *ppu, uint8_t reg) {
    PpuRegisterFile *r = &ppu->regs;
    switch (reg) {
    // These registers have no side effect beyond holding the stored byte.
    case 0x00: return &r->inidisp;
    case 0x01: return &r->obsel;
    case 0x05: return &r->bgmode;
    case 0x06: return &r->mosaic;
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A: return &r->bgsc[reg - 0x07];
    case 0x0B: return &r->bg12nba;
    case 0x0C: return &r->bg34nba;
    case 0x1A: return &r->m7sel;
    case 0x23: return &r->w12sel;
    case 0x24: return &r->w34sel;
    case 0x25: return &r->wobjsel;
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x29: return &r->window[reg - 0x26];
    case 0x2A: return &r->wbglog;
    case 0x2B: return &r->wobjlog;
    case 0x2C: return &r->tm;
    case 0x2D: return &r->ts;
    case 0x2E: return &r->tmw;
    case 0x2F: return &r->tsw;
    case 0x30: return &r->cgwsel;
    case 0x31: return &r->cgadsub;
    case 0x33: return &r->setini;
    default: return nullptr;
    }
}

static bool is_data_port(uint8_t reg) {
    return reg == 0x04 || reg == 0x18 || reg == 0x19 || reg == 0x22;
}

static bool is_console_ppu(const Ppu *ppu) {
    return g_snes && g_snes->ppu == ppu;
}

static void apply_register_write(Ppu *ppu, uint8_t reg, uint8_t value) {
    uint8_t *plain = plain_register(ppu, reg);
    if (plain) {
        *plain = value;
        if (reg == 0x06) ppu->mosaic_start_line = 0;
        return;
    }
    switch (reg) {
    case 0x02:
        ppu->regs.oamaddl = value;
        reload_oam_port(ppu);
        break;
    case 0x03:
        ppu->regs.oamaddh = value;
        reload_oam_port(ppu);
        break;
    case 0x04: write_oam_data(ppu, value); break;
    case 0x0D:
        // $210D and $210E feed both the Mode 7 offset (through m7_latch) and BG1's scroll (through
        // the scroll latches), so each write updates both.
        write_mode7(ppu, kPpuM7Hofs, value, 0x1FFF);
        write_hscroll(ppu, 0, value);
        break;
    case 0x0E:
        write_mode7(ppu, kPpuM7Vofs, value, 0x1FFF);
        write_vscroll(ppu, 0, value);
        break;
    case 0x0F:
    case 0x11:
    // (reg - 0x0D) / 2 maps $0F, $11 and $13 to layers 1, 2 and 3.
    case 0x13: write_hscroll(ppu, (reg - 0x0D) / 2, value); break;
    case 0x10:
    case 0x12:
    case 0x14: write_vscroll(ppu, (reg - 0x0E) / 2, value); break;
    case 0x15: write_vmain(ppu, value); break;
    case 0x16:
        ppu->vram_address = (uint16_t)((ppu->vram_address & 0xFF00) | value);
        // Changing either address half reloads the read latch, so the next $2139/$213A read sees
        // the new address.
        refill_vram_read_latch(ppu);
        break;
    case 0x17:
        ppu->vram_address = (uint16_t)((ppu->vram_address & 0x00FF) | value << 8);
        refill_vram_read_latch(ppu);
        break;
    case 0x18: write_vram_data(ppu, false, value); break;
    case 0x19: write_vram_data(ppu, true, value); break;
    case 0x1B:
    case 0x1C:
    case 0x1D:
    // $1B-$1E map to matrix entries A-D (0-3); $1F and $20 map to centre X and Y.
    case 0x1E: write_mode7(ppu, reg - 0x1B, value, 0xFFFF); break;
    case 0x1F:
    case 0x20: write_mode7(ppu, kPpuM7X + (reg - 0x1F), value, 0x1FFF); break;
    case 0x21:
        ppu->cgram_address = value;
        // A CGADD write always restarts at the first byte of a pair.
        ppu->cgram_second = false;
        break;
    case 0x22: write_cgram_data(ppu, value); break;
    case 0x32: write_coldata(ppu, value); break;
    default: break; // $34 and above change nothing here
    }
}

void ppu_write(Ppu *ppu, uint8_t reg, uint8_t value) {
    // The data ports are left out of the write log. The raster record gets every register, but
    // only from the console's own PPU, tagged with the current line. Both are recorded before the
    // write is applied.
    if (!is_data_port(reg) && reg <= 0x33) ppu_wlog_note_reg((uint16_t)(0x2100 + reg), value);
    if (is_console_ppu(ppu)) ppu_rasterRecord((uint16_t)(0x2100 + reg), g_snes->vPos, value);
    apply_register_write(ppu, reg, value);
}

void ppu_write_vram_word(Ppu *ppu, uint16_t value) {
    write_vram_data(ppu, false, (uint8_t)value);
    write_vram_data(ppu, true, (uint8_t)(value >> 8));
    // Only this entry point counts, and the count wraps at 2^32.
    s_vram_word_writes++;
}

uint32_t ppu_vram_word_write_count(void) {
    return s_vram_word_writes;
}

// ---------------------------------------------------------------------------
// Register reads

static void latch_counters(Ppu *ppu) {
    bool beam = is_console_ppu(ppu);
    // A PPU that is not the console's latches zeros. The horizontal count is hPos / 4, so hPos 400
    // latches 100.
    ppu->h_count_latched = beam ? (uint16_t)(g_snes->hPos / 4) : 0;
    ppu->v_count_latched = beam ? g_snes->vPos : 0;
    ppu->counters_latched = true;
    ppu->h_count_second = false;
    ppu->v_count_second = false;
}

static uint8_t read_counter(uint16_t counter, bool *second) {
    // The counters are read as 9 bits: the first read gives bits 0-7, the second gives bit 8 only.
    uint8_t result = *second ? (counter >> 8) & 1 : counter & 0xFF;
    *second = !*second;
    return result;
}

static int32_t mode7_product(const Ppu *ppu) {
    int32_t a = ppu->regs.m7matrix[kPpuM7A];
    // This is A as signed 16-bit times B's high byte as signed 8-bit. A = 256 and B = 0xFE00 give
    // -512, read back as bytes 0x00, 0xFE, 0xFF.
    int32_t b_high = (int8_t)((uint16_t)ppu->regs.m7matrix[kPpuM7B] >> 8);
    return a * b_high;
}

uint8_t ppu_read(Ppu *ppu, uint8_t reg) {
    switch (reg) {
    // Each of $2134-$2136 recomputes the product from the current matrix and returns one byte of
    // its low 24 bits.
    case 0x34: return (uint32_t)mode7_product(ppu) & 0xFF;
    case 0x35: return ((uint32_t)mode7_product(ppu) >> 8) & 0xFF;
    case 0x36: return ((uint32_t)mode7_product(ppu) >> 16) & 0xFF;
    case 0x37: latch_counters(ppu); return 0;
    case 0x38: return read_oam_data(ppu);
    case 0x39: return read_vram_data(ppu, false);
    case 0x3A: return read_vram_data(ppu, true);
    case 0x3B: return read_cgram_data(ppu);
    case 0x3C: return read_counter(ppu->h_count_latched, &ppu->h_count_second);
    case 0x3D: return read_counter(ppu->v_count_latched, &ppu->v_count_second);
    // Bit 0 is always set; bit 6 reports range over and bit 7 time over.
    case 0x3E: return (uint8_t)(1 | ppu->range_over << 6 | ppu->time_over << 7);
    case 0x3F: {
        uint8_t result =
            (uint8_t)(3 | ppu->counters_latched << 6 | (ppu->interlace_field & 1) << 7);
        ppu->counters_latched = false;
        ppu->h_count_second = false;
        ppu->v_count_second = false;
        return result;
    }
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Save-state section

static void stream_u16_array(RtlStateStream *stream, uint16_t *words, size_t count) {
    // Each element goes through the stream one by one, so the same call sequence both writes and
    // fills the array.
    for (size_t i = 0; i < count; i++) rtl_stream_u16(stream, &words[i]);
}

static void stream_register_file(RtlStateStream *stream, PpuRegisterFile *r) {
    // The call order here is the section's byte layout; reordering it would misread existing save
    // states.
    rtl_stream_u8(stream, &r->inidisp);
    rtl_stream_u8(stream, &r->obsel);
    rtl_stream_u8(stream, &r->oamaddl);
    rtl_stream_u8(stream, &r->oamaddh);
    rtl_stream_u8(stream, &r->bgmode);
    rtl_stream_u8(stream, &r->mosaic);
    rtl_stream_bytes(stream, r->bgsc, sizeof(r->bgsc));
    rtl_stream_u8(stream, &r->bg12nba);
    rtl_stream_u8(stream, &r->bg34nba);
    rtl_stream_u8(stream, &r->m7sel);
    rtl_stream_u8(stream, &r->setini);
    stream_u16_array(stream, r->hscroll, 4);
    stream_u16_array(stream, r->vscroll, 4);
    for (int i = 0; i < 8; i++) rtl_stream_i16(stream, &r->m7matrix[i]);
    rtl_stream_u16(stream, &r->fixed_color);
    rtl_stream_u8(stream, &r->w12sel);
    rtl_stream_u8(stream, &r->w34sel);
    rtl_stream_u8(stream, &r->wobjsel);
    rtl_stream_u8(stream, &r->spare);
    rtl_stream_bytes(stream, r->window, sizeof(r->window));
    rtl_stream_u8(stream, &r->wbglog);
    rtl_stream_u8(stream, &r->wobjlog);
    rtl_stream_u8(stream, &r->tm);
    rtl_stream_u8(stream, &r->ts);
    rtl_stream_u8(stream, &r->tmw);
    rtl_stream_u8(stream, &r->tsw);
    rtl_stream_u8(stream, &r->cgadsub);
    rtl_stream_u8(stream, &r->cgwsel);
}

void ppu_saveload(Ppu *ppu, RtlStateStream *stream) {
    // The tag and length go through local copies, so on loading the stream overwrites only these
    // locals. 66,656 = 64 register bytes + 512 CGRAM + 512 OAM + 32 high OAM + 65,536 VRAM.
    uint32_t tag = kPpuSaveSectionTag;
    uint32_t length = kPpuSaveSectionLength;
    rtl_stream_u32(stream, &tag);
    rtl_stream_u32(stream, &length);
    stream_register_file(stream, &ppu->regs);
    stream_u16_array(stream, ppu->cgram, kPpuCgramWords);
    stream_u16_array(stream, ppu->oam, kPpuOamWords);
    rtl_stream_bytes(stream, ppu->high_oam, kPpuHighOamBytes);
    stream_u16_array(stream, ppu->vram, kPpuVramWords);
}

// ---------------------------------------------------------------------------
// Rollback residue (little-endian byte layout)

enum {
    // Offsets: the OAM port at 0-3, the history line at 4-5, last x at 6-261 (128 * 2), signatures
    // at 264-775 (128 * 4), the valid bits at 776-791 and the countdowns at 792-919. Bytes 262-263
    // are not written.
    kResidueOamPort = 0,
    kResidueHistoryLine = 4,
    kResidueLastX = 6,
    kResidueSignature = 264,
    kResidueHistoryValid = 776,
    kResidueCountdown = 792,
};
// The last field must end exactly at the residue size: 792 + 128 = 920.
static_assert((int)kResidueCountdown + (int)kPpuSpriteCount == (int)kPpuRbResidueBytes,
              "residue layout");

// Bytes are written one by one, so the residue layout does not depend on the host's byte order.
static void put_u16(uint8_t *p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

static void put_u32(uint8_t *p, uint32_t v) {
    put_u16(p, v & 0xFFFF);
    put_u16(p + 2, v >> 16);
}

static uint16_t get_u16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

static uint32_t get_u32(const uint8_t *p) {
    return get_u16(p) | (uint32_t)get_u16(p + 2) << 16;
}

void ppu_rb_residue_get(const Ppu *ppu, uint8_t *residue) {
    if (!ppu || !residue) return;
    const PpuOamPort *port = &ppu->oam_port;
    residue[kResidueOamPort + 0] = port->address;
    residue[kResidueOamPort + 1] = port->in_high ? 1 : 0;
    residue[kResidueOamPort + 2] = port->second ? 1 : 0;
    residue[kResidueOamPort + 3] = port->buffer;
    // A history line of -1 is stored as 0xFFFF and comes back as -1 through the int16_t cast in
    // the setter.
    put_u16(residue + kResidueHistoryLine, (uint16_t)ppu->history_line);
    for (int i = 0; i < kPpuSpriteCount; i++) {
        put_u16(residue + kResidueLastX + 2 * i, (uint16_t)ppu->sprite_last_x[i]);
        put_u32(residue + kResidueSignature + 4 * i, ppu->sprite_signature[i]);
    }
    memcpy(residue + kResidueHistoryValid, ppu->sprite_history_valid, 16);
    memcpy(residue + kResidueCountdown, ppu->sprite_countdown, kPpuSpriteCount);
}

void ppu_rb_residue_set(Ppu *ppu, const uint8_t *residue) {
    if (!ppu || !residue) return;
    PpuOamPort *port = &ppu->oam_port;
    port->address = residue[kResidueOamPort + 0];
    // Any nonzero byte reads back as true.
    port->in_high = residue[kResidueOamPort + 1] != 0;
    port->second = residue[kResidueOamPort + 2] != 0;
    port->buffer = residue[kResidueOamPort + 3];
    ppu->history_line = (int16_t)get_u16(residue + kResidueHistoryLine);
    for (int i = 0; i < kPpuSpriteCount; i++) {
        ppu->sprite_last_x[i] = (int16_t)get_u16(residue + kResidueLastX + 2 * i);
        ppu->sprite_signature[i] = get_u32(residue + kResidueSignature + 4 * i);
    }
    // The 16 valid bytes are copied as raw bytes, unlike the 16- and 32-bit fields above.
    memcpy(ppu->sprite_history_valid, residue + kResidueHistoryValid, 16);
    memcpy(ppu->sprite_countdown, residue + kResidueCountdown, kPpuSpriteCount);
}
