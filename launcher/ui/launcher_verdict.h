// The disc verification checklist of disc-image consoles: the verdict line
// (picture or check mark and the verdict text), the disc chooser of a
// multi-disc set and the table of what the launcher core found in the image
// (serial, region, ISO header, subchannel file and, for netplay, the track
// layout), with the netplay note under it. The game panel and the setup
// wizard draw it in place of the one-line ROM verdict.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Draws the checklist at the cursor; `width` is the width the verdict line
// is centred in, the chooser and table span, and the note wraps to.
void draw_verdict_block(LauncherModel *model, const LauncherTheme &theme, float width);
