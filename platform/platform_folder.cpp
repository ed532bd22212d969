// Folder listing of the platform through opendir/readdir.
#include "platform/platform_folder.h"

#include <dirent.h>
#include <sys/stat.h>

// Entries come in readdir order, including "." and ".."; stopping early, or an error that ends
// readdir, still returns true.
bool platform_list_folder(const char *path, PlatformFolderEntry entry, void *context) {
    DIR *folder = opendir(path);
    if (!folder) return false;
    while (struct dirent *e = readdir(folder))
        if (!entry(e->d_name, context)) break;
    closedir(folder);
    return true;
}

bool platform_is_folder(const char *path) {
    struct stat info;
    // stat follows links, so a link to a folder counts; a missing path gives false.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
