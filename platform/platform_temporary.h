// Names of the temporaries the program writes beside a file it replaces.
//
// A file "<folder>/<name>" is replaced through "<folder>/.<name>.tmp-XXXXXX"
// (XXXXXX six letters or digits, fresh for every write): written, flushed
// and renamed over the file. The leading dot and the ".tmp-" tag are the
// program's own marker: a player's "config.ini.backup" or "save1.sav.old123"
// never carries it, so the start-up clean-up can remove what a killed writer
// left without taking a player's file for a temporary. Every writer whose
// temporaries are cleaned up makes its name here, and the clean-up
// recognises them here.
#pragma once

#include <stddef.h>

// Characters a temporary's path has beyond its file's path: the leading dot,
// ".tmp-" and the six random characters (the NUL not counted).
static const size_t kPlatformTemporaryExtra = 12;

// Writes a fresh temporary name for `path` to `out` (same folder, a new
// random part on every call). Safe in a signal handler: no allocation, no
// locks. False when `path` is null, empty, ends in "/" or the name does not
// fit in `size` characters with its NUL.
bool platform_temporary_name(const char *path, char *out, size_t size);

// Creates a new, empty temporary for `path`, open for writing, with `mode`
// (before the umask; the owner keeps reading and writing it whatever the
// umask); its path goes to `out`. A name that exists is never
// opened: another random part is tried. The descriptor, or -1 with errno set.
int platform_create_temporary(const char *path, char *out, size_t size, int mode);

// True when `name` (a file name without folder) has the temporary's form;
// the name of the file it was made for then goes to `target` (a null
// `target` only asks). False also when that name does not fit in `size`
// characters with its NUL.
bool platform_temporary_target(const char *name, char *target, size_t size);
