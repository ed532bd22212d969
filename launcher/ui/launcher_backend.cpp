// The launcher's front end frame loop (see launcher_backend.h).
#include "launcher/ui/launcher_backend.h"

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_display.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_theme.h"
#include "launcher/redava_emoji.h"
#include "launcher/redava_moderation.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_asset.h"
#include "launcher/ui/launcher_capture.h"
#include "launcher/ui/launcher_commit.h"
#include "launcher/ui/launcher_emoji_sprites.h"
#include "launcher/ui/launcher_page.h"
#include "launcher/ui/launcher_style.h"
#include "launcher/ui/launcher_widgets.h"
#include "platform/platform_player_file.h"

#include <SDL.h>
#include <algorithm>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <exception>
#include <float.h>
#include <imgui.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark;
LauncherTexture g_cart[5], g_tpak;
LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;

LauncherGamepadInfo g_pads[8];
int g_pad_count = 0;

namespace {

const char *const kCartFiles[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga",
                                   "cart_yellow.tga", "cart_green.tga"};

// A gamepad button was pressed outside any capture: only then does ImGui's
// gamepad navigation switch on.
bool s_pad_nav_armed = false;
// The window's own close was asked for in this run of the loop: a quit
// request that follows it (the last window closing) is that close too.
bool s_window_closed = false;

// An event held back to the next frame (see next_frame_event).
SDL_Event s_held_event;
bool s_event_held = false;

// The next event of this frame, the frame's first waiting up to 16 ms for
// one; false when none is left for this frame. 1.86 reads the keys' state
// once a frame, so a key pressed and released (or released and pressed
// again) within one frame's events would be no press at all: as 1.87's
// input queue trickles them, a second event of a key already seen in this
// frame waits, with all that follows it, for the next frame.
bool next_frame_event(SDL_Event *event, bool first, std::vector<SDL_Scancode> *keys_seen) {
    bool have;
    if (s_event_held) {
        *event = s_held_event;
        s_event_held = false;
        have = true;
    } else {
        have = first ? SDL_WaitEventTimeout(event, 16) != 0 : SDL_PollEvent(event) != 0;
    }
    if (!have) return false;
    if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) return true;
    const SDL_Scancode key = event->key.keysym.scancode;
    if (std::find(keys_seen->begin(), keys_seen->end(), key) != keys_seen->end()) {
        s_held_event = *event;
        s_event_held = true;
        return false;
    }
    keys_seen->push_back(key);
    return true;
}

// The launcher's fonts, beside the program.
const char *const kFontFiles[4] = {
    "assets/fonts/LatoLatin-Regular.ttf", "assets/fonts/NotoSansJP-Subset.ttf",
    "assets/fonts/NotoSansSymbols2-Regular.ttf", "assets/fonts/OpenMoji-black-glyf.ttf"};

LauncherTexture image(const char *name) {
    return launcher_texture_load(asset((std::string("assets/img/") + name).c_str()).c_str());
}

bool named(const char *name) {
    return name && name[0];
}

void copy_status(LauncherModel *m, const char *text) {
    snprintf(m->mod_status, sizeof(m->mod_status), "%s", text ? text : "");
}

