// The descriptor of corvath-demo, the project's demonstration cartridge
// (testroms/demo.s, placed beside the program as corvath-demo.sfc), shared
// by the demo program and the test programs that play it. The cartridge's
// digests come from the generated demo_rom_digest.h of the build. Rewind
// and the in-game launcher are offered so that they can be driven end to
// end.
#pragma once

#include "demo_rom_digest.h"
#include "host/desktop_host.h"
#include "runtime/common_rtl.h"
#include "runtime/game_launcher.h"

inline DesktopGameHost corvath_demo_descriptor(void) {
    DesktopGameHost host = {};
    host.display_name = "Corvath demo";
    host.window_title = "Corvath demo";
    host.launcher_title = "Corvath demo";
    host.region = "USA";
    host.rom_filename = "corvath-demo.sfc";
    host.rom_sha256_hex = CORVATH_DEMO_ROM_SHA256_HEX;
    host.rom_crc32_hex = CORVATH_DEMO_ROM_CRC32_HEX;
    host.game_id = "corvath-demo";
    host.version = "0.1.0";
    host.game_info = &kGameInfo;
    host.players = 1;
    host.rewind_offered = 1;
    host.ingame_launcher = 1;
    host.configure_launcher = configure_launcher;
    return host;
}
