// S-DD1 registers, memory controller, DMA and CPU-read decompression paths,
// save block and diagnostics (see sdd1.h; the decoder is sdd1_decoder.cpp).
#include "coprocessors/sdd1.h"

#include "coprocessors/sdd1_decoder.h"
#include "runtime/state_stream.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------- diagnostics

// QUARNEL_SDD1_DEBUG, read once: any value switches the traces on.
static bool debug_enabled(void) {
    static int enabled = -1;
    if (enabled < 0) enabled = getenv("QUARNEL_SDD1_DEBUG") ? 1 : 0;
    return enabled == 1;
}

// QUARNEL_MMC_MAP, read once: on when set, not empty and not starting
// with "0".
static bool mmc_map_trace_enabled(void) {
    static int enabled = -1;
    if (enabled < 0) {
        const char *value = getenv("QUARNEL_MMC_MAP");
        enabled = value && value[0] && value[0] != '0';
    }
    return enabled == 1;
}

// Takes one line of a family's process-wide allowance.
static bool take_line(int *printed, int limit) {
    if (!debug_enabled() || *printed >= limit) return false;
    (*printed)++;
    return true;
}

static int s_write_lines, s_channel_lines, s_cpu_read_lines, s_cpu_decomp_lines;
static int s_decomp_lines, s_mmc_read_lines, s_decomp_test_lines;

// Up to 16 bytes as "%02X " each, then the end of the line.
static void print_first16(const uint8_t *bytes, uint32_t length) {
    for (uint32_t i = 0; i < length && i < 16; i++) fprintf(stderr, "%02X ", bytes[i]);
    fputc('\n', stderr);
}

// ---------------------------------------------------------------- lifecycle

static bool valid_channel(int channel) {
    return channel >= 0 && channel < kSdd1Channels;
}

static uint8_t channel_bit(int channel) {
    return (uint8_t)(1u << channel);
}

static void release_dma_buffer(Sdd1DmaChannel *ch) {
    free(ch->buf);
    ch->buf = nullptr;
    ch->buf_len = 0;
    ch->buf_pos = 0;
}

static void release_cpu_buffer(Sdd1CpuChannel *ch) {
    free(ch->buf);
    ch->buf = nullptr;
    ch->buf_len = 0;
    ch->buf_pos = 0;
}

Sdd1 *sdd1_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
    (void)ram;
    (void)ram_size;
    Sdd1 *sdd1 = (Sdd1 *)calloc(1, sizeof(Sdd1));
    if (!sdd1) return nullptr;
    sdd1->rom = rom;
    sdd1->rom_size = rom_size;
    sdd1_reset(sdd1);
    return sdd1;
}

void sdd1_destroy(Sdd1 *sdd1) {
    if (!sdd1) return;
    for (int n = 0; n < kSdd1Channels; n++) {
        release_dma_buffer(&sdd1->dma_ch[n]);
        release_cpu_buffer(&sdd1->cpu_ch[n]);
    }
    free(sdd1);
}

void sdd1_reset(Sdd1 *sdd1) {
    if (!sdd1) return;
    sdd1->dma_enable = 0;
    sdd1->decomp_enable = 0;
    for (uint8_t i = 0; i < 4; i++) sdd1->bank[i] = i;
    for (int n = 0; n < kSdd1Channels; n++) {
        release_dma_buffer(&sdd1->dma_ch[n]);
        release_cpu_buffer(&sdd1->cpu_ch[n]);
        sdd1->dma_ch[n] = Sdd1DmaChannel{};
        sdd1->cpu_ch[n] = Sdd1CpuChannel{};
    }
}

void sdd1_sync(Sdd1 *sdd1, uint64_t target) {
    (void)sdd1;
    (void)target;
}

