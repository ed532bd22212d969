// The crash-report service: the breadcrumb ring, the fatal-error record, the
// shared report members, preserved crash copies and the crash drill. The ring
// has its own lock so that the audio thread can leave breadcrumbs too.
#include "host/host_report.h"

#include "host/host_main.h"
#include "host/sdl_platform.h"
#include "platform/platform_crash.h"

#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

struct Breadcrumb {
    uint32_t ms;
    char text[kHostBreadcrumbLength];
};

enum { kModuleLimit = 256, kCrashDrillCall = 120, kCopyBlock = 4096 };

// Created with the program image, so no thread can see it half made; a fault
// inside a breadcrumb can still take it again on the same thread.
pthread_mutex_t g_bc_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
Breadcrumb g_bc_ring[kHostBreadcrumbCount];
uint32_t g_bc_write_idx;
bool g_bc_have_base;
uint64_t g_bc_base_ms;

char g_fatal_msg[512];
bool g_has_fatal;

char g_game_name[64] = "unknown";
char g_build_version[64] = "dev";
char g_output_directory[512] = ".";
char g_copy_path[768];

bool g_crash_test_read;
char g_crash_test_mode[64];
int g_crash_test_calls;

struct RingHold {
    RingHold() { pthread_mutex_lock(&g_bc_lock); }
    ~RingHold() { pthread_mutex_unlock(&g_bc_lock); }
};

uint64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

// Length of the valid UTF-8 sequence at `text`, or 0 when it is not one.
int utf8_sequence_length(const unsigned char *text) {
    unsigned char lead = text[0];
    int length;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text[1] < low || text[1] > high) return 0;
    for (int i = 2; i < length; i++)
        if (text[i] < 0x80 || text[i] > 0xBF) return 0;
    return length;
}

void utc_text(const char *format, const char *fallback, char *out, size_t size) {
    time_t now = time(nullptr);
    struct tm parts;
    if (!gmtime_r(&now, &parts) || strftime(out, size, format, &parts) == 0)
        snprintf(out, size, "%s", fallback);
}

struct ModuleList {
    FILE *file;
    bool first;
};

void write_module(void *context, uint64_t base, uint64_t size, const char *path) {
    ModuleList *list = (ModuleList *)context;
    char escaped[2048];
    hr_json_escape(path, escaped, sizeof(escaped));
    fprintf(list->file, "%s\n    {\"base\": %llu, \"size\": %lu, \"path\": \"%s\"}",
            list->first ? "" : ",", (unsigned long long)base, (unsigned long)size, escaped);
    list->first = false;
}

void dump_breadcrumbs(FILE *file) {
    RingHold hold;
    fprintf(file, "  \"breadcrumbs\": {\"write_idx\": %u, \"events\": [", g_bc_write_idx);
    uint32_t kept = g_bc_write_idx < (uint32_t)kHostBreadcrumbCount
                        ? g_bc_write_idx
                        : (uint32_t)kHostBreadcrumbCount;
    char escaped[kHostBreadcrumbLength * 6 + 8];
    for (uint32_t i = 0; i < kept; i++) {
        const Breadcrumb &entry = g_bc_ring[(g_bc_write_idx - kept + i) % kHostBreadcrumbCount];
        hr_json_escape(entry.text, escaped, sizeof(escaped));
        fprintf(file, "%s\n    {\"t_ms\": %u, \"msg\": \"%s\"}", i ? "," : "", entry.ms, escaped);
    }
    fputs("\n  ]},\n", file);
    if (g_has_fatal) {
        char fatal[sizeof(g_fatal_msg) * 6 + 8];
        hr_json_escape(g_fatal_msg, fatal, sizeof(fatal));
        fprintf(file, "  \"fatal\": \"%s\",\n", fatal);
    }
}

} // namespace

void host_report_init(const char *game_name, const char *version) {
    {
        RingHold hold;
        if (game_name) snprintf(g_game_name, sizeof(g_game_name), "%s", game_name);
        if (version) snprintf(g_build_version, sizeof(g_build_version), "%s", version);
    }
    platform_crash_warm_up();
    host_report_breadcrumb("host_report: %s %s", g_game_name, g_build_version);
}

void host_report_breadcrumb(const char *format, ...) {
    char text[kHostBreadcrumbLength];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    uint32_t ms;
    {
        RingHold hold;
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
        RingHold hold;
        snprintf(g_fatal_msg, sizeof(g_fatal_msg), "%s", message ? message : "(null)");
        g_has_fatal = true;
    }
    host_report_breadcrumb("FATAL: %s", message ? message : "(null)");
}

bool host_report_has_fatal(void) {
    RingHold hold;
    return g_has_fatal;
}

const char *host_report_fatal_message(void) {
    return g_fatal_msg;
}

uint32_t host_report_breadcrumb_count(void) {
    RingHold hold;
    return g_bc_write_idx;
}

