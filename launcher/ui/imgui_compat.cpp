// The ImGui compatibility layer: see imgui_compat.h.
#include "launcher/ui/imgui_compat.h"

bool ui_key_pressed(ImGuiKey key, bool repeat) {
    const int index = ImGui::GetKeyIndex(key);
    // An unmapped key (-1) is never pressed.
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
}
