// The crash-report service: the breadcrumb ring, the fatal-error record, the
// shared report members, preserved crash copies and the crash drill. The ring
// has its own lock so that the audio thread can leave breadcrumbs too.
#include "host/host_report.h"

#include "host/host_main.h"
#include "host/sdl_platform.h"
#include "platform/platform_crash.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

// Keeps the breadcrumb ring, fatal message, game name, build version and system facts in
// file-static storage that a crash handler can read without allocating. host_report_init and
// host_report_refresh_facts fill this outside any crash, and host_report_breadcrumb and
// host_report_fatal add to it under g_bc_lock. host_report_dump_json writes it all as JSON members
// into a SafeText, taking the lock only outside a handler. The crash copy and the UTC stamp are
// built in SafeText buffers reserved ahead of time, and the copy works through plain file
// descriptors. The drill counts main-loop ticks and crashes on purpose at a fixed call.
struct Breadcrumb {
    uint32_t ms;
    char text[kHostBreadcrumbLength];
};

// kModuleLimit caps the modules listed, kCrashDrillCall is the tick the drill fires on, kCopyBlock
// is the copy buffer's size, and kCopyAttempts bounds the numbered names tried for one second.
enum { kModuleLimit = 256, kCrashDrillCall = 120, kCopyBlock = 4096, kCopyAttempts = 99 };

// Created with the program image, so no thread can see it half made; a fault
// inside a breadcrumb can still take it again on the same thread.
pthread_mutex_t g_bc_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
Breadcrumb g_bc_ring[kHostBreadcrumbCount];
// Counts breadcrumbs left, not slots. The slot written is g_bc_write_idx % kHostBreadcrumbCount,
// so after 200 breadcrumbs the ring holds numbers 40 to 199 and the next one goes to slot 40.
uint32_t g_bc_write_idx;
bool g_bc_have_base;
// Monotonic time of the first breadcrumb. Every t_ms is milliseconds since it, so the first
// breadcrumb is at 0.
uint64_t g_bc_base_ms;

char g_fatal_msg[512];
bool g_has_fatal;

char g_game_name[64] = "unknown";
char g_build_version[64] = "dev";
char g_output_directory[512] = ".";
// Reserved before any crash: the copy's name and the report's time stamp.
SafeText g_copy_name, g_stamp_text;

bool g_crash_test_read;
char g_crash_test_mode[64];
// The environment is read once, on the first tick, and ticks are counted only when a mode was set.
int g_crash_test_calls;

struct RingHold {
    RingHold() { pthread_mutex_lock(&g_bc_lock); }
    ~RingHold() { pthread_mutex_unlock(&g_bc_lock); }
};

uint64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of the monotonic clock: 3 s and 250,000,000 ns give 3250.
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

// The facts a report shows about the program, the system and SDL, gathered
// outside any crash handler (at start-up and when they change) so a handler
// only reads them.
struct Facts {
    uint32_t exe_timestamp;
    PlatformOsInfo os;
    unsigned sdl_compiled[3], sdl_linked[3];
    char video_driver[64], audio_driver[64];
};
// Written only by host_report_refresh_facts, as one whole assignment under the ring lock.
Facts g_facts;

// The UTC time now: YYYY-MM-DDTHH:MM:SSZ (`iso`) or YYYYMMDD_HHMMSS.
void utc_now(SafeText *text, bool iso) {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        safe_text_put(text, iso ? "?" : "unknown");
        return;
    }
    SafeUtc utc;
    safe_utc_from_seconds((int64_t)now.tv_sec, &utc);
    const int parts[6] = {utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second};
    const char *const iso_separators[6] = {"", "-", "-", "T", ":", ":"};
    const char *const stamp_separators[6] = {"", "", "", "_", "", ""};
    for (int i = 0; i < 6; i++) {
        safe_text_put(text, iso ? iso_separators[i] : stamp_separators[i]);
        // Single-digit parts get a leading zero: hour 2, minute 5 and second 9 give "_020509" in
        // stamp form and "T02:05:09" in ISO form.
        if (parts[i] < 10) safe_text_char(text, '0');
        safe_text_int(text, parts[i]);
    }
    if (iso) safe_text_char(text, 'Z');
}

