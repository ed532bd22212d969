// Standard output redirected for a stretch: see stdout_redirect.h.
#include "tools/stdout_redirect.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int stdout_redirect_begin(StdoutTarget target) {
    // Flushing first sends text already buffered to the original destination before descriptor 1
    // moves.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    if (saved < 0) return -1;
    int to = target == kStdoutToStderr ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
    if (to < 0 || dup2(to, STDOUT_FILENO) < 0) {
        if (to >= 0) close(to);
        close(saved);
        return -1;
    }
    // Descriptor 1 now holds its own copy; the saved descriptor is the caller's handle.
    close(to);
    return saved;
}

void stdout_redirect_end(int saved) {
    if (saved < 0) return;
    // Flushes text from the stretch to the redirect target before the original output returns.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}
