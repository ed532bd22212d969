// The machine's section of a save state and its stream version.
#include "console/snes_saveload.h"

#include "console/apu.h"
#include "console/cart.h"
#include "console/cpu_regs.h"
#include "console/dma.h"
#include "console/joypad.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "runtime/state_stream.h"

#include <string.h>

namespace {

int s_saveload_version = kSnesSaveloadVersion;

enum { kDmaOldFormBytes = 216 };

uint16_t le16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The DMA unit in its old 216-byte form sits right before the PPU section:
// 216 bytes ahead the stream reads the section's tag and length.
bool stream_holds_old_layout(RtlStateStream *stream) {
    if (RtlStateStreamSaving(stream) || !stream->peek) return false;
    uint8_t probe[8];
    if (!stream->peek(stream, kDmaOldFormBytes, probe, sizeof(probe))) return false;
    return le32(probe) == kPpuSaveSectionTag && le32(probe + 4) == kPpuSaveSectionLength;
}

// The old 40-byte console block (loading only: saves are always current).
void load_old_console_block(Snes *snes, RtlStateStream *stream) {
    uint8_t block[kSnesOldConsoleBlockSize];
    rtl_stream_bytes(stream, block, sizeof(block));
    if (RtlStateStreamFailed(stream)) return;
    // Bytes 0-25 are hPos through irqFlag of the 96-byte block.
    RtlStateStream head;
    RtlStateStreamInitMemory(&head, block, 26, false);
    rtl_stream_u16(&head, &snes->hPos);
    rtl_stream_u16(&head, &snes->vPos);
    rtl_stream_zeros(&head, 4);
    rtl_stream_f64(&head, &snes->apuCatchupCycles);
    rtl_stream_u8(&head, &snes->hIrqEnabled);
    rtl_stream_u8(&head, &snes->vIrqEnabled);
    rtl_stream_u8(&head, &snes->nmiEnabled);
    rtl_stream_zeros(&head, 1);
    rtl_stream_u16(&head, &snes->hTimer);
    rtl_stream_u16(&head, &snes->vTimer);
    rtl_stream_u8(&head, &snes->inNmi);
    rtl_stream_u8(&head, &snes->irqFlag);
    snes->inVblank = block[26] != 0;
    snes->autoJoyRead = block[27] != 0;
    snes->autoJoyTimer = le16(block + 28);
    snes->multiplyResult = le16(block + 32);
    snes->divideA = le16(block + 34);
    snes->divideResult = le16(block + 36);
    // The fields the old block did not have.
    snes->irqCount = 0;
    snes->irqMissedFrames = 0;
    snes->irqMissedVTimer = 0;
    snes->irqFiredThisField = 0;
    snes->irqLateCount = 0;
    snes->irqLateKey = 0;
    snes->irqLateLine = 0;
    snes->irqLateBy = 0;
    snes->vTimerBehindCount = 0;
    snes->vTimerBehindKey = 0;
    snes->hdmaNotByBeam = 0;
    snes->ppuLatch = 0;
    snes->multiplyA = 0;
}

void stream_serial_joypad_fields(Snes *snes, RtlStateStream *stream, int version) {
    if (version < 7) {
        if (RtlStateStreamSaving(stream)) return;
        snes->joyStrobe = snes->joyBits1 = snes->joyBits2 = 0;
        snes->joyLatch1 = snes->joyLatch2 = 0;
        return;
    }
    rtl_stream_u8(stream, &snes->joyStrobe);
    rtl_stream_u8(stream, &snes->joyBits1);
    rtl_stream_u8(stream, &snes->joyBits2);
    rtl_stream_u16(stream, &snes->joyLatch1);
    rtl_stream_u16(stream, &snes->joyLatch2);
}

} // namespace

void snes_saveload_set_version(int version) {
    s_saveload_version = version == 0 ? kSnesSaveloadVersion : version;
}

int snes_saveload_get_version(void) {
    return s_saveload_version;
}

void snes_saveload(Snes *snes, RtlStateStream *stream) {
    int version = s_saveload_version;
    cpu_saveload(snes->cpu, stream);
    apu_saveload(snes->apu, stream); // with the S-DSP and the SPC700
    bool old_layout = version <= 7 && stream_holds_old_layout(stream);
    dma_saveload(snes->dma, stream); // finds its own form by the same look-ahead
    ppu_saveload(snes->ppu, stream);
    cart_saveload(snes->cart, stream);
    if (old_layout) {
        if (version > 5) load_old_console_block(snes, stream);
    } else if (version > 5) {
        snes_saveload_console_block(snes, stream);
    }
    rtl_stream_bytes(stream, snes->ram, kSnesWramSize);
    rtl_stream_u32(stream, &snes->ramAdr);
    snes->ramAdr &= kSnesWramSize - 1; // a bad stream never points the port outside work RAM
    stream_serial_joypad_fields(snes, stream, version);
    if (version >= 8) joypad_saveload(stream);
    if (version >= 10)
        rtl_stream_u8(stream, &snes->nmiFlag);
    else if (!RtlStateStreamSaving(stream))
        snes->nmiFlag = 0;
    snes->cpu->e = 0;
}
