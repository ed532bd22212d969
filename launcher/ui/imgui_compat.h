// A thin layer over Dear ImGui 1.86 (Debian's) for the calls whose form
// changed in later releases, so that code drawing with ImGui names one
// function and a move to a newer ImGui changes only this file.
#pragma once

#include <imgui.h>

// Whether the named key went down this frame (with the key's repeats when
// `repeat` is set). 1.86 keeps named keys in io.KeyMap, so the key is mapped
// to its index first; from 1.87 on this is ImGui::IsKeyPressed(key, repeat).
bool ui_key_pressed(ImGuiKey key, bool repeat = true);
