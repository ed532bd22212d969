// The package manifest reader: manifests written to disk and read back,
// either into the fields they declare or refused with the one message the
// format gives, the value parsers, and a seeded run of damaged manifests
// that must each be read or refused with one of the format's messages.
#include "mods/mod_catalog_internal.h"

#include "support/fuzz_cases.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace Quarnel;

namespace {

// Runs each manifest text through the reader and compares the outcome with what is expected.
// read_text writes the text to a temporary manifest.toml and calls read_manifest, so those cases
// also go through the file-opening path. The fuzz part instead hands bytes straight to
// read_manifest_text through manifest_fuzz_one_input. A read that succeeds must still hold format
// version 1 and a valid id, and a refusal must match is_manifest_message. The only shared state is
// the g_fuzz_accepted counter, which manifest_fuzz_one_input bumps and the damaged-manifest test
// reads after its last call.
const std::string kSha = std::string(64, 'a');

// Package keys, one target and one feature "hud": the least valid manifest.
const std::string kHead = "format_version = 1\n"
                          "id = \"demo.pack\"\n"
                          "version = \"1.0.0\"\n"
                          "name = \"Demo\"\n"
                          "[[target]]\n"
                          "game_id = \"corvath\"\n"
                          "rom_sha256 = \"" +
                          kSha +
                          "\"\n"
                          "[[feature]]\n"
                          "id = \"hud\"\n"
                          "name = \"HUD\"\n";

// Every section with most keys, read whole.
const std::string kRich = "# a package with everything\n"
                          "format_version = 1\n"
                          "id = \"demo.rich\"\n"
                          "version = \"2.1.0\"\n"
                          "name = \"Rich # not a comment\" # a comment\n"
                          "author = \"A \\\"quoted\\\" author\"\n"
                          "description = \"line\\none\\ttab\\\\\"\n"
                          "license = \"MIT\"\n"
                          "resolver = \"declarative\"\n"
                          "save_compatibility = \"anything\"\n"
                          "\n"
                          "[[target]]\n"
                          "game_id = \"corvath\"\n"
                          "rom_sha256 = \"" +
                          kSha +
                          "\"\n"
                          "[[feature]]\n"
                          "id = \"hud\"\n"
                          "name = \"HUD\"\n"
                          "description = \"Shows more\"\n"
                          "default_enabled = true\n"
                          "[[feature]]\n"
                          "id = \"music\"\n"
                          "name = \"Music\"\n"
                          "group = \"Sound\"\n"
                          "presentation_only = true\n"
                          "[[plugin]]\n"
                          "feature = \"music\"\n"
                          "id = \"music.player\"\n"
                          "[[plugin]]\n"
                          "[[plugin]]\n"
                          "feature = \"music\"\n"
                          "id = \"music.player\"\n"
                          "[[option]]\n"
                          "feature = \"hud\"\n"
                          "id = \"scale\"\n"
                          "label = \"Scale\"\n"
                          "type = \"integer\"\n"
                          "min = -3\n"
                          "max = 3\n"
                          "step = 2\n"
                          "default = 3\n"
                          "[[option]]\n"
                          "feature = \"music\"\n"
                          "id = \"track\"\n"
                          "label = \"Track\"\n"
                          "type = \"choice\"\n"
                          "default = \"b\"\n"
                          "[[option.choice]]\n"
                          "value = \"b\"\n"
                          "label = \"B\"\n"
                          "[[option]]\n"
                          "feature = \"hud\"\n"
                          "id = \"show\"\n"
                          "label = \"Show\"\n"
                          "default = true\n"
                          "[[option]]\n"
                          "feature = \"music\"\n"
                          "id = \"style\"\n"
                          "label = \"Style\"\n"
                          "type = \"choice\"\n"
                          "default = \"x\"\n"
                          "[[option.choice]]\n"
                          "value = \"x\"\n"
                          "label = \"X\"\n"
                          "[[resource]]\n"
                          "feature = \"music\"\n"
                          "id = \"pack\"\n"
                          "label = \"Pack\"\n"
                          "format = \"folder\"\n"
                          "shared_key = \"msu.pack\"\n"
                          "[[external_rom]]\n"
                          "feature = \"music\"\n"
                          "id = \"donor\"\n"
                          "label = \"Donor\"\n"
                          "format = \"n64\"\n"
                          "size = 8388608\n"
                          "required = false\n"
                          "normalized_sha1 = \"" +
                          std::string(40, 'b') +
                          "\"\n"
                          "normalized_sha256 = \"" +
                          std::string(64, 'c') +
                          "\"\n"
                          "[[resource]]\n"
                          "feature = \"hud\"\n"
                          "id = \"font\"\n"
                          "label = \"Font\"\n"
                          "[[patch]]\n"
                          "feature = \"music\"\n"
                          "id = \"fix\"\n"
                          "file = \"patches/fix.bps\"\n"
                          "target_sha256 = \"" +
                          std::string(64, 'd') +
                          "\"\n"
                          "[[variant]]\n"
                          "feature = \"music\"\n"
                          "id = \"remix\"\n"
                          "module = \"main\"\n"
                          "selector_group = \"sound\"\n"
                          "selector_order = -2\n"
                          "selector_wram = \"0x1FFFF=0xFF\"\n"
                          "boot_pokes = \"0x7E0010=1, 0x7E0011=0x22\"\n"
                          "boot_entry = 010\n"
                          "source_rom = \"donor\"\n"
                          "patch = \"fix\"\n";

// Outcome of one read: ok is read_manifest's return value, error is the message it wrote on
// refusal, and package is whatever it filled in. Tests look at package only when ok is true.
struct ReadResult {
    bool ok = false;
    std::string error;
    Package package;
};

// Gives each read a fresh TempDir, so cases never see each other's files. The path is not kept in
// the result, so the message that names a path is checked in its own test.
ReadResult read_text(const std::string &text) {
    TempDir dir;
    std::string path = dir.file("manifest.toml");
    write_text_file(path, text);
    ReadResult result;
    result.ok = read_manifest(path, result.package, &result.error);
    return result;
}

// Replaces the first occurrence of `from` in `text`.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    // A fixture that no longer contains `from` is reported here, but the text is returned
    // unchanged rather than aborting, so the case using it then also fails on its own expectation.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Lines count from 1, so the unquoted id on the second line of kHead gives field_error("id", 2).
std::string field_error(const std::string &key, int line) {
    return "invalid or unsupported manifest field '" + key + "' on line " + std::to_string(line);
}

} // namespace

