// The game password record (see launcher_password.h).
#include "launcher/launcher_password.h"

#include "launcher/launcher_model.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

// Written and compared as all eight bytes, the trailing zero included.
const uint8_t kLmKvtPassMagic[8] = {'K', 'V', 'T', 'P', 'A', 'S', 'S', 0};

namespace {

// A null or empty path counts as no path.
bool has_text(const char *path) {
    return path && path[0];
}

// Zero or a negative host offset places the record at the start of the file.
long record_offset(const LauncherModel *model) {
    return model->password_record_offset > 0 ? model->password_record_offset : 0;
}

// Record layout: bytes 0..7 magic, byte 8 version, bytes 9..20 digits, byte 21 check byte. Any
// failure returns early, which leaves the display empty as reload cleared it: no file, a short
// read, a wrong magic or version, a digit outside 1..8, or a check byte mismatch.
void reload_record(LauncherModel *model) {
    FILE *file = platform_open_regular(model->password_record_path);
    if (!file) return;
    uint8_t record[kLmKvtPassRecordSize];
    const long offset = record_offset(model);
    // Offset 0 skips the seek.
    const bool read = (offset == 0 || fseek(file, offset, SEEK_SET) == 0) &&
                      fread(record, 1, sizeof(record), file) == sizeof(record);
    fclose(file);
    if (!read || memcmp(record, kLmKvtPassMagic, sizeof(kLmKvtPassMagic)) != 0 ||
        record[8] != kLmKvtPassVersion)
        return;
    const uint8_t *digits = record + 9;
    for (int i = 0; i < kLmKvtPassDigits; ++i)
        if (digits[i] < 1 || digits[i] > 8) return;
    if (record[21] != lm_password_check_byte(digits)) return;
    snprintf(model->password_display, sizeof(model->password_display), "%u%u%u%u-%u%u%u%u-%u%u%u%u",
             digits[0], digits[1], digits[2], digits[3], digits[4], digits[5], digits[6], digits[7],
             digits[8], digits[9], digits[10], digits[11]);
}

void reload_text(LauncherModel *model) {
    FILE *file = platform_open_regular(model->password_text_path);
    if (!file) return;
    // fgets stops at the display buffer's size, so a longer first line is cut. An empty file
    // leaves the display empty.
    if (!fgets(model->password_display, sizeof(model->password_display), file))
        model->password_display[0] = '\0';
    fclose(file);
    size_t length = strlen(model->password_display);
    // Trailing line ends are removed: "1234\r\n" shows as "1234".
    while (length > 0 && (model->password_display[length - 1] == '\n' ||
                          model->password_display[length - 1] == '\r'))
        model->password_display[--length] = '\0';
}

// The twelve digit values of an entry, or false when it is not exactly
// twelve digits 1..8 with only blanks, tabs, line ends and "-" between.
bool parse_entry(const char *text, uint8_t digits[kLmKvtPassDigits]) {
    int count = 0;
    for (const char *p = text; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '-') continue;
        // A thirteenth digit or any character outside 1..8 refuses the entry. "1234-5678-1234"
        // gives twelve digits, while "1234 5678 9123" is refused at the 9.
        if (*p < '1' || *p > '8' || count == kLmKvtPassDigits) return false;
        digits[count++] = static_cast<uint8_t>(*p - '0');
    }
    return count == kLmKvtPassDigits;
}

void commit_record(LauncherModel *model, const char *text) {
    uint8_t record[kLmKvtPassRecordSize];
    // Digits are parsed straight into record bytes 9..20, so the magic, version and check byte are
    // filled only for an accepted entry.
    if (!text || !text[0] || !parse_entry(text, record + 9)) return;
    memcpy(record, kLmKvtPassMagic, sizeof(kLmKvtPassMagic));
    record[8] = kLmKvtPassVersion;
    record[21] = lm_password_check_byte(record + 9);
    const long offset = record_offset(model);
    const long minimum = model->password_file_min_size > 0
                             ? static_cast<long>(model->password_file_min_size)
                             : static_cast<long>(kLmPasswordDefaultFileSize);
    const long record_end = offset + static_cast<long>(kLmKvtPassRecordSize);
    // The file must reach past the record and be at least the minimum: offset 4000 requires 4022
    // bytes, while offset 100 with the default minimum requires 2048.
    const size_t required = static_cast<size_t>(record_end > minimum ? record_end : minimum);
    // The record is patched into the file's bytes (zeros up to the file's
    // least size), and the whole file is replaced: a failed write keeps the
    // old file, and a FIFO or a file the player made read-only is left.
    std::string bytes;
    try {
        // A missing file (ENOENT) starts from no bytes and is padded with zeros. Any other read
        // error is reported and nothing is written.
        if (!platform_read_regular(model->password_record_path, &bytes) && errno != ENOENT) {
            platform_report_not_saved(model->password_record_path, errno);
            return;
        }
        if (bytes.size() < required) bytes.resize(required, '\0');
    } catch (const std::bad_alloc &) {
        platform_report_not_saved(model->password_record_path, ENOMEM);
        return;
    }
    // bytes is at least record_end long here, so the copy stays inside it.
    memcpy(&bytes[static_cast<size_t>(offset)], record, sizeof(record));
    platform_save_file(model->password_record_path, bytes.data(), bytes.size());
}

} // namespace

uint8_t lm_password_check_byte(const uint8_t digits[kLmKvtPassDigits]) {
    // Starts from 0x9A XOR the first digit; then each further digit gives h * 33 (kept to 8 bits)
    // XOR digit. With all digits 1: 0x9B, then 0x9B * 33 = 0x13FB → 0xFB, XOR 1 = 0xFA, and so on.
    uint8_t h = static_cast<uint8_t>(0x9A ^ digits[0]);
    for (int i = 1; i < kLmKvtPassDigits; ++i) h = static_cast<uint8_t>((h * 33) ^ digits[i]);
    return h;
}

void launcher_model_password_reload(LauncherModel *model) {
    if (!model) return;
    // Cleared first, so a failed read leaves the display empty, not stale.
    model->password_display[0] = '\0';
    // A record path takes precedence; the text file is used only when there is no record path.
    if (has_text(model->password_record_path))
        reload_record(model);
    else if (has_text(model->password_text_path))
        reload_text(model);
}

void launcher_model_password_commit(LauncherModel *model, const char *text) {
    if (!model) return;
    if (has_text(model->password_record_path)) {
        commit_record(model, text);
    } else if (has_text(model->password_text_path)) {
        // Replaced through a temporary file, so a failed write keeps the
        // old password file whole.
        const std::string line = std::string(text ? text : "") + "\n";
        // A failed save returns without reloading, so the display keeps its old text.
        if (!platform_save_file(model->password_text_path, line.data(), line.size())) return;
    } else {
        return;
    }
    // The display shows what is now stored, not the raw entry. A refused record entry simply
    // reloads the existing record.
    launcher_model_password_reload(model);
}