bool host_report_breadcrumb_get(uint32_t age, uint32_t *ms_out, char *text_out, int text_size) {
    RingHold hold;
    if (age >= g_bc_write_idx || age >= kHostBreadcrumbCount) return false;
    const Breadcrumb *entry = &g_bc_ring[(g_bc_write_idx - 1 - age) % kHostBreadcrumbCount];
    if (ms_out) *ms_out = entry->ms;
    if (text_out && text_size > 0) snprintf(text_out, (size_t)text_size, "%s", entry->text);
    return true;
}

void host_report_set_output_directory(const char *directory) {
    if (directory && *directory)
        snprintf(g_output_directory, sizeof(g_output_directory), "%s", directory);
}

const char *host_report_output_directory(void) {
    return g_output_directory;
}

void hr_json_escape(const char *in, char *out, size_t out_size) {
    if (!out || out_size == 0) return;
    size_t used = 0;
    const unsigned char *text = (const unsigned char *)(in ? in : "");
    while (*text && out_size - used >= 7) {
        unsigned char c = *text;
        if (c == '"' || c == '\\') {
            out[used++] = '\\';
            out[used++] = (char)c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out[used++] = '\\';
            out[used++] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else if (c < 0x20) {
            used += (size_t)snprintf(out + used, out_size - used, "\\u%04x", c);
        } else if (c >= 0x80) {
            int length = utf8_sequence_length(text);
            if (length == 0) {
                used += (size_t)snprintf(out + used, out_size - used, "\\u%04x", c);
            } else {
                memcpy(out + used, text, (size_t)length);
                used += (size_t)length;
                text += length;
                continue;
            }
        } else {
            out[used++] = (char)c;
        }
        text++;
    }
    out[used] = 0;
}

void host_report_dump_json(FILE *file) {
    char game[sizeof(g_game_name) * 6], version[sizeof(g_build_version) * 6];
    hr_json_escape(g_game_name, game, sizeof(game));
    hr_json_escape(g_build_version, version, sizeof(version));
    fprintf(file, "  \"build\": {\"game\": \"%s\", \"version\": \"%s\", \"pe_timestamp\": %u},\n",
            game, version, platform_exe_timestamp());

    PlatformOsInfo os;
    platform_os_info(&os);
    char brand[sizeof(os.cpu_brand)];
    hr_json_escape(os.cpu_brand, brand, sizeof(brand));
    fprintf(
        file,
        "  \"os\": {\"platform\": \"linux\", \"version\": \"%u.%u.%u\", \"arch\": %u, \"cpus\": "
        "%lu, \"cpu_brand\": \"%s\", \"ram_total_mb\": %llu, \"ram_avail_mb\": %llu},\n",
        os.version[0], os.version[1], os.version[2], os.arch, os.cpus, brand, os.ram_total_mb,
        os.ram_avail_mb);

    unsigned compiled[3], linked[3];
    host_sdl_versions(compiled, linked);
    char video[256], audio[256];
    hr_json_escape(host_sdl_video_driver(), video, sizeof(video));
    hr_json_escape(host_sdl_audio_driver(), audio, sizeof(audio));
    fprintf(file,
            "  \"sdl\": {\"compiled\": \"%u.%u.%u\", \"linked\": \"%u.%u.%u\", \"video_driver\": "
            "\"%s\", \"audio_driver\": \"%s\"},\n",
            compiled[0], compiled[1], compiled[2], linked[0], linked[1], linked[2], video, audio);

    fputs("  \"modules\": [", file);
    ModuleList list = {file, true};
    platform_modules(write_module, &list, kModuleLimit);
    fputs("\n  ],\n", file);

    dump_breadcrumbs(file);
}

const char *host_report_write_minidump(const void *fault) {
    (void)fault;
    return nullptr;
}

const char *host_report_preserve_crash_copy(const char *path) {
    char stamp[32];
    utc_text("%Y%m%d_%H%M%S", "unknown", stamp, sizeof(stamp));
    FILE *from = fopen(path, "rb");
    if (!from) return nullptr;
    snprintf(g_copy_path, sizeof(g_copy_path), "%s/crash_report_%s.json", g_output_directory,
             stamp);
    FILE *to = fopen(g_copy_path, "wb");
    if (!to) {
        fclose(from);
        return nullptr;
    }
    char block[kCopyBlock];
    size_t got;
    while ((got = fread(block, 1, sizeof(block), from)) > 0) fwrite(block, 1, got, to);
    fclose(from);
    fclose(to);
    return g_copy_path;
}

void host_report_utc_timestamp(char *out, size_t size) {
    utc_text("%Y-%m-%dT%H:%M:%SZ", "?", out, size);
}

void host_report_crash_test_tick(void) {
    if (!g_crash_test_read) {
        g_crash_test_read = true;
        const char *mode = getenv("QUARNEL_CRASH_TEST");
        if (mode) snprintf(g_crash_test_mode, sizeof(g_crash_test_mode), "%s", mode);
    }
    if (!g_crash_test_mode[0]) return;
    if (++g_crash_test_calls != kCrashDrillCall) return;
    host_report_breadcrumb("QUARNEL_CRASH_TEST firing (mode=%s)", g_crash_test_mode);
    if (!strcmp(g_crash_test_mode, "die")) Die("QUARNEL_CRASH_TEST=die drill");
    platform_crash_null_write();
}
