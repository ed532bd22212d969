// The game this program plays, as the runtime sees it: its id, its hooks and
// its snapshot policy (unguarded snapshots, oldest accepted version 5).
#include "runtime/common_rtl.h"
#include "runtime/game_frame.h"

const RtlGameInfo kGameInfo = {
    "corvath-thessmoor-usa", // id
    nullptr,                 // init
    GameRunOneFrame,
    GameDrawPpuFrame,
    nullptr, // reserved
    "save",  // save_prefix
    GameStateSave,
    GameStateLoad,
    nullptr,          // after_load
    GameSessionReset, // prepare_reset
    GameSessionReset, // reset
    0,                // coverage_default
    5,                // min_snapshot_version
    GameExecStateBound,
    GameExecStateSave,
    GameExecStateLoad,
    nullptr, // snapshot_identity
    nullptr, // snapshot_accept
    nullptr, // snapshot_gate
};
