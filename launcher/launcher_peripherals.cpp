// Peripheral inspection through the host's hooks (see launcher_peripherals.h).
#include "launcher/launcher_peripherals.h"

#include "launcher/launcher_model.h"

#include <string.h>

namespace {

// What a memory-card inspection hook fills.
struct MemcardInspection {
    int32_t valid;
    uint8_t block_used[15]; // data blocks 1..15
};

} // namespace

void lm_inspect_memcard(LauncherModel *model, int slot) {
    if (!model || slot < 0 || slot > 1 || !model->memcard_inspect_hook) return;
    const char *path = model->settings.memcard_paths[slot];
    if (!path[0]) return;
    MemcardInspection result = {};
    if (!model->memcard_inspect_hook(path, &result)) return;
    uint16_t used = 0;
    for (int i = 0; i < 15; ++i)
        if (result.block_used[i]) used = static_cast<uint16_t>(used | (1u << i));
    model->memcard_blocks_used[slot] = used;
    model->memcard_inspected[slot] = 1;
    model->memcard_valid[slot] = result.valid != 0;
}

int lm_inspect_tpak(LauncherModel *model, int port) {
    if (!model || port < 0 || port >= kLauncherPakPorts) return 0;
    memset(&model->tpak_info[port], 0, sizeof(model->tpak_info[port]));
    model->tpak_inspected[port] = 0;
    const char *rom = model->settings.tpak_rom_paths[port];
    if (!model->tpak_inspect_hook || !rom[0]) return 0;
    const char *save = model->settings.tpak_save_paths[port];
    LauncherTpakInfo info = {};
    const int answer = model->tpak_inspect_hook(rom, save[0] ? save : nullptr, &info);
    if (answer) {
        model->tpak_info[port] = info;
        model->tpak_inspected[port] = 1;
    }
    return answer;
}
