// The save root and the names of the player's save files under it.
//
// Everything the runtime writes for the player's progress lives under one
// root folder, "saves" unless a content variant moves it: the battery RAM
// file save.srm and the save-state slots. Main thread only.
#pragma once

#include <stddef.h>

enum { kRtlSaveRootSize = 96, kRtlSavePathSize = 128 };

// Null or empty: "saves". Otherwise the path (at most 95 characters) without
// trailing '/' or '\' (a one-character root stays as it is).
void RtlSetSaveRoot(const char *path);
const char *RtlSaveRoot(void);
// Creates "saves" first when the root lies below it, then the root itself
// (an existing folder is fine). True when the root exists afterwards.
bool RtlEnsureSaveDir(void);
// The slot's file: "<root>/<save_prefix><slot>.sav" with the game's prefix,
// else "<root>/<id>_save<slot>.sav" with its id, else "<root>/save<slot>.sav".
// Returns the characters the whole path needs (as snprintf does).
int RtlSaveSlotPath(int slot, char *buffer, size_t size);
// "<root>/save.srm".
int RtlSramFilePath(char *buffer, size_t size);
