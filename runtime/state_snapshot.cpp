// Snapshots: the format, the save and load entry points, the identity guard,
// the slot command and the execution state (see state_snapshot.h).
#include "runtime/state_snapshot.h"

#include "console/cart.h"
#include "console/cpu_regs.h"
#include "console/dma.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "console/snes_saveload.h"
#include "coprocessors/cx4.h"
#include "host/host_report.h"
#include "mods/mod_audio.h"
#include "platform/platform_player_file.h"
#include "runtime/apu_sync.h"
#include "runtime/audio_lock.h"
#include "runtime/audio_render.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/crc32.h"
#include "runtime/rollback.h"
#include "runtime/save_paths.h"
#include "runtime/state_stream.h"

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

const uint8_t kGuardMagic[8] = {'R', 'S', 'G', 'U', 'A', 'R', 'D', 1};
const uint8_t kSnapshotMagic[4] = {'S', 'L', 'T', 'R'};
const uint8_t kResidueMagic[4] = {'R', 'B', 'R', 'S'};
const size_t kResidueWramPointer = kRtlRbResidueCpuOffset + offsetof(CpuState, wram);
const size_t kResidueWramPointerBytes = 8;

uint64_t s_state_generation;

// A rollback residue read from a stream and not yet applied.
uint8_t s_loaded_execution[kRtlExecStateBytes];
bool s_loaded_execution_valid;
bool s_loaded_execution_keeps_clock;

void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

void put_le64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint64_t le64(const uint8_t *p) {
    return (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32;
}

const RtlGameInfo *game(void) {
    return g_rtl_game_info;
}

bool gate_refuses(const void *target) {
    return game() && game()->snapshot_gate && !game()->snapshot_gate(target);
}

// The game's snapshot identity (null: unguarded). False for an identity that
// is not valid.
bool game_identity(const char **identity) {
    *identity = game() && game()->snapshot_identity ? game()->snapshot_identity() : nullptr;
    return !*identity || snes_snapshot_guard_identity_valid(*identity);
}

uint32_t min_version(void) {
    return game() ? game()->min_snapshot_version : 0;
}

// The header of an unguarded snapshot: "SLTR" and a version this reader
// takes (6-10 and at least the game's minimum).
bool header_is_readable(const uint8_t *header, uint32_t *version_out) {
    if (memcmp(header, kSnapshotMagic, 4) != 0) return false;
    uint32_t version = le32(header + 4);
    if (version < kRtlSnapshotOldestVersion || version > kRtlSnapshotVersion) return false;
    if (version < min_version()) return false;
    *version_out = version;
    return true;
}

// The machine section and the game block in the stream's direction at
// `version`; the caller holds the audio lock.
void stream_machine(RtlStateStream *stream, int version) {
    snes_saveload_set_version(version);
    snes_saveload(g_snes, stream);
    if (RtlStateStreamSaving(stream)) {
        if (game() && game()->save_extension) game()->save_extension(stream);
    } else if (game() && game()->load_extension && !RtlStateStreamFailed(stream) &&
               RtlStateBytesRemaining(stream) != 0) {
        game()->load_extension(stream, (uint32_t)version);
    }
}

// The live machine set aside before a load, to be put back when the load
// fails part-way. The E flag and the pending HDMA start are kept apart: a
// save clears the one and an old-layout load clears the other.
struct MachineCopy {
    uint8_t *bytes;
    uint64_t size;
    uint8_t cpu_e;
    uint8_t hdma_init_requested;
};

bool machine_copy_take(MachineCopy *copy) {
    memset(copy, 0, sizeof(*copy));
    copy->cpu_e = g_snes->cpu->e;
    copy->hdma_init_requested = g_snes->dma->hdmaInitRequested;
    RtlStateStream count;
    RtlStateStreamInitMemory(&count, nullptr, 0, true);
    stream_machine(&count, kRtlSnapshotVersion);
    copy->bytes = RtlStateStreamFailed(&count) ? nullptr : (uint8_t *)malloc(count.position);
    bool ok = copy->bytes != nullptr;
    if (ok) {
        copy->size = count.position;
        RtlStateStream save;
        RtlStateStreamInitMemory(&save, copy->bytes, copy->size, true);
        stream_machine(&save, kRtlSnapshotVersion);
        ok = !RtlStateStreamFailed(&save) && save.position == copy->size;
    }
    g_snes->cpu->e = copy->cpu_e;
    if (!ok) {
        free(copy->bytes);
        copy->bytes = nullptr;
    }
    return ok;
}

void machine_copy_put_back(MachineCopy *copy) {
    RtlStateStream load;
    RtlStateStreamInitMemory(&load, copy->bytes, copy->size, false);
    stream_machine(&load, kRtlSnapshotVersion);
    g_snes->cpu->e = copy->cpu_e;
    g_snes->dma->hdmaInitRequested = copy->hdma_init_requested;
}

// Streams a loading snapshot body (after its header) into the machine under
// the audio lock. On failure the machine is put back as it was.
bool load_machine(RtlStateStream *stream, uint32_t version) {
    RtlApuLock();
    MachineCopy copy;
    if (!machine_copy_take(&copy)) {
        RtlApuUnlock();
        return false;
    }
    stream_machine(stream, (int)version);
    bool ok = !RtlStateStreamFailed(stream);
    if (ok) {
        rtl_audio_reset_output();
        rtl_apu_anchor_after_load_locked();
    } else {
        machine_copy_put_back(&copy);
    }
    RtlApuUnlock();
    free(copy.bytes);
    return ok;
}

// After a successful load: the console's clock follows the CPU's, mod sounds
// stop, the widescreen sprite history starts over and the host learns of the
// new state.
void finish_load(uint32_t version) {
    g_snes->masterClock = g_cpu.master_clock;
    snes_mod_audio_stop_all();
    PpuResetWidescreenOamHistory(g_ppu);
    if (game() && game()->after_load) game()->after_load(version);
    s_state_generation++;
}

// Names a save-state file that is there but cannot be read (not a regular
// file, no permission, too large for memory); it is left as it is.
void report_unreadable(const char *path, int error) {
    printf("Save file %s cannot be read (%s); it is left as it is\n", path,
           platform_open_error_text(error));
}

} // namespace

