// GLSL shader presets: the preset reader, the shader source assembly, the
// compilation of the passes and lookup textures, and the per-frame render
// through every pass with the frame-history ring. See glsl_shader.h.
#include <epoxy/gl.h>

#include "presentation/glsl_shader.h"

#include "host/config.h"
#include "host/host_main.h"
#include "host/host_paths.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stb/stb_image.h>

namespace {

// GlslPass_Compile inserts one of these between the #version line and the body, so a single source
// text builds both stages.
const char kVertexPrefix[] = "#define VERTEX\n#define PARAMETER_UNIFORM\n";
const char kFragmentPrefix[] = "#define FRAGMENT\n#define PARAMETER_UNIFORM\n";
// Used only when the shader source does not start with its own "#version" line.
const char kDefaultVersion[] = "#version 330\n";

// Eight (u, v) pairs: the first four are the quad's corners in 0..1 (vertex
// positions, and texture coordinates of intermediate passes), the second
// four the same corners with the rows flipped, for the last pass, which
// draws the frame's first row at the top.
const float kTexCoords[] = {
    0, 0, 1, 0, 0, 1, 1, 1, //
    0, 1, 1, 1, 0, 0, 1, 0, //
};
// Byte offset of the flipped second set in the vertex buffer: 8 floats, 32 bytes.
const intptr_t kLastPassTexCoordOffset = 8 * sizeof(float);

// Column-major: maps 0..1 to -1..1.
const float kMvpMatrixOrtho[16] = {
    2,  0,  0,  0, //
    0,  2,  0,  0, //
    0,  0,  -1, 0, //
    -1, -1, 0,  1, //
};

// Size of the compile and link info-log buffers; longer logs are cut off.
const int kLogBytes = 256;
// Files a shader's "#include" lines may nest; deeper (a file that includes
// itself, directly or through others) fails the read instead of recursing
// until the stack runs out.
const int kMaxIncludeDepth = 16;

// ---- Preset file ------------------------------------------------------------

// A per-pass key: `name` directly followed by decimal digits and nothing
// else, naming a pass below `pass_count`.
bool pass_key(const char *key, const char *name, int pass_count, int *index) {
    // A null or empty remainder after `name` means the key is not this per-pass key. For example,
    // with 3 passes, "scale1" read as "scale" gives 1, while "scale_x1" fails the digit test at
    // '_' and so reaches the "scale_x" check.
    const char *digits = SkipPrefix(key, name);
    if (!digits || !*digits) return false;
    int n = 0;
    for (const char *p = digits; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
        // Example: "shader12" with 4 passes gives n = 1 and then 12, which is >= 4, so the key is
        // refused.
        if (n >= pass_count) return false; // also keeps n far from overflowing
    }
    *index = n;
    return true;
}

uint8_t scale_type(const char *value) {
    if (StringEqualsNoCase(value, "source")) return kGlslScaleSource;
    if (StringEqualsNoCase(value, "viewport")) return kGlslScaleViewport;
    if (StringEqualsNoCase(value, "absolute")) return kGlslScaleAbsolute;
    // Any other text leaves the axis unset, and scaled_extent picks its default.
    return kGlslScaleUnset;
}

// "clamp" is the edge clamp: the border-less GL_CLAMP is not a wrap mode of a
// core-profile context.
uint32_t wrap_mode(const char *value) {
    if (StringEqualsNoCase(value, "repeat")) return GL_REPEAT;
    if (StringEqualsNoCase(value, "clamp_to_edge")) return GL_CLAMP_TO_EDGE;
    if (StringEqualsNoCase(value, "clamp")) return GL_CLAMP_TO_EDGE;
    // Unknown values fall back to the border clamp, as init_pass does.
    return GL_CLAMP_TO_BORDER;
}

uint32_t linear_filter(const char *value) {
    // A value that does not parse as true gives nearest filtering.
    return ParseBool(value, nullptr) ? GL_LINEAR : GL_NEAREST;
}

float parse_float(const char *text) {
    return strtof(text, nullptr);
}

int parse_int(const char *text) {
    // Text that is not a number gives 0. Values are clamped to +-0x7FFFFFFF, so the low end stops
    // one above INT_MIN.
    long value = strtol(text, nullptr, 10);
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (value < -0x7FFFFFFF) return -0x7FFFFFFF;
    return (int)value;
}

GlslParam *find_parameter(GlslShader *shader, const char *name) {
    // Exact, case-sensitive match; the first entry with the name is returned.
    for (int i = 0; i < shader->parameter_count; i++)
        if (strcmp(shader->parameters[i].name, name) == 0) return &shader->parameters[i];
    return nullptr;
}

GlslParam *add_parameter(GlslShader *shader, const char *name) {
    // The array grows by one entry per new name. Any pointer into it, such as one from an earlier
    // find_parameter, is invalid after this call.
    GlslParam *params =
        (GlslParam *)realloc(shader->parameters, sizeof(GlslParam) * (shader->parameter_count + 1));
    if (!params) Die("memory allocation failed");
    shader->parameters = params;
    GlslParam *param = &params[shader->parameter_count++];
    memset(param, 0, sizeof(*param));
    StrSet(&param->name, name);
    return param;
}

void init_pass(GlslPass *pass) {
    // Zeroing leaves filter 0 (not set, resolved in set_input_sampling), both scale types at the
    // value 0 and frame_count_mod 0 (no modulus).
    memset(pass, 0, sizeof(*pass));
    pass->scale_x = pass->scale_y = 1.0f;
    pass->wrap_mode = GL_CLAMP_TO_BORDER;
}

bool parse_pass_key(GlslShader *shader, const char *key, const char *value) {
    int n = 0;
    // Each successful `is` check writes the pass number into the shared n, which `pass()` then
    // uses.
    auto is = [&](const char *name) { return pass_key(key, name, shader->pass_count, &n); };
    // Entry 0 is the input frame: pass N is entry N + 1.
    auto pass = [&]() { return &shader->passes[n + 1]; };
    if (is("filter_linear")) {
        pass()->filter = linear_filter(value);
    } else if (is("scale_type")) {
        // Sets both axes. A later scale_type_x or scale_type_y line still overrides one of them,
        // because lines apply in file order.
        pass()->scale_type_x = pass()->scale_type_y = scale_type(value);
    } else if (is("scale_type_x")) {
        pass()->scale_type_x = scale_type(value);
    } else if (is("scale_type_y")) {
        pass()->scale_type_y = scale_type(value);
    } else if (is("scale")) {
        pass()->scale_x = pass()->scale_y = parse_float(value);
    } else if (is("scale_x")) {
        pass()->scale_x = parse_float(value);
    } else if (is("scale_y")) {
        pass()->scale_y = parse_float(value);
    } else if (is("shader")) {
        // The path is kept as written and resolved against the preset's location in build_pass.
        StrSet(&pass()->path, value);
    } else if (is("wrap_mode")) {
        pass()->wrap_mode = wrap_mode(value);
    } else if (is("mipmap_input")) {
        pass()->mipmap_input = ParseBool(value, nullptr);
    } else if (is("frame_count_mod")) {
        pass()->frame_count_mod = parse_int(value);
    } else if (is("float_framebuffer")) {
        pass()->float_framebuffer = ParseBool(value, nullptr);
    } else if (is("srgb_framebuffer")) {
        pass()->srgb_framebuffer = ParseBool(value, nullptr);
    } else if (is("alias")) {
        // Accepted; passes are referred to by number only.
    } else {
        // Not a per-pass key: parse_preset tries the other kinds of key.
        return false;
    }
    return true;
}

// Each name gets a lookup-texture entry with nearest filtering and border wrapping until its own
// keys change them. Names past kGlslMaxLuts are dropped.
void parse_textures(GlslShader *shader, char *value) {
    char *cursor = value;
    while (cursor && shader->lut_count < kGlslMaxLuts) {
        char *name = NextDelim(&cursor, ';');
        if (!*name) continue; // "a;;b" and a trailing ';' name nothing
        GlslLut *lut = &shader->luts[shader->lut_count++];
        StrSet(&lut->name, name);
        lut->filter = GL_NEAREST;
        lut->wrap_mode = GL_CLAMP_TO_BORDER;
    }
}

void parse_parameters(GlslShader *shader, char *value) {
    char *cursor = value;
    while (cursor) {
        char *name = NextDelim(&cursor, ';');
        // Repeated names are skipped, so a parameter listed twice has one entry.
        if (*name && !find_parameter(shader, name)) add_parameter(shader, name);
    }
}

bool parse_lut_key(GlslShader *shader, const char *key, const char *value) {
    for (int i = 0; i < shader->lut_count; i++) {
        GlslLut *lut = &shader->luts[i];
        // The key must start with the texture's name. A bare name sets the image path, and the
        // three suffixes below set its options.
        const char *rest = SkipPrefix(key, lut->name);
        if (!rest) continue;
        if (!*rest) {
            StrSet(&lut->path, value);
        } else if (strcmp(rest, "_wrap_mode") == 0) {
            lut->wrap_mode = wrap_mode(value);
        } else if (strcmp(rest, "_mipmap") == 0) {
            lut->mipmap = ParseBool(value, nullptr);
        } else if (strcmp(rest, "_linear") == 0) {
            lut->filter = linear_filter(value);
        } else {
            // Another suffix goes on to the next lookup texture, whose name may be a longer prefix
            // of this key.
            continue;
        }
        return true;
    }
    return false;
}

// Says that a file of a preset (`kind` "file" or "PNG") cannot be read, with
// the reason (`error`) when it is there but cannot be read (not a regular
// file, too large for memory); 0: read, but not understood.
void report_unreadable(const char *kind, const char *path, int error) {
    // No reason is printed for a missing file or for error 0, which marks a file that was read but
    // not decoded.
    if (error == 0 || error == ENOENT)
        fprintf(stderr, "Unable to read %s '%s'\n", kind, path);
    else
        fprintf(stderr, "Unable to read %s '%s' (%s)\n", kind, path,
                platform_open_error_text(error));
}

// Reads the preset file's `text` (freed here) into `shader`: its passes
// (with their options), lookup textures and parameter values. False when
// the "shaders" line is missing, misplaced or out of range.
bool parse_preset(GlslShader *shader, const char *path, char *text) {
    char *cursor = text;
    int line_number = 0;
    bool ok = true;
    // Blank lines still count toward line_number, so messages name the line as it stands in the
    // file.
    while (char *line = NextLineStripComments(&cursor)) {
        line_number++;
        if (!*line) continue;
        char *value = SplitKeyValue(line);
        if (!value) {
            fprintf(stderr, "%s:%d: Expecting key=value\n", path, line_number);
            continue;
        }
        // A quoted value runs from after the opening quote to the next quote; a missing closing
        // quote keeps the rest of the line.
        if (*value == '"') {
            value++;
            char *quote = strchr(value, '"');
            if (quote) *quote = 0;
        }
        const char *key = line;
        // Until pass_count is set, the only key accepted is "shaders". The first other key stops
        // the whole parse.
        if (shader->pass_count == 0) {
            if (strcmp(key, "shaders") != 0) {
                fprintf(stderr, "%s:%d: Expecting 'shaders'\n", path, line_number);
                ok = false;
                break;
            }
            int count = parse_int(value);
            // A count below 1 or above kGlslMaxPasses fails the parse without a message of its
            // own; load_preset then prints the generic one.
            if (count < 1 || count > kGlslMaxPasses) {
                ok = false;
                break;
            }
            // One extra, zeroed entry 0 stands for the input frame; GlslShader_Render fills its
            // output each frame.
            shader->passes = (GlslPass *)calloc(count + 1, sizeof(GlslPass));
            if (!shader->passes) Die("memory allocation failed");
            shader->pass_count = count;
            for (int i = 1; i <= count; i++) init_pass(&shader->passes[i]);
            continue;
        }
        if (parse_pass_key(shader, key, value)) continue;
        // Only the first "textures" line is read. A later one falls through to the checks below
        // and ends up as an unknown key unless a texture or parameter has that name.
        if (strcmp(key, "textures") == 0 && shader->lut_count == 0) {
            parse_textures(shader, value);
        } else if (strcmp(key, "parameters") == 0) {
            parse_parameters(shader, value);
        } else if (parse_lut_key(shader, key, value)) {
        } else if (GlslParam *param = find_parameter(shader, key)) {
            param->value = parse_float(value);
            param->set_by_preset = true;
        } else {
            // Unknown keys are reported, and the parse goes on.
            fprintf(stderr, "%s:%d: Unknown key '%s'\n", path, line_number, key);
        }
    }
    free(text);
    // A file with no key=value line at all leaves pass_count 0 and fails here.
    return ok && shader->pass_count > 0;
}

// ---- Shader source ----------------------------------------------------------

void append_text(ByteArray *buffer, const char *text, size_t length) {
    ByteArray_AppendData(buffer, (const uint8_t *)text, length);
}

// "#pragma parameter NAME "DESCRIPTION" DEFAULT MINIMUM MAXIMUM [STEP]".
void declare_parameter(GlslShader *shader, char *rest) {
    char *cursor = rest;
    char *name = NextPossiblyQuotedString(&cursor);
    NextPossiblyQuotedString(&cursor); // the description
    float initial = parse_float(NextPossiblyQuotedString(&cursor));
    float minimum = parse_float(NextPossiblyQuotedString(&cursor));
    float maximum = parse_float(NextPossiblyQuotedString(&cursor));
    GlslParam *param = find_parameter(shader, name);
    if (!param) param = add_parameter(shader, name);
    // Presets are parsed before any shader source is read, so set_by_preset is already known here.
    // The value from the preset wins over the declared default, while minimum and maximum always
    // come from this line.
    if (!param->set_by_preset) param->value = initial;
    param->minimum = minimum;
    param->maximum = maximum;
}

bool read_shader_file(GlslShader *shader, const char *path, ByteArray *buffer, int depth) {
    // Read without waiting: a FIFO, or a file too large for memory, is
    // named and the shader fails as a missing one does.
    char *text = platform_read_file(path, nullptr);
    // An unreadable file is reported but still returns true. build_pass then fails the pass only
    // when the whole source came out empty.
    if (!text) {
        report_unreadable("file", path, errno);
        return true;
    }
    bool ok = true;
    char *line = text;
    // The text is split in place at each '\n'. A failed nested include clears ok and ends the
    // loop.
    while (line && ok) {
        char *end = strchr(line, '\n');
        char *next = nullptr;
        if (end) {
            *end = 0;
            next = end + 1;
        }
        size_t length = strlen(line);
        // A line beginning "#include" is replaced by the included file's lines and is not copied
        // itself.
        if (length > 7 && strncmp(line, "#include", 8) == 0) {
            // Depth counts the files above this one: the top file is 0, so the 16th nested level
            // is refused.
            if (depth >= kMaxIncludeDepth) {
                fprintf(stderr, "%s: #include nested too deeply\n", path);
                ok = false;
                break;
            }
            char *cursor = line + 8;
            char *name = NextPossiblyQuotedString(&cursor);
            // The included name is joined to the including file's path, so nested includes resolve
            // relative to the file that names them.
            char *included = ReplaceFilenameWithNewPath(path, name);
            ok = read_shader_file(shader, included, buffer, depth + 1);
            free(included);
        } else if (length > 16 && strncmp(line, "#pragma parameter", 17) == 0) {
            declare_parameter(shader, line + 17);
        } else if (end || length) {
            append_text(buffer, line, length);
            append_text(buffer, "\n", 1);
        }
        line = next;
    }
    free(text);
    return ok;
}

// ---- GL objects ---------------------------------------------------------------

void lookup_texture_uniforms(GLuint program, const char *prefix, GlslTextureUniforms *set) {
    char name[64];
    snprintf(name, sizeof(name), "%sTexture", prefix);
    // glGetUniformLocation and glGetAttribLocation give -1 for a name the program does not use,
    // and every binding step skips such a location.
    set->texture = glGetUniformLocation(program, name);
    snprintf(name, sizeof(name), "%sInputSize", prefix);
    set->input_size = glGetUniformLocation(program, name);
    snprintf(name, sizeof(name), "%sTextureSize", prefix);
    set->texture_size = glGetUniformLocation(program, name);
    snprintf(name, sizeof(name), "%sTexCoord", prefix);
    set->tex_coord = glGetAttribLocation(program, name);
}

void lookup_numbered_uniforms(GLuint program, const char *prefix, unsigned number,
                              GlslTextureUniforms *set) {
    char numbered[32];
    snprintf(numbered, sizeof(numbered), "%s%u", prefix, number);
    lookup_texture_uniforms(program, numbered, set);
}

// Looks up every location of the pass and sets the projection; returns how
// many previous frames the pass samples.
int lookup_pass_uniforms(GlslShader *shader, int index) {
    GlslPass *pass = &shader->passes[index];
    GLuint program = pass->program;
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "MVPMatrix"), 1, GL_FALSE, kMvpMatrixOrtho);
    lookup_texture_uniforms(program, "", &pass->input);
    pass->output_size = glGetUniformLocation(program, "OutputSize");
    pass->frame_count = glGetUniformLocation(program, "FrameCount");
    pass->frame_direction = glGetUniformLocation(program, "FrameDirection");
    pass->lut_tex_coord = glGetAttribLocation(program, "LUTTexCoord");
    pass->vertex_coord = glGetAttribLocation(program, "VertexCoord");
    lookup_texture_uniforms(program, "Orig", &pass->orig);
    lookup_texture_uniforms(program, "Prev", &pass->prev[0]);
    for (unsigned k = 1; k < kGlslMaxPrev; k++)
        lookup_numbered_uniforms(program, "Prev", k, &pass->prev[k]);
    // PassK and PassPrevK are looked up for K from 0 to pass_count - 1.
    for (int k = 0; k < shader->pass_count; k++) {
        lookup_numbered_uniforms(program, "Pass", (unsigned)k, &pass->pass[k]);
        lookup_numbered_uniforms(program, "PassPrev", (unsigned)k, &pass->pass_prev[k]);
    }
    for (int i = 0; i < shader->lut_count; i++)
        pass->lut[i] = glGetUniformLocation(program, shader->luts[i].name);
    for (int i = 0; i < shader->parameter_count; i++)
        shader->parameters[i].uniform[index - 1] =
            glGetUniformLocation(program, shader->parameters[i].name);
    int frames = 0;
    // Example: a pass that uses PrevTexture and Prev3Texture fills prev[0] and prev[3], so it
    // needs 4 previous frames.
    for (int k = 0; k < kGlslMaxPrev; k++)
        if (pass->prev[k].texture >= 0) frames = k + 1;
    return frames;
}

