// The Cx4's register block (112 bytes) and I/O block (84 bytes) in their
// saved layouts, and cx4_saveload: program cache (page 0 then page 1, each
// instruction low byte first), RAM, register block, I/O block, call stack
// (8 x 32-bit), IRQ line, owed cycles (64-bit) and remainder (32-bit), in
// 4,337 bytes. The data ROM is not saved. One routine per block walks the
// layout in both directions, so packing and unpacking cannot disagree.
#include "coprocessors/block_pass.h"
#include "coprocessors/cx4_internal.h"

#include "runtime/state_stream.h"

#include <string.h>

namespace {

void walk_registers(Cx4Registers *r, BlockPass &p) {
    p.field(0, &r->pb);
    p.field(2, &r->pc);
    p.field(3, &r->n);
    p.field(4, &r->z);
    p.field(5, &r->c);
    p.field(6, &r->v);
    p.field(7, &r->i);
    p.field(8, &r->a);
    p.field(12, &r->p);
    p.field(16, &r->mul);
    p.field(24, &r->mdr);
    p.field(28, &r->romData);
    p.field(32, &r->ramData);
    p.field(36, &r->mar);
    p.field(40, &r->dpr);
    for (int i = 0; i < 16; i++) p.field(44 + 4 * (size_t)i, &r->gpr[i]);
}

void walk_io(Cx4Io *io, BlockPass &p) {
    p.field(0, &io->locked);
    p.field(1, &io->halted);
    p.field(2, &io->irqDisabled);
    p.field(3, &io->romBit);
    for (int i = 0; i < 32; i++) p.field(4 + (size_t)i, &io->vectors[i]);
    p.field(36, &io->romWait);
    p.field(37, &io->ramWait);
    p.field(38, &io->suspended);
    p.field(39, &io->suspendDuration);
    p.field(40, &io->cacheLoadRequested);
    p.field(41, &io->cachePage);
    p.field(42, &io->pageLocked[0]);
    p.field(43, &io->pageLocked[1]);
    p.field(44, &io->pageAddress[0]);
    p.field(48, &io->pageAddress[1]);
    p.field(52, &io->cacheBase);
    p.field(56, &io->startPb);
    p.field(58, &io->startPc);
    p.field(60, &io->dmaRequested);
    p.field(64, &io->dmaSource);
    p.field(68, &io->dmaTarget);
    p.field(72, &io->dmaLength);
    p.field(76, &io->busActive);
    p.field(77, &io->busReads);
    p.field(78, &io->busWrites);
    p.field(79, &io->busCyclesLeft);
    p.field(80, &io->busAddress);
}

} // namespace

void cx4_pack_registers(const Cx4 *cx4, uint8_t block[kCx4RegisterBlockSize]) {
    // Zeroing first leaves every offset the walk never writes (the gaps after 3-byte and 1-byte
    // fields, and the 4 bytes after GPR 15, which starts at offset 104) as zero, so two saves of
    // the same state give the same bytes.
    memset(block, 0, kCx4RegisterBlockSize);
    // The walk takes writable pointers for both directions, so packing reads from a copy while the
    // chip stays const.
    Cx4Registers copy = cx4->reg;
    BlockPass pass = {block, true};
    walk_registers(&copy, pass);
}

void cx4_unpack_registers(Cx4 *cx4, const uint8_t block[kCx4RegisterBlockSize]) {
    BlockPass pass = {(uint8_t *)block, false};
    Cx4Registers *r = &cx4->reg;
    walk_registers(r, pass);
    // The loaded block may hold any bits, so the 24-bit registers are cut back to their width: a
    // stored $12345678 becomes $345678.
    r->a &= 0xFFFFFF;
    r->mar &= 0xFFFFFF;
    r->dpr &= 0xFFFFFF;
    for (uint32_t &gpr : r->gpr) gpr &= 0xFFFFFF;
}

void cx4_pack_io(const Cx4 *cx4, uint8_t block[kCx4IoBlockSize]) {
    memset(block, 0, kCx4IoBlockSize);
    Cx4Io copy = cx4->io;
    BlockPass pass = {block, true};
    walk_io(&copy, pass);
}

void cx4_unpack_io(Cx4 *cx4, const uint8_t block[kCx4IoBlockSize]) {
    BlockPass pass = {(uint8_t *)block, false};
    Cx4Io *io = &cx4->io;
    walk_io(io, pass);
    // These are kept to the same widths that writes to $7F48 and $7F50 store: 1 bit for the page
    // and 3 bits for each wait.
    io->cachePage &= 1;
    io->romWait &= 7;
    io->ramWait &= 7;
}

void cx4_saveload(Cx4 *cx4, RtlStateStream *stream) {
    if (!cx4 || !stream) return;
    for (auto &page : cx4->cache) {
        for (uint16_t &word : page) rtl_stream_u16(stream, &word);
    }
    rtl_stream_bytes(stream, cx4->ram, sizeof(cx4->ram));
    // On load these arrays are filled by the stream and copied into the chip only after every
    // later field has been read and checked.
    uint8_t registers[kCx4RegisterBlockSize];
    uint8_t io[kCx4IoBlockSize];
    bool saving = RtlStateStreamSaving(stream);
    if (saving) {
        cx4_pack_registers(cx4, registers);
        cx4_pack_io(cx4, io);
    }
    rtl_stream_bytes(stream, registers, sizeof(registers));
    rtl_stream_bytes(stream, io, sizeof(io));
    for (uint32_t &entry : cx4->stack) rtl_stream_u32(stream, &entry);
    rtl_stream_u8(stream, &cx4->irqLine);
    // Owed cycles are signed, so they travel as their unsigned bit pattern and are cast back only
    // on a good load.
    uint64_t owed = (uint64_t)cx4->clock.owed;
    rtl_stream_u64(stream, &owed);
    rtl_stream_u32(stream, &cx4->clock.remainder);
    // A loaded owed count that chip_clock_owed_loadable refuses at the Cx4 rate fails the stream,
    // and the unpack below is then skipped.
    if (!saving && !chip_clock_owed_loadable((int64_t)owed, kCx4ClockHz))
        RtlStateStreamFail(stream);
    if (!saving && !RtlStateStreamFailed(stream)) {
        cx4_unpack_registers(cx4, registers);
        cx4_unpack_io(cx4, io);
        cx4->clock.owed = (int64_t)owed;
        // The remainder is reduced below kChipClockMasterHz so that a stray stored value cannot
        // stand for a whole master second or more.
        cx4->clock.remainder %= kChipClockMasterHz;
    }
}

// The last synced master time is streamed on its own. A load marks the time as known, so the next
// sync runs from this time instead of only taking its target as the new time.
void cx4_saveload_clock(Cx4 *cx4, RtlStateStream *stream) {
    if (!cx4 || !stream) return;
    rtl_stream_u64(stream, &cx4->clock.last);
    if (!RtlStateStreamSaving(stream)) cx4->clock.timeKnown = 1;
}
