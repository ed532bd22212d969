// GLSL shader presets: post-processing of the game picture on the GPU. A
// preset is a key = value text file naming up to 20 shader passes with their
// scaling, filtering and framebuffer options, up to 10 lookup textures loaded
// from PNG files, and tunable parameters; a single ".glsl" file is a one-pass
// preset. Each pass's source holds both stages, selected by the macros VERTEX
// and FRAGMENT. The OpenGL output backend loads the preset its Shader setting
// names and renders every frame through it into the picture rectangle; the
// renderer keeps up to seven previous input frames for the Prev uniforms.
//
// Presets and shaders are the player's files: every malformed line is
// reported on standard error and skipped, and every failure of a load is
// reported and yields null, so the backend falls back to its pass-through
// program. All of it runs on the thread that owns the GL context, and a
// preset is used on the context it was created on.
#pragma once

#include "presentation/opengl_renderer.h"
#include "runtime/util.h"

#include <stdint.h>

enum {
    kGlslMaxPasses = 20,
    kGlslMaxLuts = 10,
    // The history ring; at most seven previous frames are ever kept.
    kGlslHistorySlots = 8,
    kGlslMaxPrev = 7,
};

// Scale types of a pass's output size.
enum {
    kGlslScaleUnset = 0,
    kGlslScaleSource = 1,
    kGlslScaleViewport = 2,
    kGlslScaleAbsolute = 3,
};

// The four locations of one texture's uniforms for a name prefix P: the
// sampler "PTexture", the vectors "PInputSize" and "PTextureSize" and the
// attribute "PTexCoord"; -1 where the program lacks the name.
struct GlslTextureUniforms {
    int texture, input_size, texture_size, tex_coord;
};

struct GlslPass {
    char *path; // the shader file as the preset names it; required
    uint8_t scale_type_x, scale_type_y;
    bool float_framebuffer, srgb_framebuffer, mipmap_input;
    float scale_x, scale_y;
    uint32_t wrap_mode; // GL wrap of the pass input
    int frame_count_mod;
    uint32_t program, framebuffer;
    uint32_t filter;  // 0 unset, GL_NEAREST or GL_LINEAR
    GlTexture output; // for entry 0: the input frame
    // Uniform and attribute locations.
    GlslTextureUniforms input; // the empty prefix: the previous output
    int output_size, frame_count, frame_direction;
    int lut_tex_coord, vertex_coord;
    GlslTextureUniforms orig;
    GlslTextureUniforms prev[kGlslMaxPrev]; // "Prev", "Prev1" .. "Prev6"
    GlslTextureUniforms pass[kGlslMaxPasses], pass_prev[kGlslMaxPasses];
    int lut[kGlslMaxLuts];
};

struct GlslParam {
    char *name;
    bool set_by_preset;
    float value, minimum, maximum;
    int uniform[kGlslMaxPasses]; // the location in each pass's program
};

struct GlslLut {
    char *name;
    char *path; // relative to the preset's folder; null: no image
    uint32_t filter;
    uint32_t texture;
    uint32_t wrap_mode;
    bool mipmap;
};

struct GlslShader {
    int pass_count;
    GlslPass *passes; // pass_count + 1 entries: entry 0 is the input frame
    GlslParam *parameters;
    int parameter_count;
    GlslLut luts[kGlslMaxLuts];
    int lut_count;
    uint32_t vbo; // kTexCoords
    uint32_t vao; // the vertex array the passes' attributes are set in
    uint32_t frame_count;
    int history_count;
    GlTexture history[kGlslHistorySlots];
};

// The stages GlslPass_Compile builds.
enum GlslStage { kGlslVertex, kGlslFragment };

// Loads and compiles a preset, or a single ".glsl" shader file; null on any
// failure, after its message. A path under "assets/shaders/" is tried beside
// the executable first. Needs a current GL 3.3 context.
GlslShader *GlslShader_CreateFromFile(const char *path);
// Renders `input` through every pass into the rectangle (x, y, width, height)
// of the framebuffer bound at the call. With history kept, `input` is then
// swapped with a recycled history texture, which may be empty (size 0): the
// caller re-specifies it at its next upload.
void GlslShader_Render(GlslShader *preset, GlTexture *input, int x, int y, int width, int height);
// Deletes every GL object the preset owns and frees it; null is ignored.
void GlslShader_Destroy(GlslShader *preset);
// Appends the text of the shader file at `path` to `buffer`: "#include" lines
// are replaced by the named file (relative to the including file), read the
// same way, and "#pragma parameter" lines declare parameters of the preset
// and are dropped. An unreadable file is reported and adds nothing. False,
// after "PATH: #include nested too deeply", when includes nest more than 16
// levels deep.
bool GlslShader_ReadShaderFile(GlslShader *preset, const char *path, ByteArray *buffer);
// Compiles one stage of `source` into the pass's program (attached on
// success); compile logs are printed with the pass's path. True on success.
bool GlslPass_Compile(GlslPass *pass, GlslStage stage, const char *source, size_t length);