void sdd1_saveload(Sdd1 *sdd1, RtlStateStream *stream) {
    if (!sdd1 || !stream) return;
    rtl_stream_u8(stream, &sdd1->dma_enable);
    rtl_stream_u8(stream, &sdd1->decomp_enable);
    for (uint8_t &bank : sdd1->bank) {
        rtl_stream_u8(stream, &bank);
        bank &= 0x8F; // the register never holds other bits
    }
    bool loading = !RtlStateStreamSaving(stream);
    for (Sdd1DmaChannel &ch : sdd1->dma_ch) {
        rtl_stream_bool(stream, &ch.armed);
        rtl_stream_u32(stream, &ch.src);
        rtl_stream_u32(stream, &ch.cursor);
        rtl_stream_u32(stream, &ch.remaining);
        rtl_stream_bool(stream, &ch.decoded);
        // A block of another moment is not this state's: gone on load. The
        // buffer is not in the state, so a block decoded before the save is
        // decoded again, from its source, on the channel's next byte.
        if (loading) {
            release_dma_buffer(&ch);
            if (ch.decoded) ch.cursor = ch.src;
            ch.decoded = false;
        }
    }
}

// ---------------------------------------------------------------- registers

uint8_t sdd1_read(Sdd1 *sdd1, uint16_t address) {
    if (!sdd1) return 0;
    switch (address & 0xF) {
    case 0: return sdd1->dma_enable;
    case 1: return sdd1->decomp_enable;
    case 4:
    case 5:
    case 6:
    case 7: return sdd1->bank[address & 3];
    default: return 0;
    }
}

// After every $4801 write: a channel set in both enables serves CPU reads;
// one that no longer is loses its block.
static void sweep_cpu_channels(Sdd1 *sdd1) {
    uint8_t enabled = sdd1->dma_enable & sdd1->decomp_enable;
    for (int n = 0; n < kSdd1Channels; n++) {
        Sdd1CpuChannel *ch = &sdd1->cpu_ch[n];
        if (enabled & channel_bit(n)) {
            ch->enabled = true;
        } else if (ch->enabled) {
            release_cpu_buffer(ch);
            ch->enabled = false;
        }
    }
}

void sdd1_write(Sdd1 *sdd1, uint16_t address, uint8_t value) {
    if (!sdd1) return;
    int reg = address & 0xF;
    if ((reg == 0 || reg == 1) && take_line(&s_write_lines, 30)) {
        fprintf(stderr, "[SDD1_WRITE] $480%d=$%02X (raw=$%04X)\n", reg, value, address);
    }
    switch (reg) {
    case 0: sdd1->dma_enable = value; break;
    case 1:
        sdd1->decomp_enable = value;
        sweep_cpu_channels(sdd1);
        break;
    case 4:
    case 5:
    case 6:
    case 7: sdd1->bank[reg - 4] = value & 0x8F; break;
    default: break;
    }
}

void sdd1_dma_channel_write(Sdd1 *sdd1, uint16_t address, uint8_t value) {
    if (!sdd1 || address < 0x4300 || address > 0x437F) return;
    int reg = address & 0xF;
    if (reg < 2 || reg > 6) return;
    int channel = (address >> 4) & 7;
    Sdd1CpuChannel *ch = &sdd1->cpu_ch[channel];
    switch (reg) {
    case 2: ch->src = (ch->src & 0xFFFF00) | value; break;
    case 3: ch->src = (ch->src & 0xFF00FF) | (uint32_t)value << 8; break;
    case 4: ch->src = (ch->src & 0x00FFFF) | (uint32_t)value << 16; break;
    case 5: ch->size = (uint16_t)((ch->size & 0xFF00) | value); break;
    default: ch->size = (uint16_t)((ch->size & 0x00FF) | value << 8); break;
    }
    if (take_line(&s_channel_lines, 30)) {
        fprintf(stderr, "[SDD1_CH_WRITE] ch%d $%04X=$%02X\n", channel, address, value);
    }
}

// ---------------------------------------------------------------- memory controller

static bool in_traced_mmc_range(uint32_t address) {
    uint32_t page = address & 0xFFF000;
    return page == 0xC20000 || page == 0xC2D000 || page == 0xCA6000;
}

