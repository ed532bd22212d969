// The recompiled-call stack, return contexts and frame watchdog: see
// recomp_stack.h.
#include "runtime/recomp_stack.h"

#include "console/snes.h"
#include "runtime/cpu_state.h"
#include "runtime/register_io.h"
#include "runtime/wram_log.h"

#include <stdlib.h>
#include <string.h>

// Parallel arrays indexed by depth: the routine name, S at entry, whether that S may serve as a
// return baseline, the tail-call mark and the return frame size; g_redava_stack_top is the number
// of frames held.
const char *g_redava_stack[kRecompStackCapacity];
uint16_t g_cpu_entry_s[kRecompStackCapacity];
uint8_t g_cpu_entry_s_valid[kRecompStackCapacity];
uint8_t g_cpu_entry_tailcall[kRecompStackCapacity];
uint8_t g_cpu_entry_return_frame[kRecompStackCapacity];
int g_redava_stack_top;
// The innermost name after a push or pop, "(none)" when a pop empties the stack; a push dropped at
// capacity still lands here.
const char *g_last_redava_func = "(none)";

// Nesting count of interrupt contexts; WatchdogFrameStart resets it to zero each frame.
int g_interrupt_context_depth;
// One pending tail-call return context: set by cpu_tailcall_inherit_return_context, consumed by
// cpu_take_tailcall_return_context and cleared at each frame start.
uint8_t g_tailcall_context_valid;
uint16_t g_tailcall_entry_s;
uint8_t g_tailcall_hrv;

// Abandoned dispatch sites by address; the total counts every abandon, the overflow counts
// abandons at sites that found no slot because the table was full.
UnresolvedAbandon g_unresolved_abandons[kUnresolvedAbandonCapacity];
int g_unresolved_abandon_count;
uint64_t g_unresolved_abandon_total;
uint64_t g_unresolved_abandon_overflow;

// The depth right after the push that opened a write-log scope, or -1; only one such scope is open
// at a time.
int g_wlog_aot_slot = -1;

jmp_buf g_watchdog_jmp;
clock_t g_frame_start_clock;
uint8_t g_watchdog_enabled;
uint8_t g_watchdog_tripped;
int g_watchdog_counter;

