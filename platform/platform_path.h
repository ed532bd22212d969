// Path services of the platform: the executable's own path and full-path
// conversion.
//
// These stand in for the process and file services the program was designed
// against; on this system they read /proc/self/exe and clean paths
// lexically.
#pragma once

#include <stddef.h>

// The running executable's full path. False when it cannot be read or does not
// fit in `size` characters with its NUL.
bool platform_exe_path(char *out, size_t size);

// The absolute form of `path`: relative paths are joined to the working
// directory, then "." and ".." parts and repeated separators are removed
// lexically. Nothing is looked up on disk. False when the working directory is
// unknown or the result does not fit.
bool platform_full_path(const char *path, char *out, size_t size);
