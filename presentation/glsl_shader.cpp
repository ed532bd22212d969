// GLSL shader presets in their least form: see glsl_shader.h.
#include "presentation/glsl_shader.h"

GlslShader *GlslShader_CreateFromFile(const char *) {
    return nullptr;
}

void GlslShader_Render(GlslShader *, GlTexture *, int, int, int, int) {}

void GlslShader_Destroy(GlslShader *) {}
