// The MSU-1 streaming chip of enhanced cartridges: eight registers at
// $2000-$2007 through which game code reads a large data file and plays
// 44,100 Hz stereo audio tracks from a pack on disk.
//
// One process-wide state, switched on by QUARNEL_MSU1 at each msu1_init:
// "1", "on", "auto" or "true" (any letter case) wait for the ROM path and
// take it without its extension as the base; any other non-empty value is
// the base itself, and a base naming a folder is replaced by the folder
// joined with its most common track prefix. From the base come the data file
// "BASE.msu" and the tracks "BASE-N.pcm" (an optional "MSU1" + loop-point
// header, then signed 16-bit little-endian stereo frames).
//
// Register access runs on the emulation thread and msu1_mix on the audio
// thread; both hold RtlApuLock. The state is not part of save states and a
// machine reset leaves it alone.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    kMsu1BaseSize = 1024,    // base path with its NUL
    kMsu1PathSize = 1056,    // every file name: the base plus "-65535.pcm" fits
    kMsu1SourceRate = 44100, // track frames per second
    kMsu1MaxCarry = 8,       // source frames kept from one mix call to the next
};

// Maps a track number to a file path in `out` (capacity kMsu1PathSize bytes,
// zeroed); true when it wrote one.
typedef bool (*Msu1TrackResolver)(void *context, const char *base, uint16_t track, char *out,
                                  size_t capacity);

// Clears the state (closing any open file, under RtlApuLock), sets volume 255
// and reads QUARNEL_MSU1, printing "[MSU-1] enabled: base='...'" on standard
// output. In automatic mode a base that came from msu1_set_rom_path earlier
// is kept: the host gives the path once, and a second game registration
// (a content variant's activation) must not silence the music.
void msu1_init(void);
// The ROM path, given by the host after reading the ROM: in automatic mode
// and without a base, the base becomes the path (at most 1,023 characters)
// without the extension after its last '.' in the file name.
void msu1_set_rom_path(const char *path);
// Enabled with a known base: the registers are routed here.
bool msu1_enabled(void);
// Register access; address & 7 selects the register.
uint8_t msu1_read(uint16_t address);
void msu1_write(uint16_t address, uint8_t value);
// Adds the playing track, resampled from 44,100 Hz to RtlAudioOutputRate(),
// into `frames` interleaved stereo frames of `buffer`, saturating. Called by
// the audio pull under RtlApuLock.
void msu1_mix(int16_t *buffer, int frames);
// Installs (null removes) the track resolver, under RtlApuLock.
void msu1_set_track_resolver(Msu1TrackResolver resolver, void *context);
