// Plugin and engine hooks: the registry of trusted plugins that game code
// provides under their names, the reset, frame and APU-write callbacks, the
// battery-RAM request, plugin activation and the machine's calls into them
// (see mod_runtime.h). Mods carry no code: a manifest can only name a
// plugin registered here. Audio: least form, no mod voices.
#include "mods/mod_runtime.h"
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"

#include <algorithm>

namespace Quarnel {
namespace {

std::vector<SnesModCallback> s_reset_callbacks;
std::vector<SnesModCallback> s_frame_callbacks;
std::vector<SnesModApuWriteCallback> s_apu_write_callbacks;
uint32_t s_synthetic_sram_size; // 0: no request

// 1 when the function is in the list afterwards, 0 for null.
template <typename Function>
int add_once(std::vector<Function> &list, Function function) {
    if (!function) return 0;
    try {
        if (std::find(list.begin(), list.end(), function) == list.end()) list.push_back(function);
        return 1;
    } catch (...) {
        return 0;
    }
}

RegisteredPlugin *register_plugin(const char *name, SnesModPluginActivate activate) {
    if (!name || !activate || !valid_id(name)) return nullptr;
    try {
        RegisteredPlugin &entry = registered_plugins()[name];
        if (entry.activate && entry.activate != activate) return nullptr; // the first stands
        entry.activate = activate;
        return &entry;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

std::map<std::string, RegisteredPlugin> &registered_plugins() {
    static std::map<std::string, RegisteredPlugin> registry;
    return registry;
}

void mod_runtime_activate_plugins() {
    if (!state().initialized) return;
    s_frame_callbacks.clear();
    s_apu_write_callbacks.clear();
    s_synthetic_sram_size = 0;
    // By index: a callback must not register more, but if one does, the
    // walk stays on valid entries.
    for (size_t i = 0; i < s_reset_callbacks.size(); i++) s_reset_callbacks[i]();
    // A copy, so that nothing an activation function does can move the list.
    const std::vector<ResolvedPlugin> plugins = state().committed.plugins;
    for (const ResolvedPlugin &plugin : plugins)
        if (plugin.activate) plugin.activate();
}

} // namespace Quarnel

int snes_mod_register_activation_plugin(const char *name, SnesModPluginActivate activate) {
    return Quarnel::register_plugin(name, activate) ? 1 : 0;
}

int snes_mod_register_presentation_plugin(const char *name, SnesModPluginActivate activate) {
    Quarnel::RegisteredPlugin *entry = Quarnel::register_plugin(name, activate);
    if (!entry) return 0;
    entry->presentation = true;
    return 1;
}

int snes_mod_register_reset_callback(SnesModCallback callback) {
    return Quarnel::add_once(Quarnel::s_reset_callbacks, callback);
}

int snes_mod_register_frame_callback(SnesModCallback callback) {
    return Quarnel::add_once(Quarnel::s_frame_callbacks, callback);
}

int snes_mod_register_apu_write_callback(SnesModApuWriteCallback callback) {
    return Quarnel::add_once(Quarnel::s_apu_write_callbacks, callback);
}

int snes_mod_request_synthetic_sram_c(unsigned size) {
    bool power_of_two = size != 0 && (size & (size - 1)) == 0;
    if (size < 1024 || size > 131072 || !power_of_two) return 0;
    uint32_t &requested = Quarnel::s_synthetic_sram_size;
    if (requested != 0 && requested != size) return 0; // the first request stands
    requested = size;
    return 1;
}

int32_t snes_mod_runtime_synthetic_sram_size_c(void) {
    return (int32_t)Quarnel::s_synthetic_sram_size;
}

void snes_mod_runtime_activate_plugins_c(void) {
    try {
        Quarnel::mod_runtime_activate_plugins();
    } catch (...) {
    }
}

void snes_mod_runtime_frame_tick_c(void) {
    const std::vector<SnesModCallback> &callbacks = Quarnel::s_frame_callbacks;
    for (size_t i = 0; i < callbacks.size(); i++) callbacks[i]();
}

int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value) {
    const std::vector<SnesModApuWriteCallback> &callbacks = Quarnel::s_apu_write_callbacks;
    for (size_t i = 0; i < callbacks.size(); i++)
        if (callbacks[i](address, value)) return 1;
    return 0;
}
