// Controller ports and multitaps: latching, serial reads, the automatic read
// and the joypad block of a save state.
//
// Port 0 carries pad 0, or pads 0-3 with a multitap. Port 1 carries pad 1
// without any multitap, pad 4 when only port 0 has one, pads 1-4 when only
// port 1 has one and pads 4-7 when both have one. A multitap shows two pads
// at a time on its two data lines: the first pair while the port's I/O bit is
// 1 (group 0), the second pair while it is 0 (group 1).
#include "console/joypad.h"

#include "console/snes.h"
#include "runtime/state_stream.h"

#include <string.h>

namespace {

struct JoypadState {
    uint16_t pad[kJoypadPadCount];
    uint8_t connected[kJoypadPadCount];
    uint8_t multitap[2];
    uint8_t iobit[2];
    uint16_t latched[kJoypadPadCount];
    uint8_t bitIndex[4];  // port 0 group 0, group 1, port 1 group 0, group 1
    uint16_t autoWord[4]; // JOY1-JOY4, bit-reversed
    uint8_t autoValid;
    uint8_t spare;
};

JoypadState s_joy;

const uint16_t kPadMask = 0x0FFF;
const uint8_t kIndexStuck = 255;

bool valid_pad(int pad) {
    return pad >= 0 && pad < kJoypadPadCount;
}

bool any_multitap(void) {
    return s_joy.multitap[0] || s_joy.multitap[1];
}

void mark_configured_pads_connected(void) {
    int count = joypad_player_count();
    for (int pad = 0; pad < count; pad++) s_joy.connected[pad] = 1;
}

int first_pad_of_port(int port) {
    if (port == 0) return 0;
    return s_joy.multitap[0] ? 4 : 1;
}

int selected_group(int port) {
    return s_joy.iobit[port] ? 0 : 1;
}

// Serial index after a read: counts up to 16, then 17 and on, and sticks
// at 255.
uint8_t next_index(uint8_t index) {
    return index == kIndexStuck ? index : (uint8_t)(index + 1);
}

// The serial bit of a latched pad at `index`: its 16 bits, then 1s (the
// multitap reports the connected flag at index 16 itself).
uint8_t latched_bit(int pad, uint8_t index) {
    return index < 16 ? (s_joy.latched[pad] >> index) & 1 : 1;
}

uint8_t multitap_line(int pad, uint8_t index) {
    if (index == 16) return s_joy.connected[pad] ? 1 : 0;
    return latched_bit(pad, index);
}

void latch(Snes *snes) {
    if (!any_multitap()) {
        s_joy.pad[0] = snes->input1 & kPadMask;
        s_joy.pad[1] = snes->input2 & kPadMask;
    }
    memcpy(s_joy.latched, s_joy.pad, sizeof(s_joy.latched));
    memset(s_joy.bitIndex, 0, sizeof(s_joy.bitIndex));
    snes->joyLatch1 = s_joy.pad[0];
    snes->joyLatch2 = s_joy.pad[1];
    snes->joyBits1 = 0;
    snes->joyBits2 = 0;
}

uint8_t read_multitap_port(Snes *snes, int port) {
    if (snes->joyStrobe) return 2;
    int group = selected_group(port);
    int pad = first_pad_of_port(port) + 2 * group;
    uint8_t *index = &s_joy.bitIndex[port * 2 + group];
    uint8_t result = (uint8_t)(multitap_line(pad, *index) | multitap_line(pad + 1, *index) << 1);
    *index = next_index(*index);
    return result;
}

uint8_t read_plain_port(Snes *snes, int port) {
    int pad = first_pad_of_port(port);
    uint8_t result;
    if (snes->joyStrobe) {
        uint16_t current = any_multitap() ? s_joy.pad[pad] : (port ? snes->input2 : snes->input1);
        result = current & 1;
    } else {
        uint8_t *index = &s_joy.bitIndex[port * 2];
        result = latched_bit(pad, *index);
        *index = next_index(*index);
    }
    uint8_t *bits = port ? &snes->joyBits2 : &snes->joyBits1;
    if (*bits < 16) (*bits)++;
    return result;
}

// JOY words of one port for the automatic read: line 1 and, with a
// multitap, line 2 of the selected pair. Returns the group read.
int auto_read_port(int port, uint16_t *line1, uint16_t *line2) {
    int group = s_joy.multitap[port] ? selected_group(port) : 0;
    int pad = first_pad_of_port(port) + 2 * group;
    *line1 = joypad_auto_read_word(s_joy.latched[pad]);
    *line2 = s_joy.multitap[port] ? joypad_auto_read_word(s_joy.latched[pad + 1]) : 0;
    return group;
}

// A loaded block may hold any byte where a flag belongs; every flag is kept
// as 0 or 1, so that counts and indexes built from them stay in range.
void keep_flags_on_or_off(void) {
    for (uint8_t &flag : s_joy.connected) flag = flag != 0;
    for (uint8_t &flag : s_joy.multitap) flag = flag != 0;
    for (uint8_t &flag : s_joy.iobit) flag = flag != 0;
    s_joy.autoValid = s_joy.autoValid != 0;
}

} // namespace

