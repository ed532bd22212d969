// Leftover temporary files: a program killed while it replaced one of its
// files leaves the temporary it was writing ("config.ini.Ab3xYz",
// "saves/save3.sav.tmp", "saves/save1.sav.thumb.Qw12Er", ...). At start-up
// these are removed, so they do not pile up for ever; the mods folder is
// tidied by the mod catalog (an interrupted package replacement is put
// back there). Only names of the exact forms the program itself writes are
// touched, and only when they are regular files.
#pragma once

// True when `name` (a file name without folder) is a temporary the program
// writes in `folder`: "." (its own folder) or "saves".
bool host_is_leftover_temporary(const char *folder, const char *name);

// Removes the leftover temporaries in the working directory and in "saves",
// and tidies `mods_folder` (null: none), printing one line for each file
// removed or restored. Returns how many there were.
int host_remove_leftover_temporaries(const char *mods_folder);