TEST(ModManifest, ReadsEverySectionWithItsDefaults) {
    ReadResult r = read_text(kRich);
    ASSERT_TRUE(r.ok) << r.error;
    const Package &p = r.package;
    EXPECT_EQ(p.format_version, 1);
    // Reading the file sets neither engine_owned nor root, so both keep their defaults here.
    EXPECT_FALSE(p.engine_owned);
    EXPECT_TRUE(p.root.empty());
    EXPECT_EQ(p.id, "demo.rich");
    // The '#' inside the quotes is kept, and the comment after the closing quote is dropped from
    // the value.
    EXPECT_EQ(p.name, "Rich # not a comment");
    EXPECT_EQ(p.author, "A \"quoted\" author");
    EXPECT_EQ(p.description, "line\none\ttab\\");
    EXPECT_EQ(p.license, "MIT");
    ASSERT_EQ(p.features.size(), 2u);
    // A feature without a group key gets "General"; the second feature declares "Sound" and keeps
    // it.
    EXPECT_EQ(p.features[0].group, "General");
    EXPECT_TRUE(p.features[0].default_enabled);
    // kRich has three plugin sections: two name music.player and one between them is empty. The
    // duplicate is kept twice and the empty section adds nothing to any feature.
    EXPECT_TRUE(p.features[0].plugins.empty());
    EXPECT_EQ(p.features[1].group, "Sound");
    EXPECT_TRUE(p.features[1].presentation_only);
    EXPECT_EQ(p.features[1].plugins, (std::vector<std::string>{"music.player", "music.player"}));

    // Options stay in file order. options[2] ("show") has no type key and is read as a boolean
    // with max 1, and its default is kept as the text "true".
    ASSERT_EQ(p.options.size(), 4u);
    EXPECT_EQ(p.options[0].type, kOptionInteger);
    EXPECT_EQ(p.options[0].min, -3);
    EXPECT_EQ(p.options[0].default_value, "3");
    EXPECT_EQ(p.options[2].type, kOptionBoolean);
    EXPECT_EQ(p.options[2].default_value, "true");
    EXPECT_EQ(p.options[2].max, 1);
    // A choice section joins the option just above it, so "b" goes to options[1] ("track") and "X"
    // to options[3] ("style").
    ASSERT_EQ(p.options[1].choices.size(), 1u);
    EXPECT_EQ(p.options[1].choices[0].value, "b");
    ASSERT_EQ(p.options[3].choices.size(), 1u);
    EXPECT_EQ(p.options[3].choices[0].label, "X");

    // The external_rom section lands in resources between the two resource sections, in file
    // order. Format "folder" leaves the patterns empty, "n64" fills patterns and a description,
    // and no format gives "*" and "Owner resource". required defaults to true.
    ASSERT_EQ(p.resources.size(), 3u);
    const Resource &folder = p.resources[0];
    EXPECT_EQ(folder.file_patterns, "");
    EXPECT_EQ(folder.file_description, "");
    EXPECT_TRUE(folder.required);
    const Resource &rom = p.resources[1];
    EXPECT_EQ(rom.file_patterns, "*.z64,*.v64,*.n64");
    EXPECT_EQ(rom.file_description, "Nintendo 64 ROM");
    EXPECT_EQ(rom.size, 8388608);
    EXPECT_FALSE(rom.required);
    EXPECT_EQ(p.resources[2].file_patterns, "*");
    EXPECT_EQ(p.resources[2].file_description, "Owner resource");

    ASSERT_EQ(p.variants.size(), 1u);
    const VariantDecl &v = p.variants[0];
    // With no display name or save namespace given, both fall back to the variant id "remix".
    EXPECT_EQ(v.display_name, "remix");
    EXPECT_EQ(v.save_namespace, "remix");
    EXPECT_EQ(v.selector_order, -2);
    EXPECT_TRUE(v.has_selector_wram);
    // selector_wram "0x1FFFF=0xFF" is split at '=' into a hex address and a hex value, and
    // has_selector_wram records that it was given.
    EXPECT_EQ(v.selector_wram_address, 0x1FFFFu);
    EXPECT_EQ(v.selector_wram_value, 0xFF);
    ASSERT_EQ(v.boot_pokes.size(), 2u);
    EXPECT_EQ(v.boot_pokes[1].address, 0x7E0011u);
    EXPECT_EQ(v.boot_pokes[1].value, 0x22);
    EXPECT_EQ(v.boot_entry, 8u); // 010 is octal
    ASSERT_EQ(p.patches.size(), 1u);
    EXPECT_EQ(p.patches[0].file, "patches/fix.bps");
}

