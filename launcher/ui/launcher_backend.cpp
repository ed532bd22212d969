// The launcher front end's frame loop (see launcher_backend.h).
#include "launcher/ui/launcher_backend.h"

#include "launcher/launcher_debug.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"

#include <epoxy/gl.h>
#include <stdlib.h>

int launcher_backend_run(LauncherPlatform *window, LauncherModel *model,
                         const LauncherTheme &theme) {
    if (!window || !model) return 2;
    const char *smoke = getenv("DIZ_SMOKE_FRAMES");
    const long smoke_frames = smoke ? strtol(smoke, nullptr, 10) : 0;
    launcher_debug_init();
    for (long frame = 1; model->exit_action == 0; ++frame) {
        if (smoke_frames > 0 && frame == smoke_frames + 1) window->close_requested = 1;
        if (!window->close_requested) launcher_platform_pump_events(window);
        if (window->close_requested) {
            model->exit_action = 2;
            break;
        }
        if (model->wizard_open || model->job_running) launcher_model_poll_prepare_disc(model);
        if (model->exit_action != 0) break;
        launcher_platform_refresh_metrics(window);
        const float *background = theme.colors[LAUNCHER_THEME_BACKGROUND];
        glViewport(0, 0, window->pixel_width, window->pixel_height);
        glClearColor(background[0], background[1], background[2], background[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        // The script's command sees the frame about to be presented; its
        // quit sets the model's exit action.
        if (launcher_debug_active()) launcher_debug_step(window, model);
        launcher_platform_present(window);
    }
    return model->exit_action;
}
