// Breadcrumb ring and fatal-error record of the crash report. The ring has its
// own lock so that the audio thread can leave breadcrumbs too.
#include "host/host_report.h"

#include <mutex>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

namespace {

struct Breadcrumb {
    uint32_t ms;
    char text[kHostBreadcrumbLength];
};

std::mutex g_bc_lock;
Breadcrumb g_bc_ring[kHostBreadcrumbCount];
uint32_t g_bc_write_idx;
bool g_bc_have_base;
uint64_t g_bc_base_ms;

char g_fatal_msg[512];
bool g_has_fatal;

uint64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

} // namespace

void host_report_breadcrumb(const char *format, ...) {
    char text[kHostBreadcrumbLength];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    uint32_t ms;
    {
        std::lock_guard<std::mutex> hold(g_bc_lock);
        uint64_t now = now_ms();
        if (!g_bc_have_base) {
            g_bc_have_base = true;
            g_bc_base_ms = now;
        }
        ms = (uint32_t)(now - g_bc_base_ms);
        Breadcrumb *entry = &g_bc_ring[g_bc_write_idx % kHostBreadcrumbCount];
        entry->ms = ms;
        memcpy(entry->text, text, sizeof(text));
        g_bc_write_idx++;
    }
    fprintf(stderr, "[host +%u.%03us] %s\n", ms / 1000u, ms % 1000u, text);
    fflush(stdout);
    fflush(stderr);
}

void host_report_fatal(const char *message) {
    {
        std::lock_guard<std::mutex> hold(g_bc_lock);
        snprintf(g_fatal_msg, sizeof(g_fatal_msg), "%s", message ? message : "(null)");
        g_has_fatal = true;
    }
    host_report_breadcrumb("FATAL: %s", message ? message : "(null)");
}

bool host_report_has_fatal(void) {
    std::lock_guard<std::mutex> hold(g_bc_lock);
    return g_has_fatal;
}

const char *host_report_fatal_message(void) {
    return g_fatal_msg;
}

uint32_t host_report_breadcrumb_count(void) {
    std::lock_guard<std::mutex> hold(g_bc_lock);
    return g_bc_write_idx;
}

bool host_report_breadcrumb_get(uint32_t age, uint32_t *ms_out, char *text_out, int text_size) {
    std::lock_guard<std::mutex> hold(g_bc_lock);
    if (age >= g_bc_write_idx || age >= kHostBreadcrumbCount) return false;
    const Breadcrumb *entry = &g_bc_ring[(g_bc_write_idx - 1 - age) % kHostBreadcrumbCount];
    if (ms_out) *ms_out = entry->ms;
    if (text_out && text_size > 0) snprintf(text_out, (size_t)text_size, "%s", entry->text);
    return true;
}
