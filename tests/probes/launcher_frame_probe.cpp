// The launcher frame loop probe: builds a launcher model through the
// launcher core with a test configuration, opens the launcher window and
// runs launcher_backend_run in it (under Xvfb in the tests), then reports.
//
//   launcher_frame_probe DIR SCENARIO
//
// config.ini is DIR/config.ini. DIZ_SCRIPT, DIZ_SMOKE_FRAMES and the other
// launcher variables come from the environment. Scenarios:
//   plain            no mod provider
//   sync             a provider whose commit may not run in the background
//   async            a provider with background preparation whose commit
//                    waits: once DIR/preparing.png exists the probe asks the
//                    window to close, and the commit returns once
//                    DIR/closing.png exists
//   resume-fail      opened from a running game, with a provider whose
//                    commit fails with "disk full"
//   commit-modal     a provider with background preparation whose request
//                    opens the skip-on-boot confirmation as PLAY starts the
//                    commit; the commit fails with "disk full" once
//                    DIR/during.png exists
//   all-captures     button, hotkey and camera captures all running
//   hotkey-shift     hotkey 3 captured; Left Shift goes down
//   hotkey-shift-k   hotkey 3 captured; Left Shift, then K with Shift held
//   pad-axis AXIS VALUE
//                    pad capture of button 4 for player 1 on a virtual pad:
//                    another pad's AXIS at 32767, this pad's AXIS at rest,
//                    then at VALUE
//   pad-button       the same with this pad's button 2 pressed
//   pad-texture FILE loads FILE as the controller picture and prints the
//                    alpha of its top-left and centre pixels
//   textures         loads the launcher's pictures for the model as the
//                    frame loop does and prints each texture's size
//                    ("image.pad=240x156", or "none" when not loaded)
//   page KEY=VALUE.. the page with the model changed after init:
//                    title=TEXT, credits=TEXT, view=N, assist=1, patch=1,
//                    source=N (player 1's input source), pad=NAME (player
//                    1 on a gamepad of that name with a stored profile),
//                    profile=n64 or profile=snes (that system's page
//                    layouts),
//                    shader=PATH (the shader row offered, PATH chosen),
//                    quality=custom (the graphics presets offered, the
//                    player's own choices in place of one),
//                    open=FLAG (bios, bios_play, pgo, fmv, skip, restore),
//                    provider=plain (no feature slots), provider=features or
//                    provider=catalog (two packages, removal refused),
//                    mod_page=N, selected=N (mod_package_selected),
//                    features=LIST (a provider with these features: names
//                    joined by ',', "-" before a name for a disabled one,
//                    "~" for a hidden one), conceal=1 (it hides concealed
//                    features)
//
// Prints "answer=N" and key=value lines of the model and the provider's
// call counts; writes the model's bytes to DIR/model.bin.
#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_profiles.h"
#include "launcher/launcher_sources.h"
#include "launcher/launcher_theme.h"
#include "launcher/redava_moderation.h"
#include "launcher/ui/launcher_backend.h"
#include "support/fake_netplay_table.h"
#include "support/virtual_pad.h"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <epoxy/gl.h>
#include <memory>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<int> g_commits{0}, g_requests{0}, g_observes{0};
std::string g_dir;
bool g_commit_ok = true;

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Waits (a minute at most) for a file the automation script writes.
bool wait_for(const std::string &path) {
    for (int i = 0; i < 60000; ++i) {
        if (exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int blocking_commit(void *, const char *) {
    ++g_commits;
    wait_for(g_dir + "/closing.png");
    return 1;
}

LauncherModel *g_model;

int request_opening_a_modal(void *, const char *) {
    ++g_requests;
    g_model->skip_confirm_open = 1;
    return 0; // a commit must run
}

int failing_commit_after_shot(void *, const char *) {
    ++g_commits;
    wait_for(g_dir + "/during.png");
    return 0;
}

int plain_commit(void *, const char *) {
    ++g_commits;
    return g_commit_ok ? 1 : 0;
}

int no_features(void *) {
    return 0;
}
int no_feature(void *, int, RedavaLauncherCModFeature *) {
    return 0;
}
int no_option(void *, const char *, const char *, int, RedavaLauncherCModOption *) {
    return 0;
}
std::vector<RedavaLauncherCModFeature> g_features;
int listed_features(void *) {
    return static_cast<int>(g_features.size());
}
int listed_feature(void *, int index, RedavaLauncherCModFeature *out) {
    if (index < 0 || index >= static_cast<int>(g_features.size())) return 0;
    *out = g_features[static_cast<size_t>(index)];
    return 1;
}

// The features of a features=LIST argument.
void set_features(const std::string &list) {
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(at, end - at);
        at = end + 1;
        if (name.empty()) continue;
        RedavaLauncherCModFeature feature = {};
        feature.enabled = 1;
        if (name[0] == '-') feature.enabled = 0, name.erase(0, 1);
        if (name[0] == '~') feature.hidden = 1, name.erase(0, 1);
        snprintf(feature.id, sizeof feature.id, "%s", name.c_str());
        snprintf(feature.name, sizeof feature.name, "%s", name.c_str());
        g_features.push_back(feature);
    }
}

int feature_enable(void *, const char *, const char *, int) {
    return 1;
}
int feature_set_option(void *, const char *, const char *, const char *, const char *) {
    return 1;
}

// The "catalog" provider: two installed packages (the first at two
// versions), whose removal fails with the provider's own text.
const char *const kCatalogNames[] = {"Alpha Pack", "Beta##B%s"};
int catalog_count(void *) {
    return 2;
}
int catalog_get(void *, int index, RedavaLauncherCModPackage *out) {
    if (index < 0 || index > 1) return 0;
    snprintf(out->id, sizeof out->id, "pack.%d", index);
    snprintf(out->name, sizeof out->name, "%s", kCatalogNames[index]);
    snprintf(out->version, sizeof out->version, "1.0.%d", index);
    out->removable = 1;
    return 1;
}
int catalog_remove(void *, const char *, const char *) {
    return 0;
}
const char *catalog_error(void *) {
    return "Cannot remove package version.";
}

// The scripted netplay client of the page scenario's "netplay" argument.
FakeNetplayTable g_netplay;

// The page scenario's changes to the model, from KEY=VALUE arguments.
void page_setup(LauncherModel *m, RedavaLauncherCModProvider *provider, int argc, char **argv) {
    static std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(argc));
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = arg.substr(0, eq);
        texts.push_back(arg.substr(eq + 1));
        const std::string &value = texts.back();
        if (key == "title") m->display_name = value.c_str();
        if (key == "credits") m->credits_text = value.c_str();
        if (key == "view") m->view = static_cast<LauncherView>(atoi(value.c_str()));
        if (key == "assist") m->assist_tools_offered = 1;
        if (key == "source") m->settings.player_source[0] = atoi(value.c_str());
        if (key == "patch") m->rom_patch_offered = 1;
        if (key == "pad") {
            m->settings.player_source[0] = 2;
            snprintf(m->settings.pad_guid[0], sizeof m->settings.pad_guid[0], "%s",
                     "03000000de280000ff11000001000000");
            snprintf(m->pad_names[0], sizeof m->pad_names[0], "%s", value.c_str());
        }
        if (key == "profile")
            m->system_profile = value == "n64" ? &kSystemProfileN64 : &kSystemProfileSnes;
        if (key == "shader") {
            m->shader_offered = 1;
            snprintf(m->settings.shader_path, sizeof m->settings.shader_path, "%s", value.c_str());
        }
        if (key == "quality") {
            // Each preset sets the internal resolution to its number; the
            // player's own choice is 7.
            m->quality_preset_bits = 0xF;
            m->quality_apply_hook = [](int preset, RedavaLauncherCSettings *s) {
                s->internal_resolution = preset;
            };
            m->settings.quality_preset = 5;
            m->settings.quality_preset_before_custom = 3;
            m->settings.internal_resolution = 7;
        }
        if (key == "features") {
            set_features(value);
            provider->feature_count = listed_features;
            provider->feature_get = listed_feature;
            provider->feature_option_get = no_option;
            provider->feature_enable = feature_enable;
            provider->feature_set_option = feature_set_option;
            m->mod_provider = provider;
        }
        if (key == "conceal") provider->hide_concealed = 1;
        if (key == "mod_page") m->mod_page = static_cast<uint8_t>(atoi(value.c_str()));
        if (key == "selected") m->mod_package_selected = atoi(value.c_str());
        if (key == "provider") {
            if (value == "catalog") {
                provider->package_count = catalog_count;
                provider->package_get = catalog_get;
                provider->remove = catalog_remove;
                provider->last_error = catalog_error;
            }
            if (value == "features") {
                provider->feature_count = no_features;
                provider->feature_get = no_feature;
                provider->feature_option_get = no_option;
                provider->feature_enable = feature_enable;
                provider->feature_set_option = feature_set_option;
            }
            m->mod_provider = provider;
        }
        if (key == "netplay") {
            // A client with the table set on the model; "refuse" makes its
            // sends fail. One ignored account is on the moderation list.
            m->netplay_enabled = 1;
            m->netplay_callbacks = g_netplay.table();
            m->netplay_mode = 2;
            g_netplay.report_result = value == "refuse" ? 1 : 0;
            if (value == "lan2") {
                // Two advertised addresses to choose from.
                g_netplay.host_addresses.push_back({"10.0.0.8", "Wired"});
                g_netplay.host_addresses.push_back({"10.0.0.9", "Wireless"});
            }
            if (value == "lan" || value == "lan2") {
                // Two rooms on the local network and this machine's address.
                for (const char *name : {"Den", "Attic"}) {
                    RedavaLauncherCNetplayLobby lobby = {};
                    snprintf(lobby.id, sizeof(lobby.id), "lan:10.0.0.%d:7777", (int)name[0]);
                    snprintf(lobby.name, sizeof(lobby.name), "%s", name);
                    lobby.players = 1;
                    lobby.seats = 2;
                    lobby.latency_ms = -1;
                    g_netplay.lobbies.push_back(lobby);
                }
                g_netplay.local_ip = "127.0.0.1";
                g_netplay.max_players = 2;
            }
            redava_moderation_load(g_dir.c_str());
            redava_moderation_set("acct-rude", "Rude", 1);
        }
        if (key == "host_port") snprintf(m->host_port, sizeof(m->host_port), "%s", value.c_str());
        if (key == "name")
            snprintf(m->settings.netplay_name, sizeof(m->settings.netplay_name), "%s",
                     value.c_str());
        if (key != "open") continue;
        if (value == "report") {
            m->report_open = 1;
            snprintf(m->report_message_id, sizeof(m->report_message_id), "msg-1");
            snprintf(m->report_player, sizeof(m->report_player), "Rude");
            snprintf(m->report_note, sizeof(m->report_note), "typed note");
        }
        if (value == "moderation") m->moderation_list_open = 1;
        if (value == "bios") m->bios_confirm_open = 1;
        if (value == "bios_play") m->bios_play_prompt_open = 1;
        if (value == "pgo") m->pgo_confirm_open = 1;
        if (value == "fmv") m->fmv_timing_confirm_open = 1;
        if (value == "skip") m->skip_confirm_open = 1;
        if (value == "restore") {
            // Restoring shows as window scale 2 again.
            m->restore_defaults_confirm = 1;
            m->has_defaults = 1;
            m->defaults = m->settings;
            m->defaults.window_scale = 2;
            m->settings.window_scale = 5;
        }
    }
}

