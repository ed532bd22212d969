// Points the process's standard output somewhere else for a while: to
// standard error, so that a loader's messages on standard output and a
// tool's own lines on standard error come out on one stream in the order
// they were written, or nowhere, so that a benchmark's table is not
// interleaved with cartridge-load lines. Both the C stream and file
// descriptor 1 move, so whatever writes to standard output follows.
//
//     int saved = stdout_redirect_begin(kStdoutToStderr);
//     ... code that prints ...
//     stdout_redirect_end(saved);
//
// What the program prints outside such a stretch is left as it was.
#pragma once

enum StdoutTarget {
    kStdoutToStderr,
    kStdoutDiscarded,
};

// Flushes standard output and points it at the target. Returns a handle to
// the original standard output for stdout_redirect_end, or -1 when it could
// not be redirected (standard output is then left as it was).
int stdout_redirect_begin(StdoutTarget target);
// Flushes what was written meanwhile and puts the original standard output
// back. Does nothing for -1.
void stdout_redirect_end(int saved);
