// The two controller ports, each optionally with a four-pad multitap, for up
// to eight pads. The runtime sets the pads every frame; the game reads them
// serially through $4016/$4017 after a strobe, through the automatic joypad
// read ($4218-$421F, started by the beam at line 225), and the I/O bits of
// $4201/$4213 select a multitap's pad pair.
//
// A pad state (PadState) holds 12 bits in serial order: bit 0 B, 1 Y,
// 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right, 8 A, 9 X, 10 L, 11 R.
// One joypad state exists per process; the serial fields of the ports that
// the save state keeps with the console live in the Snes record.
#pragma once

#include <stdint.h>

struct Snes;
struct RtlStateStream;

enum { kJoypadPadCount = 8, kJoypadStreamSize = 58 };

// Zeroes everything but the multitap flags, then marks the pads that the
// multitaps give connected: 2, 5 or 8.
void joypad_reset_state(void);
int joypad_player_count(void);

// Pads 0-7; other numbers are ignored or read 0.
void joypad_set_pad(int pad, uint16_t state);
uint16_t joypad_get_pad(int pad);
void joypad_set_connected(int pad, bool connected);
bool joypad_get_connected(int pad);
// Ports 0-1. A change marks the pads of the new configuration connected and
// leaves the other flags as they were.
void joypad_set_multitap(int port, bool on);
bool joypad_get_multitap(int port);

// $4201 bits 6 and 7 are the I/O bits of ports 0 and 1; $4213 reads them back.
void joypad_write_iobit(Snes *snes, uint8_t value);
uint8_t joypad_read_iobit(void);

// $4016 write: bit 0 set, or any write while the strobe was set, latches.
void joypad_write_strobe(Snes *snes, uint8_t value);
// $4016/$4017 read of port 0/1: bit 0 data line 1, bit 1 data line 2.
uint8_t joypad_read_port(Snes *snes, int port);
// The automatic read: latches and fills JOY1-JOY4.
void joypad_auto_read(Snes *snes);
// $4218-$421F; other addresses read 0.
uint8_t joypad_auto_read_reg_addr(Snes *snes, uint16_t address);
// Reverses the bit order of a 16-bit word (PadState to the $4218 layout).
uint16_t joypad_auto_read_word(uint16_t word);

// The 58-byte joypad block of a save state (a null stream is ignored).
void joypad_saveload(RtlStateStream *stream);
// The same 58 bytes in their stream layout, copied from the live state into
// a process-wide buffer that the next call overwrites; stores 58 in
// `size_out` when given.
const uint8_t *joypad_state_blob(int *size_out);
