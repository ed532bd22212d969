// The instance lock: which running copy of the program may tidy the folders
// it shares with others. Every instance holds a shared advisory lock on
// ".instance.lock" in the program's folder for its whole run; the start-up
// clean-up of leftover temporaries runs only under the exclusive lock, that
// is when no other instance is running there, because another instance's
// temporaries (a save being written, a package being installed) look just
// like those a killed one left behind. The lock is taken before the
// program's first write in its folder and goes with the process, a killed
// one included; the file itself is never removed.
#pragma once

enum HostInstanceLock {
    kHostInstanceAlone = 0, // the exclusive lock is held: no other instance runs here
    kHostInstanceShared,    // another instance runs here; the shared lock is held
    kHostInstanceUnknown,   // the lock file cannot be opened or locked: no lock is held
    kHostInstanceNotAlone,  // the exclusive lock is refused, the shared one held
};

// Opens (creating it when missing) the lock file in `folder` (null: the
// working folder) and tries the exclusive lock without waiting. When
// another instance holds a lock there, it takes the shared lock instead, so
// that this instance is known to the next one as well, waiting while the
// other's clean-up holds the exclusive one (with a line on standard error
// when that takes long). When the exclusive lock is refused for another
// reason (where flock is a whole-file record lock, as on network file
// systems, an exclusive lock needs a lock file open for writing, and a
// player who may only read it has none), the shared lock, which reading
// serves, is taken all the same: the instance counts as running for the
// others and, not knowing whether it is alone, runs no clean-up
// (kHostInstanceNotAlone, the refusal's reason in errno). A lock held in
// another folder is let go first. The reason for kHostInstanceUnknown is
// left in errno.
//
// A lock file this creates may be opened for writing by every user who may
// write the folder (its owner, group and others as the folder says; its
// group the folder's when that is possible), so that none of them is left
// with the shared lock only.
HostInstanceLock host_instance_lock_take_in(const char *folder);

// The lock of the working folder: taken as above on the first call; later
// calls give the first call's answer.
HostInstanceLock host_instance_lock_take(void);

// The lock file's name, in the working folder.
const char *host_instance_lock_file(void);

// Turns the exclusive lock into the shared one held for the rest of the run
// (nothing when it is not held), waiting as above when the change cannot
// be made at once.
void host_instance_lock_share(void);
