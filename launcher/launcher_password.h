// The game password record shown on the launcher's save row: read from the
// host's password text file into `password_display`.
//
// The binary record form (a host-given record file at an offset) is not read
// yet: with a record path the display stays empty.
#pragma once

struct LauncherModel;

// Refreshes `password_display`: the first line of the password text file
// (at most 127 characters, without its line ending), or empty.
void launcher_model_password_reload(LauncherModel *model);
