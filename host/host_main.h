// Host services used across the program. The desktop start-up itself is
// built on top of these.
#pragma once

// Ends the program after a fatal error: records the message for the crash
// report, shows it in an error box inside the desktop program, prints
// "Error: %s" on standard error and exits with code 1.
[[noreturn]] void Die(const char *message);