TEST(ModManifest, CrLfLineEndsReadTheSame) {
    std::string crlf;
    // A '\r' is put before every '\n', so every line of kRich ends in CRLF.
    for (char c : kRich) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ReadResult r = read_text(crlf);
    ASSERT_TRUE(r.ok) << r.error;
    // The name still equals the LF result, so the '\r' does not end up in a value. boot_entry on
    // the last line still reads 010 as octal 8.
    EXPECT_EQ(r.package.name, "Rich # not a comment");
    EXPECT_EQ(r.package.variants.at(0).boot_entry, 8u);
}

TEST(ModManifest, MissingFileNamesItsPath) {
    TempDir dir;
    Package package;
    std::string error;
    // The directory "none" is never created, so opening fails, and the message carries the exact
    // path that was passed.
    EXPECT_FALSE(read_manifest(dir.file("none/manifest.toml"), package, &error));
    EXPECT_EQ(error, "cannot open manifest: " + dir.file("none/manifest.toml"));
}

// Each case is the least manifest with something added or changed, and
// either the message it fails with or a check of what was read.
TEST(ModManifest, CaseTable) {
    // One table row. An empty error means the read must succeed, and check may be null, in which
    // case only success is required.
    struct Case {
        const char *what;
        std::string text;
        std::string error; // empty: the read succeeds
        std::function<void(const Package &)> check;
    };
    const std::string option = "[[option]]\nfeature = \"hud\"\nid = \"o\"\nlabel = \"Opt\"\n";
    const std::string resource = "[[resource]]\nfeature = \"hud\"\nid = \"r\"\nlabel = \"Res\"\n";
    const std::string variant = "[[variant]]\nfeature = \"hud\"\nid = \"v\"\nmodule = \"m\"\n";
    const std::string patch = "[[patch]]\nfeature = \"hud\"\nid = \"p\"\nfile = \"a.ips\"\n";
    const std::string unquoted = replaced(kHead, "id = \"demo.pack\"", "id = demo.pack");
    // Counts line feeds, which is the number of the last line of a text ending in one; for kHead
    // that is 10.
    auto last_line = [](const std::string &text) {
        int lines = 0;
        for (char c : text) lines += c == '\n';
        return lines; // the last line of a text ending in a line feed
    };
    // Builds "0=1,1=1,...,8=1", nine pokes in one value, which the reader refuses.
    std::string nine = "boot_pokes = \"";
    for (int i = 0; i < 9; ++i) nine += (i ? "," : "") + std::to_string(i) + "=1";
    nine += "\"\n";

    const std::vector<Case> cases = {
        {"the least manifest", kHead, "",
         [](const Package &p) {
             // The least manifest is read whole: its target and its one feature come back as
             // written.
             EXPECT_EQ(p.targets.at(0).game_id, "corvath");
             EXPECT_EQ(p.features.at(0).name, "HUD");
         }},
        {"a '#' inside quotes stays, one after the quote starts a comment",
         kHead + "description = \"a # b\" # c \"d\"\n", "",
         [](const Package &p) { EXPECT_EQ(p.features[0].description, "a # b"); }},
        {"a comment line and blank lines are counted", kHead + "# note\n\n  \nbroken\n",
         "invalid manifest line " + std::to_string(last_line(kHead) + 4), nullptr},
        {"an id without quotes", unquoted, field_error("id", 2), nullptr},
        {"a repeated key overwrites", kHead + "name = \"Again\"\n", "",
         [](const Package &p) { EXPECT_EQ(p.features[0].name, "Again"); }},
        {"a bare quote inside a string is copied", kHead + "description = \"a\"b\"\n", "",
         [](const Package &p) { EXPECT_EQ(p.features[0].description, "a\"b"); }},
        {"an unknown escape", kHead + "description = \"a\\qb\"\n",
         field_error("description", last_line(kHead) + 1), nullptr},
        {"a backslash before the closing quote", kHead + "description = \"ab\\\"\n",
         field_error("description", last_line(kHead) + 1), nullptr},
        {"a boolean in the wrong case", kHead + "default_enabled = True\n",
         field_error("default_enabled", last_line(kHead) + 1), nullptr},
        {"format_version 2", replaced(kHead, "format_version = 1", "format_version = 2"),
         field_error("format_version", 1), nullptr},
        {"another resolver", kHead.substr(0, 19) + "resolver = \"imperative\"\n" + kHead.substr(19),
         field_error("resolver", 2), nullptr},
        {"a key unknown to its section", kHead + "size = 3\n",
         field_error("size", last_line(kHead) + 1), nullptr},
        {"a top-level key after a header", kHead + "license = \"MIT\"\n",
         field_error("license", last_line(kHead) + 1), nullptr},
        {"a single-bracket table", kHead + "[feature]\n",
         "invalid manifest line " + std::to_string(last_line(kHead) + 1), nullptr},
        {"[[]] is an empty section name", kHead + "[[ ]]\n", "unsupported manifest section [[]]",
         nullptr},
        {"[[] is too short for a header", kHead + "[[]\n",
         "invalid manifest line " + std::to_string(last_line(kHead) + 1), nullptr},
        {"an unknown section", kHead + "[[ table ]]\n", "unsupported manifest section [[table]]",
         nullptr},

        {"size 0", kHead + resource + "size = 0\n", field_error("size", last_line(kHead) + 5),
         nullptr},
        {"a positive size, required by default", kHead + resource + "size = 1\n", "",
         [](const Package &p) {
             // A size of 1 is accepted where 0 is refused, and without a required key the resource
             // is required.
             EXPECT_EQ(p.resources.at(0).size, 1);
             EXPECT_TRUE(p.resources[0].required);
         }},

        {"an unknown option type", kHead + option + "type = \"float\"\n",
         field_error("type", last_line(kHead) + 5), nullptr},
        {"an integer default is stored as text",
         kHead + option + "type = \"integer\"\nmax = 10\ndefault = +3\n", "",
         [](const Package &p) { EXPECT_EQ(p.options.at(0).default_value, "3"); }},
        {"a boolean default is stored as text", kHead + option + "default = false\n", "",
         [](const Package &p) { EXPECT_EQ(p.options.at(0).default_value, "false"); }},
        {"a default that is no kind", kHead + option + "default = maybe\n",
         field_error("default", last_line(kHead) + 5), nullptr},

        {"selector_wram at its bounds", kHead + variant + "selector_wram = \" 0x1FFFF = 0xFF \"\n",
         "",
         [](const Package &p) {
             // Spaces around the address, the '=' and the value inside the quotes are trimmed.
             // 0x1FFFF and 0xFF are the largest accepted, since the next cases refuse 0x20000 and
             // 0x100.
             EXPECT_TRUE(p.variants.at(0).has_selector_wram);
             EXPECT_EQ(p.variants[0].selector_wram_address, 0x1FFFFu);
             EXPECT_EQ(p.variants[0].selector_wram_value, 0xFF);
         }},
        {"selector_wram address 0x20000", kHead + variant + "selector_wram = \"0x20000=1\"\n",
         field_error("selector_wram", last_line(kHead) + 5), nullptr},
        {"selector_wram value 0x100", kHead + variant + "selector_wram = \"0x10=0x100\"\n",
         field_error("selector_wram", last_line(kHead) + 5), nullptr},
        {"selector_wram without '='", kHead + variant + "selector_wram = \"0x10\"\n",
         field_error("selector_wram", last_line(kHead) + 5), nullptr},
        {"selector_wram with a single-quoted number",
         kHead + variant + "selector_wram = \"'0x10'=1\"\n",
         field_error("selector_wram", last_line(kHead) + 5), nullptr},
        {"selector_wram that is not a string", kHead + variant + "selector_wram = 0x10=1\n",
         field_error("selector_wram", last_line(kHead) + 5), nullptr},
        {"nine boot pokes", kHead + variant + nine, field_error("boot_pokes", last_line(kHead) + 5),
         nullptr},
        {"empty boot-poke pieces are skipped",
         kHead + variant + "boot_pokes = \", 0x10=1,, 0x20=2, ,\"\n", "",
         [](const Package &p) {
             // The pieces before the first comma, between the doubled commas and after the last
             // ones are empty or blank and skipped, which leaves 0x10=1 and 0x20=2.
             ASSERT_EQ(p.variants.at(0).boot_pokes.size(), 2u);
             EXPECT_EQ(p.variants[0].boot_pokes[1].address, 0x20u);
         }},
        {"an empty boot_pokes empties the list",
         kHead + variant + "boot_pokes = \"1=1\"\nboot_pokes = \"\"\n", "",
         [](const Package &p) { EXPECT_TRUE(p.variants.at(0).boot_pokes.empty()); }},
        {"a poke address of 0x1000000", kHead + variant + "boot_pokes = \"0x1000000=1\"\n",
         field_error("boot_pokes", last_line(kHead) + 5), nullptr},
        {"boot_entry 0xFFFFFF", kHead + variant + "boot_entry = 0xFFFFFF\n", "",
         [](const Package &p) { EXPECT_EQ(p.variants.at(0).boot_entry, 0xFFFFFFu); }},
        {"boot_entry 0x1000000", kHead + variant + "boot_entry = 0x1000000\n",
         field_error("boot_entry", last_line(kHead) + 5), nullptr},
        {"boot_entry in quotes", kHead + variant + "boot_entry = \" 0X8000 \"\n", "",
         [](const Package &p) { EXPECT_EQ(p.variants.at(0).boot_entry, 0x8000u); }},
        {"boot_entry 08 is no octal number", kHead + variant + "boot_entry = 08\n",
         field_error("boot_entry", last_line(kHead) + 5), nullptr},

        {"a choice before any option", kHead + "[[option.choice]]\n",
         "option.choice appears before option", nullptr},
        {"a choice joins the newest option of the file",
         kHead + "[[feature]]\nid = \"two\"\nname = \"Two\"\n"
                 "[[option]]\nfeature = \"hud\"\nid = \"a\"\nlabel = \"A\"\ntype = \"choice\"\n"
                 "default = \"y\"\n"
                 "[[option]]\nfeature = \"two\"\nid = \"b\"\nlabel = \"B\"\ntype = \"choice\"\n"
                 "default = \"y\"\n"
                 "[[option.choice]]\nvalue = \"y\"\nlabel = \"Y\"\n",
         "A has an unknown choice", nullptr},
        {"a choice option without choices", kHead + option + "type = \"choice\"\n",
         "Opt has an unknown choice", nullptr},

        {"a plugin naming a later feature",
         kHead + "[[plugin]]\nfeature = \"late\"\nid = \"p\"\n"
                 "[[feature]]\nid = \"late\"\nname = \"Late\"\n",
         "plugin has an invalid feature or id", nullptr},
        {"a plugin with an invalid id at the end of the file",
         kHead + "[[plugin]]\nfeature = \"hud\"\nid = \"P\"\n",
         "plugin has an invalid feature or id", nullptr},
        {"an empty plugin section", kHead + "[[plugin]]\n[[plugin]]\n", "",
         [](const Package &p) { EXPECT_TRUE(p.features[0].plugins.empty()); }},

        // The whole-file checks, in order.
        {"1: no name", replaced(kHead, "name = \"Demo\"\n", ""),
         "manifest is missing required package fields", nullptr},
        {"1: no format_version", kHead.substr(19), "manifest is missing required package fields",
         nullptr},
        {"1: an invalid package id", replaced(kHead, "demo.pack", "demo.pack."),
         "manifest is missing required package fields", nullptr},
        {"1: no feature", kHead.substr(0, kHead.find("[[feature]]")),
         "manifest is missing required package fields", nullptr},
        {"2: upper-case digest digits", replaced(kHead, kSha, std::string(64, 'A')),
         "manifest has an invalid target", nullptr},
        {"2: a target without a game", kHead + "[[target]]\nrom_sha256 = \"" + kSha + "\"\n",
         "manifest has an invalid target", nullptr},
        {"3: a duplicate feature", kHead + "[[feature]]\nid = \"hud\"\nname = \"Again\"\n",
         "manifest has an invalid or duplicate feature", nullptr},
        {"4: an option of an unknown feature",
         replaced(kHead + option, "\"hud\"\nid = \"o\"", "\"nope\"\nid = \"o\""),
         "manifest has an invalid option", nullptr},
        {"4: a duplicate option", kHead + option + option, "manifest has an invalid option",
         nullptr},
        {"4: a default outside the range",
         kHead + option + "type = \"integer\"\nmax = 10\nstep = 5\ndefault = 3\n",
         "Opt is outside its allowed range", nullptr},
        {"4: a boolean default that is a word", kHead + option + "default = \"yes\"\n",
         "Opt must be true or false", nullptr},
        {"4: a choice without a label",
         kHead + option + "type = \"choice\"\ndefault = \"a\"\n[[option.choice]]\nvalue = \"a\"\n",
         "choice option has no valid choices", nullptr},
        {"5: an invalid shared key", kHead + resource + "shared_key = \"Key\"\n",
         "manifest has an invalid shared resource key or sha256", nullptr},
        {"5: a short normalized_sha256",
         kHead + resource + "normalized_sha256 = \"" + std::string(63, 'a') + "\"\n",
         "manifest has an invalid shared resource key or sha256", nullptr},
        {"5: a resource without a label", replaced(kHead + resource, "label = \"Res\"\n", ""),
         "manifest has an invalid resource", nullptr},
        {"5: a short sha1",
         kHead + resource + "normalized_sha1 = \"" + std::string(39, 'a') + "\"\n",
         "manifest has an invalid resource sha1", nullptr},
        {"5: an upper-case sha256",
         kHead + resource + "sha256 = \"" + std::string(64, 'F') + "\"\n",
         "manifest has an invalid resource sha256", nullptr},
        {"6: a patch file going up", replaced(kHead + patch, "a.ips", "x/../a.ips"),
         "manifest has an invalid patch", nullptr},
        {"6: an absolute patch file", replaced(kHead + patch, "a.ips", "/a.ips"),
         "manifest has an invalid patch", nullptr},
        {"6: a patch file with a drive", replaced(kHead + patch, "a.ips", "c:a.ips"),
         "manifest has an invalid patch", nullptr},
        {"6: a bad patch target", kHead + patch + "target_sha256 = \"abc\"\n",
         "manifest has an invalid patch target_sha256", nullptr},
        {"7: a variant without a module", replaced(kHead + variant, "module = \"m\"\n", ""),
         "manifest has an invalid or duplicate variant", nullptr},
        {"7: a duplicate variant", kHead + variant + variant,
         "manifest has an invalid or duplicate variant", nullptr},
        {"7: a source_rom of another feature",
         kHead + "[[feature]]\nid = \"two\"\nname = \"Two\"\n" +
             replaced(resource, "\"hud\"", "\"two\"") + variant + "source_rom = \"r\"\n",
         "variant 'v' names a source_rom that is not an external_rom of its feature", nullptr},
        {"7: an undeclared patch", kHead + variant + "patch = \"p\"\n",
         "variant 'v' names a patch that is not declared by its feature", nullptr},
        {"the first failing check wins", replaced(kHead, kSha, "") + "[[feature]]\n",
         "manifest has an invalid target", nullptr},
    };
    // SCOPED_TRACE tags every failure with the case text. A success case uses ASSERT, which
    // returns from the whole test, so the rows after a failed read are not run. Refusal cases use
    // EXPECT and all of them run.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult r = read_text(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << r.error;
            if (c.check) c.check(r.package);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.error);
        }
    }
}

