// The S-DD1 decompressor: the chip's published algorithm of an input
// manager, a Golomb-code decoder, eight bits generators (one per code size),
// probability estimation over 32 contexts and a context model over up to
// eight bit planes, and the output logic that assembles the bytes.
//
// Input is read one byte at a time through a callback, so the same decoder
// runs over a memory buffer (sdd1_read_from_buf, bounded by its length) or
// the cartridge ROM through the memory controller (sdd1.cpp). The decoder's
// state lives in one record on the caller's stack; a run writes exactly the
// output length it was given and reads input bytes only as its codewords
// need them, so `byte_ptr` afterwards is where the compressed data ended.
// Where no trace watches the reads, the decoder may be let read ahead (see
// sdd1_allow_read_ahead): the same output and `byte_ptr`, fewer branches.
#pragma once

#include <stdint.h>

// Reads the input byte at `position` (a buffer index or a 24-bit address).
typedef uint8_t (*Sdd1ReadFn)(void *stream, uint32_t position);

struct Sdd1BitsGenerator {
    uint8_t MPScount; // more probable symbols left in the current run
    uint8_t LPSind;   // the run ends with a less probable symbol
};

// Four bytes apart, so that a context is found by a scaled index.
struct alignas(4) Sdd1ContextInfo {
    uint8_t status;   // row of evolution_table
    uint8_t MPS;      // the context's more probable symbol
    uint8_t code_num; // the status's code size, kept beside it for speed
};

struct Sdd1Decoder {
    Sdd1ReadFn read;
    void *stream;
    // Input manager: the byte holding the next code bit, and how many of its
    // bits (from the top) are used up; starts at the header with 4.
    uint32_t byte_ptr;
    uint8_t bit_count;
    // The byte at byte_ptr and the one after it once read: each input byte
    // is read once, when the first codeword that needs it is taken.
    uint8_t current_byte;
    bool current_loaded;
    uint8_t next_byte;
    bool next_loaded;
    Sdd1BitsGenerator bg[8];
    Sdd1ContextInfo context[32];
    uint8_t bitplanesInfo;   // header AND $C0
    uint8_t contextBitsInfo; // header AND $30
    uint8_t currBitplane;
    uint16_t prevBitplaneBits[8];
    uint16_t bit_number;
    uint16_t length; // output bytes; 0 means 65,536
    // Read-ahead (sdd1_allow_read_ahead): input may be read before a
    // codeword needs it; `window` holds the input from byte_ptr on for
    // `window_length` bytes, read in place; beyond it, through `read`.
    bool read_ahead;
    const uint8_t *window;
    uint32_t window_length;
};

// A memory buffer for sdd1_read_from_buf; reads past `length` answer 0.
struct Sdd1InputBuffer {
    const uint8_t *data;
    uint32_t length;
};

// The published tables. evolution_table rows: code size, next state after a
// run of more probable symbols, next state after a less probable one.
extern const uint8_t evolution_table[33][3];
// Golomb runs: for a codeword of a leading 1 and k bits b, index (1 << k) | b
// holds the number of more probable symbols before the less probable one.
extern const uint8_t run_count_table[256];

uint8_t sdd1_read_from_buf(void *buffer, uint32_t index);
// Reads the header at `start` and sets every part of the decoder to its
// starting state for `length` output bytes.
void sdd1_prepareDecomp(Sdd1Decoder *decoder, Sdd1ReadFn read, void *stream, uint32_t start,
                        uint16_t length);
// After sdd1_prepareDecomp: lets the decoder read input bytes ahead of the
// codewords that need them, for a reader with no side effects (no trace
// shows which bytes are read). The output, the final byte pointer and bit
// count are the same; `window` (may be null) holds the input bytes from the
// header on, which the reader would answer, for `window_length` bytes.
void sdd1_allow_read_ahead(Sdd1Decoder *decoder, const uint8_t *window, uint32_t window_length);
// Decodes the whole output into `output` (the decoder's length in bytes).
void sdd1_ol_launch(Sdd1Decoder *decoder, uint8_t *output);
