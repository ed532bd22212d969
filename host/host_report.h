// The crash-report service: a ring of the last 160 timestamped progress
// messages that the host and the runtime leave as they go (echoed on standard
// error), the fatal-error record, the members every report shares (build,
// system, SDL, loaded modules, breadcrumbs), preserved crash copies and the
// crash drill. Breadcrumbs may come from any thread.
//
// The ring and the fatal message are guarded by one lock, recursive for its
// owning thread; a crash handler reads them without it. What the report
// shows of the system is gathered ahead of time (host_report_refresh_facts),
// so writing the shared members allocates and locks nothing in a handler.
#pragma once

#include "runtime/safe_text.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

enum { kHostBreadcrumbCount = 160, kHostBreadcrumbLength = 192 };

// Sets the game name and build version (null keeps the old value: "unknown"
// and "dev" at start) and leaves "host_report: NAME VERSION".
void host_report_init(const char *game_name, const char *version);

// printf-style; stores one breadcrumb and prints "[host +S.MMMs] message".
void host_report_breadcrumb(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Records the fatal error message ("(null)" for null) and leaves "FATAL: %s".
void host_report_fatal(const char *message);
bool host_report_has_fatal(void);
const char *host_report_fatal_message(void);

// Number of breadcrumbs left since start, and a copy of the one `age` entries
// back (0 = newest). Returns false when there is no such entry.
uint32_t host_report_breadcrumb_count(void);
bool host_report_breadcrumb_get(uint32_t age, uint32_t *ms_out, char *text_out, int text_size);

// Where minidumps and preserved reports go ("." at start); a null or empty
// text changes nothing.
void host_report_set_output_directory(const char *directory);
const char *host_report_output_directory(void);

// Writes `in` as the inside of a JSON string into `out` (always terminated):
// '"' and '\' get a backslash, line feed, carriage return and tab become \n,
// \r and \t, other bytes below 0x20 and every byte that is not part of a
// complete, valid UTF-8 sequence become \u00xx; valid sequences are copied.
// Output stops before the room left drops below seven bytes.
void hr_json_escape(const char *in, char *out, size_t out_size);

// Gathers again what the report's shared members show of the program, the
// system, SDL and the loaded modules. Never called inside a crash handler;
// the host calls it at start-up and after SDL has loaded its drivers.
void host_report_refresh_facts(void);

// Writes the shared members of a report: "build", "os", "sdl", "modules",
// "breadcrumbs" and, when a fatal message was recorded, "fatal". Signal-safe;
// `in_handler` reads the ring without taking its lock.
void host_report_dump_json(SafeText *text, bool in_handler);

// The minidump of a crash: always null here, where no dump writer exists (the
// report's "threads" member stands in for it).
const char *host_report_write_minidump(const void *fault);

// Copies the report at `path` to crash_report_<UTC time>.json in the report
// folder (crash_report_<UTC time>_2.json and so on when that name is taken
// in the same second); the copy's path (valid until the next call) or null
// when either file cannot be opened or the copy cannot be written whole (a
// partial copy is removed). Signal-safe.
const char *host_report_preserve_crash_copy(const char *path);

// The UTC time as "%Y-%m-%dT%H:%M:%SZ" ("?" when it cannot be read).
// Signal-safe.
void host_report_utc_timestamp(char *out, size_t size);

// The crash drill, once per main-loop iteration: with QUARNEL_CRASH_TEST set,
// the 120th call leaves a breadcrumb and ends the program through Die (value
// "die") or a write to address 0 (any other value).
void host_report_crash_test_tick(void);
