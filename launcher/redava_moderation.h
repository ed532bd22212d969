// The player's moderation list for netplay: other players, by their lobby
// account id, that the player ignores (their chat is hidden) or blocks
// (hidden everywhere, and the matchmaker is asked not to pair them). Ids are
// opaque texts from the lobby server, compared exactly; the label beside an
// id is the name the player last had, shown only and never matched.
//
// The list lives in one table of up to 512 entries for the launcher's
// lifetime and is kept in "moderation.ini" in the folder of the last load;
// every change rewrites that file whole, through a replace-by-rename, so a
// failed save never loses the list already on disk. An id written to the
// file can never add or hide other entries or sections: an id the file
// cannot read back as itself (a line break or "=" in it, a blank at either
// end, or a first character "[", "#" or ";") is kept in the table for this
// run but left out of the file; other ids, UTF-8 included, are written as
// they are. Control characters in labels are written as blanks.
//
// Plain data with file-local state; the launcher's main thread only.
#pragma once

#include <stddef.h>

enum {
    kModerationNone = 0,
    kModerationIgnored = 1,
    kModerationBlocked = 2,
    kModerationMaxEntries = 512,
    kModerationIdSize = 40,    // at most 39 bytes and the NUL
    kModerationLabelSize = 64, // at most 63 bytes and the NUL
};

// Empties the table, fixes the file path as FOLDER/moderation.ini (a null or
// empty folder means ".") and reads the file when it exists. Anything there
// that cannot be read (a FIFO, a folder, a file the player may not read) is
// named on standard error and left: the list then lives for this run only
// and saving is refused.
void redava_moderation_load(const char *folder);

// Rewrites the file from the table: 0, or -1 when no load was made yet or the
// file cannot be written (the file on disk is then left as it was).
int redava_moderation_save(void);

// Level of the first entry with `id` (kModerationIgnored or
// kModerationBlocked), 0 when there is none or for a null or empty id.
int redava_moderation_level(const char *id);
// 1 when the id is ignored or blocked.
int redava_moderation_is_ignored(const char *id);
// 1 when the id is blocked.
int redava_moderation_is_blocked(const char *id);

// Sets the level of `id` and saves: level 0 removes its first entry (the last
// entry moves into the gap); another level on a listed id stores the level
// and, when `label` is not empty, the new label; a new id is appended (cut to
// 39 bytes, the label to 63) unless the table is full or the level is 0; an
// id the file cannot hold (see above) is kept in memory only. A null or empty
// id does nothing.
void redava_moderation_set(const char *id, const char *label, int level);

// Number of entries.
int redava_moderation_count(void);

// Copies entry `index` (texts cut to their buffers, skipped for a null buffer
// or a size of 0; the level when `level` is not null): 1, or 0 for an index
// outside the table.
int redava_moderation_get(int index, char *id, size_t id_size, char *label, size_t label_size,
                          int *level);

// Writes the blocked ids joined by ";" into `out` as far as whole ids fit with
// the NUL, and returns the length of the whole list (without a NUL); only
// measures for a null `out` or a size of 0.
size_t redava_moderation_blocked_list(char *out, size_t size);
