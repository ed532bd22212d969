// Where the launcher's images and fonts are found: paths are resolved
// against the executable's own folder, so the program finds its "assets/"
// wherever it was started from.
#pragma once

#include <string>

// `path` with every backslash turned into a slash. An absolute path (one that
// begins with a slash or backslash, or with a drive letter, a colon and a
// slash or backslash) is returned so; any other is placed after the
// executable's folder (ending in a slash). asset("") (and a null path) is
// the folder itself. When the executable's path cannot be read the folder is
// empty and the path comes back as given (with slashes).
std::string asset(const char *path);
