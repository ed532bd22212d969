// Asset paths beside the executable: see launcher_asset.h.
#include "launcher/ui/launcher_asset.h"

#include "platform/platform_path.h"

#include <ctype.h>
#include <limits.h>

namespace {

// The executable's folder with a closing slash; it stands in for SDL's base
// path, which on this system is read from the same link. Read once.
const std::string &executable_folder(void) {
    static const std::string folder = [] {
        char exe[PATH_MAX];
        if (!platform_exe_path(exe, sizeof exe)) return std::string();
        std::string path(exe);
        for (char &c : path)
            if (c == '\\') c = '/';
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }();
    return folder;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

std::string asset(const char *path) {
    std::string text(path ? path : "");
    const bool absolute = (!text.empty() && is_separator(text[0])) ||
                          (text.size() >= 3 && isalpha((unsigned char)text[0]) && text[1] == ':' &&
                           is_separator(text[2]));
    for (char &c : text)
        if (c == '\\') c = '/';
    if (absolute) return text;
    return executable_folder() + text;
}