void write_module(void *context, uint64_t base, uint64_t size, const char *path) {
    SafeText *text = (SafeText *)context;
    // The first entry follows the opening bracket directly.
    bool first = text->buffer[text->used - 1] == '[';
    safe_text_put(text, first ? "\n    {\"base\": " : ",\n    {\"base\": ");
    safe_text_uint(text, base);
    safe_text_put(text, ", \"size\": ");
    safe_text_uint(text, size);
    safe_text_put(text, ", \"path\": ");
    safe_text_json_string(text, path);
    safe_text_char(text, '}');
}

// Three version numbers as "a.b.c".
void put_dotted_version(SafeText *text, const unsigned version[3]) {
    for (int i = 0; i < 3; i++) {
        if (i) safe_text_char(text, '.');
        safe_text_uint(text, version[i]);
    }
}

void dump_breadcrumbs(SafeText *text) {
    safe_text_put(text, "  \"breadcrumbs\": {\"write_idx\": ");
    safe_text_uint(text, g_bc_write_idx);
    safe_text_put(text, ", \"events\": [");
    // Only the last kHostBreadcrumbCount entries survive. With write_idx 200, kept is 160 and
    // reading starts at slot (200 - 160) % 160 = 40, oldest first.
    uint32_t kept = g_bc_write_idx < (uint32_t)kHostBreadcrumbCount
                        ? g_bc_write_idx
                        : (uint32_t)kHostBreadcrumbCount;
    for (uint32_t i = 0; i < kept; i++) {
        const Breadcrumb &entry = g_bc_ring[(g_bc_write_idx - kept + i) % kHostBreadcrumbCount];
        safe_text_put(text, i ? ",\n    {\"t_ms\": " : "\n    {\"t_ms\": ");
        safe_text_uint(text, entry.ms);
        safe_text_put(text, ", \"msg\": ");
        // Bounded: a breadcrumb being written while a crash reads it may
        // lack its terminator.
        char message[kHostBreadcrumbLength];
        memcpy(message, entry.text, sizeof(message));
        message[sizeof(message) - 1] = 0;
        safe_text_json_string(text, message);
        safe_text_char(text, '}');
    }
    safe_text_put(text, "\n  ]},\n");
    if (g_has_fatal) {
        safe_text_put(text, "  \"fatal\": ");
        safe_text_json_string(text, g_fatal_msg);
        safe_text_put(text, ",\n");
    }
}

} // namespace

void host_report_init(const char *game_name, const char *version) {
    {
        RingHold hold;
        // Both copies are truncated to 63 characters. They are written under the ring lock because
        // dumps read them under the same lock.
        if (game_name) snprintf(g_game_name, sizeof(g_game_name), "%s", game_name);
        if (version) snprintf(g_build_version, sizeof(g_build_version), "%s", version);
    }
    platform_crash_warm_up();
    host_report_refresh_facts();
    // The breadcrumb shows the values just set, or the defaults where a null was passed.
    host_report_breadcrumb("host_report: %s %s", g_game_name, g_build_version);
}

void host_report_breadcrumb(const char *format, ...) {
    char text[kHostBreadcrumbLength];
    va_list args;
    va_start(args, format);
    // Formatting happens before the lock is taken, so a slow format holds no other thread up.
    // Longer text is cut to 191 characters.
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
        // The whole buffer is copied, terminator included, so a slot never keeps the tail of an
        // older, longer message.
        memcpy(entry->text, text, sizeof(text));
        g_bc_write_idx++;
    }
    // Printed after the lock is released; ms 12345 prints as "+12.345s".
    fprintf(stderr, "[host +%u.%03us] %s\n", ms / 1000u, ms % 1000u, text);
    fflush(stdout);
    fflush(stderr);
}

