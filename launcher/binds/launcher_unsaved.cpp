// The waiting reasons of unsaved changes (see launcher_unsaved.h).
#include "launcher/binds/launcher_unsaved.h"

#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <stdio.h>
#include <string.h>

namespace {

// At most four distinct reasons wait at once, each up to 159 characters plus its NUL.
enum { kWaiting = 4, kReasonSize = 160 };

// The queue is filled from index 0 with the oldest reason first, and s_count says how many slots
// are in use.
char s_reasons[kWaiting][kReasonSize];
int s_count;

// Takes what follows the last '/' or '\\', whichever comes later, so "C:\\a/b\\config.ini" gives
// "config.ini".
const char *file_name(const char *path) {
    if (!path || !*path) return "the file";
    const char *slash = strrchr(path, '/'), *backslash = strrchr(path, '\\');
    if (backslash && (!slash || backslash > slash)) slash = backslash;
    return slash ? slash + 1 : path;
}

} // namespace

void launcher_unsaved_reason(const char *path, bool read_failed, int error, char *out,
                             size_t size) {
    if (!out || size == 0) return;
    const char *what = read_failed ? "could not be read" : "could not be written";
    if (error)
        snprintf(out, size, "%s %s (%s)", file_name(path), what, platform_open_error_text(error));
    else
        snprintf(out, size, "%s %s", file_name(path), what);
}

void launcher_unsaved_note(const char *path, bool read_failed, int error) {
    char reason[kReasonSize];
    launcher_unsaved_reason(path, read_failed, error, reason, sizeof reason);
    for (int i = 0; i < s_count; i++)
        if (strcmp(s_reasons[i], reason) == 0) return;
    // Once four reasons are waiting, a fifth distinct one is dropped and the waiting ones stay.
    if (s_count == kWaiting) return;
    memcpy(s_reasons[s_count++], reason, sizeof reason);
}

bool launcher_unsaved_take(char *out, size_t size) {
    if (s_count == 0) return false;
    if (out && size) snprintf(out, size, "%s", s_reasons[0]);
    // Shifts the remaining reasons down one slot so that index 0 is again the oldest; when only
    // one was waiting, zero bytes move.
    memmove(s_reasons[0], s_reasons[1], sizeof(s_reasons[0]) * (size_t)(s_count - 1));
    s_count--;
    return true;
}

// The texts stay in the buffers; only s_count decides what is waiting.
void launcher_unsaved_clear(void) {
    s_count = 0;
}
