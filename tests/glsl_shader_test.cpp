// GLSL shader presets on Mesa's software OpenGL under Xvfb: the preset and
// shader readers' cases (messages, key matching, parameters, includes) as a
// table loaded by the shader probe, pictures rendered through real presets
// and read back, the OpenGL backend presenting a preset in a window, and
// corvath-demo playing with good and broken presets.
#include "support/child_process.h"
#include "support/host_files.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The build folder, fixed when the test is compiled; the probe, the demo program and its ROM are
// read from here.
const std::string kBuild = CORVATH_BINARY_DIR;

// The vertex stage every test shader shares, and a fragment stage made of
// `declarations` and the body of main(); `tex` is the pass's texture
// coordinate and `Texture` its input.
std::string shader_source(const std::string &declarations, const std::string &body) {
    // Both stages are in one text: the loader compiles it once with VERTEX defined and once with
    // FRAGMENT defined, so the `#if` picks the stage. The vertex stage hands TexCoord.xy on as
    // `tex`, and every fragment body below samples through `tex`.
    return "#version 330\n"
           "#if defined(VERTEX)\n"
           "in vec4 VertexCoord;\n"
           "in vec4 TexCoord;\n"
           "out vec2 tex;\n"
           "uniform mat4 MVPMatrix;\n"
           "void main() { gl_Position = MVPMatrix * VertexCoord; tex = TexCoord.xy; }\n"
           "#elif defined(FRAGMENT)\n"
           "in vec2 tex;\n"
           "out vec4 FragColor;\n"
           "uniform sampler2D Texture;\n" +
           declarations + "\nvoid main() { " + body + " }\n#endif\n";
}

// A one-pass shader that writes its input texel unchanged; most presets here use it to show a
// picture as it is.
const std::string kCopyShader = shader_source("", "FragColor = texture(Texture, tex);");

void write_file(const std::string &path, const std::string &text) {
    // Creates the parent folders first, because the cases write nested paths such as
    // work/c3/p.glslp and lib/body.inc.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_text_file(path, text);
}

// Runs the shader probe (`probe`, the built one by default) on `script` in
// the folder `cwd`; everything it and the loader report is in `err`.
ChildRun run_probe(const std::string &cwd, const std::string &script,
                   const std::string &probe = kBuild + "/tests/corvath_glsl_probe") {
    // The script's path is relative and the probe runs in `cwd`, so it and the loaded files must
    // sit in that folder.
    write_text_file(cwd + "/script.txt", script);
    std::vector<std::string> argv = xvfb_run_argv(probe);
    argv.push_back("script.txt");
    return run_child(argv, xvfb_child_options(cwd));
}

// The lines "KIND X Y RRGGBB" the probe printed, in order.
std::vector<uint32_t> colours(const std::string &err, const std::string &kind) {
    // Each colour is the last space-separated field of a line, read as hex; for "pixel 3 4 10A020"
    // that is 0x10A020.
    std::vector<uint32_t> found;
    size_t at = 0;
    const std::string prefix = kind + " ";
    while ((at = err.find(prefix, at)) != std::string::npos) {
        // Only matches at the start of a line, so the prefix found inside a longer line or message
        // is skipped.
        if (at == 0 || err[at - 1] == '\n') {
            size_t end = err.find('\n', at);
            // When the last line has no newline, `end` is npos and substr takes the rest of the
            // text.
            std::string line = err.substr(at, end - at);
            found.push_back(
                (uint32_t)strtoul(line.substr(line.rfind(' ') + 1).c_str(), nullptr, 16));
        }
        // Stepping past the prefix either way keeps the search from finding the same place again.
        at += prefix.size();
    }
    return found;
}

