// Least form of the game glue: a game that does nothing.
#include "runtime/game_frame.h"

void GameRunOneFrame(void) {}
void GameDrawPpuFrame(void) {}
void GameStateSave(RtlStateStream *) {}
void GameStateLoad(RtlStateStream *, uint32_t) {}
void GameSessionReset(void) {}

size_t GameExecStateBound(void) {
    return 0;
}

size_t GameExecStateSave(void *, size_t) {
    return 0;
}

bool GameExecStateLoad(const void *, size_t) {
    return true;
}
