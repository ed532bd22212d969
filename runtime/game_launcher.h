// The game's last word on each launcher configuration record, handed to the
// desktop host as the descriptor's configure_launcher hook.
#pragma once

// Clears the run-ahead capability word: the launcher does not offer
// run-ahead for this game.
void configure_launcher(void *launcher_config);