uint64_t RtlStateGeneration(void) {
    return s_state_generation;
}

void rtl_state_generation_advance(void) {
    s_state_generation++;
}

// ---------------------------------------------------------------------------
// Saving

size_t RtlSnapshotGuestSize(int *version_out) {
    if (!g_snes) return 0;
    RtlStateStream count;
    RtlStateStreamInitMemory(&count, nullptr, 0, true);
    count.position = kRtlSnapshotHeaderBytes;
    RtlApuLock();
    int version = snes_saveload_get_version();
    uint8_t e = g_snes->cpu->e;
    snes_saveload_set_version(kRtlSnapshotVersion);
    snes_saveload(g_snes, &count);
    snes_saveload_set_version(version);
    g_snes->cpu->e = e;
    RtlApuUnlock();
    if (version_out) *version_out = kRtlSnapshotVersion;
    return RtlStateStreamFailed(&count) ? 0 : (size_t)count.position;
}

size_t RtlSaveSnapshotToMemory(void *buffer, size_t capacity) {
    if (gate_refuses(buffer)) return 0;
    const char *identity;
    if (!game_identity(&identity)) return 0;
    if (identity && buffer && capacity < kRtlGuardHeaderBytes) return 0;
    size_t header_at = identity ? kRtlGuardHeaderBytes : 0;
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, buffer, capacity, true);
    stream.position = header_at + kRtlSnapshotHeaderBytes;
    if (buffer) {
        if (capacity < stream.position) {
            stream.failed = 1;
        } else {
            uint8_t *header = (uint8_t *)buffer + header_at;
            memcpy(header, kSnapshotMagic, 4);
            put_le32(header + 4, kRtlSnapshotVersion);
        }
    }
    if (!g_snes) stream.failed = 1;
    if (!stream.failed) {
        RtlApuLock();
        stream_machine(&stream, kRtlSnapshotVersion);
        RtlApuUnlock();
    }
    if (stream.failed) return 0;
    if (identity)
        return snes_snapshot_guard_finish((uint8_t *)buffer, capacity,
                                          stream.position - kRtlGuardHeaderBytes, identity);
    return (size_t)stream.position;
}

int RtlSaveSnapshot(const char *path) {
    if (gate_refuses(path)) return 0;
    const char *identity;
    if (!game_identity(&identity)) return 0;
    size_t size = RtlSaveSnapshotToMemory(nullptr, 0);
    uint8_t *bytes = size ? (uint8_t *)malloc(size) : nullptr;
    bool made = bytes && RtlSaveSnapshotToMemory(bytes, size) == size;
    // The slot is written through the door of every player's file: a link
    // followed, a read-only slot or a FIFO left as it is, and a refusal or
    // a disk error named in the one line every such writer prints.
    bool saved = made && platform_save_file(path, bytes, size);
    free(bytes);
    if (saved) return 1;
    // A state that could not be taken: only the unguarded form says so.
    if (!identity && !made) printf("Save write error: %s\n", path);
    return 0;
}

