// The launcher's remembered media: "rom.cfg" (the ROM or disc image),
// "disc.cfg" (the paths of a disc set) and "bios.cfg" (the BIOS), one path
// per line, written in the working directory, beside the executable and
// beside the program the last rebuild produced, or handed to the host's
// hooks when the host keeps the media itself; plus the small file and path
// helpers of the launcher model. Every file is replaced whole by rename, so a
// crash never leaves a torn line, and a path holding a carriage return or a
// line feed is never written (a reader takes the first line only).
#pragma once

#include <stddef.h>

struct LauncherModel;

// Writes rom.cfg, disc.cfg and bios.cfg (unless the host keeps the media) and
// tells the host's media hook.
void lm_persist_setup_sidecars(LauncherModel *model);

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

// Writes `value` and a newline to `name` in `dir` (a bare name without a
// directory), replacing the file; an empty or null value removes it. Nothing
// for an empty name, a path of 1,100 characters or more, or a value holding a
// carriage return or a line feed (one "[launcher]" line on standard error).
void lm_write_sidecar_in_dir(const char *dir, const char *name, const char *value);

// 1 when both names are non-empty and their file-name parts are equal
// without regard to ASCII case.
int lm_same_cache_name(const char *a, const char *b);

// Whole-string ASCII case-insensitive equality (null equals only null).
int lps_streq_ci(const char *a, const char *b);

// The whole file in a new buffer (`delete[]` it; one byte for an empty file)
// and its size; 0 on any failure.
int lm_read_whole_file(const char *path, unsigned char **out, size_t *out_size);

// The file-name part of `path` without its last extension, lower-cased, at
// most 127 characters (`out` holds 128); a name without a dot, or whose only
// dot is its first character, is taken whole.
void lm_path_stem(const char *path, char *out);

// Copies `from` to `to` in chunks of 8,192 bytes until a read gives nothing or
// a write falls short; nothing is reported.
void lm_copy_file(const char *from, const char *to);

// Copies `text` (null: empty) into `out`, cut to size - 1 bytes and ended.
void safe_copy(char *out, size_t size, const char *text);

// The part of `path` after its last / or \.
const char *lm_file_name_part(const char *path);

// 1 when `path` is non-empty and opens for reading.
int lm_file_readable(const char *path);