GLint min_filter(uint32_t filter, bool mipmap) {
    if (!mipmap) return (GLint)filter;
    // Linear uses linear filtering across mip levels; anything else uses nearest filtering on the
    // nearest level.
    return filter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

// Every lookup image is decoded as RGBA (grey as L, L, L, 255; grey-alpha as
// L, L, L, A; RGB with alpha 255): rows of 4-byte pixels need no unpack
// alignment, and luminance formats are not core-profile formats.
void load_lut(GlslLut *lut, const char *preset_path) {
    // The texture and its parameters are set up even when there is no path or the image fails to
    // load; such a texture has no image.
    glGenTextures(1, &lut->texture);
    glBindTexture(GL_TEXTURE_2D, lut->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)lut->wrap_mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)lut->wrap_mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)lut->filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter(lut->filter, lut->mipmap));
    if (!lut->path) return;
    char *path = ReplaceFilenameWithNewPath(preset_path, lut->path);
    int width = 0, height = 0, channels = 0;
    // Read without waiting (a FIFO is named, never waited on), then decoded.
    size_t size = 0;
    char *bytes = platform_read_file(path, &size);
    const int error = bytes ? 0 : errno;
    // Files over INT_MAX bytes are not decoded, because the stb_image decoder takes an int length.
    // The last argument asks for 4 channels whatever the file holds.
    uint8_t *pixels = bytes && size <= INT_MAX
                          ? stbi_load_from_memory((const stbi_uc *)bytes, (int)size, &width,
                                                  &height, &channels, 4)
                          : nullptr;
    free(bytes);
    if (!pixels) {
        report_unreadable("PNG", path, error);
    } else {
        // The texture is left bound; load_preset unbinds it afterwards.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
        if (lut->mipmap) glGenerateMipmap(GL_TEXTURE_2D);
        stbi_image_free(pixels);
    }
    free(path);
}