// ---------------------------------------------------------------------------
// Loading

int RtlLoadSnapshotFromMemory(const void *buffer, size_t length) {
    if (gate_refuses(buffer)) return 0;
    const char *identity;
    if (!game_identity(&identity) || !g_snes) return 0;
    const uint8_t *payload;
    size_t payload_length;
    if (!snes_snapshot_guard_open((const uint8_t *)buffer, length, identity, &payload,
                                  &payload_length))
        return 0;
    uint32_t version;
    if (payload_length < kRtlSnapshotHeaderBytes || !header_is_readable(payload, &version))
        return 0;
    if (game() && game()->snapshot_accept &&
        !game()->snapshot_accept(payload, payload_length, 1, game()))
        return 0;
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, (void *)payload, payload_length, false);
    stream.position = kRtlSnapshotHeaderBytes;
    if (!load_machine(&stream, version)) return 0;
    finish_load(version);
    return 1;
}

int RtlLoadSnapshot(const char *path) {
    if (gate_refuses(path) || !g_snes) return 0;
    // Opened without waiting: a FIFO or a device in the slot's place is
    // named, never waited on.
    FILE *f = platform_open_regular(path);
    if (!f) {
        if (errno != ENOENT) report_unreadable(path, errno);
        return 0;
    }
    uint8_t header[kRtlSnapshotHeaderBytes] = {};
    size_t got = fread(header, 1, sizeof(header), f);
    if (fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return 0;
    }
    bool guarded = got == sizeof(header) && memcmp(header, kGuardMagic, 8) == 0;
    if (guarded || (game() && (game()->snapshot_identity || game()->snapshot_accept))) {
        // Read whole by the reader of every player's file: a slot larger
        // than the memory the process may use is named, not the end.
        fclose(f);
        size_t size = 0;
        uint8_t *bytes = (uint8_t *)platform_read_file(path, &size);
        if (!bytes && errno != ENOENT) report_unreadable(path, errno);
        int result = bytes && size ? RtlLoadSnapshotFromMemory(bytes, size) : 0;
        free(bytes);
        return result;
    }
    uint32_t version = 0;
    if (got != sizeof(header) || fseek(f, sizeof(header), SEEK_SET) != 0 ||
        !header_is_readable(header, &version)) {
        printf("Save file %s: bad magic/version (legacy StateRecorder format no longer "
               "supported)\n",
               path);
        fclose(f);
        return 0;
    }
    RtlStateStream stream;
    RtlStateStreamInitFile(&stream, f, false);
    bool ok = load_machine(&stream, version);
    fclose(f);
    if (!ok) {
        printf("Save read error: %s\n", path);
        return 0;
    }
    finish_load(version);
    return 1;
}

int RtlSaveLoad(int command, int slot) {
    bool save = command == kRtlSaveLoadSave;
    RtlEnsureSaveDir();
    char path[kRtlSavePathSize];
    RtlSaveSlotPath(slot, path, sizeof(path));
    if (!save && access(path, F_OK) != 0 && errno == ENOENT) {
        // Named from 1, as the save-state browser and its messages name
        // slots: F6 loads slot 6, saves/save5.sav.
        printf("*** Slot %d is empty: %s does not exist; nothing was loaded\n", slot + 1, path);
        host_report_breadcrumb("savestate load: slot %d is empty (%s); nothing loaded", slot + 1,
                               path);
        return 0;
    }
    // A slot the writer would refuse (read-only, a FIFO, a folder) is named
    // once, in the writer's one line, and no save is announced.
    if (save && !platform_may_replace(path)) {
        platform_report_not_saved(path, errno);
        return 0;
    }
    printf("*** %s slot %d: %s\n", save ? "Saving" : "Loading", slot, path);
    host_report_breadcrumb("savestate %s: %s", save ? "save" : "load", path);
    return save ? RtlSaveSnapshot(path) : RtlLoadSnapshot(path);
}

// ---------------------------------------------------------------------------
// The identity guard

