// The MSU-1 streaming chip of enhanced cartridges.
//
// This is the least form of the MSU-1: it is never enabled; the registers,
// data file and audio tracks come with the full module.
#pragma once

// Called once by the game registration: clears the MSU-1's state.
void msu1_init(void);
bool msu1_enabled(void);