// The page register of the address's quarter of banks $C0-$FF chooses the
// megabyte; the low 20 address bits are the place in it.
static uint32_t mapped_offset(const Sdd1 *sdd1, uint32_t address) {
    return (uint32_t)(sdd1->bank[(address >> 20) & 3] & 0x0F) << 20 | (address & 0xFFFFF);
}

int32_t sdd1_mmc_offset(Sdd1 *sdd1, uint32_t address) {
    if (!sdd1) return -1;
    uint32_t offset = mapped_offset(sdd1, address);
    if (in_traced_mmc_range(address) && mmc_map_trace_enabled()) {
        fprintf(stderr, "[MMC_MAP] addr24=%06X off=%06X p4=%02X p5=%02X p6=%02X p7=%02X\n",
                address & 0xFFFFFF, offset, sdd1->bank[0], sdd1->bank[1], sdd1->bank[2],
                sdd1->bank[3]);
    }
    if (!sdd1->rom || offset >= sdd1->rom_size) return -1;
    return (int32_t)offset;
}

uint8_t sdd1_mmc_read(Sdd1 *sdd1, uint32_t address) {
    if (!sdd1) return 0;
    int32_t offset = sdd1_mmc_offset(sdd1, address);
    uint8_t byte = offset < 0 ? 0 : sdd1->rom[offset];
    if (take_line(&s_mmc_read_lines, 50)) {
        fprintf(stderr,
                "[SDD1_MMC_READ] addr24=%06X -> linear_off=%06X rom_size=%u byte=%02X "
                "(r4804=%02X r4805=%02X r4806=%02X r4807=%02X)\n",
                address & 0xFFFFFF, mapped_offset(sdd1, address), sdd1->rom_size, byte,
                sdd1->bank[0], sdd1->bank[1], sdd1->bank[2], sdd1->bank[3]);
    }
    return byte;
}

int32_t sdd1_lorom_window_offset(Sdd1 *sdd1, uint8_t bank, uint16_t address) {
    if (!sdd1 || !sdd1->rom || address < 0x8000 || (bank & 0x40)) return -1;
    uint32_t b = bank & 0x7F;
    uint8_t fold = (bank & 0x80) ? sdd1->bank[3] : sdd1->bank[1];
    if ((bank & 0x20) && (fold & 0x80)) b = bank & 0x1F;
    uint32_t offset = b << 15 | (address & 0x7FFF);
    return offset < sdd1->rom_size ? (int32_t)offset : -1;
}

// The decoder's ROM stream: a 24-bit address through the memory controller.
// Without traces the byte is taken straight from the mapped offset (what
// sdd1_mmc_read answers, without its trace checks on every input byte).
static bool rom_reads_traced(void) {
    return debug_enabled() || mmc_map_trace_enabled();
}

static uint8_t sdd1_read_from_stream(void *stream, uint32_t address) {
    Sdd1 *sdd1 = (Sdd1 *)stream;
    address &= 0xFFFFFF;
    if (rom_reads_traced()) return sdd1_mmc_read(sdd1, address);
    uint32_t offset = mapped_offset(sdd1, address);
    return sdd1->rom && offset < sdd1->rom_size ? sdd1->rom[offset] : 0;
}

// Decompresses `length` bytes (0: 65,536) from the ROM at `address`; the
// address after the compressed data in *end when asked. Without traces the
// decoder may read ahead, in place from the ROM up to the end of the
// address's 1 MiB page or of the ROM (past them through the stream).
static void decompress_from_rom(Sdd1 *sdd1, uint32_t address, uint16_t length, uint8_t *output,
                                uint32_t *end) {
    address &= 0xFFFFFF;
    Sdd1Decoder decoder;
    sdd1_prepareDecomp(&decoder, sdd1_read_from_stream, sdd1, address, length);
    if (!rom_reads_traced()) {
        uint32_t offset = mapped_offset(sdd1, address);
        uint32_t in_page = 0x100000 - (address & 0xFFFFF);
        bool in_rom = sdd1->rom && offset < sdd1->rom_size;
        uint32_t in_rom_bytes = in_rom ? sdd1->rom_size - offset : 0;
        sdd1_allow_read_ahead(&decoder, in_rom ? sdd1->rom + offset : nullptr,
                              in_page < in_rom_bytes ? in_page : in_rom_bytes);
    }
    sdd1_ol_launch(&decoder, output);
    if (end) *end = decoder.byte_ptr;
}

