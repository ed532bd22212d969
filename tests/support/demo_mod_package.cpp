// The demo cartridge's test mod package (see demo_mod_package.h).
#include "support/demo_mod_package.h"

#include "support/host_files.h"

#include <filesystem>

std::string demo_mod_package(const std::string &program_dir, const std::string &sha256,
                             const std::string &sections) {
    // The folder is created with all its parents, and create_directories throws if it cannot be
    // created. The manifest puts `sections` after the feature table, so any keys in it without a
    // new table header belong to the "hd" feature. The hash is inserted as given, without
    // escaping.
    const std::string package = program_dir + "/mods/preloaded/packages/test.hd/1.0.0";
    std::filesystem::create_directories(package);
    write_text_file(package + "/manifest.toml",
                    "format_version = 1\nid = \"test.hd\"\nversion = \"1.0.0\"\n"
                    "name = \"HD Pack\"\n[[target]]\ngame_id = \"corvath-demo\"\n"
                    "rom_sha256 = \"" +
                        sha256 +
                        "\"\n"
                        "[[feature]]\nid = \"hd\"\nname = \"HD textures\"\n"
                        "default_enabled = false\n" +
                        sections);
    return package;
}
