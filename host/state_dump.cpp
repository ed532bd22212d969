// The machine-state dump set: see state_dump.h.
#include "host/state_dump.h"

#include "console/audio_trace.h"
#include "console/cart.h"
#include "console/dma.h"
#include "console/ppu.h"
#include "console/ppu_dma_trace.h"
#include "console/ppu_wlog.h"
#include "coprocessors/superfx.h"
#include "host/bmp_file.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/register_io.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Fixed sizes. kPathSize bounds each built file path, and snprintf cuts a longer one short.
// kDumpColumns is the picture width written for each row. The three row counts size the heap
// buffers that the write-log, DMA and APU-port reports collect into.
enum {
    kPathSize = 1024,
    kDumpColumns = 256,
    kWlogRows = 65536,
    kDmaRows = 4096,
    kApuRows = 65536,
};

// Appended to a report's header line when its collector says the ring no longer held all of the
// frame's entries, so a short listing reads as partial rather than as a quiet frame.
const char kEvictedNote[] = "\t(ring evicted part of this frame)";

// One set's destination and shared base name. raw_part clears `complete` on any failure and
// report_part never touches it, so the dump's result depends only on the raw-memory and picture
// files.
struct DumpFiles {
    const char *directory;
    const char *base;
    bool complete; // every raw-memory and picture file written whole
};

// Joins the parts as directory/base+suffix, or as base+suffix when the directory is null or empty,
// and opens the file for binary writing, replacing any earlier file. Directory "out", base "title"
// and suffix ".wram.bin" give "out/title.wram.bin".
FILE *open_part(const DumpFiles &set, const char *suffix) {
    char path[kPathSize];
    if (set.directory && *set.directory)
        snprintf(path, sizeof(path), "%s/%s%s", set.directory, set.base, suffix);
    else
        snprintf(path, sizeof(path), "%s%s", set.base, suffix);
    FILE *file = fopen(path, "wb");
    // The failure is printed here; each caller decides whether it counts against the set.
    if (!file) fprintf(stderr, "state_dump: cannot open '%s'\n", path);
    return file;
}

// A short fwrite counts as failure: only a write of all `size` bytes returns true.
bool write_bytes(FILE *file, const void *bytes, size_t size) {
    return fwrite(bytes, 1, size, file) == size;
}

// 16-bit words low byte first.
bool write_words(FILE *file, const uint16_t *words, size_t count) {
    // Writing each word as two explicit bytes keeps the file's byte order independent of the host:
    // 0x1234 is stored as 34 12. The loop stops at the first failed write.
    bool ok = true;
    for (size_t i = 0; ok && i < count; i++) {
        uint8_t pair[2] = {(uint8_t)words[i], (uint8_t)(words[i] >> 8)};
        ok = write_bytes(file, pair, 2);
    }
    return ok;
}

// A raw-memory or picture file: `write` fills it; any failure marks the set
// incomplete.
template <typename Write>
void raw_part(DumpFiles *set, const char *suffix, Write write) {
    FILE *file = open_part(*set, suffix);
    if (!file) {
        set->complete = false;
        return;
    }
    // The file is closed even when `write` failed. A failing fclose also marks the set incomplete,
    // because buffered bytes may not have reached the file.
    bool ok = write(file);
    if (fclose(file) != 0 || !ok) set->complete = false;
}