const char *last_error(void *) {
    return "disk full";
}

int request(void *, const char *) {
    ++g_requests;
    return 0; // a commit must run
}

uint64_t observe(void *) {
    ++g_observes;
    return 7;
}

void push_key(SDL_Keycode key, SDL_Scancode scancode, Uint16 mod) {
    SDL_Event event = {};
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

void push_axis(SDL_JoystickID which, int axis, int value) {
    SDL_Event event = {};
    event.caxis.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = which;
    event.caxis.axis = static_cast<Uint8>(axis);
    event.caxis.value = static_cast<Sint16>(value);
    SDL_PushEvent(&event);
}

void push_button(SDL_JoystickID which, int button) {
    SDL_Event event = {};
    event.cbutton.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.which = which;
    event.cbutton.button = static_cast<Uint8>(button);
    event.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&event);
}

// A virtual pad with a non-zero instance id (0 means "no pad" to the
// model).
SDL_JoystickID attach_pad(const char *name) {
    for (int tries = 0; tries < 3; ++tries) {
        const int index = virtual_pad_attach(name);
        if (index < 0) return -1;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id > 0) return id;
    }
    return -1;
}

int pad_texture(const char *file) {
    LauncherPlatform platform = {};
    if (!launcher_platform_open(&platform, "probe", 320, 240)) return 2;
    LauncherTexture texture = launcher_pad_texture_load(file);
    std::vector<unsigned char> pixels(static_cast<size_t>(texture.width) * texture.height * 4);
    if (texture.id != 0) {
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const size_t centre =
            (static_cast<size_t>(texture.height / 2) * texture.width + texture.width / 2) * 4;
        printf("corner_alpha=%d\ncentre_alpha=%d\n", pixels[3], pixels[centre + 3]);
    }
    printf("texture=%d\n", texture.id != 0 ? 1 : 0);
    launcher_texture_free(&texture);
    launcher_platform_close(&platform);
    return 0;
}

