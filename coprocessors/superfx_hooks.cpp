// PC hooks of the GSU: callbacks keyed by the 24-bit address of the
// instruction about to run. Before a step of a running GSU with hooks, the
// first hook whose address is the pending-instruction address is called
// with a copy of its entry (the callback may change the table). A callback
// that calls superfx_hook_redirect turns the step into a jump: nothing
// executes, the pipeline refills from PBR:pc and R15 := pc + 1.
//
// The table starts with room for 8 entries and doubles; it holds at most
// 65,535 (its count is 16-bit). Removing an entry moves the last one into
// its place.
#include "coprocessors/superfx.h"

#include <stdlib.h>

enum { kFirstHookCapacity = 8 };

bool superfx_run_pc_hook(SuperFx *gsu) {
    uint32_t address = (uint32_t)gsu->pendingPc;
    if (gsu->pendingPc == kSuperFxNoPc) return false;
    for (uint32_t i = 0; i < gsu->hookCount; i++) {
        if (gsu->hooks[i].address != address) continue;
        SuperFxPcHook hook = gsu->hooks[i];
        gsu->redirect = 0;
        hook.callback(gsu, address, hook.user, &hook);
        if (!gsu->redirect) return false;
        gsu->redirect = 0;
        uint16_t pc = gsu->redirectPc;
        gsu->pipeline = superfx_fetch(gsu, pc);
        gsu->r[15] = (uint16_t)(pc + 1);
        gsu->pendingPc = (int32_t)((uint32_t)gsu->pbr << 16 | pc);
        return true;
    }
    return false;
}

void superfx_hook_redirect(SuperFx *gsu, uint16_t pc) {
    if (!gsu) return;
    gsu->redirect = 1;
    gsu->redirectPc = pc;
}

int superfx_set_pc_hook(SuperFx *gsu, uint32_t address, SuperFxPcHookFn callback, void *user) {
    if (!gsu) return 0;
    address &= 0xFFFFFF;
    for (uint32_t i = 0; i < gsu->hookCount; i++) {
        SuperFxPcHook *hook = &gsu->hooks[i];
        if (hook->address != address) continue;
        if (callback) {
            hook->callback = callback;
            hook->user = user;
        } else {
            *hook = gsu->hooks[gsu->hookCount - 1];
            gsu->hookCount--;
        }
        return 1;
    }
    if (!callback) return 1; // nothing to remove
    if (gsu->hookCount >= kSuperFxMaxHooks) return 0;
    if (gsu->hookCount == gsu->hookCapacity) {
        uint32_t capacity =
            gsu->hookCapacity ? gsu->hookCapacity * 2 : (uint32_t)kFirstHookCapacity;
        SuperFxPcHook *grown =
            (SuperFxPcHook *)realloc(gsu->hooks, capacity * sizeof(SuperFxPcHook));
        if (!grown) return 0;
        gsu->hooks = grown;
        gsu->hookCapacity = capacity;
    }
    gsu->hooks[gsu->hookCount++] = SuperFxPcHook{address, callback, user};
    return 1;
}

void superfx_clear_pc_hooks(SuperFx *gsu) {
    if (!gsu) return;
    gsu->hookCount = 0;
}
