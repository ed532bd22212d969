// The S-DD1 decompressor (see sdd1_decoder.h). Each decided bit runs the
// context model (which plane, which context), probability estimation (which
// code size, more or less probable symbol, state changes at a run's end),
// the bits generator of that code size (runs from Golomb codewords) and,
// when a run is used up, the input manager for the next codeword.
#include "coprocessors/sdd1_decoder.h"

#include <string.h>

// The published S-DD1 tables (the public hardware documentation of the
// chip's decompression algorithm, restated in the project's reference note
// on S-DD1 decompression): hardware facts, copied as constant data.
constexpr uint8_t evolution_table[33][3] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
    {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
    {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
    {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
    {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
};

constexpr uint8_t run_count_table[256] = {
    0x00, 0x00, 0x01, 0x00, 0x03, 0x01, 0x02, 0x00, 0x07, 0x03, 0x05, 0x01, 0x06, 0x02, 0x04, 0x00,
    0x0F, 0x07, 0x0B, 0x03, 0x0D, 0x05, 0x09, 0x01, 0x0E, 0x06, 0x0A, 0x02, 0x0C, 0x04, 0x08, 0x00,
    0x1F, 0x0F, 0x17, 0x07, 0x1B, 0x0B, 0x13, 0x03, 0x1D, 0x0D, 0x15, 0x05, 0x19, 0x09, 0x11, 0x01,
    0x1E, 0x0E, 0x16, 0x06, 0x1A, 0x0A, 0x12, 0x02, 0x1C, 0x0C, 0x14, 0x04, 0x18, 0x08, 0x10, 0x00,
    0x3F, 0x1F, 0x2F, 0x0F, 0x37, 0x17, 0x27, 0x07, 0x3B, 0x1B, 0x2B, 0x0B, 0x33, 0x13, 0x23, 0x03,
    0x3D, 0x1D, 0x2D, 0x0D, 0x35, 0x15, 0x25, 0x05, 0x39, 0x19, 0x29, 0x09, 0x31, 0x11, 0x21, 0x01,
    0x3E, 0x1E, 0x2E, 0x0E, 0x36, 0x16, 0x26, 0x06, 0x3A, 0x1A, 0x2A, 0x0A, 0x32, 0x12, 0x22, 0x02,
    0x3C, 0x1C, 0x2C, 0x0C, 0x34, 0x14, 0x24, 0x04, 0x38, 0x18, 0x28, 0x08, 0x30, 0x10, 0x20, 0x00,
    0x7F, 0x3F, 0x5F, 0x1F, 0x6F, 0x2F, 0x4F, 0x0F, 0x77, 0x37, 0x57, 0x17, 0x67, 0x27, 0x47, 0x07,
    0x7B, 0x3B, 0x5B, 0x1B, 0x6B, 0x2B, 0x4B, 0x0B, 0x73, 0x33, 0x53, 0x13, 0x63, 0x23, 0x43, 0x03,
    0x7D, 0x3D, 0x5D, 0x1D, 0x6D, 0x2D, 0x4D, 0x0D, 0x75, 0x35, 0x55, 0x15, 0x65, 0x25, 0x45, 0x05,
    0x79, 0x39, 0x59, 0x19, 0x69, 0x29, 0x49, 0x09, 0x71, 0x31, 0x51, 0x11, 0x61, 0x21, 0x41, 0x01,
    0x7E, 0x3E, 0x5E, 0x1E, 0x6E, 0x2E, 0x4E, 0x0E, 0x76, 0x36, 0x56, 0x16, 0x66, 0x26, 0x46, 0x06,
    0x7A, 0x3A, 0x5A, 0x1A, 0x6A, 0x2A, 0x4A, 0x0A, 0x72, 0x32, 0x52, 0x12, 0x62, 0x22, 0x42, 0x02,
    0x7C, 0x3C, 0x5C, 0x1C, 0x6C, 0x2C, 0x4C, 0x0C, 0x74, 0x34, 0x54, 0x14, 0x64, 0x24, 0x44, 0x04,
    0x78, 0x38, 0x58, 0x18, 0x68, 0x28, 0x48, 0x08, 0x70, 0x30, 0x50, 0x10, 0x60, 0x20, 0x40, 0x00,
};

uint8_t sdd1_read_from_buf(void *buffer, uint32_t index) {
    const Sdd1InputBuffer *in = (const Sdd1InputBuffer *)buffer;
    return index < in->length ? in->data[index] : 0;
}

// The decoder's steps are inlined into the output loop (all but the end of a
// run, see sdd1_pem_run_end).
#define SDD1_HOT inline __attribute__((always_inline))

static inline uint32_t next_address(uint32_t position) {
    return (position + 1) & 0xFFFFFF;
}

// Input manager: the next codeword of code size k as 8 bits, the first code
// bit in bit 7 and (after a leading 1) the k bits below it. The following
// byte is read only when those bits reach into it.
static SDD1_HOT uint8_t sdd1_im_get_codeword(Sdd1Decoder *d, uint8_t k) {
    if (!d->current_loaded) {
        d->current_byte = d->read(d->stream, d->byte_ptr);
        d->current_loaded = true;
    }
    uint8_t codeword = (uint8_t)(d->current_byte << d->bit_count);
    d->bit_count++;
    if (codeword & 0x80) {
        if (d->bit_count + k > 8) {
            if (!d->next_loaded) {
                d->next_byte = d->read(d->stream, next_address(d->byte_ptr));
                d->next_loaded = true;
            }
            codeword |= (uint8_t)(d->next_byte >> (9 - d->bit_count));
        }
        d->bit_count += k;
    }
    if (d->bit_count >= 8) {
        d->byte_ptr = next_address(d->byte_ptr);
        d->bit_count &= 7;
        d->current_byte = d->next_byte;
        d->current_loaded = d->next_loaded;
        d->next_loaded = false;
    }
    return codeword;
}

// Golomb-code decoder: a leading 0 is a full run of 2^k more probable
// symbols; a leading 1 and k bits give the run before a less probable one.
static SDD1_HOT void sdd1_gcd_get_run_count(Sdd1Decoder *d, uint8_t k, Sdd1BitsGenerator *bg) {
    uint8_t codeword = sdd1_im_get_codeword(d, k);
    if (codeword & 0x80) {
        bg->LPSind = 1;
        bg->MPScount = run_count_table[codeword >> (7 - k)];
    } else {
        bg->MPScount = (uint8_t)(1u << k);
    }
}

// Bits generator of code size k: 0 for a more probable symbol, 1 for a less
// probable one; *end_of_run tells whether that bit ended the run.
static SDD1_HOT unsigned sdd1_bg_get_bit(Sdd1Decoder *d, uint8_t k, bool *end_of_run) {
    Sdd1BitsGenerator *bg = &d->bg[k];
    if (!bg->MPScount && !bg->LPSind) sdd1_gcd_get_run_count(d, k, bg);
    unsigned bit;
    if (bg->MPScount) {
        bit = 0;
        bg->MPScount--;
    } else {
        bit = 1;
        bg->LPSind = 0;
    }
    *end_of_run = !bg->MPScount && !bg->LPSind;
    return bit;
}

// Probability estimation: the context's state names the code size; at the
// end of a run the state moves on, and in the two least certain states a
// less probable symbol swaps the context's more probable one.
//
// The last bit of a run (and a new codeword) is the rarer, longer way: kept
// out of line, so that the unrolled row loop holds only the short way of a
// bit inside a run, with fewer registers to keep and less code to fetch.
static __attribute__((noinline)) unsigned sdd1_pem_run_end(Sdd1Decoder *d, Sdd1ContextInfo *info,
                                                           unsigned mps, uint8_t k) {
    bool end_of_run;
    unsigned bit = sdd1_bg_get_bit(d, k, &end_of_run);
    if (end_of_run) {
        uint8_t status = info->status;
        if (bit) {
            if (status < 2) info->MPS ^= 1;
            info->status = evolution_table[status][2];
        } else {
            info->status = evolution_table[status][1];
        }
        info->code_num = evolution_table[info->status][0];
    }
    return bit ^ mps;
}

static SDD1_HOT unsigned sdd1_pem_get_bit(Sdd1Decoder *d, uint8_t context) {
    Sdd1ContextInfo *info = &d->context[context];
    unsigned mps = info->MPS;
    uint8_t k = info->code_num;
    Sdd1BitsGenerator *bg = &d->bg[k];
    if (bg->MPScount + bg->LPSind > 1) { // inside a run, not at its end
        bg->MPScount--;
        return mps;
    }
    return sdd1_pem_run_end(d, info, mps, k);
}

// The exact input manager's bit source: the decoder record's own state.
struct Sdd1ExactBits {
    Sdd1Decoder *d;
    SDD1_HOT unsigned get_bit(uint8_t context) { return sdd1_pem_get_bit(d, context); }
};

// ---------------------------------------------------------------- read-ahead

// The same decoding where the input may be read ahead of need (no trace
// watches which bytes are read): the coming input bits sit in a 64-bit
// word, so a codeword is its top 8 bits; a bits generator's state and a
// context's state are packed words changed through two tables, so a bit
// costs loads and selects with no branch on the data. The bits used are
// counted, so the byte pointer and bit count come out as the exact input
// manager leaves them.
//
// Packed forms: a bits generator is MPScount | LPSind << 8; a context is
// status | MPS << 8 | code_num << 16.
struct Sdd1ReadAheadTables {
    // Per code size and next 8 input bits: the bits generator's new run.
    uint16_t codeword[8][256];
    // Per status and last bit of a run (1: a less probable symbol): the
    // next status, the MPS flip in bit 8 and the next code size.
    uint32_t run_end[33][2];
};

static constexpr Sdd1ReadAheadTables make_read_ahead_tables() {
    Sdd1ReadAheadTables t{};
    for (unsigned k = 0; k < 8; k++) {
        for (unsigned codeword = 0; codeword < 256; codeword++) {
            unsigned run =
                codeword & 0x80 ? run_count_table[codeword >> (7 - k)] | 1u << 8 : 1u << k;
            t.codeword[k][codeword] = (uint16_t)run;
        }
    }
    for (unsigned status = 0; status < 33; status++) {
        for (unsigned lps = 0; lps < 2; lps++) {
            unsigned next = evolution_table[status][1 + lps];
            unsigned flip = lps && status < 2;
            t.run_end[status][lps] = next | flip << 8 | (unsigned)evolution_table[next][0] << 16;
        }
    }
    return t;
}

static constexpr Sdd1ReadAheadTables kReadAhead = make_read_ahead_tables();

// Eight input bytes from `position` on through the reader, the first in
// the top byte: where the window ends (a page, the ROM or the buffer).
static __attribute__((noinline)) uint64_t sdd1_read_eight(const Sdd1Decoder *d, uint32_t position) {
    uint64_t value = 0;
    for (int i = 0; i < 8; i++) {
        value = value << 8 | d->read(d->stream, position);
        position = next_address(position);
    }
    return value;
}

// The read-ahead bit source, a local of sdd1_ol_read_ahead (its scalars
// stay in registers through the output loop).
struct Sdd1ReadAheadBits {
    const Sdd1Decoder *d; // the reader and the window
    uint32_t start;       // position of the window's first byte
    uint32_t loaded;      // bytes taken into `bits` (the last may be partly)
    unsigned count;       // input bits in `bits`, from the top; at least 8
    uint64_t bits;
    uint16_t bg[8];
    uint32_t context[32];

    // Tops `bits` up to at least 56 bits. A byte only partly counted is
    // taken again whole next time: the same bits in the same places.
    SDD1_HOT void refill() {
        uint64_t value;
        if (loaded + 8 <= d->window_length) {
            memcpy(&value, d->window + loaded, 8);
            value = __builtin_bswap64(value);
        } else {
            value = sdd1_read_eight(d, (start + loaded) & 0xFFFFFF);
        }
        bits |= value >> count;
        unsigned taken = (63 - count) >> 3;
        loaded += taken;
        count += taken * 8;
    }

    // The next bit of context `index`: a run that is used up takes its
    // codeword (selected by mask, the bits shift by 0 otherwise), then the
    // run gives its bit, and a run's last bit moves the context's state.
    SDD1_HOT unsigned get_bit(uint8_t index) {
        uint32_t info = context[index];
        unsigned k = info >> 16;
        unsigned run = bg[k];
        unsigned entry = kReadAhead.codeword[k][bits >> 56];
        unsigned fresh = run == 0 ? ~0u : 0; // the run needs its codeword
        run |= entry & fresh;
        unsigned used = ((int64_t)bits < 0 ? k + 1 : 1) & fresh; // the codeword's length
        bits <<= used;
        count -= used;
        unsigned lps = (run & 0xFF) == 0;
        run = (run - 1) & (lps - 1); // an LPS ends the run: all clear
        bg[k] = (uint16_t)run;
        uint32_t next = (info & 0x100) ^ kReadAhead.run_end[info & 0xFF][lps];
        context[index] = run == 0 ? next : info;
        if (__builtin_expect(count < 8, 0)) refill();
        return lps ^ (info >> 8 & 1);
    }
};

void sdd1_allow_read_ahead(Sdd1Decoder *decoder, const uint8_t *window, uint32_t window_length) {
    decoder->read_ahead = true;
    decoder->window = window;
    decoder->window_length = window ? window_length : 0;
}

// Context model, first half: steps to the plane of the next bit (pairs of
// planes for 8 rows of 16 bits each, or planes 0-7 in turn in the $C0 mode).
static SDD1_HOT void sdd1_cm_step_plane(Sdd1Decoder *d) {
    switch (d->bitplanesInfo) {
    case 0x00: d->currBitplane ^= 1; break;
    case 0x40:
        d->currBitplane ^= 1;
        if (!(d->bit_number & 0x7F)) d->currBitplane = (uint8_t)((d->currBitplane + 2) & 7);
        break;
    case 0x80:
        d->currBitplane ^= 1;
        if (!(d->bit_number & 0x7F)) d->currBitplane ^= 2;
        break;
    default: d->currBitplane = (uint8_t)(d->bit_number & 7); break;
    }
}

// Earlier bits of a plane that form the context, per context-bit mode: the
// high ones shifted right by 5, the low ones taken as they are.
static const uint16_t kContextHighBits[4] = {0x01C0, 0x0180, 0x00C0, 0x0180};
static const uint16_t kContextLowBits[4] = {0x0001, 0x0001, 0x0001, 0x0003};

// The two masks of the context-bit mode.
struct Sdd1ContextMasks {
    unsigned high, low;
};

static Sdd1ContextMasks sdd1_context_masks(const Sdd1Decoder *d) {
    int mode = d->contextBitsInfo >> 4;
    return {kContextHighBits[mode], kContextLowBits[mode]};
}

// Context model, second half: decides the next bit of a plane from the
// context its earlier bits form (`bits`, the plane's history word, gets the
// bit shifted in). The masks come from the caller, held in registers.
template <class Bits>
static SDD1_HOT unsigned sdd1_cm_decide(Bits &source, unsigned *bits, unsigned odd_plane,
                                        Sdd1ContextMasks masks) {
    uint8_t context = (uint8_t)(odd_plane << 4 | (*bits & masks.high) >> 5 | (*bits & masks.low));
    unsigned bit = source.get_bit(context);
    *bits = (*bits << 1 | bit) & 0xFFFF;
    return bit;
}

template <class Bits>
static SDD1_HOT unsigned sdd1_cm_get_bit(Sdd1Decoder *d, Bits &source, Sdd1ContextMasks masks) {
    sdd1_cm_step_plane(d);
    unsigned bits = d->prevBitplaneBits[d->currBitplane];
    unsigned bit = sdd1_cm_decide(source, &bits, d->currBitplane & 1, masks);
    d->prevBitplaneBits[d->currBitplane] = (uint16_t)bits;
    d->bit_number++;
    return bit;
}

void sdd1_prepareDecomp(Sdd1Decoder *decoder, Sdd1ReadFn read, void *stream, uint32_t start,
                        uint16_t length) {
    *decoder = Sdd1Decoder{};
    decoder->read = read;
    decoder->stream = stream;
    decoder->byte_ptr = start;
    decoder->bit_count = 4;
    uint8_t header = read(stream, start);
    decoder->current_byte = header;
    decoder->current_loaded = true;
    decoder->bitplanesInfo = header & 0xC0;
    decoder->contextBitsInfo = header & 0x30;
    static const uint8_t kFirstPlane[4] = {1, 7, 3, 0};
    decoder->currBitplane = kFirstPlane[header >> 6];
    decoder->length = length;
}

// Output logic over a bit source (the exact input manager or read-ahead).
template <class Bits>
static void sdd1_ol_run(Sdd1Decoder *decoder, Bits &source, uint8_t *output) {
    uint32_t left = decoder->length ? decoder->length : 0x10000;
    const Sdd1ContextMasks masks = sdd1_context_masks(decoder);
    if (decoder->bitplanesInfo == 0xC0) {
        while (left--) {
            unsigned byte = 0;
            for (int i = 0; i < 8; i++) byte |= sdd1_cm_get_bit(decoder, source, masks) << i;
            *output++ = (uint8_t)byte;
        }
        return;
    }
    // A row of a pair of planes: 16 bits alternating between the even plane
    // the context model steps to for the row's first bit and the odd one.
    // The row's histories stay in registers, the model's counters move once.
    while (left) {
        sdd1_cm_step_plane(decoder);
        uint8_t plane = decoder->currBitplane;
        unsigned even_bits = decoder->prevBitplaneBits[plane];
        unsigned odd_bits = decoder->prevBitplaneBits[plane | 1];
        unsigned even = 0, odd = 0;
#pragma GCC unroll 8
        for (int i = 0; i < 8; i++) {
            even = even << 1 | sdd1_cm_decide(source, &even_bits, 0, masks);
            odd = odd << 1 | sdd1_cm_decide(source, &odd_bits, 1, masks);
        }
        decoder->prevBitplaneBits[plane] = (uint16_t)even_bits;
        decoder->prevBitplaneBits[plane | 1] = (uint16_t)odd_bits;
        decoder->currBitplane = plane | 1;
        decoder->bit_number = (uint16_t)(decoder->bit_number + 16);
        *output++ = (uint8_t)even;
        if (--left == 0) break;
        *output++ = (uint8_t)odd;
        left--;
    }
}

// Starts the read-ahead source where the exact input manager stands and
// leaves the record as the exact input manager would: the byte pointer and
// bit count after the last codeword, every bits generator and context.
static void sdd1_ol_read_ahead(Sdd1Decoder *d, uint8_t *output) {
    Sdd1ReadAheadBits source{};
    source.d = d;
    source.start = d->byte_ptr;
    source.refill();
    source.bits <<= d->bit_count;
    source.count -= d->bit_count;
    for (int k = 0; k < 8; k++) source.bg[k] = (uint16_t)(d->bg[k].MPScount | d->bg[k].LPSind << 8);
    for (int i = 0; i < 32; i++) {
        const Sdd1ContextInfo &info = d->context[i];
        source.context[i] = info.status | info.MPS << 8 | (uint32_t)info.code_num << 16;
    }
    sdd1_ol_run(d, source, output);
    uint32_t used = source.loaded * 8 - source.count;
    d->byte_ptr = (source.start + (used >> 3)) & 0xFFFFFF;
    d->bit_count = (uint8_t)(used & 7);
    d->current_loaded = d->next_loaded = false;
    for (int k = 0; k < 8; k++) {
        d->bg[k].MPScount = (uint8_t)source.bg[k];
        d->bg[k].LPSind = (uint8_t)(source.bg[k] >> 8);
    }
    for (int i = 0; i < 32; i++) {
        d->context[i].status = (uint8_t)source.context[i];
        d->context[i].MPS = (uint8_t)(source.context[i] >> 8);
        d->context[i].code_num = (uint8_t)(source.context[i] >> 16);
    }
}

void sdd1_ol_launch(Sdd1Decoder *decoder, uint8_t *output) {
    if (decoder->read_ahead) {
        sdd1_ol_read_ahead(decoder, output);
        return;
    }
    Sdd1ExactBits source{decoder};
    sdd1_ol_run(decoder, source, output);
}
