// The OpenGL output backend as the host sees it: it fills the host's table
// of output operations and takes the game's viewport hook, the vsync request
// and screenshot requests.
//
// This is the least form of the OpenGL backend: its initialisation always
// fails, so a configuration asking for OpenGL output ends start-up with the
// host's "renderer init FAILED" message until the real backend exists. The
// other operations keep what they are given.
#pragma once

#include "host/renderer_funcs.h"

// Fills `funcs` with the backend's operations.
void OpenGLRenderer_Create(RendererFuncs *funcs);
// Asks for a screenshot at the backend's next present.
void OpenGLRenderer_RequestScreenshot(void);
void quarnel_opengl_set_viewport(HostViewportHook *viewport);
// 1 on, 0 off, -1 adaptive; applied at the next initialisation.
void quarnel_opengl_set_vsync(int vsync);
