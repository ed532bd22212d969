// Interpreter entries for recompiled code: see interp_tier.h.
//
// Each entry counts a hit, records a discovery with a pending observation,
// runs the target through the bridge's plain run wrapper, records the
// outcome, then turns the run's result into the native caller's result.
#include "runtime/interp_tier.h"

#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/recomp_stack.h"
#include "runtime/tier2_coverage.h"
#include "runtime/wram_log.h"

#include <stdlib.h>

namespace {

constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kDefaultWlogTarget = 0xBB8DB5;
constexpr int kPendingMark = -1;

uint32_t s_tier_hits;
int64_t s_wlog_target = -1;

uint32_t wlog_target(void) {
    if (s_wlog_target < 0) {
        const char *value = getenv("QUARNEL_WLOG_INTERP_TARGET");
        s_wlog_target = value && value[0] ? (int64_t)(strtoul(value, nullptr, 16) & kAddressMask)
                                          : kDefaultWlogTarget;
    }
    return (uint32_t)s_wlog_target;
}

uint8_t mxe_code(const CpuState *cpu) {
    return (uint8_t)((cpu->e & 1) * 4 + (cpu->m & 1) * 2 + (cpu->x & 1));
}

// One miss: where it came from and went, in which mode, of which kind.
struct TierMiss {
    uint32_t site, target;
    uint8_t mxe, kind;
};

TierMiss miss_of(const CpuState *cpu, uint32_t site, uint32_t target, uint8_t kind) {
    return {site & kAddressMask, target & kAddressMask, mxe_code(cpu), kind};
}

void discover(const TierMiss &miss) {
    tier2_discover(miss.site, miss.target, miss.mxe, miss.kind, kPendingMark);
}

int outcome_of(int result) {
    if (s_lle_unwind_active || s_lle_wai_yield) return kTier2OutcomeYielded;
    return result != 0 ? kTier2OutcomeCompleted : kTier2OutcomeBail;
}

void record(const TierMiss &miss, int result) {
    tier2_record(miss.site, miss.target, miss.mxe, miss.kind, outcome_of(result));
}

// The plain run wrapper: the target until it returns above `owner_s`.
int run_plain(CpuState *cpu, uint32_t target, uint16_t owner_s, uint32_t *first_pc_out,
              uint32_t *return_pc_out) {
    return interp_bridge_run_ex2(cpu, target & kAddressMask, owner_s, first_pc_out, return_pc_out,
                                 kInterpYieldPlain, 0, 0, 0, nullptr, 0, false);
}

// The result every entry shares: the unwind in progress, or a nested
// bounce's code carried on; -1 when the entry's own rule decides.
int shared_result(int result) {
    if (s_lle_unwind_active) return kInterpUnwindResult;
    if (result >= 2) return result - 2;
    return -1;
}

// Discovery, the plain run at the miss's target and its outcome. The run's
// result goes to `*result`; returns the shared result, or -1.
int run_recorded(CpuState *cpu, const TierMiss &miss, uint16_t owner_s, uint32_t *return_pc_out,
                 int *result) {
    discover(miss);
    *result = run_plain(cpu, miss.target, owner_s, nullptr, return_pc_out);
    record(miss, *result);
    return shared_result(*result);
}

// The post-return skip when it is positive, else `otherwise`.
int skip_or(uint16_t s, int otherwise) {
    int skip = cpu_resolve_post_return_skip(s);
    return skip > 0 ? skip : otherwise;
}

bool has_bounce_owner(void) {
    return s_interp_bounce_owner_depth != 0;
}

int run_interrupt(CpuState *cpu, uint32_t target) {
    TierMiss miss = miss_of(cpu, target, target, kTier2KindIndirectDispatch);
    discover(miss);
    cpu_interrupt_context_enter();
    int result = interp_bridge_run_ex2(cpu, miss.target, cpu->S, nullptr, nullptr,
                                       kInterpYieldPlain, 0, 0, 0, nullptr, 0, true);
    cpu_interrupt_context_leave();
    record(miss, result);
    int shared = shared_result(result);
    return shared >= 0 ? shared : 0;
}

// The balanced form, shared by the tail forms once they decided to run.
int run_balanced(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s_call,
                 uint8_t return_bytes, int indirect) {
    target &= kAddressMask;
    TierMiss miss = miss_of(cpu, site, target, kTier2KindIndirectDispatch);
    if (!indirect) discover(miss);
    bool scoped = target == wlog_target();
    if (scoped) wlog_scope_enter("interp:scoped_target");
    uint32_t first_pc = target;
    int result = run_plain(cpu, target, s_call, indirect ? &first_pc : nullptr, nullptr);
    if (scoped) wlog_scope_exit();
    if (indirect) {
        // Named by where the dispatch went: the dispatched PC and the first
        // PC the interpreter reached, in the mode of the entry.
        miss = {target, first_pc & kAddressMask, miss.mxe, kTier2KindIndirectGoto};
        discover(miss);
    }
    record(miss, result);
    int shared = shared_result(result);
    if (shared >= 0) return shared;
    if (result == 0) return cpu_unresolved_abandon_balanced(cpu, site, s_call, return_bytes);
    if (cpu->S == (uint16_t)(s_call + return_bytes)) return 0;
    return skip_or(cpu->S, 0);
}

int run_tail(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s_call, uint8_t return_bytes,
             int indirect) {
    s_tier_hits++;
    if (cpu_interrupt_context_active()) return run_interrupt(cpu, target);
    if (has_bounce_owner()) return interp_bridge_lle_yield_unwind(cpu, target & kAddressMask);
    return run_balanced(cpu, target, site, s_call, return_bytes, indirect);
}

// A call whose caller pushed `frame_bytes` return bytes.
int run_call(CpuState *cpu, uint32_t target, uint32_t site, uint8_t frame_bytes,
             uint32_t *return_pc_out) {
    s_tier_hits++;
    uint16_t s_after = (uint16_t)(cpu->S + frame_bytes);
    int result;
    int shared = run_recorded(cpu, miss_of(cpu, site, target, kTier2KindIndirectDispatch), cpu->S,
                              return_pc_out, &result);
    if (shared >= 0) return shared;
    if (result == 0) {
        cpu->S = s_after;
        return 0;
    }
    return cpu->S == s_after ? 0 : skip_or(cpu->S, 1);
}

// Whether a rewritten return belongs to the interpreter run below the
// native code, which then continues at the target itself.
bool rewritten_return_unwinds(const CpuState *cpu) {
    if (!has_bounce_owner()) return false;
    int base = s_interp_bounce_redava_base;
    if (base == -1) return true;
    if (!interp_bridge_has_direct_paired_bounce()) return false;
    return base == 0 || !s_interp_owner_exit_valid || s_interp_owner_is_scheduler ||
           (int16_t)(cpu->S - s_interp_owner_exit_s) <= 0;
}

} // namespace

