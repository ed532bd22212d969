// Output files written whole or not at all: see output_file.h.
#include "tools/output_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

namespace {

bool refuse(const std::string &path, int error) {
    fprintf(stderr, "[headless] cannot write %s: %s\n", path.c_str(), strerror(error));
    return false;
}

} // namespace

bool output_file_open(OutputFile *out, const char *path) {
    out->path = path;
    // PATH.tmp sits in PATH's own directory, so out.ppm is written as out.ppm.tmp.
    out->temp_path = out->path + ".tmp";
    // A null file means not open: write and commit then return false and discard does nothing.
    out->file = nullptr;
    // A directory cannot be replaced by the rename at the end: say so now.
    struct stat info;
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return refuse(out->path, EISDIR);
    out->file = fopen(out->temp_path.c_str(), "wb");
    if (!out->file) return refuse(out->path, errno);
    return true;
}

bool output_file_write(OutputFile *out, const void *bytes, size_t size) {
    if (!out->file) return false;
    // Cleared so a short write that sets no errno is reported as EIO.
    errno = 0;
    if (fwrite(bytes, 1, size, out->file) == size) return true;
    return refuse(out->path, errno ? errno : EIO);
}

bool output_file_commit(OutputFile *out) {
    if (!out->file) return false;
    FILE *file = out->file;
    // Cleared before closing, so a discard after a failed commit does nothing.
    out->file = nullptr;
    if (fclose(file) != 0 || rename(out->temp_path.c_str(), out->path.c_str()) != 0) {
        // Saved before remove can change errno.
        int error = errno;
        remove(out->temp_path.c_str());
        return refuse(out->path, error);
    }
    return true;
}

void output_file_discard(OutputFile *out) {
    if (!out->file) return;
    fclose(out->file);
    out->file = nullptr;
    remove(out->temp_path.c_str());
}