namespace {

constexpr double kWatchdogLimitSeconds = 5.0;
constexpr int kTrapPartLength = 63;

const char kStackBalanceDisabledLine[] = "=== stack-balance auditor: disabled ===\n";

// The time source of the watchdog, replaceable through watchdog_set_clock.
WatchdogClockFn s_watchdog_clock = clock;
// WatchdogCheck calls of the current frame, for the trip report.
int s_watchdog_frame_calls;
// Makes the legacy frame-size report print once per process.
bool s_legacy_abandon_reported;

const char *name_or(const char *name, const char *fallback) {
    return name ? name : fallback;
}

// The prefix of routine names that open a work-RAM log scope, read once.
const char *wlog_func_prefix(void) {
    static const char *prefix = nullptr;
    // The prefix is read from the environment on first use and cached; later changes to the
    // variable are not seen.
    if (!prefix) {
        const char *value = getenv("QUARNEL_WLOG_FUNC_PREFIX");
        prefix = value && value[0] ? value : "vram_payload_handler_M";
    }
    return prefix;
}

void open_wlog_scope_for(const char *name) {
    // A scope opens only when none is open, so a matching routine nested inside another matching
    // one does not open a second scope.
    if (g_wlog_aot_slot >= 0 || !name || !wlog_scope_available()) return;
    const char *prefix = wlog_func_prefix();
    if (strncmp(name, prefix, strlen(prefix)) != 0) return;
    wlog_scope_enter(name);
    // The depth after the push is stored, which is what RedavaStackPop compares against before it
    // decrements.
    g_wlog_aot_slot = g_redava_stack_top;
}

void close_wlog_scope(void) {
    wlog_scope_exit();
    g_wlog_aot_slot = -1;
}

void push_frame(const char *name, uint8_t entry_s_valid) {
    // At capacity the frame is not recorded; QUARNEL_STACK_CAP_ABORT turns this into a stack dump
    // and abort() instead.
    if (g_redava_stack_top >= kRecompStackCapacity) {
        if (getenv("QUARNEL_STACK_CAP_ABORT")) {
            fprintf(stderr, "\n[recomp-stack-cap] next=%s depth=%d\n", name_or(name, "(null)"),
                    g_redava_stack_top);
            RedavaStackDump();
            fflush(stderr);
            abort();
        }
        g_last_redava_func = name;
        return;
    }
    int index = g_redava_stack_top++;
    g_redava_stack[index] = name;
    open_wlog_scope_for(name);
    uint8_t frame = g_cpu.call_frame;
    g_cpu_entry_s[index] = g_cpu.S;
    // Only a call frame of 2 or 3 bytes is kept; any other value becomes 0, so that frame's
    // baseline is its bare entry S.
    g_cpu_entry_return_frame[index] = frame == 2 || frame == 3 ? frame : 0;
    g_cpu_entry_s_valid[index] = entry_s_valid;
    // The tail-call mark starts clear; cpu_take_tailcall_return_context sets it when this frame
    // takes an inherited context.
    g_cpu_entry_tailcall[index] = 0;
    g_last_redava_func = name;
}

bool skip_depth_usable(void) {
    // The baseline search starts two below the top, so at least two frames are needed.
    return g_redava_stack_top >= 2 && g_redava_stack_top <= kRecompStackCapacity;
}

// The innermost entry, searching from depth - 2 down to 0, whose valid entry
// S (plus its return frame size when asked) equals s; -1 when none does.
int find_return_baseline(uint16_t s, bool add_return_frame) {
    // Starting at top - 2 skips the innermost frame, the one now returning. Example: with top 4
    // and S $1FF3, entry 1 with entry S $1FF0 and return frame 3 matches when asked to add the
    // frame.
    for (int i = g_redava_stack_top - 2; i >= 0; i--) {
        if (!g_cpu_entry_s_valid[i]) continue;
        uint16_t baseline = g_cpu_entry_s[i];
        if (add_return_frame) baseline = (uint16_t)(baseline + g_cpu_entry_return_frame[i]);
        if (baseline == s) return i;
    }
    return -1;
}

// Compiled frames to unwind when the entry at `index` is where control lands:
// one, plus every frame from index + 2 to the top that was not a tail call.
int skip_to(int index) {
    // Example: top 5 and index 1 scan entries 3 and 4; if entry 3 was a tail call and entry 4 was
    // not, the skip is 1 + 1 = 2.
    int skip = 1;
    for (int j = index + 2; j < g_redava_stack_top; j++) {
        if (!g_cpu_entry_tailcall[j]) skip++;
    }
    return skip;
}

// QUARNEL_TRAP_ANCESTOR: comma-separated name fragments, optionally limited
// to a frame range by QUARNEL_TRAP_ANCESTOR_FRAMES ("first-last").
struct AncestorTrap {
    bool loaded;
    const char *names;
    bool has_range;
    int first_frame, last_frame;
};
AncestorTrap s_ancestor_trap;

const AncestorTrap *ancestor_trap(void) {
    // Loaded once on first use; a range counts only when both bounds parse.
    if (!s_ancestor_trap.loaded) {
        s_ancestor_trap.loaded = true;
        s_ancestor_trap.names = getenv("QUARNEL_TRAP_ANCESTOR");
        const char *range = getenv("QUARNEL_TRAP_ANCESTOR_FRAMES");
        s_ancestor_trap.has_range = range && sscanf(range, "%d-%d", &s_ancestor_trap.first_frame,
                                                    &s_ancestor_trap.last_frame) == 2;
    }
    return &s_ancestor_trap;
}

bool stack_names_contain(const char *fragment) {
    for (int i = 0; i < g_redava_stack_top && i < kRecompStackCapacity; i++) {
        if (g_redava_stack[i] && strstr(g_redava_stack[i], fragment)) return true;
    }
    return false;
}

bool ancestor_trap_hit(void) {
    const AncestorTrap *trap = ancestor_trap();
    if (!trap->names) return false;
    int frame = (int)snes_frame_counter;
    if (trap->has_range && (frame < trap->first_frame || frame > trap->last_frame)) return false;
    // Walks the comma-separated list in place; each fragment is cut to 63 characters, and empty
    // fragments such as those of ",," are skipped.
    for (const char *part = trap->names; *part;) {
        size_t length = strcspn(part, ",");
        char fragment[kTrapPartLength + 1];
        size_t kept = length < (size_t)kTrapPartLength ? length : (size_t)kTrapPartLength;
        memcpy(fragment, part, kept);
        fragment[kept] = '\0';
        if (kept > 0 && stack_names_contain(fragment)) return true;
        part += length;
        if (*part == ',') part++;
    }
    return false;
}

UnresolvedAbandon *find_abandon_site(uint32_t site) {
    for (int i = 0; i < g_unresolved_abandon_count; i++) {
        if (g_unresolved_abandons[i].site == site) return &g_unresolved_abandons[i];
    }
    return nullptr;
}

void report_watchdog_trip(double seconds) {
    int game_mode = g_cpu.wram ? g_cpu.wram[0x0100] : 0;
    fprintf(stderr,
            "\n=== WATCHDOG: Frame %d exceeded %.1fs ===\nGame mode: %d | WatchdogCheck calls: "
            "%d\nCall stack (most recent first):\n",
            (int)snes_frame_counter, seconds, game_mode, s_watchdog_frame_calls);
    if (g_redava_stack_top > 0) {
        // Prints innermost first, numbering from 0.
        for (int i = 0; i < g_redava_stack_top; i++) {
            fprintf(stderr, "  [%d] %s\n", i,
                    name_or(g_redava_stack[g_redava_stack_top - 1 - i], "?"));
        }
    } else {
        fprintf(stderr, "  (empty \u2014 last was %s)\n", name_or(g_last_redava_func, "?"));
    }
    fputc('\n', stderr);
    fputs(kStackBalanceDisabledLine, stderr);
    fflush(stderr);
}

} // namespace