// ---------------------------------------------------------------- DMA path

void sdd1_dma_init(Sdd1 *sdd1, int channel, uint32_t source, uint32_t byte_count) {
    if (!sdd1 || !valid_channel(channel)) return;
    uint8_t bit = channel_bit(channel);
    if (!(sdd1->dma_enable & bit) || !(sdd1->decomp_enable & bit)) return;
    if (!sdd1->rom || sdd1->rom_size == 0) return;
    Sdd1DmaChannel *ch = &sdd1->dma_ch[channel];
    release_dma_buffer(ch);
    ch->armed = true;
    ch->src = ch->cursor = source & 0xFFFFFF;
    ch->remaining = byte_count ? byte_count : 0x10000;
    ch->decoded = false;
}

bool sdd1_dma_active(Sdd1 *sdd1, int channel) {
    return sdd1 && valid_channel(channel) && sdd1->dma_ch[channel].armed &&
           sdd1->dma_ch[channel].remaining != 0;
}

static void end_dma_transfer(Sdd1 *sdd1, int channel) {
    sdd1->dma_ch[channel].armed = false;
    sdd1->decomp_enable &= (uint8_t)~channel_bit(channel);
}

// Decompresses the channel's whole block from its cursor; false when the
// buffer cannot be had (the channel is then disarmed). Once per block: kept
// out of line, so that taking a byte stays a short leaf.
static __attribute__((noinline)) bool decode_dma_block(Sdd1 *sdd1, int channel) {
    Sdd1DmaChannel *ch = &sdd1->dma_ch[channel];
    uint32_t length = ch->remaining < 0x10000 ? ch->remaining : 0x10000;
    uint8_t *buf = (uint8_t *)calloc(length, 1);
    if (!buf) {
        end_dma_transfer(sdd1, channel);
        return false;
    }
    decompress_from_rom(sdd1, ch->cursor, (uint16_t)length, buf, &ch->cursor);
    release_dma_buffer(ch);
    ch->buf = buf;
    ch->buf_len = length;
    ch->decoded = true;
    if (take_line(&s_decomp_lines, 10)) {
        fprintf(stderr, "[SDD1_DECOMP] ch%d src=%06X size=%u decomp=%u first16: ", channel, ch->src,
                ch->remaining, length);
        print_first16(buf, length);
    }
    return true;
}

uint8_t sdd1_dma_get_byte(Sdd1 *sdd1, int channel) {
    if (!sdd1_dma_active(sdd1, channel)) return 0;
    Sdd1DmaChannel *ch = &sdd1->dma_ch[channel];
    if (__builtin_expect(!ch->decoded, 0) && !decode_dma_block(sdd1, channel)) return 0;
    uint8_t byte = 0;
    if (ch->buf_pos < ch->buf_len) byte = ch->buf[ch->buf_pos++];
    if (--ch->remaining == 0) end_dma_transfer(sdd1, channel);
    return byte;
}

uint32_t sdd1_dma_src_addr(Sdd1 *sdd1, int channel) {
    if (!sdd1 || !valid_channel(channel)) return 0;
    return sdd1->dma_ch[channel].src;
}

// ---------------------------------------------------------------- CPU-read path

// The channel's block, decompressed on its first read; false when the
// buffer cannot be had.
static bool fill_cpu_block(Sdd1 *sdd1, int channel, uint32_t address) {
    Sdd1CpuChannel *ch = &sdd1->cpu_ch[channel];
    uint32_t length = ch->size ? ch->size : 0x10000;
    uint8_t *buf = (uint8_t *)malloc(length);
    if (!buf) return false;
    decompress_from_rom(sdd1, address, ch->size, buf, nullptr);
    ch->buf = buf;
    ch->buf_len = length;
    ch->buf_pos = 0;
    if (take_line(&s_cpu_decomp_lines, 10)) {
        fprintf(stderr, "[SDD1_CPU_DECOMP] ch%d addr=%06X size=%u first16: ", channel, address,
                length);
        print_first16(buf, length);
    }
    return true;
}