// The sizes of the launcher's textures after the frame loop's load.
void print_textures(const LauncherModel *model) {
    launcher_textures_load(model);
    const std::pair<const char *, const LauncherTexture *> textures[] = {
        {"boxart", &g_boxart},
        {"pad", &g_pad},
        {"pad_analog", &g_pad_analog},
        {"pad_digital", &g_pad_digital},
        {"brand", &g_brand},
        {"wordmark", &g_wordmark},
        {"cart_empty", &g_cart[0]},
        {"tpak", &g_tpak},
        {"verdict_ok", &g_verdict_ok},
        {"verdict_warn", &g_verdict_warn},
        {"verdict_bad", &g_verdict_bad},
        {"verdict_none", &g_verdict_none},
        {"memcard", &g_memcard}};
    for (const auto &texture : textures) {
        if (texture.second->id != 0)
            printf("image.%s=%dx%d\n", texture.first, texture.second->width,
                   texture.second->height);
        else
            printf("image.%s=none\n", texture.first);
    }
    launcher_textures_free();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return 64;
    g_dir = argv[1];
    const std::string scenario = argv[2];
    if (scenario == "pad-texture") return argc >= 4 ? pad_texture(argv[3]) : 64;

    const std::string config_path = g_dir + "/config.ini";
    const std::string rom = g_dir + "/game.sfc";
    if (FILE *file = fopen(rom.c_str(), "wb")) {
        fputs("rom", file);
        fclose(file);
    }
    RedavaLauncherCModProvider provider = {};
    provider.commit = plain_commit;
    provider.last_error = last_error;
    provider.preparation_request = request;
    provider.preparation_observe = observe;
    RedavaLauncherCConfig config = {};
    config.system_name = "SUPER NINTENDO";
    config.display_name = "Probe Game";
    config.config_path = config_path.c_str();
    if (scenario == "sync") config.mod_provider = &provider;
    if (scenario == "async") {
        provider.async_preparation = 1;
        provider.commit = blocking_commit;
        config.mod_provider = &provider;
    }
    if (scenario == "resume-fail") {
        g_commit_ok = false;
        provider.async_preparation = 1;
        config.mod_provider = &provider;
        config.in_game = 1;
    }
    if (scenario == "commit-modal") {
        provider.async_preparation = 1;
        provider.commit = failing_commit_after_shot;
        provider.preparation_request = request_opening_a_modal;
        config.mod_provider = &provider;
    }
    RedavaLauncherCSettings settings = {};

    LauncherPlatform platform = {};
    if (!launcher_platform_open(&platform, "Probe", 800, 600)) return 2;
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &config, rom.c_str());
    launcher_binds_load(model.get(), config_path.c_str(), nullptr);
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "SNES");
    LauncherModel *m = model.get();
    g_model = m;
    if (scenario == "textures") {
        print_textures(m);
        launcher_platform_close(&platform);
        return 0;
    }

    std::thread closer;
    if (scenario == "async") {
        closer = std::thread([] {
            if (!wait_for(g_dir + "/preparing.png")) return;
            SDL_Event quit = {};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        });
    } else if (scenario == "page") {
        page_setup(m, &provider, argc, argv);
    } else if (scenario == "all-captures") {
        m->capture_active = 1;
        m->capture_index = 4;
        m->hk_capture_active = 1;
        m->hk_capture_index = 3;
        m->camera_capture_active = 1;
    } else if (scenario == "hotkey-shift" || scenario == "hotkey-shift-k") {
        launcher_model_begin_hk_capture(m, 3);
        push_key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
        if (scenario == "hotkey-shift-k") push_key(SDLK_k, SDL_SCANCODE_K, KMOD_LSHIFT);
    } else if (scenario == "pad-axis" || scenario == "pad-button") {
        const SDL_JoystickID other = attach_pad("Other Pad");
        const SDL_JoystickID mine = attach_pad("Probe Pad");
        if (other < 0 || mine < 0) return 3;
        m->settings.player_source[0] = 2;
        m->pad_instance_ids[0] = mine;
        if (!launcher_model_begin_pad_capture(m, 4)) return 4;
        const int axis = scenario == "pad-axis" && argc >= 5 ? atoi(argv[3]) : 0;
        push_axis(other, axis, 32767);
        push_axis(mine, axis, 0); // at rest: the capture stops waiting
        if (scenario == "pad-axis")
            push_axis(mine, axis, atoi(argv[4]));
        else
            push_button(mine, 2);
    }

    const int answer = launcher_backend_run(&platform, m, theme);
    launcher_platform_close(&platform);
    if (closer.joinable()) closer.join();

    printf("answer=%d\n", answer);
    printf("name=%s\n", launcher_backend_name());
    printf("capture_active=%d\nhk_capture_active=%d\ncamera_capture_active=%d\n", m->capture_active,
           m->hk_capture_active, m->camera_capture_active);
    printf("view=%d\nmod_status=%s\nmod_page=%d\nmod_package_selected=%d\n",
           static_cast<int>(m->view), m->mod_status, m->mod_page, m->mod_package_selected);
    printf("skip_confirm_open=%d\nrestore_defaults_confirm=%d\nskip_launcher=%d\n",
           m->skip_confirm_open, m->restore_defaults_confirm, m->settings.skip_launcher);
    printf("window_scale=%d\n", m->settings.window_scale);
    printf("shader_path=%s\nquality_preset=%d\ninternal_resolution=%d\npad_name=%s\n",
           m->settings.shader_path, m->settings.quality_preset, m->settings.internal_resolution,
           m->pad_names[0]);
    printf("commits=%d\nrequests=%d\nobserves=%d\n", g_commits.load(), g_requests.load(),
           g_observes.load());
    printf("key_label=%s\npad_label=%s\nhotkey_label=%s\n", m->key_labels[0][4],
           m->pad_labels[0][4], m->hotkey_labels[3]);
    printf("report_open=%d\nreport_error=%s\nnetplay_status=%s\nreports=%d\n", m->report_open,
           m->report_error, m->netplay_status, g_netplay.count("report_messages"));
    printf("connects=%d\nlobby_gets=%d\ncreates=%d\n", g_netplay.count("connect"),
           g_netplay.count("lobby_get"), g_netplay.count("create_lobby"));
    for (const std::string &call : g_netplay.calls)
        if (call.rfind("create_lobby(", 0) == 0) printf("create=%s\n", call.c_str());
    printf("moderation_list_open=%d\nmoderation_count=%d\n", m->moderation_list_open,
           redava_moderation_count());
    if (FILE *file = fopen((g_dir + "/model.bin").c_str(), "wb")) {
        fwrite(m, sizeof(*m), 1, file);
        fclose(file);
    }
    return 0;
}
