// Renderer settings applied at start-up (see launcher_renderer.h).
#include "launcher/launcher_renderer.h"

#include "launcher/launcher_model.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

// Three cases, checked in order. With an id list, the stored id is looked up again. With labels
// only, an out-of-range index is repaired. With neither, the index is forced to 0 or 1. Nothing
// changes unless the renderer choice is offered.
void launcher_model_apply_renderer_settings(LauncherModel *model) {
    if (!model || !model->renderer_offered) return;
    RedavaLauncherCSettings &s = model->settings;
    // renderer_label_count serves as the length of the id list as well as of the label list.
    const int count = model->renderer_label_count;
    if (model->renderer_ids) {
        int index = 0;
        // An empty stored id skips the search, so the index stays 0 and the id is rewritten to the
        // first entry's.
        if (s.renderer_id[0]) {
            for (int i = 0; i < count; ++i) {
                const char *id = model->renderer_ids[i];
                // The compare is bounded by the size of renderer_id, so a stored id that fills its
                // whole buffer is compared only up to that size. Null entries are passed over.
                if (id && strncmp(id, s.renderer_id, sizeof(s.renderer_id)) == 0) {
                    index = i;
                    break;
                }
            }
        }
        // Example: ids {"gl","vk"} with stored "vk" give index 1. A stored "dx" gives index 0, and
        // the id is rewritten to "gl".
        s.renderer_index = index;
        // An empty id list leaves index 0 with no entry to read, so renderer_id becomes the empty
        // string.
        const char *id = count > 0 ? model->renderer_ids[index] : nullptr;
        snprintf(s.renderer_id, sizeof(s.renderer_id), "%s", id ? id : "");
        return;
    }
    if (model->renderer_labels && count > 0) {
        // An index already inside the list is kept even if its label does not hold "OpenGL".
        // Example: labels {"Software","OpenGL 3"} with index 5 give 1.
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
    // This is also reached when labels exist but the count is 0 or less. Any non-zero index
    // becomes 1, so -1 and 3 both give 1.
    s.renderer_index = s.renderer_index != 0;
}

namespace {

int has_ids(const LauncherModel *m) {
    // Every function below takes the id-driven path when this is non-zero.
    return m->renderer_ids != nullptr;
}

int label_count(const LauncherModel *m) {
    // Answers 0 when there are no labels or the count is not positive, so callers can test it
    // alone.
    return m->renderer_labels && m->renderer_label_count > 0 ? m->renderer_label_count : 0;
}

// The internal-resolution option (the supersampling choice, as at init) is
// offered with both lists and a count above 0.
int resolutions_listed(const LauncherModel *m) {
    return m->supersampling_offered && m->internal_resolution_labels &&
           m->internal_resolution_values && m->internal_resolution_count > 0;
}

void copy_id(RedavaLauncherCSettings &s, const char *id) {
    // A null id stores the empty string. snprintf truncates a longer id to the buffer and always
    // ends it with NUL.
    snprintf(s.renderer_id, sizeof(s.renderer_id), "%s", id ? id : "");
}

} // namespace

int launcher_model_renderer_count(const LauncherModel *model) {
    if (!model) return 0;
    // With ids the count is exact, and 0 when the list is empty.
    if (has_ids(model)) return model->renderer_label_count > 0 ? model->renderer_label_count : 0;
    // Without ids, a missing or non-positive label count falls back to the two built-in choices
    // that the label lookup supplies for indices 0 and 1.
    if (model->renderer_labels)
        return model->renderer_label_count > 0 ? model->renderer_label_count : 2;
    return 2;
}

int launcher_model_renderer_offered(const LauncherModel *model) {
    // With ids the choice is offered only when the list is non-empty. Without ids, only the model
    // flag decides.
    return model && model->renderer_offered && (!has_ids(model) || model->renderer_label_count > 0);
}

const char *launcher_model_renderer_id(const LauncherModel *model) {
    // Returns the settings buffer itself, so the text changes whenever a setter below rewrites the
    // id.
    return model ? model->settings.renderer_id : "";
}

void launcher_model_set_renderer_id(LauncherModel *model, const char *id) {
    // Null or empty ids are ignored, as is every call without an id list.
    if (!model || !model->renderer_offered || !has_ids(model) || !id || !id[0]) return;
    for (int i = 0; i < model->renderer_label_count; ++i) {
        const char *entry = model->renderer_ids[i];
        // An exact match is needed. An unknown id leaves the index and the stored id unchanged.
        if (entry && strcmp(entry, id) == 0) {
            model->settings.renderer_index = i;
            copy_id(model->settings, entry);
            return;
        }
    }
}

const char *launcher_model_renderer_note(const LauncherModel *model) {
    // May be null, even for a valid model.
    return model ? model->renderer_note : nullptr;
}

const char *launcher_model_renderer_label_at(const LauncherModel *model, int i) {
    if (!model) return "";
    // The label list, when present, is indexed over the same range as the ids.
    if (has_ids(model)) {
        if (i < 0 || i >= model->renderer_label_count) return "";
        const char *label = model->renderer_labels ? model->renderer_labels[i] : nullptr;
        // An entry with an empty or missing label shows its id instead.
        if (label && label[0]) return label;
        const char *id = model->renderer_ids[i];
        return id ? id : "";
    }
    if (model->renderer_labels) {
        if (i < 0 || i >= model->renderer_label_count) return "";
        const char *label = model->renderer_labels[i];
        return label ? label : "";
    }
    const LauncherSystemProfile *p = model->system_profile;
    // Without any list, i of 0 picks the first profile name. Every other i, negatives included,
    // picks the second.
    if (p && p->renderer_names) {
        const char *name = p->renderer_names[i == 0 ? 0 : 1];
        return name ? name : "";
    }
    // The same two-way split without a profile: 0 is "Software" and any other index is "OpenGL".
    return i == 0 ? "Software" : "OpenGL";
}

const char *launcher_model_renderer_label(const LauncherModel *model) {
    if (!model) return "";
    int index = model->settings.renderer_index;
    // The index is clamped only for labels without ids. Example: 3 labels with index 7 show label
    // 2. With ids, an out-of-range index yields "" through label_at.
    if (!has_ids(model) && label_count(model) > 0)
        index = std::clamp(index, 0, label_count(model) - 1);
    return launcher_model_renderer_label_at(model, index);
}

void launcher_model_set_renderer(LauncherModel *model, int i) {
    if (!model || !model->renderer_offered) return;
    RedavaLauncherCSettings &s = model->settings;
    // The stored id always follows the clamped index, so the id and the index name the same entry.
    if (has_ids(model) && model->renderer_label_count > 0) {
        s.renderer_index = std::clamp(i, 0, model->renderer_label_count - 1);
        copy_id(s, model->renderer_ids[s.renderer_index]);
        return;
    }
    const int count = label_count(model);
    // Without ids or labels, the range is 0..1, so i of 5 gives 1. The id is emptied because these
    // choices carry none.
    s.renderer_index = std::clamp(i, 0, count > 0 ? count - 1 : 1);
    s.renderer_id[0] = '\0';
}

void launcher_model_toggle_renderer(LauncherModel *model) {
    if (!model) return;
    RedavaLauncherCSettings &s = model->settings;
    // With an id list that is empty, the label count is used instead.
    const int count = has_ids(model) && model->renderer_label_count > 0
                          ? model->renderer_label_count
                          : label_count(model);
    if (count <= 0) {
        // With nothing to count, any non-zero index becomes 0 and 0 becomes 1.
        s.renderer_index = s.renderer_index == 0 ? 1 : 0;
        return;
    }
    // Steps forward and wraps after the last entry. A negative index restarts at 0. Example with 3
    // entries: 0, 1, 2, 0.
    s.renderer_index =
        s.renderer_index < 0 || s.renderer_index + 1 >= count ? 0 : s.renderer_index + 1;
    if (has_ids(model)) copy_id(s, model->renderer_ids[s.renderer_index]);
}

void launcher_model_cycle_supersampling(LauncherModel *model) {
    if (!model) return;
    int &v = model->settings.supersampling;
    // Steps 1 to 2 to 3 to 4, then back to 1. Values of 0 or below jump to 2, and values of 4 or
    // above restart at 1.
    v = v <= 0 ? 2 : v >= 4 ? 1 : v + 1;
}

const char *launcher_model_supersampling_label(const LauncherModel *model) {
    // Shared by every call, so the returned text is overwritten by the next call with a value of 2
    // or more.
    static char buffer[24];
    if (!model) return "";
    const int v = model->settings.supersampling;
    if (v <= 1) return "1x";
    // Values above 4 are shown as "4x". Values of 1 or below take the fixed "1x" text above.
    snprintf(buffer, sizeof(buffer), "%dx", v > 4 ? 4 : v);
    return buffer;
}

int launcher_model_render_pipeline_offered(const LauncherModel *model) {
    // Offered only while renderer_index equals 1, whatever entry the list holds at that index.
    return model && model->render_pipeline_offered && model->settings.renderer_index == 1;
}

int launcher_model_render_pipeline_children_enabled(const LauncherModel *model) {
    // Both the offer above and a non-zero render_pipeline setting are needed.
    return launcher_model_render_pipeline_offered(model) && model->settings.render_pipeline;
}

int launcher_model_internal_resolution_offered(const LauncherModel *model) {
    return model && resolutions_listed(model);
}

int launcher_model_internal_resolution_count(const LauncherModel *model) {
    // Answers 0 when the option is not offered or the model is null. The range checks below then
    // reject every index without touching the model.
    return launcher_model_internal_resolution_offered(model) ? model->internal_resolution_count : 0;
}

const char *launcher_model_internal_resolution_label_at(const LauncherModel *model, int i) {
    if (i < 0 || i >= launcher_model_internal_resolution_count(model)) return "";
    const char *label = model->internal_resolution_labels[i];
    return label ? label : "";
}

int launcher_model_internal_resolution_index(const LauncherModel *model) {
    const int count = launcher_model_internal_resolution_count(model);
    // The first value equal to the setting wins. The answer is -1 when none matches or the option
    // is not offered.
    for (int i = 0; i < count; ++i)
        if (model->internal_resolution_values[i] == model->settings.internal_resolution) return i;
    return -1;
}

const char *launcher_model_internal_resolution_label(const LauncherModel *model) {
    // An index of -1 makes label_at answer "".
    return launcher_model_internal_resolution_label_at(
        model, launcher_model_internal_resolution_index(model));
}

void launcher_model_set_internal_resolution(LauncherModel *model, int i) {
    // Out-of-range indices change nothing, and neither does a model without the option.
    if (i < 0 || i >= launcher_model_internal_resolution_count(model)) return;
    model->settings.internal_resolution = model->internal_resolution_values[i];
}

void launcher_model_apply_internal_resolution_settings(LauncherModel *model) {
    if (!launcher_model_internal_resolution_offered(model)) return;
    // A setting missing from the list falls back to the first value. Example: values {1,2,4} with
    // a setting of 3 give 1.
    if (launcher_model_internal_resolution_index(model) < 0)
        model->settings.internal_resolution = model->internal_resolution_values[0];
}

const char *launcher_model_internal_resolution_note(const LauncherModel *model) {
    return launcher_model_internal_resolution_offered(model) ? model->internal_resolution_note
                                                             : nullptr;
}

void launcher_model_cycle_aa(LauncherModel *model) {
    if (!model) return;
    int &v = model->settings.aa_samples;
    // Cycles 0, 2, 4, 8, 0. Any other value restarts at 0.
    v = v == 0 ? 2 : v == 2 ? 4 : v == 4 ? 8 : 0;
}

const char *launcher_model_aa_label(const LauncherModel *model) {
    if (!model) return "";
    switch (model->settings.aa_samples) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    // Values outside 0, 2, 4 and 8 are shown as "On".
    default: return "On";
    }
}