void write_regs(FILE *file, uint32_t frame) {
    const PpuRegisterFile &r = g_ppu->regs;
    fprintf(file, "{\n  \"frame\": %u,\n", frame);
    fprintf(file, "  \"inidisp\": %u, \"obsel\": %u, \"bgmode\": %u, \"mosaic\": %u,\n", r.inidisp,
            r.obsel, r.bgmode, r.mosaic);
    // Split registers are packed into one number: bg_tile_adr holds bg12nba in bits 0-7 and
    // bg34nba in bits 8-15.
    fprintf(file, "  \"bgsc\": [%u, %u, %u, %u], \"bg_tile_adr\": %u,\n", r.bgsc[0], r.bgsc[1],
            r.bgsc[2], r.bgsc[3], (unsigned)(r.bg12nba | r.bg34nba << 8));
    fprintf(file, "  \"hscroll\": [%u, %u, %u, %u], \"vscroll\": [%u, %u, %u, %u],\n", r.hscroll[0],
            r.hscroll[1], r.hscroll[2], r.hscroll[3], r.vscroll[0], r.vscroll[1], r.vscroll[2],
            r.vscroll[3]);
    fprintf(file,
            "  \"m7sel\": %u, \"setini\": %u, \"m7matrix\": [%d, %d, %d, %d, %d, %d, %d, %d],\n",
            r.m7sel, r.setini, r.m7matrix[0], r.m7matrix[1], r.m7matrix[2], r.m7matrix[3],
            r.m7matrix[4], r.m7matrix[5], r.m7matrix[6], r.m7matrix[7]);
    // windowsel holds w12sel, w34sel and wobjsel at bits 0, 8 and 16. wbgobjlog holds wbglog and
    // wobjlog at bits 0 and 8.
    fprintf(file, "  \"fixed_color\": %u, \"windowsel\": %u, \"wbgobjlog\": %u,\n", r.fixed_color,
            (unsigned)(r.w12sel | r.w34sel << 8 | r.wobjsel << 16),
            (unsigned)(r.wbglog | r.wobjlog << 8));
    fprintf(file, "  \"window\": [%u, %u, %u, %u],\n", r.window[0], r.window[1], r.window[2],
            r.window[3]);
    fprintf(file, "  \"tm\": %u, \"ts\": %u, \"tmw\": %u, \"tsw\": %u,\n", r.tm, r.ts, r.tmw,
            r.tsw);
    fprintf(file, "  \"cgwsel\": %u, \"cgadsub\": %u,\n", r.cgwsel, r.cgadsub);
    fprintf(file, "  \"hdmaen_last\": %u,\n  \"dma\": [\n", g_quarnel_last_hdmaen);
    for (int ch = 0; ch < kDmaChannelCount; ch++) {
        const DmaChannel &c = g_dma->channel[ch];
        // Every channel object but the last is followed by a comma, so the array stays valid JSON.
        fprintf(file,
                "    {\"ch\": %d, \"mode\": %u, \"indirect\": %d, \"fromB\": %d, \"bAdr\": %u, "
                "\"aBank\": %u, \"aAdr\": %u, \"indBank\": %u, \"size\": %u, \"hdmaActive\": "
                "%d}%s\n",
                ch, c.mode, c.indirect, c.fromB, c.bAdr, c.aBank, c.aAdr, c.indBank, c.size,
                c.hdmaActive, ch + 1 < kDmaChannelCount ? "," : "");
    }
    fputs("  ]\n}\n", file);
}

// Unknown source codes print as "?" instead of failing the row.
const char *wlog_source(uint8_t source) {
    switch (source) {
    case kPpuWlogSrcCpu: return "cpu";
    case kPpuWlogSrcDma: return "dma";
    case kPpuWlogSrcHdma: return "hdma";
    case kPpuWlogSrcReplay: return "replay";
    default: return "?";
    }
}

// If the buffer cannot be allocated, the file is left empty. ppu_wlog_collect returns the number
// of entries copied for `frame` and sets `lost` when some were evicted.
void write_ppu_writes(FILE *file, uint32_t frame) {
    PpuWriteLogEntry *entries = (PpuWriteLogEntry *)malloc(sizeof(PpuWriteLogEntry) * kWlogRows);
    if (!entries) return;
    int lost = 0;
    int count = ppu_wlog_collect(frame, entries, kWlogRows, &lost);
    fprintf(file, "# frame\tline\taddr\tvalue\tsource%s\n", lost ? kEvictedNote : "");
    for (int i = 0; i < count; i++) {
        const PpuWriteLogEntry &e = entries[i];
        // The line goes through int16_t, so a stored value with its top bit set prints as
        // negative: 0xFFFF prints as -1.
        fprintf(file, "%u\t%d\t%04X\t%02X\t%s\n", e.frame, (int)(int16_t)e.line, e.reg, e.value,
                wlog_source(e.source));
    }
    free(entries);
}

