// The direct sound-program upload over the APU's upload helpers.
#include "runtime/spc_upload.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/cart.h"
#include "console/snes.h"
#include "console/spc.h"
#include "runtime/apu_sync.h"
#include "runtime/audio_lock.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/register_io.h"

#include <stdio.h>
#include <string.h>

namespace {

// The loop in check_stream stops at block index 512, so a stream is accepted with at most 512 data
// blocks before its terminator.
const int kMaxBlocks = 513;
const uint64_t kQueueBudget = 4194304, kHandshakeBudget = 1048576;
const uint8_t kStatusN = 0x80, kStatusZ = 0x02;
const uint8_t kDefaultStack = 0xEF;

// The bytes from `address` to the end of the ROM image or work RAM that
// RomPtr resolves it into; null when it lies in neither.
const uint8_t *bounded_source(uint32_t address, size_t *length) {
    // RomPtr may return a pointer outside both regions, so the result is checked against the ROM
    // image first and then work RAM. The length it reports is the bytes left to the end of that
    // region.
    const uint8_t *p = RomPtr(address);
    Cart *cart = g_snes ? g_snes->cart : nullptr;
    if (cart && cart->rom && p >= cart->rom && p < cart->rom + cart->romSize) {
        *length = (size_t)(cart->rom + cart->romSize - p);
        return p;
    }
    if (p >= g_ram && p < g_ram + kSnesWramSize) {
        *length = (size_t)(g_ram + kSnesWramSize - p);
        return p;
    }
    *length = 0;
    return nullptr;
}

uint16_t word_at(const uint8_t *p) {
    // Little-endian: bytes 34 12 give 0x1234.
    return (uint16_t)(p[0] | p[1] << 8);
}

// Finds the terminator; returns the number of data blocks, or -1 when the
// stream leaves the source or has no terminator within kMaxBlocks blocks.
int check_stream(const uint8_t *src, size_t length, uint16_t *entry) {
    size_t at = 0;
    for (int block = 0; block < kMaxBlocks; block++) {
        // The invariant `at <= length` makes this subtraction safe. Unlike `at + 4 > length`, it
        // cannot overflow.
        if (length - at < 4) return -1;
        uint16_t size = word_at(src + at);
        if (size == 0) {
            *entry = word_at(src + at + 2);
            return block;
        }
        at += 4;
        // The same guard rejects a block whose data would run past the region, before `at` moves
        // past it.
        if (length - at < size) return -1;
        at += size;
    }
    return -1;
}

void copy_blocks(Apu *apu, const uint8_t *src, int blocks) {
    for (int block = 0; block < blocks; block++) {
        uint16_t size = word_at(src), destination = word_at(src + 2);
        // The 16-bit cast wraps the address in audio RAM. Destination 0xFFFE with size 4 writes
        // 0xFFFE, 0xFFFF, 0x0000 and 0x0001.
        for (uint16_t i = 0; i < size; i++) apu->ram[(uint16_t)(destination + i)] = src[4 + i];
        // There are no bounds checks here. The caller must have passed the stream through
        // check_stream with the same `blocks`.
        src += 4 + size;
    }
}

void report_transfer_timeout(const Apu *apu) {
    fprintf(stderr,
            "[apu] SPC transfer-ready timeout pc=%04x stopped=%d in=%02x%02x out=%02x%02x "
            "edge=%02x%02x buf=%02x%02x\n",
            apu->spc->pc, apu->spc->stopped, apu->inPorts[0], apu->inPorts[1], apu->outPorts[0],
            apu->outPorts[1], apu->ram[0], apu->ram[1], apu->ram[4], apu->ram[5]);
}

// The boot ROM was still active: start the program directly.
void start_without_boot_rom(Apu *apu, uint16_t entry) {
    audio_trace_on_spc_port_read(0, apu->inPorts[0]);
    memset(apu->inPorts, 0, sizeof(apu->inPorts));
    memset(apu->outPorts, 0, sizeof(apu->outPorts));
    apu->iplVisible = 0;
    g_snes->apuCatchupCycles = 0;
    apu->spcCyclesLeft = 0;
    // With entry 0 the ports are still cleared and the boot ROM hidden, but the sound CPU's
    // registers and pc are left as they were.
    if (entry == 0) return;
    Spc *spc = apu->spc;
    spc->a = spc->x = spc->y = 0;
    if (spc->sp == 0) spc->sp = kDefaultStack;
    spc->pc = entry;
}

// Under the lock: waits as asked, copies the stream and starts the program.
bool upload_locked(CpuState *cpu, Apu *apu, uint32_t pointer, bool live) {
    // Read before the port queue runs, so the branches below follow the state at entry.
    bool bootRom = apu->iplVisible == 1;
    if (!apu_runUntilPortQueueEmpty(apu, kQueueBudget)) {
        fprintf(stderr, "[apu] queued port events did not reach upload boundary\n");
        return false;
    }
    if (!bootRom && live && !apu_waitForTransferReady(apu, 1, apu->inPorts[1], kHandshakeBudget)) {
        report_transfer_timeout(apu);
        return false;
    }
    apu_clearPortQueue(apu);
    size_t length = 0;
    const uint8_t *src = bounded_source(pointer, &length);
    uint16_t entry = 0;
    // A null source takes the same refusal path as a malformed stream.
    int blocks = src ? check_stream(src, length, &entry) : -1;
    if (blocks < 0) {
        fprintf(stderr, "[apu] bad SPC upload stream at %02X:%04X\n", pointer >> 16,
                pointer & 0xFFFF);
        return false;
    }
    // Copying happens only after the whole stream has checked out, so a refused upload leaves
    // audio RAM unchanged.
    copy_blocks(apu, src, blocks);
    if (bootRom) {
        start_without_boot_rom(apu, entry);
    } else if (!live) {
        memset(apu->inPorts, 0, sizeof(apu->inPorts));
        memset(apu->outPorts, 0, sizeof(apu->outPorts));
    } else if (!apu_finishHleTransfer(apu, entry, kHandshakeBudget)) {
        fprintf(stderr, "[apu] SPC transfer terminator timed out\n");
        return false;
    }
    // Only the three successful paths reach this point, which records the pace estimate and CPU
    // master clock as the last sync.
    g_apu_last_sync_cycles = g_apu_pace_cycles_estimate;
    g_apu_last_sync_master = cpu->master_clock;
    return true;
}

int upload_from_dp(CpuState *cpu, bool set_registers, bool live) {
    const uint8_t *wram = cpu->wram ? cpu->wram : g_ram;
    uint32_t pointer = 0;
    // Bytes D+2, D+1 and D are read high to low. For example 0C 80 00 gives pointer 0x0C8000. The
    // 16-bit index wraps within work RAM.
    for (int i = 2; i >= 0; i--) pointer = pointer << 8 | wram[(uint16_t)(cpu->D + i)];
    // The lock covers only the upload itself; the CPU registers are changed after it is released.
    RtlApuLock();
    bool ok = upload_locked(cpu, g_snes->apu, pointer, live);
    RtlApuUnlock();
    if (!ok) return 0;
    if (set_registers) {
        // N and Z are set both in the separate flag fields and in the packed P byte, so the two
        // stay consistent.
        cpu->A &= 0xFF00;
        cpu->X = cpu->Y = 0;
        cpu->N = 0;
        cpu->Z = 1;
        cpu->P = (uint8_t)((cpu->P & ~kStatusN) | kStatusZ);
    }
    return 1;
}

} // namespace

// Each entry point returns 1 on success and 0 on any refusal or timeout.
int RtlUploadSpcImageFromDp(CpuState *cpu) {
    return upload_from_dp(cpu, false, false);
}

int RtlUploadSpcImageFromDpLive(CpuState *cpu) {
    return upload_from_dp(cpu, false, true);
}

int RtlHandleSpcUpload(CpuState *cpu) {
    return upload_from_dp(cpu, true, false);
}
