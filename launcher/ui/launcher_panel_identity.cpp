// The "identity" panel (see launcher_panel_identity.h). The name is typed
// straight into the settings' `identity_text` (63 characters and the NUL);
// empty leaves the console's own nickname.
#include "launcher/ui/launcher_panel_identity.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_settings_rows.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

// Draws the name field inside a bordered child that sizes to its content, and draws nothing at all
// when either pointer is null.
void panel_identity_draw(LauncherModel *model, const LauncherTheme *theme) {
    if (!model || !theme) return;
    ui_begin_child_auto_bordered("identity", 0.0f);
    eyebrow_tracked(launcher_i18n_text("ONLINE"));
    const ImVec4 muted = theme_color(*theme, LAUNCHER_THEME_MUTED_TEXT);
    ImGui::TextColored(muted, "%s", launcher_i18n_text("Player name"));
    ImGui::SetNextItemWidth(-1.0f);
    // The field edits the settings buffer in place, so each keystroke changes the stored name at
    // once with no Save step. Input is capped by the buffer's sizeof, and an empty buffer shows
    // the translated hint.
    ImGui::InputTextWithHint("##identity_name", launcher_i18n_text("console default"),
                             model->settings.identity_text, sizeof(model->settings.identity_text));
    settings_row_tooltip("The name other players see online (the console nickname). Leave empty "
                         "for the default.",
                         kUiHoverDelayNormal);
    // The host's note is optional: a null or empty note draws neither the 4-pixel spacer nor the
    // text.
    if (model->identity_note && model->identity_note[0]) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        text_wrapped_colored(*theme, LAUNCHER_THEME_MUTED_TEXT, model->identity_note);
    }
    ui_end_child_auto();
}