bool link_pass(GlslPass *pass) {
    glLinkProgram(pass->program);
    GLint linked = GL_FALSE;
    glGetProgramiv(pass->program, GL_LINK_STATUS, &linked);
    char log[kLogBytes] = "";
    glGetProgramInfoLog(pass->program, sizeof(log), nullptr, log);
    // A non-empty log is printed even when linking succeeds; it is then headed "While" rather than
    // "Error".
    if (!linked || log[0])
        fprintf(stderr, "%s linking shader in file '%s':\n%s\n", linked ? "While" : "Error",
                pass->path, log);
    return linked;
}

// Reads, compiles and links pass `index` (1-based); false after the message.
bool build_pass(GlslShader *shader, int index, const char *preset_path, bool single_file,
                ByteArray *source) {
    GlslPass *pass = &shader->passes[index];
    if (!pass->path) {
        // The message counts passes from 0, as the preset's "shaderN" keys do.
        fprintf(stderr, "shader%d attribute missing\n", index - 1);
        return false;
    }
    // A single ".glsl" file already carries the resolved preset path, so it is used as it is.
    char *path = single_file ? nullptr : ReplaceFilenameWithNewPath(preset_path, pass->path);
    // The buffer is reused across passes. Resetting its size makes each pass compile only its own
    // text.
    source->size = 0;
    bool read = GlslShader_ReadShaderFile(shader, path ? path : pass->path, source);
    free(path);
    if (!read || source->size == 0) {
        fprintf(stderr, "Couldn't read shader in file '%s'\n", pass->path);
        return false;
    }
    // The program exists before compiling so GlslPass_Compile can attach to it. After a failure it
    // stays in the pass and GlslShader_Destroy deletes it.
    pass->program = glCreateProgram();
    const char *text = (const char *)source->data;
    if (!GlslPass_Compile(pass, kGlslVertex, text, source->size) ||
        !GlslPass_Compile(pass, kGlslFragment, text, source->size) || !link_pass(pass))
        return false;
    // The output texture gets no storage yet; bind_intermediate_target specifies it each frame at
    // the size then in force.
    glGenFramebuffers(1, &pass->framebuffer);
    glGenTextures(1, &pass->output.id);
    return true;
}

