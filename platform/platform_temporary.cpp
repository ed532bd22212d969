// Names of the temporaries the program writes beside a file it replaces
// (see platform_temporary.h).
#include "platform/platform_temporary.h"

#include "platform/platform_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

const char kTag[] = ".tmp-";
// kTagLength counts ".tmp-" without its NUL (5); with the leading dot and the six random
// characters it makes the 12 of kPlatformTemporaryExtra, which both making and recognising a name
// rely on.
enum { kTagLength = sizeof(kTag) - 1, kRandomLength = 6, kCreateTries = 100 };
// 62 characters; is_random_character must accept exactly these, or a name made here would not be
// recognised by platform_temporary_target.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Shared by all threads; fetch_add gives each call its own count, so two calls in the same
// nanosecond still mix differently.
std::atomic<uint64_t> s_calls;

// A 64-bit mix of the clock, the process and a count of calls (splitmix64):
// names differ between calls, processes and runs.
uint64_t random_bits(void) {
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = (uint64_t)now.tv_nsec ^ ((uint64_t)now.tv_sec << 30) ^ ((uint64_t)getpid() << 40) ^
                 (s_calls.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

bool is_random_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

bool platform_temporary_name(const char *path, char *out, size_t size) {
    if (!path || !out || !path[0]) return false;
    size_t length = strlen(path);
    // Room is needed for the path, the 12 extra characters and the NUL: "a/b" (length 3) needs a
    // size of at least 16.
    if (path[length - 1] == '/' || length + kPlatformTemporaryExtra + 1 > size) return false;
    const char *slash = strrchr(path, '/');
    // folder runs up to and including the last slash, so the dot lands before the file name: "a/b"
    // becomes "a/.b.tmp-XXXXXX".
    size_t folder = slash ? (size_t)(slash - path) + 1 : 0;
    memcpy(out, path, folder);
    size_t at = folder;
    out[at++] = '.';
    memcpy(out + at, path + folder, length - folder);
    at += length - folder;
    memcpy(out + at, kTag, kTagLength);
    at += kTagLength;
    uint64_t bits = random_bits();
    // Each step takes the lowest base-62 digit of bits and divides it away.
    for (int i = 0; i < kRandomLength; i++, bits /= sizeof(kAlphabet) - 1)
        out[at++] = kAlphabet[bits % (sizeof(kAlphabet) - 1)];
    out[at] = 0;
    return true;
}

int platform_create_temporary(const char *path, char *out, size_t size, int mode) {
    for (int attempt = 0; attempt < kCreateTries; attempt++) {
        if (!platform_temporary_name(path, out, size)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            platform_keep_owner_access(fd);
            return fd;
        }
        // Only a name that already exists is retried; any other open failure returns -1 with
        // open's errno.
        if (errno != EEXIST) return fd;
    }
    // All 100 names existed; errno is still EEXIST from the last open.
    return -1;
}

bool platform_temporary_target(const char *name, char *target, size_t size) {
    if (!name || name[0] != '.' || strchr(name, '/')) return false;
    size_t length = strlen(name);
    // Shortest form: the dot, one character of name, the tag and six random characters, 13 in all.
    if (length < 1 + 1 + kTagLength + kRandomLength) return false;
    const char *tag = name + length - kRandomLength - kTagLength;
    if (memcmp(tag, kTag, kTagLength) != 0) return false;
    for (int i = 0; i < kRandomLength; i++)
        if (!is_random_character(tag[kTagLength + i])) return false;
    if (target && size > 0) {
        // Drops the leading dot: ".b.tmp-XXXXXX" gives "b", of length 1.
        size_t target_length = (size_t)(tag - name) - 1;
        if (target_length >= size) return false;
        memcpy(target, name + 1, target_length);
        target[target_length] = 0;
    }
    return true;
}
