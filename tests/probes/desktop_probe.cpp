// A desktop program whose game descriptor offers every hook the host calls
// during a run, each counting its calls. The desktop tests copy it into a
// temporary folder and run it under SDL's dummy drivers; after the host
// returns it prints the counts on standard output, one "name=value" a line,
// then resets the machine once and prints the SPC player's resets again.
//
// Its present_frame hook paints the picture a solid 0x00336699, so that the
// screenshot shows whether the host took the game's composition. With
// PROBE_PRESENTATION_HZ set, its presentation_hz hook answers that rate, which
// decouples presentation from simulation; with PROBE_WIDESCREEN set the game
// has the widescreen capability; with PROBE_ALTERNATE set its picture is red
// on odd frames and blue on even ones instead of the solid colour; with
// PROBE_MACHINE_PICTURE set it has no present_frame hook, so the host presents
// the machine's own picture. PROBE_PRESS_KEY names a key (SDL's key names,
// "R") and PROBE_PRESS_FRAME a simulated frame: as that frame starts the probe
// puts the key's press and release into SDL's event queue, where the main
// loop finds them before the next frame as it would a person's keystroke.
// With PROBE_DISPLAY_HZ set, present_frame blocks until the next tick of a
// display with that refresh rate, as a present with VSync on does; the
// probe then also prints the simulated frames per second (times 1,000) from
// frame PROBE_RATE_FROM (1 when unset) to the last frame, and the presents a
// busy machine made late (see wait_for_display_tick).
#include "host/desktop_host.h"
#include "runtime/common_rtl.h"

#include <SDL.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

struct Counts {
    int before_frame, frame_timing, before_draw, after_draw, present_frame, frame_size;
    int on_config_loaded, on_rom_loaded, on_shutdown, spc_initialize, spc_reset;
    int alpha_not_one, timing_frame_mismatch, draw_frame_mismatch;
    uint32_t rom_size;
    int asked_width;
    double first_frame_seconds, last_frame_seconds;
};
Counts s_counts;

SpcPlayer s_player;
bool s_alternate;
SDL_Keycode s_press_key = SDLK_UNKNOWN;
int s_press_frame;

void spc_reset(SpcPlayer *player) {
    if (player == &s_player) s_counts.spc_reset++;
}
void spc_initialize(SpcPlayer *player) {
    if (player == &s_player) s_counts.spc_initialize++;
}
SpcPlayer *create_spc_player(void) {
    s_player.reset = spc_reset;
    s_player.initialize = spc_initialize;
    return &s_player;
}

void push_key(Uint32 type, SDL_Keycode key) {
    SDL_Event event = {};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
}