// "assets/shaders/..." is looked for beside the executable first.
void resolve_preset_path(const char *path, char *out, size_t size) {
    // The given path is the default result.
    snprintf(out, size, "%s", path);
    if (!SkipPrefix(path, "assets/shaders/")) return;
    char beside[1024];
    // When the path beside the executable cannot be formed, the path as given is kept.
    if (!quarnel_exe_dir_path(path, beside, sizeof(beside))) return;
    // Anything under that name is the one meant (opened without waiting: a
    // FIFO there is named when it is read, never waited on).
    FILE *file = platform_open_regular(beside);
    // Only a missing file keeps the path as given. Any other open failure still selects the file
    // beside the executable, so the later read reports its error there.
    if (!file && errno == ENOENT) return;
    if (file) fclose(file);
    snprintf(out, size, "%s", beside);
}

bool ends_with(const char *text, const char *suffix) {
    size_t length = strlen(text), suffix_length = strlen(suffix);
    return length >= suffix_length && strcmp(text + length - suffix_length, suffix) == 0;
}

bool load_preset(GlslShader *shader, const char *path) {
    bool single_file = ends_with(path, ".glsl");
    if (single_file) {
        shader->passes = (GlslPass *)calloc(2, sizeof(GlslPass));
        if (!shader->passes) Die("memory allocation failed");
        shader->pass_count = 1;
        init_pass(&shader->passes[1]);
        StrSet(&shader->passes[1].path, path);
    } else {
        // Read without waiting: a FIFO, or a file too large for memory, is
        // named and the preset skipped, as one that fails to load is.
        char *text = platform_read_file(path, nullptr);
        if (!text) {
            report_unreadable("file", path, errno);
            return false;
        }
        if (!parse_preset(shader, path, text)) {
            fprintf(stderr, "Unable to read file '%s'\n", path);
            return false;
        }
    }
    ByteArray source = {};
    bool ok = true;
    // Passes build in order, and the first failure stops the rest.
    for (int i = 1; i <= shader->pass_count && ok; i++)
        ok = build_pass(shader, i, path, single_file, &source);
    ByteArray_Destroy(&source);
    if (!ok) return false;

    for (int i = 0; i < shader->lut_count; i++) load_lut(&shader->luts[i], path);
    // Clamping waits until every source has been read, so the declared ranges are known. Example:
    // a default of 1 with range 0..2 and a preset value of 5 ends at 2.
    for (int i = 0; i < shader->parameter_count; i++) {
        GlslParam *param = &shader->parameters[i];
        if (param->value < param->minimum)
            param->value = param->minimum;
        else if (param->value > param->maximum)
            param->value = param->maximum;
    }
    for (int i = 1; i <= shader->pass_count; i++) {
        int frames = lookup_pass_uniforms(shader, i);
        // The history ring keeps as many frames as the most demanding pass needs.
        if (frames > shader->history_count) shader->history_count = frames;
    }
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Texture names are made for slots counting down from the last one: with history_count 2 they
    // are the last two slots, so the ring has spare textures to hand back before any frame has
    // been stored.
    for (int i = 0; i < shader->history_count; i++)
        glGenTextures(1, &shader->history[kGlslHistorySlots - 1 - i].id);
    glGenBuffers(1, &shader->vbo);
    glBindBuffer(GL_ARRAY_BUFFER, shader->vbo);
    // Both coordinate sets are uploaded once; passes choose a set by byte offset.
    glBufferData(GL_ARRAY_BUFFER, sizeof(kTexCoords), kTexCoords, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // A core-profile context needs a bound vertex array for attribute pointers; GlslShader_Render
    // binds this one.
    glGenVertexArrays(1, &shader->vao);
    return true;
}

// ---- Rendering ----------------------------------------------------------------

// An output size: the integer part of a real number, kept within 16 bits.
uint16_t output_extent(double size) {
    // NaN, zero and negative sizes all give 0.
    if (!(size > 0)) return 0;
    return size >= 65535.0 ? (uint16_t)65535 : (uint16_t)size;
}

// Examples: source scale 2 with a 256-wide previous output gives 512; viewport scale 0.5 with a
// 1280 viewport gives 640; absolute 320 gives 320. When the type is unset, the last pass fills the
// viewport and other passes scale the previous output.
uint16_t scaled_extent(uint8_t type, float scale, int viewport, int previous, bool last) {
    switch (type) {
    case kGlslScaleViewport: return output_extent((double)viewport * scale);
    case kGlslScaleAbsolute: return output_extent(scale);
    case kGlslScaleSource: return output_extent((double)previous * scale);
    default: return last ? output_extent(viewport) : output_extent((double)previous * scale);
    }
}

// One pass's draw state: the next free texture unit, the texture-coordinate
// offset in the vertex buffer and the attribute arrays to disable after.
struct PassBinding {
    // Starts at 0, because render_pass zero-initialises the binding; each sampler found takes the
    // next unit.
    int unit;
    intptr_t tex_coord_offset;
    // At most: the input, Orig, Prev..Prev6, PassK and PassPrevK sets, and
    // LUTTexCoord and VertexCoord.
    GLint enabled[3 + kGlslMaxPrev + 2 * kGlslMaxPasses + 2];
    int enabled_count;
};

void enable_attribute(PassBinding *binding, GLint location, intptr_t offset) {
    if (location < 0) return;
    glEnableVertexAttribArray((GLuint)location);
    // Every attribute reads the same tightly packed 2-float pairs, starting at the given byte
    // offset in the bound vertex buffer.
    glVertexAttribPointer((GLuint)location, 2, GL_FLOAT, GL_FALSE, 0, (const void *)offset);
    if (binding->enabled_count < (int)(sizeof(binding->enabled) / sizeof(binding->enabled[0])))
        binding->enabled[binding->enabled_count++] = location;
}

void bind_sampler(PassBinding *binding, GLint location, GLuint texture) {
    if (location < 0) return;
    glActiveTexture(GL_TEXTURE0 + binding->unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(location, binding->unit);
    binding->unit++;
}

void bind_texture_set(PassBinding *binding, const GlslTextureUniforms &set,
                      const GlTexture &texture) {
    bind_sampler(binding, set.texture, texture.id);
    // Textures are sized exactly to their contents, so InputSize and TextureSize get the same
    // value.
    if (set.input_size >= 0) glUniform2f(set.input_size, texture.width, texture.height);
    if (set.texture_size >= 0) glUniform2f(set.texture_size, texture.width, texture.height);
    enable_attribute(binding, set.tex_coord, binding->tex_coord_offset);
}

// Specifies the pass's output texture at its size and makes it the target.
void bind_intermediate_target(GlslPass *pass) {
    glBindTexture(GL_TEXTURE_2D, pass->output.id);
    int width = pass->output.width, height = pass->output.height;
    // An sRGB target turns on GL_FRAMEBUFFER_SRGB for this draw; render_pass turns it off again
    // after the draw.
    if (pass->srgb_framebuffer) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glEnable(GL_FRAMEBUFFER_SRGB);
    } else if (pass->float_framebuffer) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    } else {
        // Storage is specified again every frame, so a size change since the last frame takes
        // effect at once.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8,
                     nullptr);
    }
    glViewport(0, 0, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, pass->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pass->output.id, 0);
}