void host_report_fatal(const char *message) {
    {
        RingHold hold;
        // The message is stored before its breadcrumb is left. It is cut to 511 characters here,
        // while the breadcrumb copy is cut at 191.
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
    // age counts back from the newest: with write_idx 5, age 0 is slot 4 and age 4 is slot 0. Ages
    // reaching the count or the ring size have no entry.
    if (age >= g_bc_write_idx || age >= kHostBreadcrumbCount) return false;
    const Breadcrumb *entry = &g_bc_ring[(g_bc_write_idx - 1 - age) % kHostBreadcrumbCount];
    if (ms_out) *ms_out = entry->ms;
    // The text is truncated to text_size - 1 characters. A null text_out or a size of 0 still
    // returns the time.
    if (text_out && text_size > 0) snprintf(text_out, (size_t)text_size, "%s", entry->text);
    return true;
}

void host_report_set_output_directory(const char *directory) {
    // Truncated to 511 characters; the crash copy's name starts with it.
    if (directory && *directory)
        snprintf(g_output_directory, sizeof(g_output_directory), "%s", directory);
}

const char *host_report_output_directory(void) {
    return g_output_directory;
}

void hr_json_escape(const char *in, char *out, size_t out_size) {
    if (!out || out_size == 0) return;
    size_t used = 0;
    const char *text = in ? in : "";
    while (*text && out_size - used >= 7) {
        int consumed;
        used += (size_t)safe_json_escape_one(text, out + used, &consumed);
        text += consumed;
    }
    out[used] = 0;
}

void host_report_refresh_facts(void) {
    // The facts are gathered into a local with the SDL and platform calls made outside the lock,
    // and only the final copy is done under it.
    Facts facts = {};
    facts.exe_timestamp = platform_exe_timestamp();
    platform_os_info(&facts.os);
    host_sdl_versions(facts.sdl_compiled, facts.sdl_linked);
    snprintf(facts.video_driver, sizeof(facts.video_driver), "%s", host_sdl_video_driver());
    snprintf(facts.audio_driver, sizeof(facts.audio_driver), "%s", host_sdl_audio_driver());
    platform_modules_refresh();
    RingHold hold;
    g_facts = facts;
}

void host_report_dump_json(SafeText *text, bool in_handler) {
    // Outside a handler, the whole dump holds the ring lock, so name, version, facts and
    // breadcrumbs come from one moment.
    if (!in_handler) pthread_mutex_lock(&g_bc_lock);
    safe_text_put(text, "  \"build\": {\"game\": ");
    safe_text_json_string(text, g_game_name);
    safe_text_put(text, ", \"version\": ");
    safe_text_json_string(text, g_build_version);
    safe_text_put(text, ", \"pe_timestamp\": ");
    safe_text_uint(text, g_facts.exe_timestamp);
    safe_text_put(text, "},\n");

    const PlatformOsInfo &os = g_facts.os;
    safe_text_put(text, "  \"os\": {\"platform\": \"linux\", \"version\": \"");
    put_dotted_version(text, os.version);
    safe_text_put(text, "\", \"arch\": ");
    safe_text_uint(text, os.arch);
    safe_text_put(text, ", \"cpus\": ");
    safe_text_uint(text, os.cpus);
    safe_text_put(text, ", \"cpu_brand\": ");
    safe_text_json_string(text, os.cpu_brand);
    safe_text_put(text, ", \"ram_total_mb\": ");
    safe_text_uint(text, os.ram_total_mb);
    safe_text_put(text, ", \"ram_avail_mb\": ");
    safe_text_uint(text, os.ram_avail_mb);
    safe_text_put(text, "},\n");

    safe_text_put(text, "  \"sdl\": {\"compiled\": \"");
    put_dotted_version(text, g_facts.sdl_compiled);
    safe_text_put(text, "\", \"linked\": \"");
    put_dotted_version(text, g_facts.sdl_linked);
    safe_text_put(text, "\", \"video_driver\": ");
    safe_text_json_string(text, g_facts.video_driver);
    safe_text_put(text, ", \"audio_driver\": ");
    safe_text_json_string(text, g_facts.audio_driver);
    safe_text_put(text, "},\n");

    safe_text_put(text, "  \"modules\": [");
    // At most kModuleLimit (256) modules are asked for, and each is appended by write_module as
    // one JSON object.
    platform_modules(write_module, text, kModuleLimit);
    safe_text_put(text, "\n  ],\n");

    // In a handler the ring is read without its lock: a breadcrumb being
    // written at the moment of the crash may show half-written.
    dump_breadcrumbs(text);
    if (!in_handler) pthread_mutex_unlock(&g_bc_lock);
}

const char *host_report_write_minidump(const void *fault) {
    (void)fault;
    return nullptr;
}

const char *host_report_preserve_crash_copy(const char *path) {
    int from = open(path, O_RDONLY | O_CLOEXEC);
    if (from < 0) return nullptr;
    // Reports of the same second get distinct names: _2, _3, ... after the
    // time.
    int to = -1;
    // Tries crash_report_<stamp>.json, then _2 up to _99. O_EXCL makes a taken name fail with
    // EEXIST and move on, while any other open error gives up at once.
    for (int attempt = 1; attempt <= kCopyAttempts && to < 0; attempt++) {
        SafeText *name = &g_copy_name;
        safe_text_begin(name, -1);
        safe_text_put(name, g_output_directory);
        safe_text_put(name, "/crash_report_");
        utc_now(name, false);
        if (attempt > 1) {
            safe_text_char(name, '_');
            safe_text_int(name, attempt);
        }
        safe_text_put(name, ".json");
        to = open(safe_text_str(name), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (to < 0 && errno != EEXIST) break;
    }
    if (to < 0) {
        close(from);
        return nullptr;
    }
    char block[kCopyBlock];
    ssize_t got;
    bool ok = true;
    // A read of 0 ends the copy. A read interrupted by a signal is retried, and any other read
    // error stops it.
    while (ok && (got = read(from, block, sizeof(block))) != 0) {
        if (got < 0) {
            ok = errno == EINTR;
            continue;
        }
        // Writes may be partial, so each block is written until all of it is out. EINTR retries,
        // and a zero or failed write marks the copy bad.
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t wrote = write(to, block + done, (size_t)(got - done));
            if (wrote < 0 && errno == EINTR) continue;
            ok = wrote > 0;
            if (ok) done += wrote;
        }
    }
    // fsync runs even after a failed copy, and both files are closed on every path. ok stays false
    // if any step failed.
    ok = fsync(to) == 0 && ok;
    close(from);
    ok = close(to) == 0 && ok;
    // A copy cut short (a full disk, a size limit) is not the report: it
    // goes, and nobody is told it was kept.
    if (!ok) {
        unlink(safe_text_str(&g_copy_name));
        return nullptr;
    }
    return safe_text_str(&g_copy_name);
}

void host_report_utc_timestamp(char *out, size_t size) {
    SafeText *text = &g_stamp_text;
    safe_text_begin(text, -1);
    utc_now(text, true);
    // The stamp is cut to size - 1 characters when it does not fit.
    size_t length = text->used < size ? text->used : size - 1;
    memcpy(out, text->buffer, length);
    out[length] = 0;
}

void host_report_crash_test_tick(void) {
    // The environment is read on the first tick only, so setting QUARNEL_CRASH_TEST later has no
    // effect.
    if (!g_crash_test_read) {
        g_crash_test_read = true;
        const char *mode = getenv("QUARNEL_CRASH_TEST");
        if (mode) snprintf(g_crash_test_mode, sizeof(g_crash_test_mode), "%s", mode);
    }
    if (!g_crash_test_mode[0]) return;
    // Ticks before and after the 120th do nothing.
    if (++g_crash_test_calls != kCrashDrillCall) return;
    host_report_breadcrumb("QUARNEL_CRASH_TEST firing (mode=%s)", g_crash_test_mode);
    // Die ends the program here; any other mode falls through to the null write.
    if (!strcmp(g_crash_test_mode, "die")) Die("QUARNEL_CRASH_TEST=die drill");
    platform_crash_null_write();
}
