// The mods' part of a start: the commit of the player's choices for the ROM
// about to be played, and the edition (content variant) of an enabled mod
// feature that the game then plays.
//
// A selection that cannot be committed never stops the game: the reason and
// every package and feature in conflict are named on standard output, and
// the game plays without mods, as it does when the catalog cannot be
// opened. Choices that cannot be saved (a read-only installation, a full
// disk) are played all the same, with a line saying so.
//
// The edition of an enabled feature is built and activated through the
// content-variant registry, which gives it its patched image, its program
// module, its own save folder and its "[variant] active" line. With several
// enabled, the registry's last selection decides when it names one of them,
// else the first in the registry. An edition that cannot be built is named
// with the registry's status on standard error, and the game plays as
// dumped.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RtlGameInfo;

// Commits the choices for the ROM at `rom_path`: true when the game plays
// with the mods, false when it plays without them.
bool host_mods_commit(const char *rom_path);

// Activates the edition of an enabled feature over the launched ROM. The
// delivered program module runs with `game_info` unless game code bound
// other information to it. Returns the edition's image (a new buffer the
// caller frees) with its length, or null when no edition is enabled or the
// chosen one cannot be built; the game then plays `rom` as it is.
uint8_t *host_mods_edition(const RtlGameInfo *game_info, const uint8_t *rom, size_t length,
                           size_t *out_length);
