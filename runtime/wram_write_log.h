// Work-RAM write logs for tracking down which code writes which RAM byte.
//
// This is the least form of the write log: the console's write hook answers
// which bank an offset lies in and logs nothing; the log files come with the
// full module.
#pragma once

#include <stdint.h>

// The console's work-RAM write hook; 1 when the offset (0-$1FFFF) lies in the
// second 64 KiB bank.
int wlog_addr_note_direct(uint32_t offset, uint8_t value, const char *via);
