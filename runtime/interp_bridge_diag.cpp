// Least form of the bridge diagnostics: see interp_bridge_diag.h.
#include "runtime/interp_bridge_diag.h"

namespace {

const char *const kSiteNames[] = {
    "irq_pending",     "deadline",    "d9_irq",          "d9_deadline",
    "quiescent",       "stable_poll", "joypad_wait",     "nested_handoff",
    "yield_flag",      "wai",         "deadline_unwind", "yield_unwind",
    "yield_primitive", "step_cap",    "external",        "rollback",
};
const char *const kKindNames[] = {"set", "unwind_arm", "unwind_consume", "restore"};
const char *const kEdgeKindNames[] = {"branch", "jump",     "call",     "return",
                                      "vector", "external", "aot_call", "entry"};

template <int N>
const char *name_in(const char *const (&names)[N], int index) {
    return index >= 0 && index < N ? names[index] : "?";
}

} // namespace

const char *interp_bridge_resume_site_name(int site) {
    return name_in(kSiteNames, site);
}

const char *interp_bridge_resume_kind_name(int kind) {
    return name_in(kKindNames, kind);
}

const char *interp_bridge_edge_kind_name(int kind) {
    return name_in(kEdgeKindNames, kind - 1);
}

void resume_ring_note(uint8_t, uint8_t, uint32_t, uint32_t, uint16_t) {}

void interp_bridge_print_last_edges(FILE *, int) {}

int interp_bridge_run_watched(uint32_t) {
    return 0;
}

int interp_file_target_listed(uint32_t) {
    return 0;
}
