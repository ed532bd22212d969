// Battery RAM on disk: the cartridge's battery RAM (g_sram, g_sram_size
// bytes) is read from "<root>/save.srm" once after the machine is built and
// written back at shutdown and while the game runs (once a change has
// settled, see RtlSramFrameTick), crash-safely: the new content goes to
// ".save.srm.tmp-XXXXXX" and is flushed to the disk, the old file is kept as
// "save.srm.bak", and only then does the new file take the name by a rename:
// save.srm is never removed by a write, so a crash leaves the old or the new
// save under it. A missing save.srm was removed by the player or cleared by
// the launcher: battery RAM then starts as the cartridge leaves it, and the
// .bak (the copy the launcher's Clear keeps) is not read back.
//
// The file holds exactly the battery RAM's bytes. A save.srm of another size
// (another cartridge's, or an empty dump's) is never read or overwritten:
// this cartridge's battery RAM is kept beside it as "save.srm.<size>" (with
// its own temporary and .bak), and one line on standard error says so. With no
// save.srm and no save.srm.bak, an existing save.srm.<size> (or its .bak)
// stays this cartridge's battery file.
//
// A battery file that exists but cannot be opened (no read permission, say)
// is named with the reason and left untouched: no battery file is written
// for the rest of the run, and every write reports failure. Messages go to
// standard error. Main thread only.
#pragma once

// Copies an older battery file "saves/<id>.srm" to "saves/save.srm" when the
// root is "saves", the id is non-empty and no battery file of this cartridge
// exists yet (no save.srm, readable or not, nor its .bak, nor a
// save.srm.<size> or its .bak), through the same temporary file and rename as a battery write:
// success is printed only when the copy is whole, a failed copy leaves no
// save.srm. The old file stays where it was.
void RtlMigrateLegacySram(const char *id);
// Fills battery RAM from save.srm (after migrating with the game's id); no
// file (save.srm.bak is not read) leaves battery RAM as it is. Each read
// decides afresh whether battery writes are refused.
void RtlReadSram(void);
// Writes battery RAM; true on success (also when there is none). A failure
// keeps the previous save.srm (or restores it from the backup) and removes
// the temporary file.
bool RtlTryWriteSram(void);
bool RtlWriteSram(void);

// Called once per simulated frame, outside the audio lock: writes battery
// RAM (as RtlTryWriteSram) when it differs from what was last read or
// written and has then stayed unchanged for 60 frames (one second of play),
// at most once every 300 frames (five seconds). True when it wrote, so a
// crash, a kill or a power cut loses at most the last few seconds.
bool RtlSramFrameTick(void);
