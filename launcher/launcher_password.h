// The game password record shown and edited on the launcher's save row: a
// twelve-digit password (digits 1..8) stored as a 22-byte record at a
// host-given offset of a host-given file, or, for hosts without a record
// file, as the first line of a plain text file.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct LauncherModel;

// The record: magic "KVTPASS" and a zero byte, version 1, the twelve digit
// values, and a check byte over the digits.
enum { kLmKvtPassRecordSize = 22, kLmKvtPassDigits = 12, kLmKvtPassVersion = 1 };
extern const uint8_t kLmKvtPassMagic[8];
// Size a record file is padded to when the host gives no minimum.
enum { kLmPasswordDefaultFileSize = 2048 };

// The check byte of twelve digit values.
uint8_t lm_password_check_byte(const uint8_t digits[kLmKvtPassDigits]);

// Refreshes `password_display`: with a record path the record's digits as
// "1234-5678-1234" (empty when the record is absent or damaged), otherwise
// the first line of the password text file (at most 127 characters, without
// its line ending), or empty.
void launcher_model_password_reload(LauncherModel *model);
// Stores the player's entry and reloads. Record form: exactly twelve digits
// 1..8 (blanks, tabs, line ends and "-" skipped; anything else refuses the
// entry), the file padded with zeros up to its required size and the record
// written in place. Text form: any text and a line feed replace the file.
// Failures change nothing and report nothing.
void launcher_model_password_commit(LauncherModel *model, const char *text);
