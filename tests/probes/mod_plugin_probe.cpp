// A desktop program whose game code registers a trusted plugin, before
// main as game code registers its plugins, that asks for 8 KiB of battery
// RAM when activated. Its game id is "probe" and its ROM digest that of the
// cartridge probe.sfc in the working folder; it runs the host as any
// desktop program does (which opens mods/preloaded, commits and activates
// the committed plugins) and prints "registered=1" at the end. The mod tests
// copy it into a temporary folder beside a cartridge without battery RAM
// and a package whose enabled feature names the plugin, and look at the
// battery-RAM file it leaves.
#include "host/desktop_host.h"
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"
#include "runtime/common_rtl.h"

#include <stdio.h>

namespace {

void activate_battery(void) {
    snes_mod_request_synthetic_sram_c(8192);
}

const int kRegistered = snes_mod_register_activation_plugin("probe.battery", activate_battery);

} // namespace

int main(int argc, char **argv) {
    std::string digest;
    if (!Quarnel::sha256_file("probe.sfc", digest, nullptr)) return 9;

    DesktopGameHost host = {};
    host.display_name = "Mod plugin probe";
    host.rom_filename = "probe.sfc";
    host.game_info = &kGameInfo;
    host.players = 1;
    host.game_id = "probe";
    host.rom_sha256_hex = digest.c_str();
    int code = quarnel_desktop_main(&host, argc, argv);
    printf("exit=%d\nregistered=%d\n", code, kRegistered);
    return code;
}