bool snes_snapshot_guard_identity_valid(const char *identity) {
    if (!identity) return false;
    size_t length = strnlen(identity, kRtlGuardIdentityBytes);
    return length >= 1 && length < kRtlGuardIdentityBytes;
}

size_t snes_snapshot_guard_finish(uint8_t *buffer, size_t capacity, size_t payload_length,
                                  const char *identity) {
    if (!snes_snapshot_guard_identity_valid(identity)) return 0;
    if (payload_length > SIZE_MAX - kRtlGuardOverheadBytes) return 0;
    size_t total = payload_length + kRtlGuardOverheadBytes;
    if (!buffer) return total;
    if (capacity < total) return 0;
    memcpy(buffer, kGuardMagic, 8);
    put_le64(buffer + 8, payload_length);
    memset(buffer + 16, 0, kRtlGuardIdentityBytes);
    memcpy(buffer + 16, identity, strlen(identity));
    size_t crc_at = kRtlGuardHeaderBytes + payload_length;
    put_le32(buffer + crc_at, crc32_compute(buffer, crc_at));
    return total;
}

int snes_snapshot_guard_open(const uint8_t *buffer, size_t length, const char *identity,
                             const uint8_t **payload_out, size_t *payload_length_out) {
    if (!buffer || !payload_out || !payload_length_out) return 0;
    bool guarded = length >= 8 && memcmp(buffer, kGuardMagic, 8) == 0;
    if (!guarded) {
        if (identity) return 0;
        *payload_out = buffer;
        *payload_length_out = length;
        return 1;
    }
    if (!snes_snapshot_guard_identity_valid(identity) || length < kRtlGuardOverheadBytes) return 0;
    size_t payload_length = length - kRtlGuardOverheadBytes;
    if (le64(buffer + 8) != payload_length) return 0;
    uint8_t field[kRtlGuardIdentityBytes] = {};
    memcpy(field, identity, strlen(identity));
    if (memcmp(buffer + 16, field, sizeof(field)) != 0) return 0;
    size_t crc_at = kRtlGuardHeaderBytes + payload_length;
    if (le32(buffer + crc_at) != crc32_compute(buffer, crc_at)) return 0;
    *payload_out = buffer + kRtlGuardHeaderBytes;
    *payload_length_out = payload_length;
    return 1;
}

// ---------------------------------------------------------------------------
// Execution state

void RtlSaveExecutionState(RtlStateStream *stream) {
    static uint8_t residue[kRtlExecStateBytes];
    rtl_rb_residue_capture(residue);
    memset(residue + kResidueWramPointer, 0, kResidueWramPointerBytes);
    uint32_t length = kRtlExecStateBytes;
    rtl_stream_u32(stream, &length);
    rtl_stream_bytes(stream, residue, sizeof(residue));
    cx4_saveload_clock(g_snes && g_snes->cart ? g_snes->cart->cx4 : nullptr, stream);
}

bool RtlLoadExecutionState(RtlStateStream *stream) {
    s_loaded_execution_valid = false;
    uint32_t length = 0;
    rtl_stream_u32(stream, &length);
    if (RtlStateStreamFailed(stream) ||
        (length != kRtlExecStateV6Bytes && length != kRtlExecStateBytes))
        return false;
    memset(s_loaded_execution, 0, sizeof(s_loaded_execution));
    rtl_stream_bytes(stream, s_loaded_execution, length);
    cx4_saveload_clock(g_snes && g_snes->cart ? g_snes->cart->cx4 : nullptr, stream);
    s_loaded_execution_keeps_clock = length == kRtlExecStateV6Bytes;
    uint32_t version = s_loaded_execution_keeps_clock ? 6 : 7;
    s_loaded_execution_valid = !RtlStateStreamFailed(stream) &&
                               memcmp(s_loaded_execution, kResidueMagic, 4) == 0 &&
                               le32(s_loaded_execution + 4) == version;
    return s_loaded_execution_valid;
}

void RtlApplyExecutionState(void) {
    if (!s_loaded_execution_valid) return;
    if (s_loaded_execution_keeps_clock) {
        const uint64_t *words = rtl_apu_frame_clock_words();
        for (int i = 0; i < 4; i++)
            put_le64(s_loaded_execution + kRtlRbResidueTimelineOffset + 8 * i, words[i]);
    }
    rtl_rb_residue_apply(s_loaded_execution);
    s_loaded_execution_valid = false;
}

void rtl_state_generation_put_back(uint64_t generation) {
    s_state_generation = generation;
}