// Mouse positions in layout units when the window's pixels are not.
void scale_mouse(SDL_Event &e, float scale) {
    if (scale == 1.0f || scale <= 0.0f) return;
    auto div = [scale](Sint32 v) { return static_cast<Sint32>(static_cast<float>(v) / scale); };
    switch (e.type) {
    case SDL_MOUSEMOTION:
        e.motion.x = div(e.motion.x);
        e.motion.y = div(e.motion.y);
        e.motion.xrel = div(e.motion.xrel);
        e.motion.yrel = div(e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        e.button.x = div(e.button.x);
        e.button.y = div(e.button.y);
        break;
    case SDL_MOUSEWHEEL:
        // SDL 2.26 carries the mouse position of a wheel event.
        e.wheel.mouseX = div(e.wheel.mouseX);
        e.wheel.mouseY = div(e.wheel.mouseY);
        break;
    default: break;
    }
}

bool is_close(const SDL_Event &e) {
    return e.type == SDL_QUIT ||
           (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

void route_event(SDL_Event &e, LauncherPlatform *w, LauncherModel *m,
                 LauncherModPreparation &prep) {
    scale_mouse(e, w->framebuffer_scale);
    launcher_capture_follow_page(m);
    const bool capturing = launcher_capture_any(m) != 0;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)
        s_window_closed = true;
    // Over a running game, closing the window goes back to the game; a quit
    // request of another kind (a terminate or interrupt signal, a logout)
    // ends the game as QUIT GAME does.
    if (m->in_game && e.type == SDL_QUIT && !s_window_closed) {
        fprintf(stderr, "[vxl] quit requested: the game ends as with QUIT GAME\n");
        m->exit_action = 2;
        if (prep.job.running) prep.close_when_done = true;
        return;
    }
    if (is_close(e)) {
        if (prep.job.running) {
            prep.close_when_done = true;
        } else {
            w->close_requested = 1;
            if (capturing) return;
        }
        ImGui_ImplSDL2_ProcessEvent(&e);
        return;
    }
    if (prep.job.running || !capturing) {
        if (!prep.job.running &&
            (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_JOYBUTTONDOWN))
            s_pad_nav_armed = true;
        ImGui_ImplSDL2_ProcessEvent(&e);
        return;
    }
    // A key let go during a capture still reaches ImGui: the Space or Return
    // that started the capture holds the button it pressed until its
    // release, and a release ImGui never saw would leave the key down for
    // it, so the first press after the capture would be no press.
    if (e.type == SDL_KEYUP) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        return;
    }
    if (e.type == SDL_KEYDOWN) {
        launcher_capture_key(m, e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod,
                             e.key.repeat != 0);
        return;
    }
    if (m->capture_active) launcher_capture_event(m, e, g_pads, g_pad_count);
}

// Step 9: starts the background mod preparation when the page is idle and
// the provider's selection changed since it was last observed.
void prepare_in_background(LauncherModel *m, LauncherModPreparation &prep) {
    const int view = m->view;
    if (!m->rom_selected || m->job_running || view == kLauncherViewNetplay ||
        view == kLauncherViewLobby || view == kLauncherViewNetplayMode ||
        view == kLauncherViewNetplaySignIn)
        return;
    if (ImGui::IsAnyItemActive() || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
    const RedavaLauncherCModProvider *provider = m->mod_provider;
    const char *path = launcher_model_effective_rom_path(m);
    if (m->in_game || !provider || provider->async_preparation == 0 || !provider->commit ||
        !provider->preparation_request || !provider->preparation_observe || !path || !path[0])
        return;
    if (prep.failed && prep.provider == provider && prep.rom_path == path) return;
    uint64_t revision = 0;
    try {
        revision = provider->preparation_observe(provider->user_data);
    } catch (...) {
        // A revision that cannot be read leaves the selection as last seen.
        return;
    }
    if (prep.observed && prep.provider == provider && prep.rom_path == path &&
        prep.revision == revision)
        return;
    int answer = 3;
    if (prep.observe(provider, path, revision)) answer = prep.request(provider, path, false);
    if (answer == 1) {
        m->mod_status[0] = '\0';
    } else if (answer == 3) {
        copy_status(m, prep.error[0] ? prep.error : prep.job.error);
        launcher_model_set_view(m, kLauncherViewMods);
    }
}

void draw_preparing_window(const LauncherTheme &theme, const LauncherModPreparation &prep) {
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    draw_crt_background(viewport->Pos, viewport->Size);
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f,
                                   viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Height 0: as tall as the content.
    ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme_color(theme, LAUNCHER_THEME_BACKGROUND));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("Preparing game##launch_commit", nullptr, flags)) {
        ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
        ui_progress_bar(-static_cast<float>(ImGui::GetTime()), ImVec2(-FLT_MIN, 12.0f));
        ImGui::TextWrapped("%s",
                           launcher_i18n_text(prep.close_when_done
                                                  ? "Closing when preparation finishes."
                                                  : "Checking and preparing your selected content. "
                                                    "Please wait."));
    }
    ImGui::End();
    ImGui::PopStyleColor();
}

