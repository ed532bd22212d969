// Presentation replay and snapshot runs of the GSU (enhancement mode 2).
//
// The replay: a job started at the trigger bank:PC is copied (the record and
// its RAM) into the replay record and shown to the start callback, whose
// answer arms it. When the live job stops, the run loop runs the copy from
// the job's start to its STOP (at most 20,000,000 steps) and hands it to
// the finish callback (null when it did not stop).
//
// Snapshots: a copy of the live record as it stands, run to STOP on a RAM
// buffer of the caller's, optionally with PC hooks of its own. The buffer
// may not be the live RAM and the record may not be the live record.
#include "coprocessors/superfx.h"

#include <stdlib.h>
#include <string.h>

int superfx_set_presentation_replay(SuperFx *gsu, uint8_t trigger_bank, uint16_t trigger_pc,
                                    SuperFxReplayStartFn start, SuperFxReplayFinishFn finish,
                                    void *user) {
    if (!gsu || gsu->enhancementMode != kSuperFxEnhanceReplay) return 0;
    SuperFxReplay *replay = gsu->replay;
    if (!replay) {
        replay = (SuperFxReplay *)calloc(1, sizeof(SuperFxReplay));
        if (!replay) return 0;
        replay->ram = (uint8_t *)calloc(1, gsu->ramSize ? gsu->ramSize : 1);
        if (!replay->ram) {
            free(replay);
            return 0;
        }
        gsu->replay = replay;
    }
    if (replay->triggerBank != trigger_bank || replay->triggerPc != trigger_pc ||
        replay->start != start || replay->finish != finish || replay->user != user) {
        replay->armed = 0;
    }
    replay->triggerBank = trigger_bank;
    replay->triggerPc = trigger_pc;
    replay->start = start;
    replay->finish = finish;
    replay->user = user;
    return 1;
}

// At a job's start (GO just set) in mode 2.
void superfx_replay_capture(SuperFx *gsu) {
    SuperFxReplay *replay = gsu->replay;
    if (!replay || !replay->start || gsu->pbr != replay->triggerBank ||
        gsu->r[15] != replay->triggerPc) {
        return;
    }
    memcpy(&replay->gsu, gsu, sizeof(SuperFx));
    if (gsu->ramSize) memcpy(replay->ram, gsu->ram, gsu->ramSize);
    superfx_detach_copy(&replay->gsu, replay->ram);
    replay->armed = replay->start(replay->user, gsu, replay->ram) ? 1 : 0;
    replay->runRequested = 0;
}

void superfx_replay_run(SuperFx *gsu) {
    SuperFxReplay *replay = gsu->replay;
    replay->runRequested = 0;
    bool stopped = superfx_run_copy(&replay->gsu, kSuperFxCopySteps);
    if (replay->finish) replay->finish(replay->user, stopped ? &replay->gsu : nullptr);
}

static bool snapshot_allowed(const SuperFx *gsu, const uint8_t *ram, const SuperFx *out) {
    return gsu && ram && out && gsu->enhancementMode == kSuperFxEnhanceReplay && ram != gsu->ram &&
           out != gsu;
}

static int run_snapshot(SuperFx *gsu, uint8_t *ram, SuperFx *out, SuperFxPcHook *hooks,
                        uint16_t count) {
    memcpy(out, gsu, sizeof(SuperFx));
    superfx_detach_copy(out, ram);
    out->hooks = hooks;
    out->hookCount = count;
    out->hookCapacity = count;
    bool stopped = superfx_run_copy(out, kSuperFxCopySteps);
    // A hook may have grown the copy's table: free whatever it holds now.
    free(out->hooks);
    out->hooks = nullptr;
    out->hookCount = 0;
    out->hookCapacity = 0;
    return stopped ? 1 : 0;
}

int superfx_replay_snapshot(SuperFx *gsu, uint8_t *ram, SuperFx *out) {
    if (!snapshot_allowed(gsu, ram, out)) return 0;
    return run_snapshot(gsu, ram, out, nullptr, 0);
}

int superfx_replay_snapshot_with_hooks(SuperFx *gsu, uint8_t *ram, SuperFx *out,
                                       const SuperFxPcHook *hooks, int count) {
    if (!snapshot_allowed(gsu, ram, out)) return 0;
    if (count < 0 || count > kSuperFxMaxHooks || (count > 0 && !hooks)) return 0;
    for (int i = 0; i < count; i++) {
        if (!hooks[i].callback) return 0;
    }
    SuperFxPcHook *copy = nullptr;
    if (count > 0) {
        copy = (SuperFxPcHook *)malloc((size_t)count * sizeof(SuperFxPcHook));
        if (!copy) return 0;
        memcpy(copy, hooks, (size_t)count * sizeof(SuperFxPcHook));
    }
    return run_snapshot(gsu, ram, out, copy, (uint16_t)count);
}