void RedavaStackPush(const char *name) {
    push_frame(name, 1);
}

void RedavaStackPushInterpreter(const char *name) {
    push_frame(name, 0);
}

const char *RedavaStackPop(void) {
    if (g_redava_stack_top > 0) {
        // Compared before the decrement, so the scope closes exactly when the frame that opened it
        // is popped.
        if (g_wlog_aot_slot == g_redava_stack_top) close_wlog_scope();
        g_redava_stack_top--;
        g_last_redava_func =
            g_redava_stack_top > 0 ? g_redava_stack[g_redava_stack_top - 1] : "(none)";
    }
    return g_last_redava_func;
}

const char *RedavaStackPopYield(void) {
    return RedavaStackPop();
}

void RedavaStackDumpTo(SafeText *text) {
    safe_text_put(text, "Redava call stack (");
    safe_text_int(text, g_redava_stack_top);
    safe_text_put(text, " deep):\n");
    // Clamped to capacity so only recorded slots are read.
    int shown =
        g_redava_stack_top < kRecompStackCapacity ? g_redava_stack_top : kRecompStackCapacity;
    for (int i = 0; i < shown; i++) {
        safe_text_put(text, "  [");
        safe_text_int(text, i);
        safe_text_put(text, "] ");
        safe_text_put(text, name_or(g_redava_stack[shown - 1 - i], "?"));
        safe_text_char(text, '\n');
    }
}

void RedavaStackDump(void) {
    static SafeText s_text; // reserved: this runs on the way to abort()
    fflush(stderr);
    safe_text_begin(&s_text, 2);
    RedavaStackDumpTo(&s_text);
    safe_text_flush(&s_text);
}

void redava_dump_frame_array(FILE *file, uint16_t s) {
    // Innermost first; "<== MATCH" marks frames whose entry S equals `s`, and a zero `s` marks
    // none.
    for (int i = g_redava_stack_top - 1; i >= 0; i--) {
        fprintf(file, "    [%2d] entry_s=$%04X hrv=%u %s%s%s%s\n", i, g_cpu_entry_s[i],
                g_cpu_entry_return_frame[i], name_or(g_redava_stack[i], "?"),
                g_cpu_entry_tailcall[i] ? " (tail)" : "",
                i == g_redava_stack_top - 1 ? "   <- innermost" : "",
                s != 0 && s == g_cpu_entry_s[i] ? "   <== MATCH" : "");
    }
    fflush(file);
}

void RedavaStackBalDumpStderr(void) {
    fputs(kStackBalanceDisabledLine, stderr);
}

void RedavaStackBalDumpJson(SafeText *text) {
    safe_text_put(text, "  \"stack_balance\": [],\n");
    safe_text_put(text, "  \"stack_balance_disabled\": true,\n");
}

