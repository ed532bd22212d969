// Coverage capture's cost table: interpreted instructions and guest cycles
// per (PC, M/X, E, processor), its manifest section and the cost-only
// checkpoint; see tier2_capture.h.
//
// The table is 131,072 entries, allocated zeroed at the first captured
// instruction; a key probes at most 32 slots from its hash and is counted as
// dropped when none is free or its own.
#include "runtime/tier2_capture.h"

#include <stdlib.h>
#include <string.h>

namespace {

// 131,072 is 2^17, so masking with slots minus 1 keeps every index in range.
enum { kCostSlots = 131072, kCostProbes = 32 };

// 4 + 4 + 8 + 8 bytes; `used` marks a claimed slot, and calloc's zeroing leaves every slot free.
struct CostEntry {
    uint32_t pc;
    uint8_t mx, e, used, processor;
    uint64_t instructions, cycles;
};
static_assert(sizeof(CostEntry) == 24, "a cost entry is 24 bytes");

CostEntry *s_costs;
uint64_t s_dropped_costs;

uint32_t cost_slot(uint32_t pc, uint8_t mx, uint8_t e, uint8_t processor) {
    // Mixes the four key parts and masks the result to 17 bits, giving the first slot to probe.
    return (e + processor * 97u + mx * 17u - pc * 34383u) & (kCostSlots - 1);
}

bool write_cost(FILE *file, const CostEntry *entry, bool first) {
    return fprintf(file,
                   "%s{\"record_kind\": \"instruction\", \"site_pc24\": 0, \"processor\": \"%s\", "
                   "\"target_pc24\": \"0x%06X\", \"entry_mx\": \"M%uX%u\", \"emulation\": %u, "
                   "\"interpreted_instructions\": %llu, \"guest_cycles\": %llu}",
                   first ? "" : ", ", entry->processor ? "sa1" : "snes_cpu", entry->pc & 0xFFFFFF,
                   (unsigned)(entry->mx >> 1 & 1), (unsigned)(entry->mx & 1), (unsigned)entry->e,
                   (unsigned long long)entry->instructions, (unsigned long long)entry->cycles) >= 0;
}

bool write_cost_checkpoint_body(FILE *file, void *) {
    // Closes the object that the header left open.
    return tier2_capture_write_costs(file) >= 0 &&
           fprintf(file, " \"capture_scope\": \"instruction_costs_only\", \"discoveries\": [], "
                         "\"checkpoint_complete\": true}\n") >= 0;
}

} // namespace

int tier2_capture_cpu_instruction(int cpu, uint32_t pc, uint8_t mx, uint8_t e, int cycles) {
    if (!g_tier2_capture_active) return 0;
    // Allocated at the first captured instruction; a failed allocation counts the sample as
    // dropped and is retried on the next call.
    if (!s_costs) s_costs = (CostEntry *)calloc(kCostSlots, sizeof(CostEntry));
    if (!s_costs) {
        s_dropped_costs++;
        return 0;
    }
    uint8_t processor = (uint8_t)cpu;
    uint32_t slot = cost_slot(pc, mx, e, processor);
    // Linear probing wraps from the last slot to slot 0. A free slot is claimed for the key, a
    // matching slot is updated, and any other slot is skipped.
    for (int probe = 0; probe < kCostProbes; probe++, slot = (slot + 1) & (kCostSlots - 1)) {
        CostEntry *entry = &s_costs[slot];
        if (!entry->used) {
            *entry = {pc, mx, e, 1, processor, 0, 0};
        } else if (entry->pc != pc || entry->mx != mx || entry->e != e ||
                   entry->processor != processor) {
            continue;
        }
        entry->instructions++;
        // Negative cycle counts add nothing.
        entry->cycles += (uint64_t)(cycles > 0 ? cycles : 0);
        return 1;
    }
    s_dropped_costs++;
    return 0;
}

int tier2_capture_instruction(uint32_t pc, uint8_t mx, uint8_t e, int cycles) {
    return tier2_capture_cpu_instruction(0, pc, mx, e, cycles);
}

uint64_t tier2_capture_dropped_costs(void) {
    return s_dropped_costs;
}

void tier2_capture_clear_costs(void) {
    // The table stays allocated; only its entries and the drop count are reset.
    if (s_costs) memset(s_costs, 0, sizeof(CostEntry) * kCostSlots);
    s_dropped_costs = 0;
}

int tier2_capture_write_costs(FILE *file) {
    if (fprintf(file, "\"dropped_cost_samples\": %llu, \"costs\": [",
                (unsigned long long)s_dropped_costs) < 0)
        return -1;
    bool first = true;
    // With no table, the list is written empty.
    for (uint32_t slot = 0; s_costs && slot < kCostSlots; slot++) {
        if (!s_costs[slot].used) continue;
        if (!write_cost(file, &s_costs[slot], first)) return -1;
        first = false;
    }
    // Leaves a trailing "]," for the caller to continue the object.
    return fprintf(file, "],");
}

int tier2_capture_write_cost_checkpoint(const char *title) {
    // With capture off, nothing is written and the call reports success.
    if (!tier2_capture_enabled()) return 1;
    return tier2_capture_publish_manifest(tier2_capture_manifest_path(title), title,
                                          write_cost_checkpoint_body, nullptr);
}