void launcher_model_toggle_texture_filter(LauncherModel *model) {
    if (model) model->settings.texture_filter = model->settings.texture_filter ? 0 : 1;
}

const char *launcher_model_texture_filter_label(const LauncherModel *model) {
    if (!model) return "";
    return model->settings.texture_filter ? "Bilinear" : "Nearest";
}

void launcher_model_cycle_fmv_filter(LauncherModel *model) {
    if (!model || !model->fmv_filter_offered) return;
    int &v = model->settings.fmv_filter;
    // Values 1 to 3 step up, and anything else restarts at 1. So 3 goes to 4, 4 goes to 1, and 0
    // goes to 1. Value 4 is shown as "Bicubic" through the default label.
    v = v >= 1 && v <= 3 ? v + 1 : 1;
}

const char *launcher_model_fmv_filter_label(const LauncherModel *model) {
    // A null model answers the same text as the default case.
    if (!model) return "Bicubic";
    switch (model->settings.fmv_filter) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

int launcher_model_toggle_geometry_correction(LauncherModel *model) {
    if (!model) return 0;
    int &v = model->settings.geometry_correction;
    // Any non-zero value becomes 0 and 0 becomes 1. The new value is returned.
    v = !v;
    return v;
}

int launcher_model_geometry_correction_inert(const LauncherModel *model) {
    if (!model || !model->settings.geometry_correction) return 0;
    // With the resolution list, only a setting equal to 1 counts as inert. Otherwise, a
    // supersampling value below 2 does.
    if (launcher_model_internal_resolution_offered(model))
        return model->settings.internal_resolution == 1;
    return model->settings.supersampling < 2;
}

void launcher_model_toggle_perspective_texturing(LauncherModel *model) {
    if (model) model->settings.perspective_texturing = !model->settings.perspective_texturing;
}

void launcher_model_toggle_frame_interp(LauncherModel *model) {
    if (model) model->settings.frame_interp = !model->settings.frame_interp;
}

void launcher_model_cycle_interp_fps(LauncherModel *model) {
    static const int kInterpFpsTable[] = {0, 90, 120, 144, 165, 240};
    if (!model) return;
    int &v = model->settings.interp_fps;
    // The table is six entries long, and (i + 1) % 6 wraps 240 back to 0.
    for (int i = 0; i < 6; ++i) {
        if (kInterpFpsTable[i] == v) {
            v = kInterpFpsTable[(i + 1) % 6];
            return;
        }
    }
    // A value outside the table restarts at 90.
    v = 90;
}

const char *launcher_model_interp_fps_label(const LauncherModel *model) {
    static char buffer[24];
    if (!model) return "";
    // A value of 0 has fixed text. Other values are written into the static buffer, which the next
    // call overwrites.
    if (model->settings.interp_fps == 0) return "Display refresh";
    snprintf(buffer, sizeof(buffer), "%d fps", model->settings.interp_fps);
    return buffer;
}
