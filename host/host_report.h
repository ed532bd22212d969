// Breadcrumbs: a ring of the last 160 timestamped progress messages that the
// host and the runtime leave as they go, echoed on standard error, so that a
// crash report can say where the program was. Callable from any thread.
#pragma once

#include <stdint.h>

enum { kHostBreadcrumbCount = 160, kHostBreadcrumbLength = 192 };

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
