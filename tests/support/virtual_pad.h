// SDL's virtual joystick as a game controller with every standard axis and
// button, for the gamepad tests (no display needed).
#pragma once

// Attaches a pad named `name`; answers its device index, or -1.
int virtual_pad_attach(const char *name);
