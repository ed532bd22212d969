// The running machine's state as bytes, for tests that save, damage, load
// and compare it: a whole snapshot (header, machine section, game block)
// and a whole rollback buffer. Each expects (through GoogleTest) that the
// save succeeds.
#pragma once

#include <stdint.h>

#include <vector>

std::vector<uint8_t> state_snapshot_bytes(void);
std::vector<uint8_t> state_rollback_bytes(void);