// Before a frame: a finished commit is joined and its result applied.
// Answers true when the loop ends.
bool settle_commit(LauncherPlatform *w, LauncherModel *m, LauncherModPreparation &prep) {
    LauncherModCommitJob &job = prep.job;
    if (!job.running || !job.done.load(std::memory_order_acquire)) return false;
    job.join();
    job.running = false;
    if (prep.close_when_done || w->close_requested) {
        w->close_requested = 1;
        return true;
    }
    if (!job.ok) {
        copy_status(m, job.error);
        launcher_model_set_view(m, kLauncherViewMods);
    } else {
        m->mod_status[0] = '\0';
        if (prep.launch_when_done) {
            m->exit_action = 1;
            return true;
        }
    }
    return false;
}

// Closing a launcher opened from a running game resumes it: the mod
// selection is committed first, and a failure only leaves its text.
void commit_on_resume(LauncherModel *m) {
    const RedavaLauncherCModProvider *provider = m->mod_provider;
    if (!provider || !provider->commit) return;
    const char *path = launcher_model_effective_rom_path(m);
    bool ok = false;
    try {
        ok = provider->commit(provider->user_data, path ? path : "") != 0;
        if (!ok)
            launcher_mod_error_text(provider->last_error, provider->user_data, m->mod_status,
                                    sizeof(m->mod_status));
    } catch (const std::exception &failure) {
        copy_status(m, failure.what() && failure.what()[0] ? failure.what()
                                                           : "The mod operation failed.");
    } catch (...) {
        copy_status(m, "The mod operation raised an exception.");
    }
}

uint32_t held_pad_buttons() {
    uint32_t mask = 0;
    for (int i = 0; i < g_pad_count; ++i)
        mask |= launcher_input_gamepad_button_mask(g_pads[i].instance_id);
    return mask;
}

} // namespace

// In the table's order.
void launcher_textures_load(const LauncherModel *m) {
    const LauncherSystemProfile *profile = m->system_profile;
    g_boxart = named(m->boxart_path) ? launcher_texture_load(m->boxart_path) : image("boxart.tga");
    const char *pad = profile && named(profile->pad_image) ? profile->pad_image : "pad.tga";
    g_pad = launcher_pad_texture_load(asset((std::string("assets/img/") + pad).c_str()).c_str());
    if (profile && named(profile->pad_analog_image))
        g_pad_analog = image(profile->pad_analog_image);
    if (profile && named(profile->pad_digital_image))
        g_pad_digital = image(profile->pad_digital_image);
    const char *brand = profile && profile->brand_image ? profile->brand_image : "brand_mark.tga";
    if (brand[0]) g_brand = image(brand);
    if (profile && named(profile->wordmark_image)) g_wordmark = image(profile->wordmark_image);
    if (launcher_model_pak_ports(m) > 0) {
        for (int i = 0; i < 5; ++i) g_cart[i] = image(kCartFiles[i]);
        g_tpak = image("tpak_empty.tga");
    }
    g_verdict_ok = image("verdict_ok.tga");
    g_verdict_warn = image("verdict_warn.tga");
    g_verdict_bad = image("verdict_bad.tga");
    g_verdict_none = image("verdict_none.tga");
    g_memcard = image("memcard.tga");
}

