// The instance lock: which running copy of the program may tidy the folders
// it shares with others. Every instance holds a shared advisory lock on
// ".instance.lock" in the program's folder for its whole run; the start-up
// clean-up of leftover temporaries runs only under the exclusive lock, that
// is when no other instance is running there, because another instance's
// temporaries (a save being written, a package being installed) look just
// like those a killed one left behind. The lock goes with the process, a
// killed one included, and the file itself is never removed.
#pragma once

enum HostInstanceLock {
    kHostInstanceAlone = 0, // the exclusive lock is held: no other instance runs here
    kHostInstanceShared,    // another instance runs here
    kHostInstanceUnknown,   // the lock file cannot be opened or locked
};

// Opens (creating it when missing) the lock file in the working folder and
// tries the exclusive lock without waiting. Otherwise it tries the shared
// lock, so that this instance is known to the next one as well. The reason
// for kHostInstanceUnknown is left in errno.
HostInstanceLock host_instance_lock_take(void);

// The lock file's name, in the working folder.
const char *host_instance_lock_file(void);

// Turns the exclusive lock into the shared one held for the rest of the run
// (nothing when it is not held).
void host_instance_lock_share(void);