int redava_snap_lookup(void) {
    return 0;
}

void cpu_interrupt_context_enter(void) {
    g_interrupt_context_depth++;
}

int cpu_interrupt_context_leave(void) {
    // Never goes below zero; returns the depth still open.
    if (g_interrupt_context_depth > 0) g_interrupt_context_depth--;
    return g_interrupt_context_depth;
}

int cpu_interrupt_context_active(void) {
    return g_interrupt_context_depth != 0;
}

void cpu_tailcall_inherit_return_context(uint16_t entry_s, uint8_t size) {
    g_tailcall_context_valid = 1;
    g_tailcall_entry_s = entry_s;
    g_tailcall_hrv = size;
}

int cpu_take_tailcall_return_context(uint16_t *entry_s_out, uint8_t *size_out) {
    bool has_top = g_redava_stack_top > 0 && g_redava_stack_top <= kRecompStackCapacity;
    // With an output for entry S the context is handed over and the innermost frame is marked as a
    // tail call, so skip_to does not count it as a frame to unwind.
    if (entry_s_out) {
        if (!g_tailcall_context_valid) return 0;
        *entry_s_out = g_tailcall_entry_s;
        if (size_out) *size_out = g_tailcall_hrv;
        g_tailcall_context_valid = 0;
        if (has_top) g_cpu_entry_tailcall[g_redava_stack_top - 1] = 1;
        return 1;
    }
    // The tail callee cannot use the caller's entry S as its own baseline.
    if (has_top) g_cpu_entry_s_valid[g_redava_stack_top - 1] = 0;
    if (!g_tailcall_context_valid) return 0;
    if (size_out) *size_out = g_tailcall_hrv;
    g_tailcall_context_valid = 0;
    return 1;
}

void cpu_tailcall_context_save(CpuTailcallContext *record) {
    if (!record) return;
    record->valid = g_tailcall_context_valid;
    record->entry_s = g_tailcall_entry_s;
    record->size = g_tailcall_hrv;
}

void cpu_tailcall_context_restore(const CpuTailcallContext *record) {
    if (!record) return;
    g_tailcall_context_valid = record->valid;
    g_tailcall_entry_s = record->entry_s;
    g_tailcall_hrv = record->size;
}

// Example: top 3, entry 0 with entry S $1FF0 and return frame 3, entry 2 not a tail call; S $1FF3
// matches entry 0 and gives a skip of 2. Returns -1 when too shallow or nothing matches.
int cpu_resolve_post_return_skip(uint16_t s) {
    if (!skip_depth_usable()) return -1;
    int index = find_return_baseline(s, true);
    return index < 0 ? -1 : skip_to(index);
}

int cpu_resolve_ancestor_skip(uint16_t s) {
    if (!skip_depth_usable()) return -1;
    // Unlike the post-return skip this matches the bare entry S, without the return frame size.
    int index = find_return_baseline(s, false);
    int skip = index < 0 ? -1 : skip_to(index);
    if (ancestor_trap_hit()) {
        fprintf(stderr, "[trap-anc] f%d ret_s=$%04X top=%d -> skip=%d\n", (int)snes_frame_counter,
                s, g_redava_stack_top, skip);
        redava_dump_frame_array(stderr, s);
    }
    return skip;
}

int cpu_unresolved_abandon_balanced(CpuState *cpu, uint32_t site, uint16_t entry_s, uint8_t size) {
    site &= 0xFFFFFF;
    uint8_t frame_size = size;
    // A size of 1 is treated as an unknown frame size: S goes back to entry_s alone, and the
    // report prints only once per process.
    if (size == 1) {
        if (!s_legacy_abandon_reported) {
            s_legacy_abandon_reported = true;
            fprintf(stderr,
                    "[abandon_balanced] LEGACY hrv==1 seen at $%06X (S=$%04X entry_s=$%04X) "
                    "\u2014 a host_return_valid setter still writes boolean 1; frame size "
                    "unknown, restoring entry baseline only\n",
                    site, cpu->S, entry_s);
        }
        frame_size = 0;
    }
    int frame = (int)snes_frame_counter;
    g_unresolved_abandon_total++;
    UnresolvedAbandon *entry = find_abandon_site(site);
    // A new site takes the next free slot with zero hits; the increment below makes its first hit
    // count. With the table full the abandon only counts as overflow.
    if (!entry && g_unresolved_abandon_count < kUnresolvedAbandonCapacity) {
        entry = &g_unresolved_abandons[g_unresolved_abandon_count++];
        *entry = UnresolvedAbandon{site, 0, frame, frame, size};
        fprintf(stderr,
                "[unresolved-abandon] first hit site=$%06X frame=%d entry_s=$%04X hrv=%u (handler "
                "side effects SKIPPED \u2014 authorize this dispatch)\n",
                site, frame, entry_s, size);
    }
    if (entry) {
        entry->hits++;
        entry->last_frame = frame;
        entry->last_frame_size = size;
    } else {
        g_unresolved_abandon_overflow++;
    }
    // S is restored whether or not the site found a slot. Example: entry_s $1FF0 and size 3 give S
    // $1FF3.
    cpu->S = (uint16_t)(entry_s + frame_size);
    return 0;
}

