// Draws the in-game settings menu (redava_runtime_ui.h) and its toast with
// Dear ImGui, in the launcher's theme picked by the menu's system_name, for
// hosts that already run an ImGui frame over the game. Two layouts: desktop,
// and touch (REDAVA_RUNTIME_UI_FLAG_TOUCH) with larger rows and fonts.
//
// Call it between the host's ImGui new-frame and render calls; without a
// current ImGui context (or with a null menu) it does nothing. It keeps no
// state of its own and changes the menu only through the menu's operations,
// besides counting the status down once per call and ending text entry.
#pragma once

#include "presentation/redava_runtime_ui.h"

// Draws the open menu and then the toast when one is set; a closed menu
// draws only the toast.
void redava_runtime_ui_render_imgui(RedavaRuntimeUi *ui);
