// The launcher's bottom bar: an accent rule, the view's left-hand control
// (the skip-launcher checkbox on the dashboard, "Restore Defaults" on the
// settings page) and on the right PLAY (RESUME in a running game) with QUIT
// GAME or NETPLAY beside it. PLAY prepares the ROM patch and commits the
// player's mod selection through the mod provider, at once or on the commit
// worker (launcher_commit.h) while the frame loop shows "Preparing game".
#pragma once

#include <stddef.h>

struct LauncherModel;
struct LauncherTheme;
struct LauncherModPreparation;

// PLAY's size and distance from the right edge, and the button beside it.
constexpr float kFooterPlayWidth = 210.0f;
constexpr float kFooterPlayHeight = 46.0f;
constexpr float kFooterSideWidth = 170.0f;
constexpr float kFooterSideGap = 12.0f;
// The button row's distance below the footer's top.
constexpr float kFooterRowOffset = 23.75f;

// Draws the footer at the cursor across the available width; called once
// per frame after the page's body.
void draw_footer(LauncherModel *model, const LauncherTheme &theme);

// The text the disabled PLAY shows when hovered, for the model's state,
// written into `out` (cut to `out_size`); returns `out`.
const char *launcher_footer_play_hint(const LauncherModel *model, char *out, size_t out_size);

// A click on the enabled PLAY: the BIOS prompt, the ROM patch preparation,
// then the mod commit (with no provider or commit, synchronous, or set up
// on `preparation`'s worker). Success sets `exit_action` to 1 (or, for a
// commit on the worker, leaves that to the frame loop); a failure leaves
// the launcher open on the Mods view with the reason in `mod_status`.
// Nothing while the commit job runs. Without a preparation record (no frame
// loop runs) the commit is made at once.
void launcher_footer_play(LauncherModel *model, LauncherModPreparation *preparation);
