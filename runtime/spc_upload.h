// Uploads a sound program straight into audio RAM when the game asks for it,
// in place of the game's own byte-by-byte transfer through the APU ports.
//
// The stream is named by the 24-bit pointer at the direct page (bytes D,
// D + 1, D + 2 of work RAM): blocks of a 16-bit length, a 16-bit destination
// and the data, ended by a block of length 0 whose destination is the entry
// point. The stream is checked whole before anything is copied: more than
// 513 blocks without a terminator, or a block that runs past the end of the
// ROM image (or work RAM) it starts in, is refused with
// "[apu] bad SPC upload stream at BB:AAAA" and leaves audio RAM untouched.
//
// No caller in this program; offered to compiled game code.
#pragma once

struct CpuState;

// Neither waits for the sound CPU nor touches the CPU's registers.
int RtlUploadSpcImageFromDp(CpuState *cpu);
// Hand-shakes with a running sound program (transfer-ready and the
// terminator echo).
int RtlUploadSpcImageFromDpLive(CpuState *cpu);
// No hand-shake; leaves A's low byte, X and Y 0, N clear and Z set, as the
// game's upload routine would.
int RtlHandleSpcUpload(CpuState *cpu);
