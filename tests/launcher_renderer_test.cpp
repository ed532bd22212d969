// Launcher renderer and video options: the renderer choice with and without
// the host's id and label lists, the cycles and labels of the video options,
// and the capability gates leaving the settings copy untouched.
#include "launcher/launcher_model.h"
#include "launcher/launcher_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string.h>

namespace {

// renderer_offered is set so the renderer operations below are not gated off; every other model
// field keeps its default.
std::unique_ptr<LauncherModel> snes_model() {
    auto m = std::make_unique<LauncherModel>();
    m->system_profile = &kSystemProfileSnes;
    m->renderer_offered = 1;
    return m;
}

TEST(LauncherRenderer, ChoiceWithAndWithoutIdLists) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    // No lists: Software and OpenGL, two renderers.
    EXPECT_EQ(launcher_model_renderer_count(m.get()), 2);
    EXPECT_STREQ(launcher_model_renderer_label_at(m.get(), 0), "Software");
    EXPECT_STREQ(launcher_model_renderer_label_at(m.get(), 3), "OpenGL");
    // Index 5 is clamped to 1. A toggle from 1 then wraps back to 0.
    launcher_model_set_renderer(m.get(), 5);
    EXPECT_EQ(s.renderer_index, 1);
    launcher_model_toggle_renderer(m.get());
    EXPECT_EQ(s.renderer_index, 0);
    // Labels only: clamped into the list, the id emptied.
    const char *const labels[] = {"Vulkan", "OpenGL 3.3", "Software"};
    m->renderer_labels = labels;
    m->renderer_label_count = 3;
    strcpy(s.renderer_id, "stale");
    // With a three-label list, 7 is clamped to 2. Since there are no ids to copy, any old
    // renderer_id is emptied.
    launcher_model_set_renderer(m.get(), 7);
    EXPECT_EQ(s.renderer_index, 2);
    EXPECT_STREQ(s.renderer_id, "");
    s.renderer_index = 9;
    // The two label lookups treat an out-of-range index differently: renderer_label reads index 9
    // as the last label, while label_at returns an empty string.
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "Software");
    EXPECT_STREQ(launcher_model_renderer_label_at(m.get(), 9), "");
    // Applying the settings repairs index 9 by choosing the first label that holds "OpenGL", which
    // is index 1.
    launcher_model_apply_renderer_settings(m.get());
    EXPECT_EQ(s.renderer_index, 1) << "the first label holding OpenGL";
    // One id: set_renderer(5) selects index 0 and copies its id.
    const char *const one[] = {"gl"};
    const char *const one_label[] = {""};
    m->renderer_ids = one;
    m->renderer_labels = one_label;
    m->renderer_label_count = 1;
    // With one id, 5 is clamped to 0, and the id is copied into the settings.
    launcher_model_set_renderer(m.get(), 5);
    EXPECT_EQ(s.renderer_index, 0);
    EXPECT_STREQ(s.renderer_id, "gl");
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "gl") << "an empty label shows the id";
    EXPECT_STREQ(launcher_model_renderer_label_at(m.get(), 1), "");
    // Two ids: selecting by id, unknown ids ignored, toggling wraps with the id.
    const char *const ids[] = {"vk", "gl"};
    const char *const names[] = {"Vulkan", "OpenGL"};
    m->renderer_ids = ids;
    m->renderer_labels = names;
    m->renderer_label_count = 2;
    // Selection by id finds index 1 for "gl". An unknown id such as "metal" leaves the index as it
    // was.
    launcher_model_set_renderer_id(m.get(), "gl");
    EXPECT_EQ(s.renderer_index, 1);
    launcher_model_set_renderer_id(m.get(), "metal");
    EXPECT_EQ(s.renderer_index, 1);
    // Toggling from the last id wraps to index 0 and copies that id along with the index.
    launcher_model_toggle_renderer(m.get());
    EXPECT_EQ(s.renderer_index, 0);
    EXPECT_STREQ(s.renderer_id, "vk");
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "Vulkan");
    // Ids without labels: toggling still walks the ids.
    m->renderer_labels = nullptr;
    // When labels are null, the id serves as the label.
    launcher_model_toggle_renderer(m.get());
    EXPECT_STREQ(s.renderer_id, "gl");
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "gl");
    // An empty id list offers no choice.
    m->renderer_label_count = 0;
    EXPECT_EQ(launcher_model_renderer_offered(m.get()), 0);
    EXPECT_EQ(launcher_model_renderer_count(m.get()), 0);
    EXPECT_EQ(launcher_model_renderer_count(nullptr), 0);
}

