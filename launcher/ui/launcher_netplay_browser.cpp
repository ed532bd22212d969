// Lobby browser services: see launcher_netplay_browser.h.
#include "launcher/ui/launcher_netplay_browser.h"

#include <stdio.h>
#include <string.h>

namespace {

const RedavaLauncherCNetplayCallbacks *usable_table(const LauncherModel *model) {
    return model->netplay_enabled ? model->netplay_callbacks : nullptr;
}

} // namespace

void np_connect_and_list(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table) return;
    void *user = table->user_data;
    if (table->set_player_name && model->settings.netplay_name[0])
        table->set_player_name(user, model->settings.netplay_name);
    const bool connected = table->is_connected && table->is_connected(user) != 0;
    if (!connected) {
        const bool connecting = table->is_connecting && table->is_connecting(user) != 0;
        if (!connecting && table->connect) table->connect(user);
    }
    if (table->refresh_lobbies) table->refresh_lobbies(user);
    model->lobby_list_requested = 1;
    if (!connected)
        snprintf(model->netplay_status, sizeof(model->netplay_status), "%s",
                 "Connecting to lobby server\xE2\x80\xA6");
}

void np_refresh_host_ip(LauncherModel *model) {
    const RedavaLauncherCNetplayCallbacks *table = usable_table(model);
    if (!table) return;
    void *user = table->user_data;
    const int capacity = (int)(sizeof(model->host_addresses) / sizeof(model->host_addresses[0]));
    const size_t half = sizeof(model->host_addresses[0]) / 2; // address[64] then label[64]
    int count = 0;
    auto append = [&](const char *address, const char *label) {
        if (address[0] == '\0') return;
        for (int i = 0; i < count; i++)
            if (strcmp(model->host_addresses[i], address) == 0) return;
        snprintf(model->host_addresses[count], half, "%.63s", address);
        snprintf(model->host_addresses[count] + half, half, "%.63s", label);
        count++;
    };
    if (table->host_address_get) {
        for (int i = 0; i < 8 && count < capacity; i++) {
            RedavaLauncherCNetplayHostAddress entry = {};
            if (!table->host_address_get(user, i, &entry)) break;
            entry.address[sizeof(entry.address) - 1] = '\0';
            entry.label[sizeof(entry.label) - 1] = '\0';
            char address[64], label[64];
            snprintf(address, sizeof(address), "%.63s", entry.address);
            snprintf(label, sizeof(label), "%.63s", entry.label);
            append(address, label);
        }
    }
    if (count == 0 && table->local_ip) {
        char local[64] = {};
        table->local_ip(user, local, (int)sizeof(local));
        local[sizeof(local) - 1] = '\0';
        append(local, "Local network");
    }
    model->host_address_count = count;
    if (count == 0) {
        snprintf(model->host_ip, sizeof(model->host_ip), "%s", "Unavailable");
        return;
    }
    char wanted[64];
    snprintf(wanted, sizeof(wanted), "%s",
             model->preferred_ip[0] ? model->preferred_ip : model->host_ip);
    int chosen = 0;
    for (int i = 0; i < count; i++)
        if (strcmp(model->host_addresses[i], wanted) == 0) {
            chosen = i;
            break;
        }
    snprintf(model->host_ip, sizeof(model->host_ip), "%s", model->host_addresses[chosen]);
    snprintf(model->preferred_ip, sizeof(model->preferred_ip), "%s", model->host_addresses[chosen]);
}
