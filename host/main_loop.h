// The main loop: pumps events, decides by the host clock whether a frame is
// due for simulation and a picture for presentation, runs one emulated frame
// with the controller word, lets the game draw it and presents it, until the
// window closes or a frame limit is reached.
//
// Main thread only.
#pragma once

#include <stdint.h>

struct DesktopGameHost;

// The frame count of the loop (frames from 1) and the blend factor of the
// picture being presented.
extern uint32_t g_present_frame;
extern double g_present_alpha;

// Reads the loop's switches (RUN_FRAMES, STATE_TRACE, FRAME_TIMING,
// HOST_PROFILE, HOST_PROFILE_START_FRAME, VOLUME_DEMO), notes the start time
// and resets the host clock for the window's display.
void host_loop_prepare(const DesktopGameHost *game, bool audio_open);
// Runs the loop; returns the reason it ended ("SDL_QUIT event",
// "RUN_FRAMES reached").
const char *host_loop_run(void);
// Writes the frame-timing file and leaves the loop's closing breadcrumbs.
void host_loop_finish(void);
// Frames simulated so far.
uint32_t host_loop_frame_count(void);
// Asks for a clock restart at the next iteration.
void host_loop_request_clock_reset(void);
// While the game is paused no frame is presented: a command that changes the
// picture or the window asks for the frozen picture to be presented again,
// with the on-screen display, at the next iteration; `redraw` when the
// machine changed under it (a loaded state, a reset, the other PPU
// renderer), so that the picture is drawn again from the machine first.
void host_loop_request_repaint(bool redraw);

// For the overlay loops: pause the audio device while a loop runs; afterwards
// reset the audio output and pause or resume the device to match the pause
// state; take the runtime's state generation as seen.
void host_audio_pause_for_overlay(void);
void host_loop_reset_audio(void);
void host_loop_note_state_generation(void);