void CpuUnresolvedAbandonDumpJson(SafeText *text) {
    safe_text_put(text, "  \"unresolved_abandons\": {\n    \"total_hits\": ");
    safe_text_uint(text, g_unresolved_abandon_total);
    safe_text_put(text, ",\n    \"distinct_sites\": ");
    safe_text_int(text, g_unresolved_abandon_count);
    safe_text_put(text, ",\n    \"overflowed_hits\": ");
    safe_text_uint(text, g_unresolved_abandon_overflow);
    safe_text_put(text, ",\n    \"sites\": [");
    for (int i = 0; i < g_unresolved_abandon_count; i++) {
        const UnresolvedAbandon *e = &g_unresolved_abandons[i];
        safe_text_put(text, i == 0 ? "\n      {\"site\": \"0x" : ",\n      {\"site\": \"0x");
        safe_text_hex(text, e->site, 6);
        safe_text_put(text, "\", \"hits\": ");
        safe_text_uint(text, e->hits);
        safe_text_put(text, ", \"first_frame\": ");
        safe_text_int(text, e->first_frame);
        safe_text_put(text, ", \"last_frame\": ");
        safe_text_int(text, e->last_frame);
        safe_text_put(text, ", \"last_hrv\": ");
        safe_text_uint(text, e->last_frame_size);
        safe_text_char(text, '}');
    }
    safe_text_put(text, "\n    ]\n  },\n");
}

void watchdog_set_clock(WatchdogClockFn fn) {
    // Null restores the standard clock().
    s_watchdog_clock = fn ? fn : clock;
}

void WatchdogFrameStart(void) {
    g_frame_start_clock = s_watchdog_clock();
    // The tail-call context, any open write-log scope, the call stack and the interrupt depth are
    // all reset, so nothing left by a frame that longjmp'd out carries into the next.
    g_tailcall_context_valid = 0;
    g_watchdog_enabled = 1;
    g_watchdog_tripped = 0;
    g_watchdog_counter = 0;
    s_watchdog_frame_calls = 0;
    // A scope opened by a frame that never returned would stay open for good.
    if (g_wlog_aot_slot >= 0) close_wlog_scope();
    g_redava_stack_top = 0;
    g_interrupt_context_depth = 0;
}

// Reached from compiled code; on a trip it longjmps to the frame driver, so
// it must not own anything with a destructor.
void WatchdogCheck(void) {
    // Runs on every call, even on frame 0 or with the watchdog disabled.
    snes_refresh_charge();
    if (snes_frame_counter == 0 || !g_watchdog_enabled) return;
    s_watchdog_frame_calls++;
    // Only every kWatchdogCheckInterval-th call reads the clock, keeping the check cheap on hot
    // paths.
    if (++g_watchdog_counter < kWatchdogCheckInterval) return;
    g_watchdog_counter = 0;
    // Seconds of process CPU time: the clock ticks CLOCKS_PER_SEC times a second.
    double seconds = (double)(s_watchdog_clock() - g_frame_start_clock) / CLOCKS_PER_SEC;
    // The limit is 5.0 seconds of CPU time since the frame started; exactly 5.0 does not trip.
    if (seconds <= kWatchdogLimitSeconds) return;
    report_watchdog_trip(seconds);
    g_watchdog_tripped = 1;
    // Disabled so it cannot trip again before the next WatchdogFrameStart re-enables it.
    g_watchdog_enabled = 0;
    longjmp(g_watchdog_jmp, 1);
}
