// Starting another program: the process layer the desktop host's restart
// uses. The program is started from an argument vector (no shell), with the
// current environment and working directory; the child inherits standard
// input, output and error and no other descriptor. The caller does not wait
// for it.
#pragma once

// Starts `argv[0]` with `argv` (null-terminated). 0 on success, else the
// error number of the failure.
int platform_start_process(const char *const *argv);
