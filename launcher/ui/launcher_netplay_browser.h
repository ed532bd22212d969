// The lobby browser's services: connecting to the lobby server and asking
// for its list, and the choice of the address this machine advertises when
// it hosts.
#pragma once

#include "launcher/launcher_model.h"

// Hands the player name to the client, connects unless already connected or
// connecting, and asks for the lobby list.
void np_connect_and_list(LauncherModel *model);

// Rebuilds `host_addresses` from the client (or its local address, labelled
// "Local network"), then picks `preferred_ip` (else `host_ip`) among them, or
// the first; "Unavailable" when there is none.
void np_refresh_host_ip(LauncherModel *model);