void launcher_textures_free() {
    for (LauncherTexture *t :
         {&g_boxart, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand, &g_verdict_ok,
          &g_verdict_warn, &g_verdict_bad, &g_verdict_none, &g_memcard, &g_wordmark})
        launcher_texture_free(t);
    for (LauncherTexture &t : g_cart) launcher_texture_free(&t);
    launcher_texture_free(&g_tpak);
}

LauncherTexture launcher_pad_texture_load(const char *path) {
    unsigned char header[18] = {};
    bool straight = false;
    if (FILE *file = path ? platform_open_regular(path) : nullptr) {
        straight = fread(header, 1, sizeof(header), file) == sizeof(header) && header[16] == 32;
        fclose(file);
    }
    return straight ? launcher_texture_load(path) : launcher_texture_load_colorkey(path, 24);
}

const char *launcher_backend_name(void) {
    return "Dear ImGui";
}

int launcher_backend_run(LauncherPlatform *window, LauncherModel *model,
                         const LauncherTheme &theme) {
    if (!window || !model || !window->window) return 2;
    LauncherModPreparation prep;
    s_launch_commit = &prep;
    launcher_boot_timing_mark("vxl:backend_run:begin");

    ui_check_version();
    // The run's own context; a host that draws with ImGui in game gets its
    // own one back afterwards.
    ImGuiContext *host_context = ImGui::GetCurrentContext();
    ImGuiContext *context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO &io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    s_pad_nav_armed = false;
    s_window_closed = false;
    s_event_held = false;
    const char *nav_always = getenv("DIZ_NAV_ALWAYS");
    ui_set_nav_cursor_always_visible(nav_always && nav_always[0] == '1');

    g_th = &theme;
    ui_set_text_link_color(theme_color(theme, LAUNCHER_THEME_ACCENT));
    // SDL 2 platform backend in place of the SDL 3 one.
    ImGui_ImplSDL2_InitForOpenGL(window->window, window->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    launcher_boot_timing_mark("vxl:imgui_gl_ready");

    launcher_textures_load(model);
    if (!redava_emoji_flags_load(asset("assets/img/flags.png").c_str()))
        fprintf(stderr, "[vxl] no flag sheet at assets/img/flags.png; flags fall back to the "
                        "emoji provider\n");
    launcher_boot_timing_mark("vxl:textures_loaded");

    launcher_debug_init();
    redava_moderation_load(asset("").c_str());
    std::string fonts[4];
    for (int i = 0; i < 4; ++i) fonts[i] = asset(kFontFiles[i]);

    const char *smoke = getenv("DIZ_SMOKE_FRAMES");
    const long smoke_frames = smoke ? strtol(smoke, nullptr, 10) : 0;
    float applied_scale = 0.0f;
    bool fonts_marked = false, swapped = false;
    g_pad_count = 0;
    ui_gamepad_feed(0);

    for (long frame = 1;; ++frame) {
        if (settle_commit(window, model, prep)) break;
        if (!prep.job.running && (model->exit_action != 0 || window->close_requested)) break;

        // 1. The smoke limit ends the run as a window close would.
        if (smoke_frames > 0 && frame == smoke_frames + 1) {
            if (!prep.job.running) {
                window->close_requested = 1;
                break;
            }
            prep.close_when_done = true;
        }

        // 2. Events.
        SDL_Event event;
        std::vector<SDL_Scancode> keys_seen;
        for (bool first = true; next_frame_event(&event, first, &keys_seen); first = false)
            route_event(event, window, model, prep);

        // 3. Metrics and fonts.
        launcher_platform_refresh_metrics(window);
        // Before the frame starts: ImGui locks the atlas during a frame.
        if (window->ui_scale != applied_scale || g_emoji_atlas_dirty) {
            apply_scale(theme, window->ui_scale, fonts[0].c_str(), fonts[1].c_str(),
                        fonts[2].c_str(), fonts[3].c_str());
            applied_scale = window->ui_scale;
            if (!fonts_marked) launcher_boot_timing_mark("vxl:fonts_built");
            fonts_marked = true;
        }

        // 4. Pads, their bindings and a waiting pad capture.
        const bool running = prep.job.running;
        if (!running) {
            g_pad_count = launcher_input_poll(g_pads, 8, model->gyro_offered);
            launcher_binds_sync_psx_pad_sources(model, g_pads, g_pad_count);
            launcher_binds_hydrate_snes_pad_names(model, g_pads, g_pad_count);
            launcher_capture_poll(model, g_pads, g_pad_count);
        }
        ui_gamepad_feed(running ? 0 : held_pad_buttons());

        // 5. New frame; gamepad navigation only outside captures and once a
        // pad button was pressed.
        ImGui_ImplOpenGL3_NewFrame();
        const bool pad_nav =
            !running && !launcher_capture_any(model) && !model->map_all_active && s_pad_nav_armed;
        if (pad_nav)
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL2_NewFrame();

        // 6. Layout units differ from window pixels (a forced scale).
        if (window->framebuffer_scale != 1.0f && window->logical_width > 0 &&
            window->logical_height > 0) {
            if (launcher_platform_minimised(window)) {
                io.DisplaySize = ImVec2(0.0f, 0.0f);
            } else {
                io.DisplaySize = ImVec2(static_cast<float>(window->logical_width),
                                        static_cast<float>(window->logical_height));
                io.DisplayFramebufferScale = ImVec2(window->ui_scale, window->ui_scale);
                float x = 0.0f, y = 0.0f;
                if (launcher_platform_global_mouse(window, &x, &y)) ui_feed_mouse_pos(x, y);
            }
        }

        // 7. The page, or the commit's window while it runs.
        ui_nav_note_focus();
        ImGui::NewFrame();
        ui_keep_nav_cursor_visible();
        ui_nav_enter_activates();
        ui_nav_keep_focus_on_escape();
        if (!running)
            draw_ui(model, theme, window->logical_width);
        else
            draw_preparing_window(theme, prep);
        // 8.
        ImGui::Render();

        // 9. Background preparation.
        if (!running && model->exit_action == 0 && !window->close_requested)
            prepare_in_background(model, prep);
        // 10. A requested commit starts now.
        if (prep.job.start_requested) {
            if (window->close_requested) prep.close_when_done = true;
            prep.job.start();
        }

        // 11.
        const float *bg = theme.colors[LAUNCHER_THEME_BACKGROUND];
        glViewport(0, 0, window->pixel_width, window->pixel_height);
        glClearColor(bg[0], bg[1], bg[2], bg[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

        // 12. The automation script sees the frame about to be presented.
        if (!running)
            launcher_debug_step(window, model);
        else if (launcher_debug_step_pending(window))
            prep.close_when_done = true;

        // 13.
        launcher_platform_present(window);
        if (!swapped) launcher_boot_timing_mark("vxl:first_swap");
        swapped = true;
    }

    launcher_boot_timing_mark("vxl:action_requested");
    // An event held for a frame that never came goes back to SDL's queue,
    // for the game after an in-game launcher (a key's release above all).
    if (s_event_held) SDL_PushEvent(&s_held_event);
    s_event_held = false;
    launcher_input_shutdown();
    launcher_boot_timing_mark("vxl:input_closed");
    launcher_textures_free();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(host_context);
    launcher_boot_timing_mark("vxl:backend_closed");

    if (window->close_requested && model->exit_action == 0) {
        if (model->in_game) {
            commit_on_resume(model);
            model->exit_action = 1;
        } else {
            model->exit_action = 2;
        }
    }
    if (model->exit_action == 1 || model->exit_action == 3)
        launcher_binds_prepare_psx_launch(model, g_pads, g_pad_count);
    s_launch_commit = nullptr;
    prep.job.join();
    g_th = nullptr;
    return model->exit_action;
}
