// S-DD1: the cartridge chip that maps the ROM into banks $C0-$FF through
// four switchable 1 MiB pages (the memory controller) and decompresses
// graphics on the fly while the console's DMA, or the CPU, reads them from
// ROM (the decompressor, in sdd1_decoder.h).
//
// The cartridge owns the ROM; the chip keeps its pointer and size. There is
// no clocking: a block is decompressed whole when its first byte is asked
// for. Two paths use the decompressor:
// - DMA: the console arms a channel at $420B (sdd1_dma_init) and takes each
//   byte from sdd1_dma_get_byte; the channel's $4801 bit clears when its
//   byte count runs out.
// - CPU reads: the chip keeps its own copy of each channel's source and size
//   (sdd1_dma_channel_write); a read of exactly that source address from an
//   enabled channel answers the next decompressed byte.
//
// The save block is 118 bytes: the six registers, then per DMA channel
// armed, src, cursor, remaining and decoded. Decompressed buffers and the
// CPU-read table are rebuilt from the game's next use and not saved.
//
// Diagnostics: QUARNEL_SDD1_DEBUG (any value) prints tagged lines of
// register writes, channel copies, CPU reads, decompressions and ROM reads,
// each family a limited number of times per process; QUARNEL_MMC_MAP prints
// the memory controller's look-ups in three traced ROM windows.
#pragma once

#include <stdint.h>

struct RtlStateStream;

enum { kSdd1Channels = 8, kSdd1SaveBytes = 118 };

// One DMA channel's decompression transfer.
struct Sdd1DmaChannel {
    bool armed;
    uint32_t src;       // 24-bit source address given when the DMA started
    uint32_t cursor;    // next compressed byte; after decoding, where the data ended
    uint32_t remaining; // bytes the DMA still takes
    bool decoded;       // the block has been decompressed into buf
    uint8_t *buf;       // owned
    uint32_t buf_len;
    uint32_t buf_pos;
};

// The chip's copy of a channel's DMA registers, served to CPU reads.
struct Sdd1CpuChannel {
    uint32_t src;  // $43n2 (low), $43n3 (middle), $43n4 (bank)
    uint16_t size; // $43n5 (low), $43n6 (high); 0 means 65,536
    bool enabled;  // the channel's bit is set in both $4800 and $4801
    uint8_t *buf;  // owned
    uint32_t buf_len;
    uint32_t buf_pos;
};

struct Sdd1 {
    uint8_t dma_enable;    // $4800: bit n lets the chip serve DMA channel n
    uint8_t decomp_enable; // $4801: bit n arms channel n for decompression
    uint8_t bank[4];       // $4804-$4807, each stored AND $8F
    uint8_t *rom;          // owned by the cartridge
    uint32_t rom_size;
    Sdd1DmaChannel dma_ch[kSdd1Channels];
    Sdd1CpuChannel cpu_ch[kSdd1Channels];
};

// A new zeroed chip over the cartridge's ROM (the SRAM is not the chip's and
// is ignored), reset; null when memory runs out.
Sdd1 *sdd1_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
// Frees every channel buffer and the record; null is accepted.
void sdd1_destroy(Sdd1 *sdd1);
// $4800 = $4801 = 0, banks 0-3, every channel cleared and its buffer freed.
void sdd1_reset(Sdd1 *sdd1);
// Does nothing: the chip keeps no time.
void sdd1_sync(Sdd1 *sdd1, uint64_t target);
void sdd1_saveload(Sdd1 *sdd1, RtlStateStream *stream);

// $4800-$480F by the low address nibble: 0 and 1 the enables, 4-7 the bank
// registers, the others read 0 and ignore writes. A write to $4801 sweeps
// the CPU-read channels (a channel no longer enabled loses its block).
uint8_t sdd1_read(Sdd1 *sdd1, uint16_t address);
void sdd1_write(Sdd1 *sdd1, uint16_t address, uint8_t value);
// Every CPU write to $4300-$437F: registers 2-6 of a channel are copied.
void sdd1_dma_channel_write(Sdd1 *sdd1, uint16_t address, uint8_t value);

// A CPU read of banks $C0-$FF at $8000-$FFFF: true ("taken") with the next
// decompressed byte in `out` when an enabled channel's source is exactly
// this address; false leaves the read to the memory controller.
bool sdd1_cpu_read(Sdd1 *sdd1, uint32_t address, uint8_t *out);
// Memory controller: the ROM byte (0 beyond the ROM) and the ROM offset (-1
// beyond the ROM) of a 24-bit address through the bank registers.
uint8_t sdd1_mmc_read(Sdd1 *sdd1, uint32_t address);
int32_t sdd1_mmc_offset(Sdd1 *sdd1, uint32_t address);
// LoROM offset of banks $00-$BF at $8000-$FFFF, with banks $20-$3F/$A0-$BF
// folded onto $00-$1F/$80-$9F while bit 7 of $4805/$4807 is set; -1 for
// banks with bit 6 set, addresses below $8000 and offsets beyond the ROM.
int32_t sdd1_lorom_window_offset(Sdd1 *sdd1, uint8_t bank, uint16_t address);

// DMA path: arms a channel enabled in both $4800 and $4801 (count 0 means
// 65,536); the console then asks sdd1_dma_active and takes each byte from
// sdd1_dma_get_byte, which decompresses the whole block on the first one.
void sdd1_dma_init(Sdd1 *sdd1, int channel, uint32_t source, uint32_t byte_count);
bool sdd1_dma_active(Sdd1 *sdd1, int channel);
uint8_t sdd1_dma_get_byte(Sdd1 *sdd1, int channel);
// The channel's DMA source address; 0 for a bad channel.
uint32_t sdd1_dma_src_addr(Sdd1 *sdd1, int channel);

// Decompresses `length` bytes (0 = 65,536) of the stream in `input` (first
// byte the header) into `output`; past `input_length` the input reads as 0.
void sdd1_decompress(uint8_t *output, const uint8_t *input, uint32_t input_length, uint16_t length);
// Decompresses min(length, output_size), at most 65,535 bytes, from the ROM
// at a 24-bit address through the bank registers. Returns min(length,
// output_size); 0 when an argument is null or zero or there is no ROM.
uint32_t sdd1_decompress_to_buf(Sdd1 *sdd1, uint32_t address, uint32_t length, uint8_t *output,
                                uint32_t output_size);
// The same from a copy of n + 256 ROM bytes at the address (n = min(length,
// output_size); bytes past the ROM read 0). Returns n.
uint32_t sdd1_test_decompress(Sdd1 *sdd1, uint32_t address, uint32_t length, uint8_t *output,
                              uint32_t output_size);