void before_frame(void) {
    s_counts.before_frame++;
    if (s_press_key != SDLK_UNKNOWN && s_counts.before_frame == s_press_frame) {
        push_key(SDL_KEYDOWN, s_press_key);
        push_key(SDL_KEYUP, s_press_key);
    }
}
uint32_t s_rate_from = 1;
void frame_timing(const DesktopFrameTiming *timing) {
    s_counts.frame_timing++;
    if (timing->frame != (uint32_t)s_counts.frame_timing) s_counts.timing_frame_mismatch++;
    if (timing->frame == s_rate_from) s_counts.first_frame_seconds = timing->seconds_since_start;
    s_counts.last_frame_seconds = timing->seconds_since_start;
}
// Sleeps until the next tick of a display refreshing `hz` times a second.
// Counts the presents a busy machine made late: the wait ended more than
// 2 ms after its tick, or, on a display no faster than the game (the loop
// then has a picture ready for every tick), a tick passed between the
// previous present's return and this one.
double s_display_hz;
int s_late_presents;
double s_last_return;
double monotonic_seconds(void) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}
void wait_for_display_tick(void) {
    double seconds = monotonic_seconds();
    double index = floor(seconds * s_display_hz);
    bool late =
        s_display_hz <= 61 && s_last_return > 0 && index > floor(s_last_return * s_display_hz);
    double tick = (index + 1) / s_display_hz;
    timespec until = {(time_t)tick, (long)((tick - floor(tick)) * 1e9)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
    s_last_return = monotonic_seconds();
    if (late || s_last_return - tick > 0.002) s_late_presents++;
}
void before_draw(uint32_t frame) {
    s_counts.before_draw++;
    if (frame != (uint32_t)s_counts.before_draw) s_counts.draw_frame_mismatch++;
}
void after_draw(uint32_t *, uint32_t) {
    s_counts.after_draw++;
}
int present_frame(uint8_t *pixels, int pitch, const uint32_t *, int width, int height,
                  double alpha) {
    s_counts.present_frame++;
    if (alpha != 1.0) s_counts.alpha_not_one++;
    uint32_t colour = 0x00336699;
    if (s_alternate) colour = s_counts.before_frame % 2 ? 0x00FF0000 : 0x000000FF;
    for (int y = 0; y < height; y++) {
        uint32_t *row = (uint32_t *)(pixels + (size_t)y * pitch);
        for (int x = 0; x < width; x++) row[x] = colour;
    }
    if (s_display_hz > 0) wait_for_display_tick();
    return 1;
}
// Asks for a wider frame than a game without widescreen may have.
void frame_size(int, int, int *width, int *) {
    s_counts.frame_size++;
    s_counts.asked_width = *width;
    *width = 320;
}
double s_presentation_hz;
double presentation_hz(double) {
    return s_presentation_hz;
}
void on_config_loaded(void) {
    s_counts.on_config_loaded++;
}
void on_rom_loaded(const uint8_t *, uint32_t size) {
    s_counts.on_rom_loaded++;
    s_counts.rom_size = size;
}
void on_shutdown(void) {
    s_counts.on_shutdown++;
}

DesktopGameHost probe_descriptor(void) {
    DesktopGameHost host = {};
    host.display_name = "Probe";
    host.rom_filename = "probe.sfc";
    host.game_info = &kGameInfo;
    host.players = 1;
    host.create_spc_player = create_spc_player;
    host.on_config_loaded = on_config_loaded;
    host.on_rom_loaded = on_rom_loaded;
    host.before_frame = before_frame;
    host.frame_timing = frame_timing;
    host.frame_size = frame_size;
    host.before_draw = before_draw;
    host.after_draw = after_draw;
    if (!getenv("PROBE_MACHINE_PICTURE")) host.present_frame = present_frame;
    host.on_shutdown = on_shutdown;
    host.widescreen = getenv("PROBE_WIDESCREEN") ? 1 : 0;
    s_alternate = getenv("PROBE_ALTERNATE") != nullptr;
    const char *key = getenv("PROBE_PRESS_KEY");
    const char *key_frame = getenv("PROBE_PRESS_FRAME");
    if (key && key_frame) {
        s_press_key = SDL_GetKeyFromName(key);
        s_press_frame = atoi(key_frame);
    }
    const char *display = getenv("PROBE_DISPLAY_HZ");
    s_display_hz = display ? atof(display) : 0;
    const char *rate_from = getenv("PROBE_RATE_FROM");
    if (rate_from && atoi(rate_from) > 0) s_rate_from = (uint32_t)atoi(rate_from);
    const char *rate = getenv("PROBE_PRESENTATION_HZ");
    if (rate) {
        s_presentation_hz = atof(rate);
        host.presentation_hz = presentation_hz;
    }
    return host;
}

void print_counts(void) {
    const Counts &c = s_counts;
    printf("before_frame=%d\nframe_timing=%d\nbefore_draw=%d\nafter_draw=%d\n", c.before_frame,
           c.frame_timing, c.before_draw, c.after_draw);
    printf("present_frame=%d\nframe_size=%d\nasked_width=%d\n", c.present_frame, c.frame_size,
           c.asked_width);
    printf("on_config_loaded=%d\non_rom_loaded=%d\nrom_size=%u\non_shutdown=%d\n",
           c.on_config_loaded, c.on_rom_loaded, c.rom_size, c.on_shutdown);
    printf("spc_initialize=%d\nspc_reset=%d\n", c.spc_initialize, c.spc_reset);
    printf("alpha_not_one=%d\ntiming_frame_mismatch=%d\ndraw_frame_mismatch=%d\n", c.alpha_not_one,
           c.timing_frame_mismatch, c.draw_frame_mismatch);
    double seconds = c.last_frame_seconds - c.first_frame_seconds;
    if ((uint32_t)c.frame_timing > s_rate_from && seconds > 0)
        printf("frames_per_second_x1000=%d\n",
               (int)((c.frame_timing - (int)s_rate_from) / seconds * 1000.0));
    if (s_display_hz > 0) printf("late_presents=%d\n", s_late_presents);
}

} // namespace

int main(int argc, char **argv) {
    const DesktopGameHost host = probe_descriptor();
    int code = quarnel_desktop_main(&host, argc, argv);
    printf("exit=%d\nwindow_title=%s\n", code, quarnel_desktop_window_title());
    print_counts();
    if (g_snes) {
        RtlReset(0);
        printf("spc_reset_after_machine_reset=%d\n", s_counts.spc_reset);
    }
    return code;
}
