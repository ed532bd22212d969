// The netplay launch hand-off (see launcher_netplay_handoff.h): reads the
// launch record, walks the client's table through parse, fetch, the mods'
// clearance and commit, and reports the outcome on standard error and in the
// record's status file.
#include "launcher/launcher_netplay_handoff.h"

#include "launcher/launcher_core.h"
#include "mods/mod_provider.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr size_t kReasonSize = 512;
constexpr size_t kParseErrorSize = 512;

// Fields of the client's launch block the launcher reads; the rest is the
// client's and the host's.
constexpr size_t kBlockMatchWord = 0;
constexpr size_t kBlockSeat = 4;
constexpr size_t kBlockMatchNumber = 140;

struct Handoff {
    char record_path[1024];
    char reason[kReasonSize]; // the failure text, truncated to 511 characters
};

void fail(Handoff *handoff, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fail(Handoff *handoff, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(handoff->reason, sizeof(handoff->reason), format, args);
    va_end(args);
}

// The record's whole text with a NUL appended, or null after setting the
// failure text. The caller frees it.
char *read_record(Handoff *handoff) {
    FILE *file = fopen(handoff->record_path, "rb");
    if (!file) {
        fail(handoff, "cannot read the launch record %s", handoff->record_path);
        return nullptr;
    }
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        fail(handoff, "cannot read the launch record %s", handoff->record_path);
        return nullptr;
    }
    if (length == 0 || length > kNetplayRecordMaxBytes) {
        fclose(file);
        fail(handoff, "the launch record %s is empty or too large", handoff->record_path);
        return nullptr;
    }
    const size_t size = static_cast<size_t>(length);
    char *text = static_cast<char *>(malloc(size + 1));
    const bool whole = text && fread(text, 1, size, file) == size;
    fclose(file);
    if (!whole) {
        free(text);
        fail(handoff, "cannot read the launch record %s", handoff->record_path);
        return nullptr;
    }
    text[size] = '\0';
    return text;
}

// Steps 3 to 8 of the hand-off; false with the failure text set.
bool settle(Handoff *handoff, RedavaLauncherCSettings *settings,
            const RedavaLauncherCConfig *config, const char *rom_path, char *rom_out,
            size_t rom_out_size, uint8_t *block) {
    const RedavaLauncherCNetplayCallbacks *table = config ? config->netplay_callbacks : nullptr;
    if (!table || !table->launch_fetch || !table->parse_launch_record) {
        fail(handoff, "this build of the game cannot start a match it did not negotiate itself; "
                      "update the game");
        return false;
    }
    char *record = read_record(handoff);
    if (!record) return false;
    char error[kParseErrorSize] = {};
    const int refused = table->parse_launch_record(table->user_data, record, error,
                                                   static_cast<int>(sizeof(error)));
    free(record);
    error[sizeof(error) - 1] = '\0';
    if (refused) {
        fail(handoff, "%s", error[0] ? error : "the game refused the launch record");
        return false;
    }

    memset(block, 0, kRedavaLauncherNetplayLaunchBytes);
    const int fetched = table->launch_fetch(
        table->user_data, reinterpret_cast<RedavaLauncherCNetplayLaunch *>(block));
    uint32_t settled = 0;
    memcpy(&settled, block + kBlockMatchWord, sizeof(settled));
    if (!fetched || !settled) {
        const char *why = table->last_error ? table->last_error(table->user_data) : nullptr;
        const bool has_why = why && why[0];
        fail(handoff, "the game could not settle the match%s%s", has_why ? ": " : "",
             has_why ? why : "");
        return false;
    }

    const RedavaLauncherCModProvider *mods = config->mod_provider;
    if (mods && mods->clear_for_match &&
        !mods->clear_for_match(mods->user_data, rom_path ? rom_path : "")) {
        fail(handoff, "the game's mods could not be cleared for the match");
        return false;
    }

    if (table->launch_taken) table->launch_taken(table->user_data);
    if (settings) memcpy(settings->netplay_launch, block, sizeof(settings->netplay_launch));
    if (rom_out && rom_out_size) snprintf(rom_out, rom_out_size, "%s", rom_path ? rom_path : "");
    return true;
}

// RECORD.status as raw bytes: {"ok":true} or {"ok":false,"why":"..."} and a
// line feed. In the text, characters below 32 become blanks and a quote or a
// backslash gets a backslash before it. A file that cannot be created is
// skipped.
void write_status(const Handoff *handoff, bool ok) {
    char path[1100];
    snprintf(path, sizeof(path), "%s.status", handoff->record_path);
    char line[2 * kReasonSize + 32];
    size_t length = 0;
    if (ok) {
        length = static_cast<size_t>(snprintf(line, sizeof(line), "{\"ok\":true}\n"));
    } else {
        static const char kHead[] = "{\"ok\":false,\"why\":\"";
        memcpy(line, kHead, sizeof(kHead) - 1);
        length = sizeof(kHead) - 1;
        for (const char *p = handoff->reason; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\') line[length++] = '\\';
            line[length++] = c < 32 ? ' ' : static_cast<char>(c);
        }
        memcpy(line + length, "\"}\n", 3);
        length += 3;
    }
    FILE *file = fopen(path, "wb");
    if (!file) return;
    fwrite(line, 1, length, file);
    fclose(file);
}

} // namespace

int launcher_netplay_handoff_run(RedavaLauncherCSettings *settings,
                                 const RedavaLauncherCConfig *config, const char *rom_path,
                                 char *rom_out, size_t rom_out_size) {
    const char *value = getenv("REDAVA_NETPLAY_LAUNCH");
    if (!value || !value[0]) return kNetplayHandoffNone;
    Handoff handoff = {};
    const bool fits = snprintf(handoff.record_path, sizeof(handoff.record_path), "%s", value) <
                      (int)sizeof(handoff.record_path);
    unsetenv("REDAVA_NETPLAY_LAUNCH");
    if (!fits) {
        // A cut path would name another record, and its status file would
        // sit where the client never looks: refuse, writing nothing.
        fprintf(stderr, "netplay handoff: cannot read the launch record (path too long)\n");
        return kLauncherAnswerQuit;
    }

    alignas(8) uint8_t block[kRedavaLauncherNetplayLaunchBytes];
    if (!settle(&handoff, settings, config, rom_path, rom_out, rom_out_size, block)) {
        fprintf(stderr, "netplay handoff: %s\n", handoff.reason);
        write_status(&handoff, false);
        return kLauncherAnswerQuit;
    }
    uint32_t match = 0;
    int32_t seat = 0;
    memcpy(&match, block + kBlockMatchNumber, sizeof(match));
    memcpy(&seat, block + kBlockSeat, sizeof(seat));
    fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", handoff.record_path,
            static_cast<unsigned>(match), static_cast<int>(seat));
    write_status(&handoff, true);
    return kLauncherAnswerLaunch;
}
