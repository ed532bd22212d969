// A mod package for the demo cartridge, installed beside a copy of
// corvath-demo as the launcher's program tests give one: "HD Pack"
// (test.hd 1.0.0) with one feature, "HD textures" (hd, off at first).
#pragma once

#include <string>

// Writes the package's manifest into the preloaded mods of the program in
// `program_dir`, the cartridge named by its SHA-256 `sha256`, followed by
// `sections` (manifest text: the feature's options, files, patches...);
// the package's folder.
std::string demo_mod_package(const std::string &program_dir, const std::string &sha256,
                             const std::string &sections);
