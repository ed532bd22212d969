// The N64 profile's bindings: input.cfg, a file the N64 runtime reads too.
// Two devices (0 "kb", the keyboard; 1 "pad", one mapping shared by every
// gamepad), 18 N64 inputs each, two slots per input, each slot a kind and a
// code. The table is loaded once per process (defaults first, then the file)
// and the whole file is rewritten after every change.
//
// The file, as written:
//   four "#" header lines, then one "<dev>.<input>.<slot>=<field>" line per
//   slot: every keyboard input, then every controller input, in table order,
//   slot 0 before slot 1. Fields: "key:<scancode>", "button:<n>",
//   "axis+:<n>", "axis-:<n>", "joybtn:<n>", "joyaxis+:<n>", "joyaxis-:<n>",
//   "none". A slot without a binding is written "none" when its default is a
//   binding, and left out when its default is none too, so that every table
//   reads back as it was written.
//
// Reading (strict, nothing is trimmed): lines of at most 255 characters,
// trailing CR/LF removed; empty and "#" lines skipped. Before "=" the text
// needs two different dots: device ("kb"/"pad") before the first, the input
// name (case-sensitive) between them, the slot number ("%d": 0 or 1) after
// the last. "none" unbinds the slot; otherwise the field's prefix before ":"
// must be one of the kinds' names and a number must follow. Storing slot 0
// also unbinds slot 1, so a slot-1 line counts only after its slot-0 line.
//
// A null or empty path means "input.cfg" in the working folder. A missing
// file is not created by loading. When the file exists but cannot be read,
// the defaults stay in memory and no later change writes over it. UI thread
// only.
#pragma once

#include <stddef.h>

// Inputs in table order: 0 A, 1 B, 2 Z, 3 START, 4 DPAD_UP, 5 DPAD_DOWN,
// 6 DPAD_LEFT, 7 DPAD_RIGHT, 8 L, 9 R, 10 C_UP, 11 C_DOWN, 12 C_LEFT,
// 13 C_RIGHT, 14 STICK_UP, 15 STICK_DOWN, 16 STICK_LEFT, 17 STICK_RIGHT.
enum {
    kVxlN64Devices = 2, // 0 keyboard, 1 controller
    kVxlN64Inputs = 18,
    kVxlN64Slots = 2,
};

enum VxlN64Kind {
    kVxlN64None = 0, // code -1
    kVxlN64Key = 1,  // SDL scancode
    kVxlN64Button = 2,
    kVxlN64AxisPlus = 3,
    kVxlN64AxisMinus = 4,
    kVxlN64JoyButton = 5,
    kVxlN64JoyAxisPlus = 6,
    kVxlN64JoyAxisMinus = 7,
};

// Both devices to their defaults, then the file when it exists.
void vxl_n64_binds_init(const char *path);
// Kind 0 and code -1 first (null outputs are skipped); nothing more outside
// the ranges. Loads on first use.
void vxl_n64_binds_get(const char *path, int device, int input, int slot, int *kind, int *code);
// Stores the slot and rewrites the file. Nothing outside the ranges.
void vxl_n64_binds_set(const char *path, int device, int input, int slot, int kind, int code);
// The device's 36 slots to their defaults, then the file rewritten.
void vxl_n64_binds_reset_device(const char *path, int device);
// The text a binding shows ("X", "Key 300", "L-Stick Right", "Btn 4", "—").
// Nothing for a null `out` or a size of 0.
void vxl_n64_binds_label(int kind, int code, char *out, size_t out_size);
