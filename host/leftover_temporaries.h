// Leftover temporary files: a program killed while it replaced one of its
// files leaves the temporary it was writing (".config.ini.tmp-Ab3xYz",
// "saves/.save3.sav.tmp-q1W2e3", "saves/.save1.sav.thumb.tmp-Qw12Er", ...,
// see platform_temporary.h). At start-up these are removed, so they do not
// pile up for ever; the mods folder is tidied by the mod catalog (an
// interrupted package replacement is put back there). Only temporaries made
// for the files the program replaces in each folder are touched, only when
// they are regular files, and only when no other instance of the program
// runs in the folder (instance_lock.h): a player's "config.ini.backup" or
// "saves/save1.sav.thumb.old123" is never taken for one. One of those files
// kept as a symbolic link is written where the link leads, its temporary
// beside the file the link names: in that folder, by the same rule, the
// temporaries made for that file are removed too.
#pragma once

// True when `name` (a file name without folder) is a temporary the program
// writes in `folder`: "." (its own folder), "saves", "saves/netplay" or an
// edition's save folder "saves/variants/<namespace>/p<profile>".
// Every file the program replaces through a temporary there is known here.
bool host_is_leftover_temporary(const char *folder, const char *name);

// Removes the leftover temporaries in the working directory, in "saves", in
// "saves/netplay", in the editions' save folders and beside the files the
// program's files kept as links there (and the mods' state file) name, and
// tidies
// `mods_folder` (null: none), printing one line for each file removed or
// restored. Returns how many there were. Takes the instance lock first and
// keeps it for the run; when another instance holds it (or it cannot be
// taken) one line says so and nothing is touched.
int host_remove_leftover_temporaries(const char *mods_folder);
