// Game media of the launcher model: choosing the ROM (its name and size for
// the screens) and the remembered-ROM file that finds it again at the next
// start, in the working directory or beside the executable.
//
// Verification against the host's digests is not done here yet: the match
// flags stay clear, so a host that names an identity never sees its ROM as
// verified (and never has it remembered) until the digests are checked.
#pragma once

#include <stddef.h>

struct LauncherModel;

// Selects `path` (null or empty selects nothing): `rom_path`, `rom_selected`,
// `rom_display_name` ("(none)"), `rom_size_text` ("%.2f MB (%ld Mbit)", or
// "--" for nothing, an unreadable or an empty file); clears a prepared patch.
void launcher_model_set_rom(LauncherModel *model, const char *path);

// The prepared patched ROM when there is one, else `rom_path`; "" without a
// model.
const char *launcher_model_effective_rom_path(const LauncherModel *model);

// 1 when every identity kind the host gives matched (a host without any
// identity accepts any selection).
int lm_identity_matched(const LauncherModel *model);

// Writes the full path of a verified, readable single-medium ROM to the
// remembered-ROM file in the working directory and beside the executable;
// nothing with the rebuild pipeline wired or for disc media.
void lm_persist_cart_rom(LauncherModel *model);

// The ROM a remembered-ROM file names: the file as named, else the same name
// beside the executable; 1 with the path in `out` (1,024 bytes) when its first
// line names a file that opens for reading.
int lm_try_cached_rom_name(const char *name, char *out);

// `name` itself when it has a folder or drive part or `dir` is null or empty,
// else "dir/name"; 0 when the result is empty or does not fit.
int lm_cache_candidate_path(const char *dir, const char *name, char *out, size_t size);

// 1 when both names are non-empty and their file-name parts are equal
// without regard to ASCII case.
int lm_same_cache_name(const char *a, const char *b);

// Copies `text` (null: empty) into `out`, cut to size - 1 bytes and ended.
void safe_copy(char *out, size_t size, const char *text);