// The sampling of the pass's input (the previous entry's output).
void set_input_sampling(const GlslPass *pass, GLuint texture, bool last) {
    glBindTexture(GL_TEXTURE_2D, texture);
    uint32_t filter = pass->filter;
    // Filter 0 means the preset set none: the last pass follows the LinearFiltering setting and
    // the other passes sample nearest.
    if (filter == 0) filter = last && g_config.LinearFiltering ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter(filter, pass->mipmap_input));
    // Mipmaps are rebuilt every frame from the input's current image.
    if (pass->mipmap_input) glGenerateMipmap(GL_TEXTURE_2D);
    // These settings belong to the texture object, so they also hold wherever the same texture is
    // sampled again in this pass, for example as Orig or PassK.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)pass->wrap_mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)pass->wrap_mode);
}

void render_pass(GlslShader *shader, int i, GLint target, int x, int y, int width, int height) {
    GlslPass *pass = &shader->passes[i];
    const GlTexture &previous = shader->passes[i - 1].output;
    bool last = i == shader->pass_count;
    // Sizes are worked out again each frame from the previous entry's current size, so a change of
    // input or viewport size flows through all passes.
    pass->output.width =
        scaled_extent(pass->scale_type_x, pass->scale_x, width, previous.width, last);
    pass->output.height =
        scaled_extent(pass->scale_type_y, pass->scale_y, height, previous.height, last);
    if (last) {
        // The last pass draws into the framebuffer that was bound when GlslShader_Render began, in
        // the caller's rectangle.
        glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)target);
        glViewport(x, y, width, height);
    } else {
        bind_intermediate_target(pass);
    }
    set_input_sampling(pass, previous.id, last);

    glUseProgram(pass->program);
    PassBinding binding = {};
    // The last pass samples with the row-flipped set; intermediate passes keep their textures in
    // GL's bottom-up order.
    binding.tex_coord_offset = last ? kLastPassTexCoordOffset : 0;
    bind_texture_set(&binding, pass->input, previous);
    if (pass->output_size >= 0)
        glUniform2f(pass->output_size, pass->output.width, pass->output.height);
    if (pass->frame_count >= 0) {
        uint32_t count = shader->frame_count;
        // Example: frame 1000 with frame_count_mod 60 gives 40.
        if (pass->frame_count_mod) count %= (uint32_t)pass->frame_count_mod;
        glUniform1i(pass->frame_count, (GLint)count);
    }
    if (pass->frame_direction >= 0) glUniform1i(pass->frame_direction, 1);
    enable_attribute(&binding, pass->lut_tex_coord, binding.tex_coord_offset);
    // VertexCoord always takes the unflipped set: the positions are the same quad in every pass.
    enable_attribute(&binding, pass->vertex_coord, 0);
    bind_texture_set(&binding, pass->orig, shader->passes[0].output);
    for (int j = 0; j < shader->history_count; j++) {
        // Prev j is the frame stored j + 1 presents ago. Slots that are still empty, as in the
        // first frames after loading, are not bound.
        const GlTexture &frame = shader->history[(shader->frame_count - 1 - j) % kGlslHistorySlots];
        if (frame.id && frame.width && frame.height)
            bind_texture_set(&binding, pass->prev[j], frame);
    }
    for (int k = 0; k < shader->lut_count; k++)
        bind_sampler(&binding, pass->lut[k], shader->luts[k].texture);
    // PassK is the output of entry K, and PassPrevK is the output K entries before this one.
    // Example: in entry 3, Pass1 is entry 1 and PassPrev1 is entry 2; the K = 0 sets are not bound
    // here.
    for (int k = 1; k < i; k++) {
        bind_texture_set(&binding, pass->pass[k], shader->passes[k].output);
        bind_texture_set(&binding, pass->pass_prev[k], shader->passes[i - k].output);
    }
    for (int k = 0; k < shader->parameter_count; k++) {
        const GlslParam &param = shader->parameters[k];
        if (param.uniform[i - 1] >= 0) glUniform1f(param.uniform[i - 1], param.value);
    }

    // Four vertices as a triangle strip draw the whole quad.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Disabling them keeps the next pass's program from reading arrays it did not set up.
    for (int k = 0; k < binding.enabled_count; k++)
        glDisableVertexAttribArray((GLuint)binding.enabled[k]);
    if (!last && pass->srgb_framebuffer) glDisable(GL_FRAMEBUFFER_SRGB);
    // The next pass binds its output and input textures on the active unit, so unit 0 is made
    // active again.
    glActiveTexture(GL_TEXTURE0);
}

} // namespace

