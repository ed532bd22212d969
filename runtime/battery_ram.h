// Battery RAM on disk: the cartridge's battery RAM (g_sram, g_sram_size
// bytes) is read from "<root>/save.srm" once after the machine is built and
// written back at shutdown, crash-safely: the new content goes to
// "save.srm.tmp" and is flushed to the disk, the old file is kept as
// "save.srm.bak", and only then does the new file take the name. At every
// moment a complete battery save exists under save.srm or under save.srm.bak,
// and the reader falls back to the .bak when save.srm is missing.
//
// The file holds exactly the battery RAM's bytes. Messages go to standard
// error. Main thread only.
#pragma once

// Copies an older battery file "saves/<id>.srm" to "saves/save.srm" when the
// root is "saves", the id is non-empty and no save.srm exists yet. The old
// file stays where it was.
void RtlMigrateLegacySram(const char *id);
// Fills battery RAM from save.srm (after migrating with the game's id), or
// from save.srm.bak when save.srm is missing; no file leaves battery RAM as
// it is, and a short file fills only its own length.
void RtlReadSram(void);
// Writes battery RAM; true on success (also when there is none). A failure
// keeps the previous save.srm (or restores it from the backup) and removes
// the temporary file.
bool RtlTryWriteSram(void);
bool RtlWriteSram(void);
