// Peripherals of the launcher model inspected through the host's hooks:
// memory cards (block usage) and Transfer Paks (cartridge description).
#pragma once

struct LauncherModel;

// Inspects memory-card slot 0 or 1 through the host's hook when the slot's
// path is set: the block-usage word, the inspected and the valid flags.
// Without a hook or a path the slot stays not inspected.
void lm_inspect_memcard(LauncherModel *model, int slot);

// Inspects Transfer Pak port 0..3 through the host's hook: clears the port's
// description and inspected flag, then (with a hook and a cartridge path)
// keeps the hook's description on success. Returns the hook's answer, 0
// without hook or path.
int lm_inspect_tpak(LauncherModel *model, int port);