// What the probe printed from "@ load PATH" up to the next load.
std::string load_section(const std::string &err, const std::string &path) {
    // The "\n" after the path keeps "c1/p.glslp" from matching the section of "c10/p.glslp". A
    // missing section gives "", which the callers assert against.
    size_t start = err.find("@ load " + path + "\n");
    if (start == std::string::npos) return "";
    // Searching from start + 1 skips this section's own header, so the section ends at the
    // following load or at the end of the output.
    size_t end = err.find("@ load ", start + 1);
    return err.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Checks `width` x `height` colours of `got` from `first` on (as "pixels"
// prints them, row by row from the bottom) against want(x, y).
void expect_block(const std::vector<uint32_t> &got, size_t first, int width, int height,
                  const std::function<uint32_t(int, int)> &want) {
    // An ASSERT here only leaves this helper, but it still fails the test and stops the comparison
    // before reading past the vector.
    ASSERT_GE(got.size(), first + (size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            ASSERT_EQ(got[first + (size_t)y * width + x], want(x, y))
                << std::hex << "at " << x << "," << y;
}

// A frame pattern whose channels each depend on the position: red x*16, green y*32, blue (x+y)*8,
// each kept to 8 bits. For example, ramp(1, 3) is 0x106020.
uint32_t ramp(int x, int y) {
    return (uint32_t)(x * 16 & 0xFF) << 16 | (uint32_t)(y * 32 & 0xFF) << 8 |
           (uint32_t)((x + y) * 8 & 0xFF);
}

// ---- Reading presets and shaders ---------------------------------------------

struct PresetCase {
    const char *name;
    // Each case is written to the folder c<index>, where index is its place in the table.
    std::map<std::string, std::string> files; // below the case's folder; "p.glslp" is loaded
    bool loads;
    // Checked with find, so a part of a line is enough to match.
    std::vector<std::string> expected; // lines or parts of lines of its section
    // Text that must not appear in the case's section, such as a key the loader should accept
    // without an "Unknown key" line.
    std::vector<std::string> absent;
};

// File inc<depth> includes only inc<depth+1>, so a chain starting at inc0 nests one level per
// file.
std::string include_chain(int depth) {
    return "#include \"inc" + std::to_string(depth + 1) + ".glsl\"\n";
}

TEST(GlslShader, ReadsPresetsAndShadersAsTheFormatSays) {
    // Early and Low are declared here but not named in the preset's parameters line, so they keep
    // the shader's values: Early its default 0.75, and Low its default -5 clamped to its minimum
    // -1.
    const std::string params_shader = "#pragma parameter Alpha \"Alpha level\" 0.25 0.0 1.0 0.05\n"
                                      "#pragma parameter Beta \"Beta\" 1.0 0.0 2.0 0.1\n"
                                      "#pragma parameter Early \"Early\" 0.75 0.0 1.0 0.01\n"
                                      "#pragma parameter Low \"Low\" -5.0 -1.0 1.0 0.5\n" +
                                      kCopyShader;
    std::map<std::string, std::string> deep = {{"p.glslp", "shaders = 1\nshader0 = inc0.glsl\n"}};
    // inc0 to inc19 each include the next one: twenty nested includes before the real shader in
    // inc20, which is deeper than the loader accepts.
    for (int i = 0; i < 20; i++) deep["inc" + std::to_string(i) + ".glsl"] = include_chain(i);
    deep["inc20.glsl"] = kCopyShader;

    // The expected messages name folders by position (c2, c3, c4, c9, c12), so adding a case
    // anywhere but the end means renumbering those strings. In "per-pass keys" the printed pass
    // numbers start at 1, so "pass 1" is index 0. scale_x01 reaches index 1, and case does not
    // matter in values (ABSOLUTE, REPEAT). In "parameters", Early set before the parameters line
    // is unknown, Beta = 3 is clamped to its maximum 2, and Gamma, which no shader declares, gets
    // 0 with a range of 0 to 0. In "lookup texture keys" only the first ten names are kept (j yes,
    // k no), and a second textures line is an unknown key.
    const std::vector<PresetCase> cases = {
        {"no passes",
         {{"p.glslp", "shaders = 0\nshader0 = pass.glsl\n"}, {"pass.glsl", kCopyShader}},
         false,
         {"Unable to read file 'c0/p.glslp'\n"},
         {"Expecting"}},
        {"too many passes", {{"p.glslp", "shaders = 21\n"}}, false, {"Unable to read file"}, {}},
        {"shaders not first",
         {{"p.glslp", "# a comment\n\nscale0 = 2\nshaders = 1\nshader0 = pass.glsl\n"},
          {"pass.glsl", kCopyShader}},
         false,
         {"c2/p.glslp:3: Expecting 'shaders'\n", "Unable to read file 'c2/p.glslp'\n"},
         {}},
        {"per-pass keys",
         {{"p.glslp", "shaders = 2\n"
                      "shader0 = pass.glsl\n"
                      "shader1 = pass.glsl\n"
                      "scale_type1 = viewport\n"
                      "scale_type2 = source\n"
                      "scale_type_x0 = ABSOLUTE\n"
                      "scale_y0 = 0.5\n"
                      "scale_x01 = 3\n"
                      "scale0x = 1\n"
                      "scale99999999999999999999 = 1\n"
                      "wrap_mode0 = clamp\n"
                      "wrap_mode1 = REPEAT\n"
                      "filter_linear0 = yes\n"
                      "filter_linear1 = off\n"
                      "frame_count_mod1 = 4\n"
                      "float_framebuffer0 = true\n"
                      "srgb_framebuffer1 = on\n"
                      "mipmap_input1 = 1\n"
                      "alias0 = first\n"
                      "just words\n"},
          {"pass.glsl", kCopyShader}},
         true,
         {"c3/p.glslp:5: Unknown key 'scale_type2'\n", "c3/p.glslp:9: Unknown key 'scale0x'\n",
          "c3/p.glslp:10: Unknown key 'scale99999999999999999999'\n",
          "c3/p.glslp:20: Expecting key=value\n", "loaded passes=2 luts=0 params=0 history=0\n",
          "pass 1 path=pass.glsl type=3,0 scale=1,0.5 filter=linear wrap=clamp_to_edge mod=0 "
          "float=1 srgb=0 mipmap=0\n",
          "pass 2 path=pass.glsl type=2,2 scale=3,1 filter=nearest wrap=repeat mod=4 float=0 "
          "srgb=1 mipmap=1\n"},
         {"alias0"}},
        {"parameters",
         {{"p.glslp", "shaders = 1\n"
                      "shader0 = params.glsl\n"
                      "Early = 0.1\n"
                      "parameters = \"Alpha;Beta; Gamma;Early\"\n"
                      "Alpha = 0.5\n"
                      "Beta = 3\n"
                      "Gamma = 7\n"
                      "Delta = 1\n"},
          {"params.glsl", params_shader}},
         true,
         {"c4/p.glslp:3: Unknown key 'Early'\n", "c4/p.glslp:8: Unknown key 'Delta'\n", "params=5",
          "param Alpha value=0.5 min=0 max=1 preset=1\n",
          "param Beta value=2 min=0 max=2 preset=1\n", "param Gamma value=0 min=0 max=0 preset=1\n",
          "param Early value=0.75 min=0 max=1 preset=0\n",
          "param Low value=-1 min=-1 max=1 preset=0\n"},
         {}},
        {"self include",
         {{"p.glslp", "shaders = 1\nshader0 = self.glsl\n"},
          {"self.glsl", "#include \"self.glsl\"\n" + kCopyShader}},
         false,
         {"c5/self.glsl: #include nested too deeply\n",
          "Couldn't read shader in file 'self.glsl'\n"},
         {}},
        {"include chain of 20", deep, false, {"#include nested too deeply\n", "failed\n"}, {}},
        {"includes relative to the including file",
         {{"p.glslp", "shaders = 1\nshader0 = top.glsl\n"},
          {"top.glsl", "#include \"lib/middle.inc\"\n"},
          {"lib/middle.inc", "#include body.inc\n"},
          {"lib/body.inc", kCopyShader}},
         true,
         {"loaded passes=1"},
         {}},
        {"missing shader key",
         {{"p.glslp", "shaders = 2\nshader0 = pass.glsl\n"}, {"pass.glsl", kCopyShader}},
         false,
         {"shader1 attribute missing\n"},
         {}},
        {"missing shader file",
         {{"p.glslp", "shaders = 1\nshader0 = nope.glsl\n"}},
         false,
         {"Unable to read file 'c9/nope.glsl'\n", "Couldn't read shader in file 'nope.glsl'\n"},
         {}},
        {"fragment stage that does not compile",
         {{"p.glslp", "shaders = 1\nshader0 = bad.glsl\n"},
          {"bad.glsl", shader_source("", "FragColor = not_declared;")}},
         false,
         {"Error compiling fragment shader in file 'bad.glsl':\n"},
         {"vertex shader"}},
        {"stages that do not link",
         {{"p.glslp", "shaders = 1\nshader0 = unlinked.glsl\n"},
          // A vertex stage without main().
          {"unlinked.glsl", "#version 330\n#ifdef VERTEX\nin vec4 VertexCoord;\n#else\n"
                            "out vec4 FragColor;\nvoid main() { FragColor = vec4(1.0); }\n"
                            "#endif\n"}},
         false,
         {"Error linking shader in file 'unlinked.glsl':\n"},
         {}},
        {"lookup texture keys",
         {{"p.glslp", "shaders = 1\n"
                      "shader0 = pass.glsl\n"
                      "textures = a;b;c;d;e;f;g;h;i;j;k;l\n"
                      "textures = m\n"
                      "a_wrap_mode = clamp\n"
                      "b_linear = true\n"
                      "b_mipmap = yes\n"
                      "c = c.png\n"},
          {"pass.glsl", kCopyShader}},
         true,
         {"c12/p.glslp:4: Unknown key 'textures'\n", "Unable to read PNG 'c12/c.png'\n", "luts=10",
          "lut a path=- filter=nearest wrap=clamp_to_edge mipmap=0\n",
          "lut b path=- filter=linear wrap=clamp_to_border mipmap=1\n",
          "lut c path=c.png filter=nearest wrap=clamp_to_border mipmap=0\n", "lut j "},
         {"lut k "}},
        {"quoted path",
         {{"p.glslp", "shaders = \"1\"\nshader0 = \"my pass.glsl\" # the one pass\n"},
          {"my pass.glsl", kCopyShader}},
         true,
         {"pass 1 path=my pass.glsl "},
         {}},
    };

    // All cases go into one script, so a single probe run loads every preset in order and each
    // case is judged by its own "@ load" section.
    TempDir dir;
    std::string script;
    for (size_t i = 0; i < cases.size(); i++) {
        std::string folder = "c" + std::to_string(i);
        for (const auto &[name, text] : cases[i].files)
            write_file(dir.file("work/" + folder + "/" + name), text);
        script += "load " + folder + "/p.glslp\n";
    }
    // A file that cannot be read, and a single shader file as a preset.
    write_file(dir.file("work/single/one.glsl"), kCopyShader);
    script += "load c99/none.glslp\nload single/one.glsl\n";
    // "assets/shaders/" is looked for beside the executable first, then in
    // the working folder.
    write_file(dir.file("bin/assets/shaders/beside.glsl"), kCopyShader);
    write_file(dir.file("work/assets/shaders/beside.glsl"), "not a shader");
    write_file(dir.file("work/assets/shaders/here.glsl"), kCopyShader);
    script += "load assets/shaders/beside.glsl\nload assets/shaders/here.glsl\n";
    // The probe is copied into bin/ so that "beside the executable" means the temporary bin
    // folder; the copy needs its execute bits set by the chmod below.
    std::filesystem::copy_file(kBuild + "/tests/corvath_glsl_probe", dir.file("bin/probe"));
    chmod(dir.file("bin/probe").c_str(), 0755);

    // Runs in work/, so the cases' relative paths and the working-folder assets resolve there.
    ChildRun run = run_probe(dir.file("work"), script, dir.file("bin/probe"));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (size_t i = 0; i < cases.size(); i++) {
        const PresetCase &c = cases[i];
        std::string section = load_section(run.err, "c" + std::to_string(i) + "/p.glslp");
        ASSERT_FALSE(section.empty()) << c.name << "\n" << run.err;
        // A section containing a "loaded" line is how a successful load shows; failing cases must
        // not print one.
        EXPECT_EQ(section.find("\nloaded ") != std::string::npos, c.loads) << c.name << section;
        for (const std::string &want : c.expected)
            EXPECT_NE(section.find(want), std::string::npos) << c.name << ": " << want << section;
        for (const std::string &unwanted : c.absent)
            EXPECT_EQ(section.find(unwanted), std::string::npos)
                << c.name << ": " << unwanted << section;
    }
    EXPECT_NE(load_section(run.err, "c99/none.glslp").find("Unable to read file 'c99/none.glslp'"),
              std::string::npos)
        << run.err;
    std::string single = load_section(run.err, "single/one.glsl");
    // The defaults a bare shader file gets: scale type 0 (unset), scale 1 by 1, no filter chosen
    // and clamp_to_border wrapping.
    EXPECT_NE(single.find("pass 1 path=single/one.glsl type=0,0 scale=1,1 filter=unset "
                          "wrap=clamp_to_border"),
              std::string::npos)
        << single;
    EXPECT_NE(load_section(run.err, "assets/shaders/beside.glsl").find("loaded passes=1"),
              std::string::npos)
        << run.err;
    EXPECT_NE(load_section(run.err, "assets/shaders/here.glsl").find("loaded passes=1"),
              std::string::npos)
        << run.err;
}

// ---- Rendering ------------------------------------------------------------------

TEST(GlslShader, SingleShaderFileReproducesTheFrameInTheRectangle) {
    // Read-back coordinates count rows from the bottom of the target, as the "pixels" command
    // prints them.
    TempDir dir;
    write_file(dir.file("copy.glsl"), kCopyShader);
    // A 16 x 8 frame at (5, 7) of a 40 x 30 target with nearest filtering,
    // then at twice its size from (0, 0) with each filter.
    std::string script = "target 40 30\nload copy.glsl\nframe 16 8 ramp\nrender 5 7 16 8\n"
                         "pixels 0 0 40 30\n";
    // Row 8 of the target shows frame rows 3 and 4 (red depends on x alone).
    script += "render 0 0 32 16\npixels 1 8 2 1\n";
    // "filter 1" switches to linear filtering, and the same scaled render and read-back are
    // repeated.
    script += "filter 1\nrender 0 0 32 16\npixels 1 8 2 1\n";
    ChildRun run = run_probe(dir.path(), script);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<uint32_t> got = colours(run.err, "pixel");
    // 40 * 30 pixels from the full read-back, then 2 pixels from each scaled render.
    ASSERT_EQ(got.size(), 40u * 30u + 4u) << run.err;
    // The frame's first row at the top of the rectangle, black around it.
    expect_block(got, 0, 40, 30, [](int x, int y) {
        // The rectangle covers target rows 7 to 14; frame row 0 is at the top, so frame row r
        // lands on target row 14 - r. For example, target (5, 14) is ramp(0, 0).
        bool inside = x >= 5 && x < 21 && y >= 7 && y < 15;
        return inside ? ramp(x - 5, 14 - y) : 0;
    });
    // Nearest: frame pixels 0 and 1 of row 3; linear: a quarter and three
    // quarters of the way from one to the other (red 0 and 16).
    const uint32_t *scaled = &got[40 * 30];
    EXPECT_EQ(scaled[0], ramp(0, 3));
    EXPECT_EQ(scaled[1], ramp(1, 3));
    // Linear red: 0.75 lies a quarter of the way from texel 0 (red 0) to texel 1 (red 16), giving
    // 4. Likewise 1.25 gives 12.
    EXPECT_NEAR((int)(scaled[2] >> 16), 4, 1) << std::hex << scaled[2];
    EXPECT_NEAR((int)(scaled[3] >> 16), 12, 1) << std::hex << scaled[3];
}

TEST(GlslShader, TwoPassPresetInvertsAtHalfScaleAndCopiesIntoTheRectangle) {
    TempDir dir;
    // Pass 0 renders at half the source size (8 x 4); pass 1 has no scale keys, so it renders into
    // the 16 x 8 rectangle.
    write_file(dir.file("p.glslp"), "shaders = 2\n"
                                    "shader0 = invert.glsl\n"
                                    "scale_type0 = source\n"
                                    "scale0 = 0.5\n"
                                    "shader1 = copy.glsl\n");
    write_file(dir.file("invert.glsl"),
               shader_source("", "FragColor = vec4(1.0 - texture(Texture, tex).rgb, 1.0);"));
    // The copy shows magenta unless its input is the half-size picture and
    // its output the rectangle.
    write_file(dir.file("copy.glsl"),
               shader_source("uniform vec2 InputSize; uniform vec2 OutputSize;",
                             "FragColor = InputSize == vec2(8.0, 4.0) && OutputSize == vec2(16.0, "
                             "8.0) ? texture(Texture, tex) : vec4(1.0, 0.0, 1.0, 1.0);"));
    // Blocks of 2 x 2 pixels: whichever pixel of a block the half-size pass
    // samples, it sees the block's colour.
    std::string script = "target 24 12\nload p.glslp\nframe 16 8 blocks\nrender 3 2 16 8\n"
                         "pixels 3 2 16 8\npixels 2 5 1 1\npixels 19 5 1 1\n";
    ChildRun run = run_probe(dir.path(), script);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<uint32_t> got = colours(run.err, "pixel");
    ASSERT_EQ(got.size(), 16u * 8u + 2u) << run.err;
    // After inversion, target pixel (x, y) shows the complement of its 2 x 2 block, whose colour
    // equals ramp at the block's odd corner in frame rows counted from the top. For example, (0,
    // 7) is ~ramp(1, 1).
    expect_block(got, 0, 16, 8, [](int x, int y) { return ~ramp(x | 1, (7 - y) | 1) & 0xFFFFFF; });
    // Pixels (2, 5) and (19, 5) lie just left and right of the rectangle at x 3..18, and must stay
    // black.
    EXPECT_EQ(got[128], 0u);
    EXPECT_EQ(got[129], 0u);
}

TEST(GlslShader, FrameCountWrapsAtTheModulusAndParametersReachTheShader) {
    TempDir dir;
    // The preset sets Level to 0.25, overriding the shader's default of 0.5.
    write_file(dir.file("p.glslp"), "shaders = 1\n"
                                    "shader0 = count.glsl\n"
                                    "frame_count_mod0 = 3\n"
                                    "parameters = Level\n"
                                    "Level = 0.25\n");
    write_file(dir.file("count.glsl"),
               "#pragma parameter Level \"Level\" 0.5 0.0 1.0 0.05\n" +
                   shader_source("uniform int FrameCount; uniform float Level;",
                                 "FragColor = vec4(float(FrameCount) / 255.0, Level, 0.0, 1.0);"));
    std::string script = "target 4 4\nload p.glslp\nframe 4 4 000000\n";
    for (int i = 0; i < 7; i++) script += "render 0 0 4 4\npixels 1 1 1 1\n";
    ChildRun run = run_probe(dir.path(), script);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<uint32_t> got = colours(run.err, "pixel");
    ASSERT_EQ(got.size(), 7u) << run.err;
    for (int i = 0; i < 7; i++) {
        // Red carries FrameCount / 255, so its byte steps through 0, 1, 2 and back to 0 every
        // three renders.
        EXPECT_EQ(got[i] >> 16, (uint32_t)(i % 3)) << "render " << i;
        // Green is Level 0.25, which is 63.75 out of 255 and reads back as 64.
        EXPECT_EQ(got[i] >> 8 & 0xFF, 64u) << "render " << i;
    }
}

TEST(GlslShader, HistoryKeepsSevenPreviousFrames) {
    TempDir dir;
    // Pass 0 asks for Prev6Texture and pass 1 for PrevTexture, so the loader must keep seven
    // previous frames.
    write_file(dir.file("p.glslp"), "shaders = 2\nshader0 = prev6.glsl\nshader1 = prev.glsl\n");
    write_file(dir.file("prev6.glsl"),
               shader_source("uniform sampler2D Prev6Texture;",
                             "FragColor = vec4(texture(Prev6Texture, tex).r, texture(Texture, "
                             "tex).r, 0.0, 1.0);"));
    write_file(dir.file("prev.glsl"),
               shader_source("uniform sampler2D PrevTexture;",
                             "vec4 c = texture(Texture, tex); FragColor = vec4(c.r, "
                             "texture(PrevTexture, tex).r, c.g, 1.0);"));
    std::string script = "target 4 4\nload p.glslp\n";
    char line[64];
    for (int n = 0; n < 10; n++) {
        // Frame n is a single red level of 20 + 20 * n: 20, 40, up to 200 for n = 9.
        snprintf(line, sizeof(line), "frame 4 4 %06x\n", (20 + 20 * n) << 16);
        script += line + std::string("render 0 0 4 4\npixels 2 2 1 1\n");
    }
    ChildRun run = run_probe(dir.path(), script);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("history=7\n"), std::string::npos) << run.err;
    // The caller's record comes back as a recycled texture: empty while the
    // ring fills, then the frame seven renders back.
    size_t first_input = run.err.find("input ");
    ASSERT_NE(first_input, std::string::npos);
    EXPECT_EQ(run.err.compare(first_input, 10, "input 0 0\n"), 0) << run.err;
    std::vector<uint32_t> got = colours(run.err, "pixel");
    ASSERT_EQ(got.size(), 10u) << run.err;
    // Only renders 7 to 9 have all seven previous frames filled. For n = 7 that gives red 20,
    // green 140, blue 160: 0x148CA0.
    for (int n = 7; n < 10; n++) {
        uint32_t want = (uint32_t)(20 + 20 * (n - 7)) << 16 | (uint32_t)(20 + 20 * (n - 1)) << 8 |
                        (uint32_t)(20 + 20 * n);
        EXPECT_EQ(got[n], want) << std::hex << "render " << n << ": " << got[n];
    }
}

void write_png(const std::string &path, int width, int height, int channels,
               const std::vector<uint8_t> &data) {
    // The row stride is width * channels, with no padding between rows.
    ASSERT_TRUE(
        stbi_write_png(path.c_str(), width, height, channels, data.data(), width * channels))
        << path;
}

TEST(GlslShader, LookupTexturesOfOneAndThreeChannelsSampleTheirColours) {
    TempDir dir;
    // Grey 2 x 2, and RGB 5 x 2: rows of 15 bytes.
    write_png(dir.file("grey.png"), 2, 2, 1, {50, 100, 150, 200});
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 10; i++) {
        // Texel i of the RGB texture is (10 + 20i, 200 - 15i, 7i), five texels to a row.
        rgb.push_back((uint8_t)(10 + i * 20));
        rgb.push_back((uint8_t)(200 - i * 15));
        rgb.push_back((uint8_t)(i * 7));
    }
    write_png(dir.file("rgb.png"), 5, 2, 3, rgb);
    // "missing" names a PNG that does not exist: the load reports it, yet still counts three
    // lookup textures.
    write_file(dir.file("p.glslp"), "shaders = 1\n"
                                    "shader0 = lut.glsl\n"
                                    "textures = \"grey; rgb; missing\"\n"
                                    "grey = grey.png\n"
                                    "rgb = rgb.png\n"
                                    "rgb_wrap_mode = clamp\n"
                                    "missing = nothing.png\n");
    // Columns 0-1 the grey texels, 2-6 the RGB ones, column 7 the RGB
    // texture sampled past its right edge.
    write_file(
        dir.file("lut.glsl"),
        shader_source("uniform sampler2D grey; uniform sampler2D rgb;",
                      "ivec2 p = ivec2(gl_FragCoord.xy);"
                      "if (p.x < 2) FragColor = texelFetch(grey, p, 0);"
                      "else if (p.x < 7) FragColor = texelFetch(rgb, ivec2(p.x - 2, p.y), 0);"
                      "else FragColor = texture(rgb, vec2(1.75, 0.25));"));
    std::string script =
        "target 8 2\nload p.glslp\nframe 4 4 000000\nrender 0 0 8 2\npixels 0 0 8 2\n";
    ChildRun run = run_probe(dir.path(), script);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("Unable to read PNG 'nothing.png'\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("loaded passes=1 luts=3"), std::string::npos) << run.err;
    std::vector<uint32_t> got = colours(run.err, "pixel");
    ASSERT_EQ(got.size(), 16u) << run.err;
    expect_block(got, 0, 8, 2, [&](int x, int y) {
        // A one-channel texture is expected to read back with the same grey in red, green and
        // blue. For example, (1, 1) is texel 3, grey 200, giving 0xC8C8C8.
        if (x < 2) return (uint32_t)(50 + 50 * (y * 2 + x)) * 0x010101u;
        // Past the edge the clamped wrap gives the last texel of row 0.
        int texel = x < 7 ? y * 5 + (x - 2) : 4;
        return (uint32_t)rgb[texel * 3] << 16 | (uint32_t)rgb[texel * 3 + 1] << 8 |
               rgb[texel * 3 + 2];
    });
}

// ---- The backend and the program ------------------------------------------------

TEST(GlslShader, BackendPresentsAPresetWithHistoryAndLookupTexture) {
    TempDir dir;
    // A one-texel tint whose blue, 230, comes out as the blue of every presented pixel.
    write_png(dir.file("tint.png"), 1, 1, 3, {10, 20, 230});
    write_file(dir.file("p.glslp"), "shaders = 2\n"
                                    "shader0 = mix.glsl\n"
                                    "shader1 = copy.glsl\n"
                                    "filter_linear1 = false\n"
                                    "textures = tint\n"
                                    "tint = tint.png\n");
    write_file(dir.file("mix.glsl"),
               shader_source("uniform sampler2D PrevTexture; uniform sampler2D tint;",
                             "FragColor = vec4(texture(Texture, tex).r, texture(PrevTexture, "
                             "tex).r, texture(tint, vec2(0.5)).b, 1.0);"));
    write_file(dir.file("copy.glsl"), kCopyShader);
    write_file(dir.file("broken.glsl"), "this is not a shader\n");
    std::string script = "window 64 48\nshader p.glslp\n";
    for (int n = 0; n < 4; n++) {
        char line[64];
        // Four presented frames of red 40, 80, 120 and 160.
        snprintf(line, sizeof(line), "present 32 28 %06x\n", (40 + 40 * n) << 16);
        script += line;
    }
    // Reads the window's opposite corners after the last present.
    script += "screen 0 0\nscreen 63 47\n";
    // A broken shader leaves the pass-through program.
    script += "shader broken.glsl\npresent 32 28 123456\nscreen 32 24\n";
    ChildRun run = run_probe(dir.path(), script);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<uint32_t> got = colours(run.err, "screen");
    ASSERT_EQ(got.size(), 3u) << run.err;
    // Red 160 (0xA0) from the current frame, green 120 (0x78) from the previous frame's red
    // through PrevTexture, and blue 230 (0xE6) from the tint.
    EXPECT_EQ(got[0], 0xA078E6u) << std::hex << got[0];
    EXPECT_EQ(got[1], 0xA078E6u) << std::hex << got[1];
    EXPECT_NE(run.err.find("Error compiling vertex shader in file 'broken.glsl':"),
              std::string::npos)
        << run.err;
    // The pass-through left after the broken shader shows the presented colour unchanged.
    EXPECT_EQ(got[2], 0x123456u) << std::hex << got[2];
}

// Presets that fail to load are named and skipped, and the game plays: one
// that does not compile or parse, a FIFO (under assets/shaders, looked for
// beside the program: never waited on) and one too large for the memory the
// program may use (a sparse 4 GiB file under a 3 GiB address space), which
// is left as it is.
TEST(GlslShader, DemoReportsBrokenPresetsAndKeepsPlaying) {
    struct Case {
        const char *shader;
        const char *expected;
        // The 3 GiB limit is below the 4 GiB file size.
        bool limited; // run under a 3 GiB address space
    };
    const Case cases[] = {
        {"broken.glsl", "Error compiling vertex shader in file 'broken.glsl':", false},
        {"unordered.glslp", "unordered.glslp:1: Expecting 'shaders'", false},
        {"good.glslp", nullptr, false},
        {"assets/shaders/fifo.glslp", "assets/shaders/fifo.glslp' (not a regular file)\n", false},
        {"huge.glslp", "Unable to read file 'huge.glslp' (Cannot allocate memory)\n", true},
    };
    // 4 GiB; the truncate below extends an empty file to this size without writing data, so the
    // file stays sparse.
    const off_t huge = (off_t)4 << 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shader);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer reserves terabytes of address space for its shadow
        // memory: no program starts under an address-space limit.
        if (c.limited) continue;
#endif
        TempDir dir;
        std::filesystem::create_directories(dir.file("assets/shaders"));
        // Every case gets a fresh folder, with the FIFO and the huge file, so each preset runs
        // with the same surroundings.
        ASSERT_EQ(mkfifo(dir.file("assets/shaders/fifo.glslp").c_str(), 0644), 0);
        // The comma operator first writes an empty huge.glslp, then passes its path to truncate.
        ASSERT_EQ(truncate((write_file(dir.file("huge.glslp"), ""), dir.file("huge.glslp").c_str()),
                           huge),
                  0);
        // The program and its ROM are copied beside the config, which makes this folder the one
        // "beside the program" for assets/shaders.
        for (const char *name : {"corvath-demo", "corvath-demo.sfc"})
            write_text_file(dir.file(name), read_text_file(kBuild + "/" + name));
        // The copy is made through a text write, so it is made executable again here.
        chmod(dir.file("corvath-demo").c_str(), 0755);
        write_file(dir.file("broken.glsl"), "void main() { not glsl }\n");
        write_file(dir.file("unordered.glslp"), "shader0 = copy.glsl\nshaders = 1\n");
        write_file(dir.file("good.glslp"),
                   "shaders = 2\nshader0 = prev.glsl\nshader1 = copy.glsl\nscale1 = 2\n");
        write_file(dir.file("prev.glsl"),
                   shader_source("uniform sampler2D PrevTexture;",
                                 "FragColor = mix(texture(Texture, tex), texture(PrevTexture, "
                                 "tex), 0.5);"));
        write_file(dir.file("copy.glsl"), kCopyShader);
        write_text_file(dir.file("config.ini"), std::string("[Graphics]\nOutputMethod = OpenGL\n"
                                                            "Shader = ") +
                                                    c.shader + "\n");
        ChildOptions options = xvfb_child_options(dir.path());
        // Makes the demo stop by itself after 60 frames, which the "RUN_FRAMES reached" check
        // below relies on.
        options.set.push_back({"QUARNEL_RUN_FRAMES", "60"});
        std::vector<std::string> argv = xvfb_run_argv(dir.file("corvath-demo"));
        // prlimit with --as=3221225472 (3 GiB) goes just before the final argument from
        // xvfb_run_argv, ahead of --no-launcher.
        if (c.limited) argv.insert(argv.end() - 1, {"/usr/bin/prlimit", "--as=3221225472"});
        argv.push_back("--no-launcher");
        ChildRun run = run_child(argv, options);
        ASSERT_EQ(run.exit_code, 0) << c.shader << run.out << run.err;
        // The failed read must leave huge.glslp at its full 4 GiB size.
        EXPECT_EQ(std::filesystem::file_size(dir.file("huge.glslp")), (uintmax_t)huge);
        // Even with a failed preset the OpenGL renderer starts and all 60 frames run.
        EXPECT_NE(run.err.find("renderer initialized: opengl"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 60 frames"), std::string::npos)
            << run.err;
        if (c.expected) {
            EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.shader << run.err;
        } else {
            // For the good preset, none of the loader's failure words may appear anywhere in the
            // output.
            for (const char *word : {"Error", "Unable", "Expecting", "Unknown", "Couldn't"})
                EXPECT_EQ(run.err.find(word), std::string::npos) << c.shader << run.err;
        }
    }
}

} // namespace
