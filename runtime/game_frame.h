// The game's hooks for the runtime: its frame function, its draw function,
// its save-state and execution-state blocks and its session reset.
//
// This is the least form of the game glue: no game code runs yet, so a frame
// does nothing, nothing is drawn, the blocks are empty and the reset has
// nothing to clear; the interpreter-floor frame functions come with the full
// module.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RtlStateStream;

void GameRunOneFrame(void);
void GameDrawPpuFrame(void);
void GameStateSave(RtlStateStream *stream);
void GameStateLoad(RtlStateStream *stream, uint32_t version);
void GameSessionReset(void);
size_t GameExecStateBound(void);
size_t GameExecStateSave(void *destination, size_t capacity);
bool GameExecStateLoad(const void *source, size_t length);
