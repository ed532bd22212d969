// The game glue of the desktop program `corvath`: this game's descriptor for
// the desktop host and the program's main. Compiled into the program only.
//
// The expected digests of the supported dump are given to the build
// (CORVATH_ROM_SHA256, CORVATH_ROM_CRC32); while they are empty the host
// plays whatever dump it is given without checking it.
#include "host/desktop_host.h"
#include "runtime/common_rtl.h"
#include "runtime/game_launcher.h"

const DesktopGameHost kGameHost = {
    "Corvath recomp",                // display_name
    "Corvath recomp",                // window_title
    "Corvath recomp",                // launcher_title
    "USA",                           // region
    "Corvath - Thessmoor (USA).sfc", // rom_filename
    CORVATH_ROM_SHA256,              // rom_sha256_hex
    CORVATH_ROM_CRC32,               // rom_crc32_hex
    "corvath-thessmoor-usa",         // game_id
    "0.1.0",                         // version
    nullptr,                         // env_prefix
    nullptr,                         // launcher_startup_data
    nullptr,                         // default_config_text
    &kGameInfo,                      // game_info
    1,                               // players
    0,                               // (unread)
    0,                               // launcher_flag
    0,                               // msu1_offered
    0,                               // simulation_hz
    0,                               // frame_width
    0,                               // frame_height
    0,                               // widescreen
    0,                               // state_menu
    0,                               // builtin_aspects
    0,                               // shader_offered
    nullptr,                         // create_spc_player
    nullptr,                         // mod_provider
    nullptr,                         // on_config_loaded
    nullptr,                         // on_rom_loaded
    nullptr,                         // on_state_restored
    nullptr,                         // before_frame
    nullptr,                         // frame_timing
    nullptr,                         // keep_backlog
    nullptr,                         // frame_size
    nullptr,                         // before_draw
    nullptr,                         // after_draw
    nullptr,                         // present_frame
    nullptr,                         // presentation_hz
    nullptr,                         // window_width
    nullptr,                         // window_height
    nullptr,                         // viewport
    nullptr,                         // aspect_table
    0,                               // aspect_count
    nullptr,                         // aspect_label
    nullptr,                         // aspect_help
    nullptr,                         // sha1_table
    0,                               // sha1_count
    0,                               // rewind_offered
    0,                               // ingame_launcher
    configure_launcher,              // configure_launcher
    nullptr,                         // (unread)
    nullptr,                         // (unread)
    nullptr,                         // on_shutdown
};

int main(int argc, char **argv) {
    return quarnel_desktop_main(&kGameHost, argc, argv);
}
