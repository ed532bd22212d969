// The executable path and lexical full paths.
#include "platform/platform_path.h"

#include "platform/platform_files.h"
#include "platform/platform_temporary.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

bool platform_exe_path(char *out, size_t size) {
    if (!out || size == 0) return false;
    // readlink writes no NUL. Reading up to `size` bytes and requiring a length below `size`
    // detects truncation: a length equal to `size` may be a cut path.
    ssize_t length = readlink("/proc/self/exe", out, size);
    if (length <= 0 || (size_t)length >= size) {
        out[0] = 0;
        return false;
    }
    out[length] = 0;
    return true;
}

namespace {

// Appends one path component to the absolute path being built in `out`
// (which holds at least "/"), folding "." and "..".
bool push_component(char *out, size_t *length, size_t size, const char *part, size_t part_length) {
    // Empty components (from repeated or trailing slashes) and "." add nothing.
    if (part_length == 0 || (part_length == 1 && part[0] == '.')) return true;
    if (part_length == 2 && part[0] == '.' && part[1] == '.') {
        while (*length > 1 && out[*length - 1] != '/') (*length)--;
        if (*length > 1) (*length)--;
        out[*length] = 0;
        return true;
    }
    // A separator is added only after a non-root prefix; `needed >= size` keeps room for the NUL.
    size_t needed = *length + (*length > 1 ? 1 : 0) + part_length;
    if (needed >= size) return false;
    if (*length > 1) out[(*length)++] = '/';
    memcpy(out + *length, part, part_length);
    *length += part_length;
    out[*length] = 0;
    return true;
}

bool push_path(char *out, size_t *length, size_t size, const char *path) {
    while (*path) {
        const char *end = path;
        while (*end && *end != '/') end++;
        if (!push_component(out, length, size, path, (size_t)(end - path))) return false;
        path = *end ? end + 1 : end;
    }
    return true;
}

} // namespace

bool platform_full_path(const char *path, char *out, size_t size) {
    if (!path || !out || size < 2) return false;
    // The result starts as "/"; a relative path first pushes the working directory through the
    // same folding, so "../x" in "/home/u" gives "/home/x".
    size_t length = 1;
    out[0] = '/';
    out[1] = 0;
    if (path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof(cwd))) return false;
        if (!push_path(out, &length, size, cwd)) return false;
    }
    return push_path(out, &length, size, path);
}
