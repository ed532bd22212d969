// Renderer settings applied at start-up (see launcher_renderer.h).
#include "launcher/launcher_renderer.h"

#include "launcher/launcher_model.h"

#include <stdio.h>
#include <string.h>

void launcher_model_apply_renderer_settings(LauncherModel *model) {
    if (!model || !model->renderer_offered) return;
    RedavaLauncherCSettings &s = model->settings;
    const int count = model->renderer_label_count;
    if (model->renderer_ids) {
        int index = 0;
        if (s.renderer_id[0]) {
            for (int i = 0; i < count; ++i) {
                const char *id = model->renderer_ids[i];
                if (id && strncmp(id, s.renderer_id, sizeof(s.renderer_id)) == 0) {
                    index = i;
                    break;
                }
            }
        }
        s.renderer_index = index;
        const char *id = count > 0 ? model->renderer_ids[index] : nullptr;
        snprintf(s.renderer_id, sizeof(s.renderer_id), "%s", id ? id : "");
        return;
    }
    if (model->renderer_labels && count > 0) {
        if (s.renderer_index < 0 || s.renderer_index >= count) {
            s.renderer_index = 0;
            for (int i = 0; i < count; ++i) {
                const char *label = model->renderer_labels[i];
                if (label && strstr(label, "OpenGL")) {
                    s.renderer_index = i;
                    break;
                }
            }
        }
        return;
    }
    s.renderer_index = s.renderer_index != 0;
}