// ---- Operations ---------------------------------------------------------------

bool GlslShader_ReadShaderFile(GlslShader *preset, const char *path, ByteArray *buffer) {
    // Depth 0: the top file, with no includes above it.
    return read_shader_file(preset, path, buffer, 0);
}

bool GlslPass_Compile(GlslPass *pass, GlslStage stage, const char *source, size_t length) {
    const char *version = kDefaultVersion;
    size_t version_length = strlen(kDefaultVersion);
    const char *body = source;
    size_t body_length = length;
    // GLSL needs #version before anything else, so a leading version line is split off and sent
    // first. Example: "#version 130\n..." gives a 13-byte version string and the rest as body;
    // with no newline, the whole text is the version and the body is empty.
    if (length >= 8 && strncmp(source, "#version", 8) == 0) {
        const char *newline = (const char *)memchr(source, '\n', length);
        version = source;
        version_length = newline ? (size_t)(newline - source) + 1 : length;
        body = source + version_length;
        body_length = length - version_length;
    }
    const char *prefix = stage == kGlslVertex ? kVertexPrefix : kFragmentPrefix;
    const GLchar *strings[3] = {version, prefix, body};
    // Explicit lengths mean none of the three strings needs a terminating NUL.
    const GLint lengths[3] = {(GLint)version_length, (GLint)strlen(prefix), (GLint)body_length};
    GLuint shader = glCreateShader(stage == kGlslVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    glShaderSource(shader, 3, strings, lengths);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    char log[kLogBytes] = "";
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    const char *stage_name = stage == kGlslVertex ? "vertex" : "fragment";
    if (!compiled || log[0])
        fprintf(stderr, "%s compiling %s shader in file '%s':\n%s\n", compiled ? "While" : "Error",
                stage_name, pass->path, log);
    // Only a compiled stage is attached. Deleting the shader object here frees it once the program
    // that holds it is deleted.
    if (compiled) glAttachShader(pass->program, shader);
    glDeleteShader(shader);
    return compiled;
}

GlslShader *GlslShader_CreateFromFile(const char *path) {
    char resolved[1024];
    resolve_preset_path(path, resolved, sizeof(resolved));
    GlslShader *shader = (GlslShader *)calloc(1, sizeof(GlslShader));
    if (!shader) Die("memory allocation failed");
    // A failed load destroys the partly built record, which GlslShader_Destroy handles field by
    // field.
    if (!load_preset(shader, resolved)) {
        GlslShader_Destroy(shader);
        return nullptr;
    }
    return shader;
}

void GlslShader_Render(GlslShader *preset, GlTexture *input, int x, int y, int width, int height) {
    // Entry 0 stands for the input, so the first pass samples it and every pass's Orig sees it.
    preset->passes[0].output = *input;
    GLint target = 0, vertex_array = 0;
    // The caller's framebuffer and vertex array bindings are saved so they can be restored after
    // the passes.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
    glBindVertexArray(preset->vao);
    glBindBuffer(GL_ARRAY_BUFFER, preset->vbo);
    for (int i = 1; i <= preset->pass_count; i++)
        render_pass(preset, i, target, x, y, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)target);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray((GLuint)vertex_array);

    // This frame's input goes into slot frame_count mod kGlslHistorySlots. The caller gets back,
    // through *input, the texture stored history_count frames ago, and that slot is cleared.
    // Example with history_count 1 at frame 5: slot 5 takes the input, and the caller gets slot
    // 4's texture, the Prev used in this frame.
    if (preset->history_count > 0) {
        uint32_t frame = preset->frame_count;
        preset->history[frame % kGlslHistorySlots] = *input;
        uint32_t recycled = (frame - (uint32_t)preset->history_count) % kGlslHistorySlots;
        *input = preset->history[recycled];
        preset->history[recycled] = GlTexture{0, 0, 0};
    }
    // Counts every render, with or without history; it wraps at 2^32.
    preset->frame_count++;
}