TEST(LauncherRenderer, VideoOptionCyclesAndLabels) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    struct {
        int in;
        int next;
        const char *label;
    } ss[] = {{1, 2, "1x"}, {2, 3, "2x"}, {4, 1, "4x"}, {0, 2, "1x"}, {7, 1, "4x"}};
    for (const auto &c : ss) {
        s.supersampling = c.in;
        EXPECT_STREQ(launcher_model_supersampling_label(m.get()), c.label) << c.in;
        launcher_model_cycle_supersampling(m.get());
        EXPECT_EQ(s.supersampling, c.next) << c.in;
    }
    struct {
        int in;
        int next;
        const char *label;
    } aa[] = {{0, 2, "Off"}, {2, 4, "2x"}, {4, 8, "4x"}, {8, 0, "8x"}, {3, 0, "On"}};
    for (const auto &c : aa) {
        s.aa_samples = c.in;
        EXPECT_STREQ(launcher_model_aa_label(m.get()), c.label) << c.in;
        launcher_model_cycle_aa(m.get());
        EXPECT_EQ(s.aa_samples, c.next) << c.in;
    }
    struct {
        int in;
        int next;
        const char *label;
    } fps[] = {{0, 90, "Display refresh"},
               {165, 240, "165 fps"},
               {240, 0, "240 fps"},
               {100, 90, "100 fps"}};
    for (const auto &c : fps) {
        s.interp_fps = c.in;
        EXPECT_STREQ(launcher_model_interp_fps_label(m.get()), c.label) << c.in;
        launcher_model_cycle_interp_fps(m.get());
        EXPECT_EQ(s.interp_fps, c.next) << c.in;
    }
    // The FMV filter cycle is exercised only once fmv_filter_offered is set; the gated test shows
    // the cycle changing nothing when it is not offered.
    m->fmv_filter_offered = 1;
    struct {
        int in;
        int next;
        const char *label;
    } fmv[] = {{1, 2, "Nearest"},
               {3, 4, "Sharp"},
               {4, 1, "Bicubic"},
               {0, 1, "Bicubic"},
               {9, 1, "Bicubic"}};
    for (const auto &c : fmv) {
        s.fmv_filter = c.in;
        EXPECT_STREQ(launcher_model_fmv_filter_label(m.get()), c.label) << c.in;
        launcher_model_cycle_fmv_filter(m.get());
        EXPECT_EQ(s.fmv_filter, c.next) << c.in;
    }
    s.texture_filter = 5;
    // Any non-zero texture filter toggles to 0, which is labelled "Nearest".
    launcher_model_toggle_texture_filter(m.get());
    EXPECT_EQ(s.texture_filter, 0);
    EXPECT_STREQ(launcher_model_texture_filter_label(m.get()), "Nearest");
    // Geometry correction cannot act below 2x supersampling.
    s.supersampling = 1;
    // The toggle's return value of 1 at 1x supersampling goes together with the inert flag also
    // reading 1.
    EXPECT_EQ(launcher_model_toggle_geometry_correction(m.get()), 1);
    EXPECT_EQ(launcher_model_geometry_correction_inert(m.get()), 1);
    s.supersampling = 2;
    EXPECT_EQ(launcher_model_geometry_correction_inert(m.get()), 0);
}

TEST(LauncherRenderer, InternalResolutionAndPipeline) {
    auto m = snes_model();
    RedavaLauncherCSettings &s = m->settings;
    const char *const labels[] = {"1x", "2x", "4x"};
    const int32_t values[] = {1, 2, 4};
    m->internal_resolution_labels = labels;
    m->internal_resolution_values = values;
    m->internal_resolution_count = 3;
    m->internal_resolution_note = "note";
    // The lists alone do not offer the option. Both the count and the note stay hidden until
    // supersampling_offered is set.
    EXPECT_EQ(launcher_model_internal_resolution_count(m.get()), 0) << "option not offered";
    EXPECT_EQ(launcher_model_internal_resolution_note(m.get()), nullptr);
    m->supersampling_offered = 1;
    s.internal_resolution = 3;
    // A stored value of 3 is in no list entry, so the index is −1 and the label is empty, until
    // applying the settings replaces it with the first value, 1.
    EXPECT_EQ(launcher_model_internal_resolution_index(m.get()), -1);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m.get()), "");
    launcher_model_apply_internal_resolution_settings(m.get());
    EXPECT_EQ(s.internal_resolution, 1);
    launcher_model_set_internal_resolution(m.get(), 2);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m.get()), "4x");
    // Index 3 is past the end of the list, and the stored value stays 4.
    launcher_model_set_internal_resolution(m.get(), 3);
    EXPECT_EQ(s.internal_resolution, 4);
    s.geometry_correction = 1;
    s.supersampling = 1;
    // Once the internal-resolution list is offered, the geometry-correction check follows the
    // internal resolution rather than supersampling. At 4 the check passes even with supersampling
    // at 1; at 1 it is inert.
    EXPECT_EQ(launcher_model_geometry_correction_inert(m.get()), 0);
    s.internal_resolution = 1;
    EXPECT_EQ(launcher_model_geometry_correction_inert(m.get()), 1);

    m->render_pipeline_offered = 1;
    s.renderer_index = 0;
    s.render_pipeline = 1;
    // The pipeline option is not offered with renderer index 0, even though
    // render_pipeline_offered is set.
    EXPECT_EQ(launcher_model_render_pipeline_offered(m.get()), 0);
    s.renderer_index = 1;
    EXPECT_EQ(launcher_model_render_pipeline_children_enabled(m.get()), 1);
}

TEST(LauncherRenderer, GatedOperationsChangeNothingWhenNotOffered) {
    auto m = snes_model();
    m->renderer_offered = 0;
    const char *const ids[] = {"vk", "gl"};
    m->renderer_ids = ids;
    m->renderer_label_count = 2;
    RedavaLauncherCSettings &s = m->settings;
    // Every byte is filled with 0x22 so that any write by a gated call shows up in the memcmp.
    memset(&s, 0x22, sizeof(s));
    // renderer_id gets a terminator so that string reads of it stay inside the array.
    s.renderer_id[3] = '\0';
    const RedavaLauncherCSettings before = s;
    launcher_model_set_renderer(m.get(), 1);
    launcher_model_set_renderer_id(m.get(), "gl");
    launcher_model_cycle_fmv_filter(m.get());
    launcher_model_set_internal_resolution(m.get(), 0);
    launcher_model_apply_internal_resolution_settings(m.get());
    // With renderer_offered cleared and the other offer flags left at their defaults, none of
    // these calls may change a single byte of the settings.
    EXPECT_EQ(memcmp(&before, &s, sizeof(s)), 0);
}

} // namespace