bool sdd1_cpu_read(Sdd1 *sdd1, uint32_t address, uint8_t *out) {
    if (!sdd1 || !out) return false;
    address &= 0xFFFFFF;
    uint8_t enabled = sdd1->dma_enable & sdd1->decomp_enable;
    if (take_line(&s_cpu_read_lines, 20)) {
        fprintf(stderr, "[SDD1_CPU_READ] addr=%06X en=$%02X r4800=$%02X r4801=$%02X\n", address,
                enabled, sdd1->dma_enable, sdd1->decomp_enable);
    }
    if (!enabled) return false;
    for (int n = 0; n < kSdd1Channels; n++) {
        Sdd1CpuChannel *ch = &sdd1->cpu_ch[n];
        if (!(enabled & channel_bit(n)) || ch->src != address) continue;
        if (!ch->buf && !fill_cpu_block(sdd1, n, address)) return false;
        if (ch->buf_pos >= ch->buf_len) continue; // used up: the next channel may answer
        *out = ch->buf[ch->buf_pos++];
        if (ch->buf_pos == ch->buf_len) {
            release_cpu_buffer(ch);
            ch->enabled = false;
            sdd1->decomp_enable &= (uint8_t)~channel_bit(n);
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- offered entry points

void sdd1_decompress(uint8_t *output, const uint8_t *input, uint32_t input_length,
                     uint16_t length) {
    if (!output || !input) return;
    Sdd1InputBuffer buffer = {input, input_length};
    Sdd1Decoder decoder;
    sdd1_prepareDecomp(&decoder, sdd1_read_from_buf, &buffer, 0, length);
    sdd1_allow_read_ahead(&decoder, input, input_length);
    sdd1_ol_launch(&decoder, output);
    if (take_line(&s_decomp_test_lines, 10)) {
        fprintf(stderr, "[SDD1_DECOMP_TEST] len=%d first16: ", (int)length);
        print_first16(output, length ? length : 0x10000);
    }
}

static uint32_t smaller(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

uint32_t sdd1_decompress_to_buf(Sdd1 *sdd1, uint32_t address, uint32_t length, uint8_t *output,
                                uint32_t output_size) {
    if (!sdd1 || !output || !length || !output_size || !sdd1->rom || !sdd1->rom_size) return 0;
    uint32_t n = smaller(length, output_size);
    // A header beyond the ROM reads as 0 through the stream: mode $00.
    decompress_from_rom(sdd1, address, (uint16_t)smaller(n, 0xFFFF), output, nullptr);
    return n;
}

uint32_t sdd1_test_decompress(Sdd1 *sdd1, uint32_t address, uint32_t length, uint8_t *output,
                              uint32_t output_size) {
    if (!sdd1 || !output || !length || !output_size || !sdd1->rom || !sdd1->rom_size) return 0;
    uint32_t n = smaller(length, output_size);
    int32_t mapped = sdd1_mmc_offset(sdd1, address & 0xFFFFFF);
    uint32_t start = mapped < 0 ? 0 : (uint32_t)mapped;
    uint32_t copy_length = n + 256;
    uint8_t *scratch = (uint8_t *)calloc(copy_length, 1);
    if (!scratch) return 0;
    if (start < sdd1->rom_size) {
        memcpy(scratch, sdd1->rom + start, smaller(copy_length, sdd1->rom_size - start));
    }
    Sdd1InputBuffer buffer = {scratch, copy_length};
    Sdd1Decoder decoder;
    sdd1_prepareDecomp(&decoder, sdd1_read_from_buf, &buffer, 0, (uint16_t)smaller(n, 0xFFFF));
    sdd1_allow_read_ahead(&decoder, scratch, copy_length);
    sdd1_ol_launch(&decoder, output);
    free(scratch);
    return n;
}