void write_dma_events(FILE *file, uint32_t frame) {
    PpuDmaEvent *events = (PpuDmaEvent *)malloc(sizeof(PpuDmaEvent) * kDmaRows);
    if (!events) return;
    uint32_t count = 0;
    // Unlike the write log, this collector returns the lost flag and reports the count through the
    // pointer. The loop also stops at kDmaRows, so a larger count never reads past the buffer.
    int lost = ppudma_dma_collect(frame, events, kDmaRows, &count);
    fprintf(file, "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize%s\n",
            lost ? kEvictedNote : "");
    for (uint32_t i = 0; i < count && i < kDmaRows; i++) {
        const PpuDmaEvent &e = events[i];
        fprintf(file, "%d\t%d\t%s\t%u\t%s\t%02X:%04X\t21%02X\t%04X\t%u\n", (int)e.frame, e.line,
                e.raster ? "raster" : "cpu", e.channel, e.fromB ? "B2A" : "A2B", e.aBank,
                e.aAddress, e.bAddress, e.destination, e.byteCount);
    }
    free(events);
}

void write_superfx_jobs(FILE *file) {
    // A static buffer sized to the whole job ring, reused on every dump instead of being
    // allocated.
    static SuperFxJobRecord jobs[kSuperFxJobRing];
    int count = superfx_job_log(jobs, kSuperFxJobRing);
    fputs("# start_master\tstop_master\tclocks\tpc24\n", file);
    for (int i = 0; i < count; i++) {
        const SuperFxJobRecord &job = jobs[i];
        // A stop clock of zero is taken as a job without an end, so clocks prints -1 instead of a
        // meaningless difference.
        long long clocks = job.stopMaster ? (long long)(job.stopMaster - job.startMaster) : -1;
        fprintf(file, "%llu\t%llu\t%lld\t%06X\n", (unsigned long long)job.startMaster,
                (unsigned long long)job.stopMaster, clocks, job.startPc);
    }
}

const char *port_event_name(uint8_t type) {
    switch (type) {
    case kAudioEventCpuPortWrite: return "cpu_wr";
    case kAudioEventSpcPortRead: return "spc_rd";
    case kAudioEventSpcPortWrite: return "spc_wr";
    case kAudioEventCpuPortRead: return "cpu_rd";
    case kAudioEventCpuPortApply: return "cpu_ap";
    default: return "?";
    }
}

// Copies up to kApuRows port events, asking from position 0. No frame is passed, unlike the
// write-log and DMA reports.
void write_apu_events(FILE *file) {
    AudioTracePortEvent *events =
        (AudioTracePortEvent *)malloc(sizeof(AudioTracePortEvent) * kApuRows);
    if (!events) return;
    uint64_t oldest = 0, next = 0;
    uint32_t count = audio_trace_copy_port_events(0, kApuRows, events, &oldest, &next);
    fputs("# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n", file);
    for (uint32_t i = 0; i < count; i++) {
        const AudioTracePortEvent &e = events[i];
        fprintf(file, "%u\t%u\t%u\t%s\t%u\t%02X\t%llu\n", e.frame, (unsigned)e.line, e.h,
                port_event_name(e.type), e.port, e.value, (unsigned long long)e.sample);
    }
    free(events);
}

// A report file: `write` fills it; failures are only printed.
template <typename Write>
void report_part(const DumpFiles &set, const char *suffix, Write write) {
    // A failed open simply skips the report. The fclose result is not checked either, so reports
    // never affect the return value.
    FILE *file = open_part(set, suffix);
    if (!file) return;
    write(file);
    fclose(file);
}

} // namespace

