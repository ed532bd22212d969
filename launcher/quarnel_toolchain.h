// The portable build-tool pack "cmake-clang-v1" for the native rebuild: a
// folder holding bin/cmake, bin/clang, bin/clang++, a Python interpreter and
// the game's build dependencies. This unit finds a pack on disk, fetches a
// pinned, digest-checked pack into a per-user cache, unpacks a zip the player
// chose, activates the pack for the programs the pipeline starts and answers
// whether the pinned pack is newer than the active one.
//
// Nothing here runs a shell or changes the process environment: downloads
// and unpacking are argument vectors (curl, unzip), and activation builds the
// environment handed to every child (toolchain_child_environment) from a copy
// of the process environment. The operations run one at a time (on the
// launcher's job thread, or at start-up before any job); they share the
// globals below without a lock.
#pragma once

#include "launcher/launcher_records.h"

#include <stddef.h>

enum {
    kToolchainPathSize = 1100,  // g_toolchain_root, g_cmake
    kToolchainPythonSize = 512, // g_python
    kToolchainCacheBaseSize = 1400,
    kToolchainCacheBaseMax = 5,
};

// The active pack folder (empty when none), the CMake program and the Python
// interpreter (a path, or a name found on PATH).
extern char g_toolchain_root[kToolchainPathSize];
extern char g_cmake[kToolchainPathSize];
extern char g_python[kToolchainPythonSize];

// The pack this build may download: its https (or file://) address, the
// SHA-256 of the zip as 64 hexadecimal digits and its version. They start as
// the build's settings (empty unless configured); empty values switch
// downloading off.
void quarnel_toolchain_set_source(const char *url, const char *sha256_hex, const char *version);

// 1 with `dir`/bin/`name` in `out` when that file exists.
int pack_tool(const char *dir, const char *name, char *out, size_t size);

// 1 with the pack folder in `out` when `dir` is a folder and is a pack
// itself, or its sub-folder "latest" or "offline" is one (in that order), or
// another sub-folder whose name does not start with "." is (the first in the
// folder's order).
int resolve_pack_under(const char *dir, char *out, size_t size);

// The per-user folders that may hold packs, in order: PALVANE_TOOLCHAIN_CACHE,
// PALVANE_DATA_HOME + "toolchains/cmake-clang-v1", then LOCALAPPDATA,
// XDG_DATA_HOME (each + "palvane/toolchains/cmake-clang-v1") and HOME +
// ".local/share/palvane/toolchains/cmake-clang-v1"; each only when its
// variable is set and not empty and the path fits. Returns the count (0..5).
int collect_cache_bases(char out[kToolchainCacheBaseMax][kToolchainCacheBaseSize]);

// Finds a pack (PALVANE_TOOLCHAIN_DIR, "toolchain" beside the executable,
// then each cache base; the first hit wins). 1 with g_toolchain_root set.
int resolve_toolchain_root(void);

// Builds the child environment for the pack in g_toolchain_root: the pack's
// bin, python/bin and python folders in front of PATH (each only when PATH
// lacks it; the last added stands first), PALVANE_TOOLCHAIN_DIR, CC and CXX
// when the compilers exist, SDL3_DIR and ZLIB_ROOT when the pack carries
// them, and PYTHONNOUSERSITE=1.
void activate_toolchain(void);

// The environment for every program the pipeline starts ("NAME=value",
// null-terminated): the activated one, else the process environment. Valid
// until the next call of an operation of this unit.
const char *const *toolchain_child_environment(void);

// 1 when CMake, Python and a C compiler are usable (setting g_cmake and
// g_python), else 0 with the reason (at most 63 characters) in `error`.
int resolve_tools(char error[64]);

// resolve_tools without the reason.
int host_toolchain_is_ready(void);

// Makes the tools usable. Mode 0 uses what is there or the zip given; mode 1
// may download the pinned pack; mode 2 downloads it even when the tools are
// usable. 1 on success; else 0 with the reason in `error`. `progress` (may be
// null) is called with `job`, a fraction and a text at each stage.
int host_ensure_toolchain_with_progress(int mode, const char *zip, char *error, int error_size,
                                        RedavaLauncherProgressFn progress, void *job);

// Unpacks `zip` into the new folder `dest` (an old one is removed first).
// 1 when `dest` holds a pack afterwards, else 0 with the reason.
int extract_zip(const char *zip, const char *dest, char *error, int error_size);

// 1 when the pinned pack is newer than the active one. Both texts are
// emptied first and filled as far as the check gets: the active pack's
// version and the pinned version.
int host_toolchain_update_available(char *local_version, int local_size, char *latest_tag,
                                    int tag_size);

// 1 when version `latest` is newer than `local` ("v" prefixes dropped,
// numbers compared part by part).
int toolchain_version_is_newer(const char *local, const char *latest);

// Reads the string member `name` of the JSON text: the first `"name":"`
// (nothing between the colon and the quote), up to the next unescaped quote,
// at most size - 1 characters, escapes decoded (\uXXXX outside 32..126 and a
// broken escape give "?"). 1 for a non-empty value; an empty value empties
// `out` and gives 0; a missing member gives 0 and leaves `out` alone.
int json_get_string(const char *text, const char *name, char *out, size_t size);
