// GLSL shader presets: post-processing of the game picture on the GPU through
// a chain of shader passes loaded from a preset file, rendered by the OpenGL
// output backend into the picture rectangle.
//
// This is the least form: no preset loads, so the backend always draws with
// its pass-through program. The calls keep the shape the backend uses.
#pragma once

#include "presentation/opengl_renderer.h"

// Loads a preset or a single shader file; null on any failure (always, in
// this form). Needs the backend's current GL context.
GlslShader *GlslShader_CreateFromFile(const char *path);
// Renders `input` through every pass into the rectangle of the framebuffer
// bound at the call; may swap `input` with a history texture.
void GlslShader_Render(GlslShader *preset, GlTexture *input, int x, int y, int width, int height);
// Deletes the preset's GL objects and frees it; null is ignored.
void GlslShader_Destroy(GlslShader *preset);