// Raw files come first (picture, work RAM, VRAM, CGRAM, OAM, battery RAM), then the reports. Each
// part is tried on its own, so one failure does not stop the rest.
int snes_state_dump(const char *directory, const char *base_name, const uint8_t *frame_buffer,
                    int pitch, int first_column, int height, uint32_t frame) {
    DumpFiles set = {directory, base_name, true};
    // With no g_snes there is no cart. The battery RAM file and the SuperFX report are then
    // skipped, and vpos and hpos read 0.
    const Cart *cart = g_snes ? g_snes->cart : nullptr;
    bool picture = frame_buffer && height > 0;
    // Pixels are 4 bytes each, so the margin is skipped per row: first_column 32 starts each
    // dumped row 128 bytes in.
    const uint8_t *first_pixel = picture ? frame_buffer + (size_t)first_column * 4 : nullptr;
    if (picture) {
        raw_part(&set, ".fb.bgrx", [&](FILE *file) {
            bool ok = true;
            for (int y = 0; ok && y < height; y++)
                ok = write_bytes(file, first_pixel + (size_t)y * pitch, kDumpColumns * 4);
            return ok;
        });
        raw_part(&set, ".fb.bmp", [&](FILE *file) {
            return bmp_write_bottom_up24(file, first_pixel, pitch, kDumpColumns, height);
        });
    }
    raw_part(&set, ".wram.bin", [](FILE *file) { return write_bytes(file, g_ram, kSnesWramSize); });
    // Without a PPU, the three video-memory files are skipped rather than counted as failures.
    if (g_ppu) {
        raw_part(&set, ".vram.bin",
                 [](FILE *file) { return write_words(file, g_ppu->vram, kPpuVramWords); });
        raw_part(&set, ".cgram.bin",
                 [](FILE *file) { return write_words(file, g_ppu->cgram, kPpuCgramWords); });
        // The low table is written as words and then the high table as bytes, in one file; either
        // write failing fails the part.
        raw_part(&set, ".oam.bin", [](FILE *file) {
            return write_words(file, g_ppu->oam, kPpuOamWords) &&
                   write_bytes(file, g_ppu->high_oam, kPpuHighOamBytes);
        });
    }
    // The battery RAM file is written only when the cart has RAM of nonzero size. Otherwise no
    // file is written and info.json reports sram_size 0.
    uint32_t sram_size = cart && cart->ram ? cart->ramSize : 0;
    if (sram_size)
        raw_part(&set, ".sram.bin",
                 [&](FILE *file) { return write_bytes(file, cart->ram, sram_size); });
    report_part(set, ".regs.json", [&](FILE *file) {
        // The file is created either way, but stays empty unless both the PPU and DMA state exist.
        if (g_ppu && g_dma) write_regs(file, frame);
    });
    report_part(set, ".ppuw.tsv", [&](FILE *file) { write_ppu_writes(file, frame); });
    report_part(set, ".dma.tsv", [&](FILE *file) { write_dma_events(file, frame); });
    // write_superfx_jobs takes only the file, so it is passed directly.
    if (cart && cart->type == kCartSuperFx) report_part(set, ".gsu.tsv", write_superfx_jobs);
    report_part(set, ".apu.tsv", write_apu_events);
    report_part(set, ".info.json", [&](FILE *file) {
        // fb_height reads 0 when no picture files were written, and only the low 8 bits of the
        // layer mask are reported.
        fprintf(file,
                "{\"frame\": %u, \"fb_width\": 256, \"fb_height\": %d, \"pixel_format\": "
                "\"BGRX8888\", \"source\": \"quarnel\", \"layer_mask\": %u, \"sram_size\": %u, "
                "\"master_clock\": %llu, \"vpos\": %u, \"hpos\": %u}\n",
                frame, picture ? height : 0, g_snes_ppu_dbg_layer_mask & 0xFFu, sram_size,
                (unsigned long long)g_cpu.master_clock, g_snes ? g_snes->vPos : 0u,
                g_snes ? g_snes->hPos : 0u);
    });
    return set.complete ? 0 : -1;
}