void GlslShader_Destroy(GlslShader *preset) {
    if (!preset) return;
    // Entry 0 is skipped: it only mirrors the caller's input texture.
    for (int i = 1; i <= preset->pass_count && preset->passes; i++) {
        GlslPass *pass = &preset->passes[i];
        if (pass->program) glDeleteProgram(pass->program);
        if (pass->framebuffer) glDeleteFramebuffers(1, &pass->framebuffer);
        if (pass->output.id) glDeleteTextures(1, &pass->output.id);
        free(pass->path);
    }
    free(preset->passes);
    for (int i = 0; i < preset->lut_count; i++) {
        GlslLut *lut = &preset->luts[i];
        if (lut->texture) glDeleteTextures(1, &lut->texture);
        free(lut->name);
        free(lut->path);
    }
    for (int i = 0; i < preset->parameter_count; i++) free(preset->parameters[i].name);
    free(preset->parameters);
    // The history slots hold textures that came in through GlslShader_Render's input, and they are
    // deleted here with the rest.
    for (GlTexture &texture : preset->history)
        if (texture.id) glDeleteTextures(1, &texture.id);
    if (preset->vbo) glDeleteBuffers(1, &preset->vbo);
    if (preset->vao) glDeleteVertexArrays(1, &preset->vao);
    free(preset);
}
