// The refused choices' lines (see launcher_refusal_line.h).
#include "launcher/ui/launcher_refusal_line.h"

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <stdio.h>

// Starts active on the model's current page for `player`, stamped with this frame so the next
// frame's ask still finds it in sight; the line text is zeroed for the caller to fill.
RefusalLine refusal_line_make(const LauncherModel *model, int player) {
    return RefusalLine{true, player, static_cast<int>(model->view), ImGui::GetFrameCount(), {}};
}

bool refusal_line_text(RefusalLine *refusal, const LauncherModel *model, int player,
                       const char *hint, char *out, size_t out_size) {
    // A refusal stays while each frame asks for it: drawn at frame 10, an ask at 11 keeps it, but
    // the first ask at 12 ends it.
    const int frame = ImGui::GetFrameCount();
    // A row that left the screen (another page, another player) takes its
    // line with it.
    if (refusal->active && (refusal->player != player || refusal->view != model->view ||
                            refusal->drawn_frame < frame - 1))
        refusal->active = false;
    if (!refusal->active) return false;
    // Restamping on each ask is what keeps it alive.
    refusal->drawn_frame = frame;
    snprintf(out, out_size, "%s. %s", refusal->line, launcher_i18n_text(hint));
    return true;
}

void refusal_text_draw(const LauncherTheme &theme, const char *text) {
    text_wrapped_colored(theme, LAUNCHER_THEME_WARNING, text);
}

void draw_refusal_line(RefusalLine *refusal, const LauncherModel *model, const LauncherTheme &theme,
                       int player, const char *hint) {
    // snprintf cuts a longer "LINE. HINT" to 255 bytes.
    char text[256];
    if (refusal_line_text(refusal, model, player, hint, text, sizeof text))
        refusal_text_draw(theme, text);
}
