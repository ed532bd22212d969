// Reader and writer of the netplay network settings file.
#include "launcher/ui/launcher_network_settings.h"

#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <stdio.h>
#include <string.h>

#include <string>

const char *const kNpNetworkSettingsPath = "saves/netplay/network settings";

namespace {

void append_line(std::string *text, const char *key, const char *value) {
    // A value holding a CR or LF drops only its own line, so it cannot start an extra key line on
    // the next read; the other keys are still written.
    if (strpbrk(value, "\r\n") != nullptr) return;
    *text += key;
    *text += '=';
    *text += value;
    *text += '\n';
}

template <size_t N>
void copy_field(char (&field)[N], const char *value) {
    // snprintf writes at most N-1 characters and always ends the field, so an overlong value is
    // cut short to fit the model's array.
    snprintf(field, N, "%s", value);
}

} // namespace

bool np_save_network_settings(const LauncherModel *model) {
    if (!platform_make_folders("saves/netplay")) return false;
    const char *ip = model->preferred_ip[0] != '\0' ? model->preferred_ip : model->host_ip;
    std::string text;
    append_line(&text, "lobby_url", model->lobby_url);
    append_line(&text, "preferred_ip", ip);
    append_line(&text, "preferred_port", model->host_port);
    return platform_save_file(kNpNetworkSettingsPath, text.data(), text.size());
}

bool np_read_network_settings(LauncherModel *model) {
    FILE *file = platform_open_regular(kNpNetworkSettingsPath);
    if (file == nullptr) return false;
    // fgets reads at most 319 characters at a time, so a longer line arrives in pieces and each
    // piece is parsed as a line of its own.
    char line[320];
    while (fgets(line, sizeof(line), file) != nullptr) {
        // Cuts at the LF and then at any CR, so files written with CRLF endings give the same keys
        // and values.
        line[strcspn(line, "\n")] = '\0';
        line[strcspn(line, "\r")] = '\0';
        char *equals = strchr(line, '=');
        if (equals == nullptr) continue;
        *equals = '\0';
        const char *value = equals + 1;
        // An empty value is skipped, so "key=" leaves the field as it was rather than blanking it.
        if (value[0] == '\0') continue;
        if (strcmp(line, "lobby_url") == 0) {
            copy_field(model->lobby_url, value);
        } else if (strcmp(line, "preferred_ip") == 0) {
            // The one preferred_ip key sets both fields, as the writer reads preferred_ip back
            // from either of them.
            copy_field(model->host_ip, value);
            copy_field(model->preferred_ip, value);
        } else if (strcmp(line, "preferred_port") == 0) {
            copy_field(model->host_port, value);
        }
    }
    fclose(file);
    return true;
}
