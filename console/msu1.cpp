// The MSU-1: its switch and base path, the pack-folder detection, the
// registers over the data file and the tracks, and the resampling mixer.
#include "console/msu1.h"

#include "platform/platform_folder.h"
#include "platform/platform_player_file.h"
#include "runtime/audio_lock.h"
#include "runtime/audio_render.h"
#include "runtime/util.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

namespace {

struct Msu1 {
    bool enabled;
    bool awaitingRomPath;
    bool baseKnown;
    bool baseFromRomPath; // kept from an earlier msu1_set_rom_path
    char base[kMsu1BaseSize];
    FILE *track;
    uint32_t loopPoint;  // stereo frames after the header
    uint32_t headerSize; // 8 with the "MSU1" header, else 0
    bool playing, repeat, trackMissing;
    uint8_t volume;
    uint16_t trackNumber;
    FILE *data;
    bool dataTried;
    uint8_t seek[4];
};

const char kMsuId[6] = {'S', '-', 'M', 'S', 'U', '1'};
const int kRevision = 1;
const int kPackPrefixes = 16;
const int kFrameBytes = 4;

enum : uint8_t {
    kStatusTrackMissing = 0x08,
    kStatusPlaying = 0x10,
    kStatusRepeat = 0x20,
};

Msu1 s_msu;
// The base the ROM path gave, kept across msu1_init.
char s_rom_base[kMsu1BaseSize];
double s_mix_phase;
int16_t s_mix_carry[kMsu1MaxCarry][2];
int s_mix_carry_count;
int16_t (*s_mix_buf)[2];
int s_mix_buf_cap;
Msu1TrackResolver s_track_resolver;
void *s_track_context;

// At most 1,023 characters of `text` into a base buffer.
void copy_base(char *out, const char *text) {
    snprintf(out, kMsu1BaseSize, "%s", text);
}

bool is_automatic(const char *value) {
    return strcmp(value, "1") == 0 || StringEqualsNoCase(value, "on") ||
           StringEqualsNoCase(value, "auto") || StringEqualsNoCase(value, "true");
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The prefix of a counted track name "PREFIX-N.pcm" (length in *length), or
// null when the name does not count.
const char *track_prefix(const char *name, size_t *length) {
    size_t n = strlen(name);
    if (n < 7 || name[n - 4] != '.' || !StringEqualsNoCase(name + n - 3, "pcm")) return nullptr;
    size_t at = n - 4; // the '.'
    if (!is_digit(name[at - 1])) return nullptr;
    while (at > 0 && is_digit(name[at - 1])) at--;
    if (at < 2 || name[at - 1] != '-') return nullptr;
    *length = at - 1;
    return name;
}

struct PackCount {
    char prefix[kPackPrefixes][256];
    int files[kPackPrefixes];
    int count;
};

bool count_pack_entry(const char *name, void *context) {
    PackCount *pack = (PackCount *)context;
    size_t length = 0;
    const char *prefix = track_prefix(name, &length);
    if (!prefix || length >= sizeof(pack->prefix[0])) return true;
    for (int i = 0; i < pack->count; i++) {
        if (strlen(pack->prefix[i]) == length && memcmp(pack->prefix[i], prefix, length) == 0) {
            pack->files[i]++;
            return true;
        }
    }
    if (pack->count < kPackPrefixes) {
        memcpy(pack->prefix[pack->count], prefix, length);
        pack->prefix[pack->count][length] = '\0';
        pack->files[pack->count++] = 1;
    }
    return true;
}

// The base names a folder: the folder joined with its most common track
// prefix (the first found wins a tie); the folder itself without tracks.
void detect_pack_base(void) {
    char folder[kMsu1BaseSize];
    copy_base(folder, s_msu.base);
    size_t n = strlen(folder);
    while (n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) folder[--n] = '\0';
    PackCount *pack = (PackCount *)calloc(1, sizeof(PackCount));
    if (!pack) return;
    platform_list_folder(n > 0 ? folder : "/", count_pack_entry, pack);
    int best = -1;
    for (int i = 0; i < pack->count; i++)
        if (best < 0 || pack->files[i] > pack->files[best]) best = i;
    if (best >= 0) {
        snprintf(s_msu.base, sizeof(s_msu.base), "%s/%s", folder, pack->prefix[best]);
        printf("[MSU-1] pack base auto-detected: %s (%d tracks)\n", s_msu.base, pack->files[best]);
        fflush(stdout);
    }
    free(pack);
}

// "BASE" + suffix into a kMsu1PathSize buffer; false rather than a cut name.
bool file_name(char *out, const char *format, unsigned number) {
    int length = snprintf(out, kMsu1PathSize, format, s_msu.base, number);
    return length >= 0 && length < kMsu1PathSize;
}

void close_files(void) {
    if (s_msu.track) fclose(s_msu.track);
    if (s_msu.data) fclose(s_msu.data);
    s_msu.track = nullptr;
    s_msu.data = nullptr;
}

// Opens a file of the pack without waiting (a FIFO or a device in its place
// would hold the game at that frame): anything there that cannot be read is
// named once, with the reason, and left as it is; the game plays on without
// it, as without a missing file.
FILE *open_pack_file(const char *path) {
    static char s_reported[kMsu1PathSize];
    FILE *file = platform_open_regular(path);
    if (!file && errno != ENOENT && strcmp(s_reported, path) != 0) {
        snprintf(s_reported, sizeof(s_reported), "%s", path);
        printf("[MSU-1] Cannot read %s (%s); it is left as it is\n", path,
               platform_open_error_text(errno));
        fflush(stdout);
    }
    return file;
}

void open_data_file(void) {
    s_msu.dataTried = true;
    char path[kMsu1PathSize];
    if (file_name(path, "%s.msu", 0)) s_msu.data = open_pack_file(path);
}

uint8_t read_data_byte(void) {
    if (!s_msu.dataTried) open_data_file();
    if (!s_msu.data) return 0;
    int c = fgetc(s_msu.data);
    return c == EOF ? 0 : (uint8_t)c;
}

void seek_data_file(void) {
    if (!s_msu.dataTried) open_data_file();
    if (!s_msu.data) return;
    uint32_t offset = (uint32_t)(s_msu.seek[0] | s_msu.seek[1] << 8 | s_msu.seek[2] << 16 |
                                 (uint32_t)s_msu.seek[3] << 24);
    fseeko(s_msu.data, (off_t)offset, SEEK_SET);
}

bool resolve_track_path(char *path) {
    memset(path, 0, kMsu1PathSize);
    if (!s_track_resolver) return file_name(path, "%s-%u.pcm", s_msu.trackNumber);
    if (!s_track_resolver(s_track_context, s_msu.base, s_msu.trackNumber, path, kMsu1PathSize))
        return false;
    return path[0] != '\0' && memchr(path, '\0', kMsu1PathSize) != nullptr;
}

void open_track(void) {
    if (s_msu.track) fclose(s_msu.track);
    s_msu.track = nullptr;
    s_msu.playing = false;
    s_msu.trackMissing = false;
    s_mix_phase = 0;
    s_mix_carry_count = 0;
    char path[kMsu1PathSize];
    if (!resolve_track_path(path) || !(s_msu.track = open_pack_file(path))) {
        s_msu.trackMissing = true;
        return;
    }
    uint8_t header[8];
    size_t got = fread(header, 1, sizeof(header), s_msu.track);
    if (got == sizeof(header) && memcmp(header, "MSU1", 4) == 0) {
        s_msu.loopPoint =
            (uint32_t)(header[4] | header[5] << 8 | header[6] << 16 | (uint32_t)header[7] << 24);
        s_msu.headerSize = 8;
    } else {
        s_msu.loopPoint = 0;
        s_msu.headerSize = 0;
        fseeko(s_msu.track, 0, SEEK_SET);
    }
}

void write_control(uint8_t value) {
    s_msu.repeat = (value & 2) != 0;
    s_msu.playing = (value & 1) && s_msu.track && !s_msu.trackMissing;
}

// Whole frames from the track into `out`, little-endian to host order; a
// trailing part-frame counts as the end.
int read_frames(int16_t (*out)[2], int wanted) {
    size_t got = fread(out, kFrameBytes, (size_t)wanted, s_msu.track);
    for (size_t i = 0; i < got; i++) {
        const uint8_t *bytes = (const uint8_t *)out[i];
        int16_t left = (int16_t)(bytes[0] | bytes[1] << 8);
        int16_t right = (int16_t)(bytes[2] | bytes[3] << 8);
        out[i][0] = left;
        out[i][1] = right;
    }
    return (int)got;
}

// Frames [from, need) of the scratch buffer from the track, looping back at
// most once; the track stops where it runs out.
void fill_from_track(int from, int need) {
    bool loopedBack = false;
    while (from < need) {
        int got = read_frames(s_mix_buf + from, need - from);
        from += got;
        if (from >= need) break;
        // The loop point is computed in 64 bits: a large one lies past the
        // end (the next read finds it) instead of wrapping to a wrong place.
        uint64_t loop = (uint64_t)s_msu.headerSize + (uint64_t)kFrameBytes * s_msu.loopPoint;
        if (!s_msu.repeat || loopedBack || fseeko(s_msu.track, (off_t)loop, SEEK_SET) != 0) {
            s_msu.playing = false;
            memset(s_mix_buf + from, 0, sizeof(s_mix_buf[0]) * (size_t)(need - from));
            return;
        }
        loopedBack = true;
    }
}

bool grow_scratch(int need) {
    if (s_mix_buf_cap >= need) return true;
    void *grown = realloc(s_mix_buf, sizeof(s_mix_buf[0]) * (size_t)need);
    if (!grown) return false;
    s_mix_buf = (int16_t(*)[2])grown;
    s_mix_buf_cap = need;
    return true;
}

int saturate(int value) {
    return value < -32768 ? -32768 : value > 32767 ? 32767 : value;
}

} // namespace

void msu1_init(void) {
    RtlApuLock();
    close_files();
    memset(&s_msu, 0, sizeof(s_msu));
    s_msu.volume = 255;
    s_mix_phase = 0;
    s_mix_carry_count = 0;
    const char *value = getenv("QUARNEL_MSU1");
    if (value && *value) {
        s_msu.enabled = true;
        if (is_automatic(value)) {
            s_msu.awaitingRomPath = true;
            if (s_rom_base[0]) {
                copy_base(s_msu.base, s_rom_base);
                s_msu.baseKnown = s_msu.baseFromRomPath = true;
            }
        } else {
            copy_base(s_msu.base, value);
            s_msu.baseKnown = true;
            if (platform_is_folder(s_msu.base)) detect_pack_base();
        }
        printf("[MSU-1] enabled: base='%s'\n",
               s_msu.baseKnown ? s_msu.base : "(awaiting ROM path)");
        fflush(stdout);
    }
    RtlApuUnlock();
}

void msu1_set_rom_path(const char *path) {
    if (!s_msu.enabled || !s_msu.awaitingRomPath || !path || !*path) return;
    if (s_msu.baseKnown && !s_msu.baseFromRomPath) return;
    char base[kMsu1BaseSize];
    copy_base(base, path);
    char *dot = strrchr(base, '.');
    const char *slash = strrchr(base, '/'), *backslash = strrchr(base, '\\');
    if (dot && (!slash || dot > slash) && (!backslash || dot > backslash)) *dot = '\0';
    RtlApuLock();
    // A base kept from the path given earlier gives way to a new path; its
    // open files belong to the old base.
    if (s_msu.baseFromRomPath && strcmp(s_msu.base, base) != 0) {
        close_files();
        s_msu.dataTried = false;
        s_msu.playing = false;
    }
    copy_base(s_msu.base, base);
    copy_base(s_rom_base, base);
    s_msu.baseKnown = true;
    s_msu.baseFromRomPath = false;
    RtlApuUnlock();
}

bool msu1_enabled(void) {
    return s_msu.enabled && s_msu.baseKnown;
}

uint8_t msu1_read(uint16_t address) {
    RtlApuLock();
    uint8_t value = 0;
    switch (address & 7) {
    case 0:
        value =
            (uint8_t)(kRevision | (s_msu.trackMissing ? kStatusTrackMissing : 0) |
                      (s_msu.playing ? kStatusPlaying : 0) | (s_msu.repeat ? kStatusRepeat : 0));
        break;
    case 1: value = read_data_byte(); break;
    default: value = (uint8_t)kMsuId[(address & 7) - 2]; break;
    }
    RtlApuUnlock();
    return value;
}

void msu1_write(uint16_t address, uint8_t value) {
    RtlApuLock();
    switch (address & 7) {
    case 0:
    case 1:
    case 2: s_msu.seek[address & 7] = value; break;
    case 3:
        s_msu.seek[3] = value;
        seek_data_file();
        break;
    case 4: s_msu.trackNumber = value; break;
    case 5:
        s_msu.trackNumber = (uint16_t)(s_msu.trackNumber | value << 8);
        open_track();
        break;
    case 6: s_msu.volume = value; break;
    default: write_control(value); break;
    }
    RtlApuUnlock();
}

void msu1_mix(int16_t *buffer, int frames) {
    if (!msu1_enabled() || !s_msu.playing || !s_msu.track || frames <= 0) return;
    double rate = RtlAudioOutputRate();
    double step = rate < 1 ? 1.0 : (double)kMsu1SourceRate / rate;
    double phase = s_mix_phase;
    int need = (int)((frames - 1) * step + phase) + 2;
    if (need < 2) need = 2;
    if (!grow_scratch(need)) return;
    int carried = s_mix_carry_count < need ? s_mix_carry_count : need;
    memcpy(s_mix_buf, s_mix_carry, sizeof(s_mix_buf[0]) * (size_t)carried);
    fill_from_track(carried, need);
    int volume = s_msu.volume;
    if (volume != 0) {
        for (int i = 0; i < frames; i++) {
            double pos = i * step + phase;
            int k = (int)pos;
            double f = pos - k;
            const int16_t *a = s_mix_buf[k < need - 1 ? k : need - 1];
            const int16_t *b = s_mix_buf[k + 1 < need - 1 ? k + 1 : need - 1];
            for (int c = 0; c < 2; c++) {
                int sample = (int)(a[c] + (b[c] - a[c]) * f);
                buffer[2 * i + c] = (int16_t)saturate(buffer[2 * i + c] + sample * volume / 255);
            }
        }
    }
    double end = frames * step + phase;
    int used = (int)end < need ? (int)end : need;
    int left = need - used;
    s_mix_carry_count = left < kMsu1MaxCarry ? left : kMsu1MaxCarry;
    memcpy(s_mix_carry, s_mix_buf + used, sizeof(s_mix_carry[0]) * (size_t)s_mix_carry_count);
    s_mix_phase = end - used;
}

void msu1_set_track_resolver(Msu1TrackResolver resolver, void *context) {
    RtlApuLock();
    s_track_resolver = resolver;
    s_track_context = resolver ? context : nullptr;
    RtlApuUnlock();
}
