// The frame loop's capture table: while the player binds a key, a pad
// button or axis, a hotkey or a camera action, the loop hands the events
// here instead of to ImGui, and each capture ends in its binding operation
// (or the launcher model's, for the assist shortcuts).
//
// Key codes are SDL key codes (Escape 27, Backspace 8), scan codes SDL scan
// codes, modifier states SDL's KMOD_ bits. A stored binding ends a button
// capture, or moves the map-all sequence to its next row.
#pragma once

#include <stdint.h>

union SDL_Event;
struct LauncherModel;
struct LauncherGamepadInfo;

// The minimum stick or trigger travel that binds an axis.
constexpr int kLauncherCaptureAxisThreshold = 20000;

// 1 while any capture runs (button, hotkey or camera).
int launcher_capture_any(const LauncherModel *model);

// A key press during a capture: Escape ends every capture, Backspace clears
// the binding being captured, other keys bind as the capture's kind says.
void launcher_capture_key(LauncherModel *model, int32_t keycode, int scancode, uint16_t modifiers,
                          bool repeat);

// Any other event while a button capture runs: pad buttons and axes, mouse
// buttons. Events the capture does not take are dropped.
void launcher_capture_event(LauncherModel *model, const SDL_Event &event,
                            const LauncherGamepadInfo *pads, int pad_count);

// The line of a capture that refused an input another command already holds
// ("F5 is already used by Load slot 5"), while that capture
// still waits for another input; null otherwise. A new refusal is printed
// once on standard error, tagged "[vxl]".
const char *launcher_capture_refusal(const LauncherModel *model);

// A capture ends with its page: once the view differs from the one the
// capture started on, every capture is cancelled (as Escape does, its
// refusal with it; a running Auto Map captures the same item again when
// its page comes back). Called before events are handed to a capture and
// once a frame.
void launcher_capture_follow_page(LauncherModel *model);

// Once a frame, after the pads were polled: forgets a refusal whose capture
// has ended, clears the wait for the capturing pad to come to rest once it
// is, and (PlayStation profile) binds a D-pad row's expected button that the
// pad already holds.
void launcher_capture_poll(LauncherModel *model, const LauncherGamepadInfo *pads, int pad_count);