int interp_tier_dispatch(CpuState *cpu, uint32_t target) {
    s_tier_hits++;
    int result;
    int shared = run_recorded(cpu, miss_of(cpu, target, target, kTier2KindIndirectDispatch), cpu->S,
                              nullptr, &result);
    return shared >= 0 ? shared : 0;
}

int interp_tier_dispatch_interrupt(CpuState *cpu, uint32_t target) {
    s_tier_hits++;
    return run_interrupt(cpu, target);
}

int interp_tier_dispatch_balanced(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s_call,
                                  uint8_t return_bytes, int indirect) {
    s_tier_hits++;
    return run_balanced(cpu, target, site, s_call, return_bytes, indirect);
}

int interp_tier_dispatch_tail(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s_call,
                              uint8_t return_bytes) {
    return run_tail(cpu, target, site, s_call, return_bytes, 0);
}

int interp_tier_dispatch_tail_ex(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s_call,
                                 uint8_t return_bytes, int indirect) {
    return run_tail(cpu, target, site, s_call, return_bytes, indirect);
}

int interp_tier_dispatch_popped_return(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s) {
    s_tier_hits++;
    int result;
    int shared = run_recorded(cpu, miss_of(cpu, site, target, kTier2KindIndirectDispatch), cpu->S,
                              nullptr, &result);
    if (shared >= 0) return shared;
    if (result == 0) cpu->S = s;
    return 0;
}

int interp_tier_dispatch_rewritten_return(CpuState *cpu, uint32_t target, uint32_t site) {
    target &= kAddressMask;
    if (rewritten_return_unwinds(cpu)) return interp_bridge_lle_yield_unwind(cpu, target);
    s_tier_hits++;
    uint16_t s_before = cpu->S;
    int result;
    int shared = run_recorded(cpu, miss_of(cpu, site, target, kTier2KindIndirectDispatch), s_before,
                              nullptr, &result);
    if (shared >= 0) return shared;
    if (result == 0) {
        cpu->S = s_before;
        return 0;
    }
    return skip_or(cpu->S, 1);
}

int interp_tier_run_call(CpuState *cpu, uint32_t target, uint32_t site) {
    return run_call(cpu, target, site, 2, nullptr);
}

int interp_tier_run_call_frame(CpuState *cpu, uint32_t target, uint32_t site, uint8_t frame_bytes,
                               uint32_t *return_pc_out) {
    return run_call(cpu, target, site, frame_bytes, return_pc_out);
}

int interp_tier_dispatch_bank_miss(CpuState *cpu, uint32_t site, uint16_t s_call,
                                   uint8_t return_bytes) {
    s_tier_hits++;
    int result;
    int shared =
        run_recorded(cpu, miss_of(cpu, site, site, kTier2KindBankMiss), s_call, nullptr, &result);
    if (shared >= 0) return shared;
    if (result == 0)
        return cpu_unresolved_abandon_balanced(cpu, site & kAddressMask, s_call, return_bytes);
    return 0;
}

uint32_t interp_tier_hit_count(void) {
    return s_tier_hits;
}
