// Routines the game runs from work RAM: see ram_routines.h.
#include "runtime/ram_routines.h"

#include "console/snes.h"
#include "runtime/common_rtl.h"

#include <string.h>

namespace {

// `kRecheckedHits` covers the first hits of a routine; `kRecheckPeriod` spaces the checks after
// that (see recheck_due).
enum { kRecheckedHits = 64, kRecheckPeriod = 256 };

// Routines are kept in first-seen order; slots at or past s_count may hold stale data, since
// clearing only resets the count and ram_routine_note zeroes a slot when it reuses it.
RamRoutine s_routines[kRamRoutineMost];
int s_count;
uint64_t s_overflow;

bool in_work_ram(uint32_t entry) {
    // Masking off the low bank bit makes banks $7E and $7F both match; an entry in any other bank
    // is ignored.
    return (entry >> 16 & 0xFE) == 0x7E;
}

// The bytes at `entry`, straight from work RAM, wrapping inside its bank.
void read_bytes(uint32_t entry, uint8_t bytes[kRamRoutineBytes]) {
    // Bank $7E maps to g_ram offset 0 and $7F to 0x10000, and the 16-bit offset wraps: for entry
    // $7EFFFF the second byte is g_ram[0x0000], not a byte of bank $7F.
    uint32_t bank_base = (entry >> 16 & 1) << 16;
    for (uint32_t k = 0; k < kRamRoutineBytes; k++)
        bytes[k] = g_ram[bank_base | ((entry + k) & 0xFFFF)];
}

uint32_t fnv1a(const uint8_t *bytes, uint32_t count) {
    // The standard FNV-1a 32-bit offset basis and prime: each byte is XORed in, then the hash is
    // multiplied, wrapping at 32 bits.
    uint32_t hash = 0x811C9DC5u;
    for (uint32_t k = 0; k < count; k++) {
        hash ^= bytes[k];
        hash *= 16777619u;
    }
    return hash;
}

// A routine is keyed by entry and M/X/E code together, so the same entry reached in two modes
// takes two slots.
RamRoutine *find(uint32_t entry, uint8_t mxe) {
    for (int i = 0; i < s_count; i++) {
        if (s_routines[i].entry == entry && s_routines[i].mxe == mxe) return &s_routines[i];
    }
    return nullptr;
}

bool recheck_due(uint64_t hit) {
    // `hit` counts the current hit: the first hit stores the bytes, hits 2 to 64 are compared,
    // then only hits 256, 512, 768 and so on.
    return hit <= kRecheckedHits || hit % kRecheckPeriod == 0;
}

bool write_routine(FILE *file, const RamRoutine *routine) {
    char hex[kRamRoutineBytes * 2 + 1];
    static const char kDigits[] = "0123456789ABCDEF";
    for (int k = 0; k < kRamRoutineBytes; k++) {
        hex[2 * k] = kDigits[routine->bytes[k] >> 4];
        hex[2 * k + 1] = kDigits[routine->bytes[k] & 15];
    }
    hex[sizeof(hex) - 1] = 0;
    // With no known length the full 512-byte window is written as the length and "terminated" is
    // false.
    unsigned length = routine->likely_length ? routine->likely_length : (unsigned)kRamRoutineBytes;
    return fprintf(file,
                   "{\"entry_pc24\": \"0x%06X\", \"likely_len\": %u, \"terminated\": %s, "
                   "\"hash\": \"0x%08X\", \"hits\": %llu, \"first_frame\": %u, "
                   "\"first_caller\": \"0x%06X\", \"entry_mx\": \"M%uX%u\", \"emulation\": %u, "
                   "\"nondeterministic\": %s, \"bytes\": \"%s\"}",
                   routine->entry, length, routine->likely_length ? "true" : "false", routine->hash,
                   (unsigned long long)routine->hits, routine->first_frame,
                   routine->first_caller & 0xFFFFFF, (unsigned)(routine->mxe >> 1 & 1),
                   (unsigned)(routine->mxe & 1), (unsigned)(routine->mxe >> 2 & 1),
                   routine->nondeterministic ? "true" : "false", hex) >= 0;
}

} // namespace

void ram_routine_note(uint32_t entry, uint32_t caller, uint8_t mxe) {
    entry &= 0xFFFFFF;
    if (!in_work_ram(entry)) return;
    if (RamRoutine *routine = find(entry, mxe)) {
        // Once marked nondeterministic a routine is never re-read; its stored bytes and hash stay
        // those of its first hit.
        if (!routine->nondeterministic && recheck_due(routine->hits + 1)) {
            uint8_t now[kRamRoutineBytes];
            read_bytes(entry, now);
            if (fnv1a(now, kRamRoutineBytes) != routine->hash) routine->nondeterministic = 1;
        }
        routine->hits++;
        return;
    }
    // Only new routines overflow; hits on routines already kept keep counting when the table is
    // full.
    if (s_count >= kRamRoutineMost) {
        s_overflow++;
        return;
    }
    RamRoutine *routine = &s_routines[s_count++];
    memset(routine, 0, sizeof(*routine));
    routine->entry = entry;
    routine->first_caller = caller;
    routine->mxe = mxe;
    routine->first_frame = snes_frame_counter;
    read_bytes(entry, routine->bytes);
    routine->hash = fnv1a(routine->bytes, kRamRoutineBytes);
    routine->hits = 1;
}

int ram_routine_count(void) {
    return s_count;
}

uint64_t ram_routine_overflow(void) {
    return s_overflow;
}

const RamRoutine *ram_routine_at(int index) {
    return index >= 0 && index < s_count ? &s_routines[index] : nullptr;
}

bool ram_routine_write_section(FILE *file) {
    if (fprintf(file, "\"ram_routines_overflow\": %llu, \"ram_routines\": [",
                (unsigned long long)s_overflow) < 0)
        return false;
    for (int i = 0; i < s_count; i++) {
        // Each object after the first is preceded by a comma, so the array ends without a trailing
        // comma.
        if (fputs(i ? ",\n  " : "\n  ", file) < 0 || !write_routine(file, &s_routines[i]))
            return false;
    }
    return fputs("], ", file) >= 0;
}

void ram_routine_clear_all(void) {
    s_count = 0;
    s_overflow = 0;
}