namespace {

// One parser input: the text, whether it must parse, and the value expected when it does (unused
// when ok is false).
template <typename T>
struct NumberCase {
    const char *text;
    bool ok;
    T value;
};

// Each text parses to its value, or is refused with the output untouched.
template <typename T>
void expect_number_parser(bool (*parse)(std::string_view, T &),
                          const std::vector<NumberCase<T>> &cases) {
    for (const NumberCase<T> &c : cases) {
        // Starting from 42 lets a refused parse prove it left the output untouched.
        T value = 42;
        EXPECT_EQ(parse(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : (T)42) << c.text;
    }
}

} // namespace

TEST(ModManifest, ValueParsers) {
    std::string text = "left";
    EXPECT_TRUE(parse_string("  \"a\\\"b\\\\c\\nd\\re\\tf\"  ", text));
    EXPECT_EQ(text, "a\"b\\c\nd\re\tf");
    EXPECT_FALSE(parse_string("\"", text));
    EXPECT_FALSE(parse_string("'a'", text));
    text = "kept";
    // Unlike the number parsers, parse_string writes as it reads. On the unknown escape \x the
    // output already holds "abc", and the old "kept" is gone.
    EXPECT_FALSE(parse_string("\"abc\\x\"", text));
    EXPECT_EQ(text, "abc"); // filled while reading

    // The whole int64 range is accepted, with an optional sign and outer spaces. One past either
    // end, a bare sign, empty text, an inner space and a 0x prefix are refused.
    expect_number_parser<int64_t>(parse_int, {
                                                 {" 9223372036854775807 ", true, INT64_MAX},
                                                 {"-9223372036854775808", true, INT64_MIN},
                                                 {"9223372036854775808", false, 0},
                                                 {"-9223372036854775809", false, 0},
                                                 {"+7", true, 7},
                                                 {"-", false, 0},
                                                 {"", false, 0},
                                                 {"1 2", false, 0},
                                                 {"0x10", false, 0},
                                             });
    // Accepts 0x hex, octal after a leading 0 (017 is 15) and decimal, each up to 32 bits. Both
    // one-past values are refused, and so is 08 as a bad octal. A number in double quotes with
    // spaces inside is accepted, while empty quotes, single quotes, a sign and a suffix are
    // refused.
    expect_number_parser<uint32_t>(parse_hex_u32, {
                                                      {"0xFFFFFFFF", true, 0xFFFFFFFFu},
                                                      {"0x100000000", false, 0},
                                                      {"4294967296", false, 0},
                                                      {"017", true, 15},
                                                      {"0", true, 0},
                                                      {"08", false, 0},
                                                      {"0x", false, 0},
                                                      {"\" 12 \"", true, 12},
                                                      {"\"\"", false, 0},
                                                      {"'12'", false, 0},
                                                      {"-1", false, 0},
                                                      {"12h", false, 0},
                                                  });
}

// ---------------------------------------------------------------- hostile input

namespace {

// One message of the manifest format, whatever the label, key or line.
bool is_manifest_message(const std::string &m) {
    // The messages that carry no label, key or line number, compared whole.
    static const char *const kFixed[] = {
        "option.choice appears before option",
        "plugin has an invalid feature or id",
        "manifest is missing required package fields",
        "manifest has an invalid target",
        "manifest has an invalid or duplicate feature",
        "manifest has an invalid option",
        "choice option has no valid choices",
        "manifest has an invalid shared resource key or sha256",
        "manifest has an invalid resource",
        "manifest has an invalid resource sha1",
        "manifest has an invalid resource sha256",
        "manifest has an invalid patch",
        "manifest has an invalid patch target_sha256",
        "manifest has an invalid or duplicate variant",
    };
    for (const char *fixed : kFixed)
        if (m == fixed) return true;
    // starts compares the prefix, which is false when m is shorter. ends guards the size before
    // comparing the tail.
    auto starts = [&](const std::string &s) { return m.compare(0, s.size(), s) == 0; };
    auto ends = [&](const std::string &s) {
        return m.size() >= s.size() && m.compare(m.size() - s.size(), s.size(), s) == 0;
    };
    auto digits_after = [&](const std::string &s) {
        size_t at = m.rfind(s);
        if (at == std::string::npos || at + s.size() == m.size()) return false;
        return m.find_first_not_of("0123456789", at + s.size()) == std::string::npos;
    };
    if (starts("invalid manifest line ")) return digits_after("invalid manifest line ");
    // The key between the quotes is not checked, only the line number after its last "' on line ".
    if (starts("invalid or unsupported manifest field '")) return digits_after("' on line ");
    // Any section name passes, as long as the message closes with "]]".
    if (starts("unsupported manifest section [[")) return ends("]]");
    if (starts("variant '"))
        return ends("' names a source_rom that is not an external_rom of its feature") ||
               ends("' names a patch that is not declared by its feature");
    // The option label before these endings can be anything, including an empty one.
    return ends(" must be true or false") || ends(" has an unknown choice") ||
           ends(" is outside its allowed range");
}

// Counts accepted inputs over every call of manifest_fuzz_one_input in the process, and it is
// never reset. The damaged-manifest test relies on being its only user.
int g_fuzz_accepted = 0;

// Shaped like a libFuzzer entry point, so it can also be built by hand with
// -fsanitize=fuzzer around the same reader. It reads the bytes as the text
// of a manifest file (read_manifest's own reading after the file is read),
// so that a few thousand inputs need no file each.
int manifest_fuzz_one_input(const uint8_t *data, size_t size) {
    Package package;
    std::string error;
    // The length is passed explicitly, so inserted NUL bytes stay part of the text rather than
    // ending it.
    if (read_manifest_text(std::string_view((const char *)data, size), package, &error)) {
        ++g_fuzz_accepted;
        // Even a damaged manifest that reads must have passed the package checks, so its version
        // and id must still be valid.
        EXPECT_EQ(package.format_version, 1);
        EXPECT_TRUE(valid_id(package.id));
    } else {
        EXPECT_TRUE(is_manifest_message(error)) << "unexpected message: " << error;
    }
    // libFuzzer entry points return 0; the verdict is carried by the gtest expectations above.
    return 0;
}

// Splits at '\n' and drops it. A last line without a line feed is kept, a final '\n' adds no empty
// line, and '\r' stays in the line. "a\n" gives {"a"}, "\n\n" gives two empty lines, and empty
// text gives none.
std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

} // namespace

TEST(ModManifest, DamagedManifestsAreReadOrRefusedWithTheirMessages) {
    const std::vector<std::string> fixtures = {kHead, kRich};
    // A fixed seed makes every run damage the same inputs, so a failure can be reproduced.
    std::mt19937 rng(0x5eed61);
    // Returns a value in [0, n), and 0 when n is 0, which avoids taking a modulus by zero.
    auto pick = [&](size_t n) { return n ? (size_t)(rng() % n) : 0; };
    const int total = fuzz_case_count(3000);
    for (int i = 0; i < total; ++i) {
        std::string text = fixtures[pick(fixtures.size())];
        // The lines are split before damage, so the cases that rebuild from lines start from the
        // clean fixture.
        std::vector<std::string> lines = split_lines(text);
        // i % 8 cycles through the eight kinds of damage in turn, so each gets about an eighth of
        // the inputs.
        switch (i % 8) {
        case 0: // flip bits
            // Flips one to six random bits at random positions; a position may be hit twice, which
            // undoes the first flip.
            for (int n = 1 + (int)pick(6); n > 0 && !text.empty(); --n)
                text[pick(text.size())] ^= (char)(1u << pick(8));
            break;
        // Keeps anywhere from 0 characters to the whole text, so an empty manifest is among the
        // inputs.
        case 1: text.resize(pick(text.size() + 1)); break; // cut
        case 2: {                                          // repeat lines
            std::string out;
            for (const std::string &line : lines) {
                out += line + "\n";
                // Each line is doubled with a chance of one in six, repeating keys and section
                // headers.
                if (pick(6) == 0) out += line + "\n";
            }
            text = out;
            break;
        }
        case 3: { // splice lines of both fixtures
            std::vector<std::string> other = split_lines(fixtures[pick(fixtures.size())]);
            std::string out;
            for (size_t n = 0, count = lines.size(); n < count; ++n)
                out += (pick(3) ? lines[n] : other[pick(other.size())]) + "\n";
            text = out;
            break;
        }
        case 4: // NUL bytes
            // Inserts one to four NUL bytes anywhere, including at either end.
            for (int n = 1 + (int)pick(4); n > 0; --n) text.insert(pick(text.size() + 1), 1, '\0');
            break;
        case 5: // CR-only line ends
            for (char &c : text)
                if (c == '\n' && pick(2)) c = '\r';
            break;
        case 6: // invalid UTF-8
            for (int n = 1 + (int)pick(4); n > 0; --n)
                text.insert(pick(text.size() + 1), pick(2) ? "\xff\xfe" : "\xc0");
            break;
        case 7: { // swap a value for a nearby key's
            // Swaps two whole lines that may be far apart; when a equals b the text comes back
            // with only a final line feed added.
            size_t a = pick(lines.size()), b = pick(lines.size());
            std::swap(lines[a], lines[b]);
            text.clear();
            for (const std::string &line : lines) text += line + "\n";
            break;
        }
        }
        // Every damaged text goes through the same checks as a libFuzzer run would, and any
        // unexpected message fails the test with its text.
        manifest_fuzz_one_input((const uint8_t *)text.data(), text.size());
    }
    // A 1 MiB line, as a value and as a comment.
    std::string huge = kHead + "description = \"" + std::string(1 << 20, 'x') + "\"\n";
    manifest_fuzz_one_input((const uint8_t *)huge.data(), huge.size());
    huge = kHead + "#" + std::string(1 << 20, '"') + "\n";
    manifest_fuzz_one_input((const uint8_t *)huge.data(), huge.size());
    huge = std::string(1 << 20, '[');
    manifest_fuzz_one_input((const uint8_t *)huge.data(), huge.size());
    // Some of the damaged manifests still read (a flipped bit in a comment,
    // a repeated key); most do not.
    EXPECT_GT(g_fuzz_accepted, 0);
    // total covers only the seeded inputs, while the counter also includes the three huge ones,
    // which is why the line below reports total + 3.
    EXPECT_LT(g_fuzz_accepted, total);
    printf("[fuzz] %d damaged manifests: %d read\n", total + 3, g_fuzz_accepted);
}