void joypad_reset_state(void) {
    uint8_t multitap[2] = {s_joy.multitap[0], s_joy.multitap[1]};
    s_joy = JoypadState{};
    s_joy.multitap[0] = multitap[0];
    s_joy.multitap[1] = multitap[1];
    mark_configured_pads_connected();
}

int joypad_player_count(void) {
    int count = 2 + 3 * ((s_joy.multitap[0] != 0) + (s_joy.multitap[1] != 0));
    return count < kJoypadPadCount ? count : kJoypadPadCount;
}

void joypad_set_pad(int pad, uint16_t state) {
    if (valid_pad(pad)) s_joy.pad[pad] = state & kPadMask;
}

uint16_t joypad_get_pad(int pad) {
    return valid_pad(pad) ? s_joy.pad[pad] : 0;
}

void joypad_set_connected(int pad, bool connected) {
    if (valid_pad(pad)) s_joy.connected[pad] = connected;
}

bool joypad_get_connected(int pad) {
    return valid_pad(pad) && s_joy.connected[pad];
}

void joypad_set_multitap(int port, bool on) {
    if (port < 0 || port > 1 || (s_joy.multitap[port] != 0) == on) return;
    s_joy.multitap[port] = on;
    mark_configured_pads_connected();
}

bool joypad_get_multitap(int port) {
    return port >= 0 && port <= 1 && s_joy.multitap[port];
}

void joypad_write_iobit(Snes *, uint8_t value) {
    s_joy.iobit[0] = (value >> 6) & 1;
    s_joy.iobit[1] = (value >> 7) & 1;
}

uint8_t joypad_read_iobit(void) {
    return (uint8_t)(s_joy.iobit[1] << 7 | s_joy.iobit[0] << 6);
}

void joypad_write_strobe(Snes *snes, uint8_t value) {
    if ((value & 1) || snes->joyStrobe) latch(snes);
    snes->joyStrobe = value & 1;
}

uint8_t joypad_read_port(Snes *snes, int port) {
    if (!snes || port < 0 || port > 1) return 1;
    return s_joy.multitap[port] ? read_multitap_port(snes, port) : read_plain_port(snes, port);
}

void joypad_auto_read(Snes *snes) {
    latch(snes);
    int group0 = auto_read_port(0, &s_joy.autoWord[0], &s_joy.autoWord[2]);
    int group1 = auto_read_port(1, &s_joy.autoWord[1], &s_joy.autoWord[3]);
    s_joy.bitIndex[group0] = 16;
    s_joy.bitIndex[2 + group1] = 16;
    snes->joyBits1 = 16;
    snes->joyBits2 = 16;
    s_joy.autoValid = 1;
}

uint8_t joypad_auto_read_reg_addr(Snes *snes, uint16_t address) {
    if (address < 0x4218 || address > 0x421F) return 0;
    int pair = (address - 0x4218) / 2;
    uint16_t word;
    if (any_multitap()) {
        word = s_joy.autoValid ? s_joy.autoWord[pair] : 0;
    } else {
        uint16_t live[4] = {snes->input1, snes->input2, 0, 0};
        word = joypad_auto_read_word(live[pair]);
    }
    return (address & 1) ? (uint8_t)(word >> 8) : (uint8_t)word;
}

uint16_t joypad_auto_read_word(uint16_t word) {
    uint16_t reversed = 0;
    for (int bit = 0; bit < 16; bit++)
        if (word & (1u << bit)) reversed |= (uint16_t)(0x8000u >> bit);
    return reversed;
}

void joypad_saveload(RtlStateStream *stream) {
    if (!stream) return;
    for (uint16_t &pad : s_joy.pad) rtl_stream_u16(stream, &pad);
    rtl_stream_bytes(stream, s_joy.connected, sizeof(s_joy.connected));
    rtl_stream_bytes(stream, s_joy.multitap, sizeof(s_joy.multitap));
    rtl_stream_bytes(stream, s_joy.iobit, sizeof(s_joy.iobit));
    for (uint16_t &pad : s_joy.latched) rtl_stream_u16(stream, &pad);
    rtl_stream_bytes(stream, s_joy.bitIndex, sizeof(s_joy.bitIndex));
    for (uint16_t &word : s_joy.autoWord) rtl_stream_u16(stream, &word);
    rtl_stream_u8(stream, &s_joy.autoValid);
    rtl_stream_u8(stream, &s_joy.spare);
    if (!RtlStateStreamSaving(stream)) keep_flags_on_or_off();
}

const uint8_t *joypad_state_blob(int *size_out) {
    static uint8_t blob[kJoypadStreamSize];
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, blob, sizeof(blob), true);
    joypad_saveload(&stream);
    if (size_out) *size_out = kJoypadStreamSize;
    return blob;
}
