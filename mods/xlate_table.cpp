// The translation table parser: see xlate_table.h. One pass over the file's
// lines with the current section as the only context; every record a header
// appends is filled by the key lines under it.
#include "mods/xlate_table.h"

#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <stdio.h>

namespace xlate {

namespace {

const char kWhiteSpace[] = " \t\n\v\f\r";

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trim(const std::string &text) {
    size_t first = text.find_first_not_of(kWhiteSpace, 0, sizeof kWhiteSpace - 1);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(kWhiteSpace, std::string::npos, sizeof kWhiteSpace - 1);
    return text.substr(first, last - first + 1);
}

bool starts_with(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool ends_with(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The line up to the first "#" outside a quoted string. Inside quotes a
// backslash hides the character after it (an escaped quote does not end the
// string); outside quotes it is an ordinary character.
std::string cut_comment(const std::string &line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quoted && c == '\\') {
            i++;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '#' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

// A quoted string value: false when the value is not one.
bool parse_string(const std::string &value, std::string &out) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
    std::string text;
    text.reserve(value.size() - 2);
    size_t end = value.size() - 1;
    for (size_t i = 1; i < end; i++) {
        char c = value[i];
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i == end) return false; // a backslash just before the closing quote
        switch (value[i]) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        default: return false;
        }
    }
    out = text;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal, or hexadecimal after "0x"/"0X"; the whole value, 32 bits.
bool parse_number(const std::string &value, uint32_t &out) {
    size_t i = 0;
    uint32_t base = 10;
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i == value.size()) return false;
    uint64_t number = 0;
    for (; i < value.size(); i++) {
        int digit = base == 16 ? hex_digit(value[i])
                               : (value[i] >= '0' && value[i] <= '9' ? value[i] - '0' : -1);
        if (digit < 0) return false;
        number = number * base + (uint64_t)digit;
        if (number > 0xFFFFFFFFu) return false;
    }
    out = (uint32_t)number;
    return true;
}

// A quoted string of hex digit pairs; white space, "-", ":" and "_" between
// them are ignored.
bool parse_hex(const std::string &value, Bytes &out) {
    std::string text;
    if (!parse_string(value, text)) return false;
    Bytes bytes;
    int high = -1;
    for (char c : text) {
        if (is_white_space(c) || c == '-' || c == ':' || c == '_') continue;
        int digit = hex_digit(c);
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back((uint8_t)(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) return false; // an odd number of digits
    out.swap(bytes);
    return true;
}

enum class Section { kTop, kGlyph, kRomPatch, kRamPatch, kVramPatch, kIgnored };

// The section a header name opens, appending its record.
Section open_section(const std::string &name, State &state) {
    Patch patch;
    patch.kind = name;
    if (name.empty()) return Section::kTop;
    if (name == "glyph") {
        state.glyphs.emplace_back();
        return Section::kGlyph;
    }
    if (name == "rom_patch") {
        state.rom_patches.push_back(patch);
        return Section::kRomPatch;
    }
    if (name == "ram_patch" || name == "entry" || name == "glyph_label") {
        state.ram_patches.push_back(patch);
        return Section::kRamPatch;
    }
    if (name == "vram_patch") {
        state.vram_patches.push_back(patch);
        return Section::kVramPatch;
    }
    return Section::kIgnored;
}

void read_top_level_key(const std::string &key, const std::string &value, State &state) {
    std::string text;
    if (!parse_string(value, text)) return;
    if (key == "default_lang") {
        state.default_language = text;
    } else if (starts_with(key, "fallback_")) {
        state.fallbacks[key.substr(9)] = text;
    } else if (key.size() > 9 && ends_with(key, "_fallback")) {
        state.fallbacks[key.substr(0, key.size() - 9)] = text;
    }
}

void read_glyph_key(const std::string &key, const std::string &value, Glyph &glyph) {
    if (key == "char" || key == "utf8") {
        parse_string(value, glyph.text);
    } else if (key == "hex" || key == "bytes_hex") {
        parse_hex(value, glyph.bytes);
    }
}

// The key forms in order; a value that does not parse in its key's form
// falls through to the later ones, and in the end to a language text.
void read_patch_key(const std::string &key, const std::string &value, Patch &patch) {
    if ((key == "address" || key == "addr") && parse_number(value, patch.address)) return;
    if ((key == "src_hex" || key == "source_hex") && parse_hex(value, patch.source)) return;
    if (key == "guard_address" && parse_number(value, patch.guard_address)) return;
    if (key == "guard_hex" && parse_hex(value, patch.guard)) return;
    if (key.size() > 4 && ends_with(key, "_hex")) {
        Bytes bytes;
        if (parse_hex(value, bytes)) {
            patch.native[key.substr(0, key.size() - 4)] = bytes;
            return;
        }
    }
    std::string text;
    if (parse_string(value, text)) patch.texts[key] = text;
}

void read_key(Section section, const std::string &key, const std::string &value, State &state) {
    switch (section) {
    case Section::kTop: read_top_level_key(key, value, state); break;
    case Section::kGlyph: read_glyph_key(key, value, state.glyphs.back()); break;
    case Section::kRomPatch: read_patch_key(key, value, state.rom_patches.back()); break;
    case Section::kRamPatch: read_patch_key(key, value, state.ram_patches.back()); break;
    case Section::kVramPatch: read_patch_key(key, value, state.vram_patches.back()); break;
    case Section::kIgnored: break;
    }
}

// The whole file's bytes; false when it cannot be read (a folder, say).
bool read_file(FILE *file, std::string &text) {
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    return ferror(file) == 0;
}

void drop_incomplete_glyphs(State &state) {
    std::vector<Glyph> kept;
    for (Glyph &glyph : state.glyphs) {
        if (!glyph.text.empty() && !glyph.bytes.empty()) kept.push_back(std::move(glyph));
    }
    state.glyphs.swap(kept);
}

} // namespace

bool parse_table(const std::string &path, State &state, std::string &error) {
    FILE *file = platform_open_regular(path.c_str());
    std::string text;
    bool readable = file && read_file(file, text);
    if (file) fclose(file);
    if (!readable) {
        error = "cannot open translation table: " + path;
        return false;
    }
    Section section = Section::kTop;
    unsigned long line_number = 0;
    // Lines end at a line feed; the last one may end at the end of the file.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        line_number++;
        std::string line = trim(cut_comment(text.substr(start, end - start)));
        start = end + 1;
        if (line.empty()) continue;
        if (line.size() >= 4 && starts_with(line, "[[") && ends_with(line, "]]")) {
            section = open_section(trim(line.substr(2, line.size() - 4)), state);
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error = "invalid translation line " + std::to_string(line_number);
            return false;
        }
        read_key(section, trim(line.substr(0, equals)), trim(line.substr(equals + 1)), state);
    }
    drop_incomplete_glyphs(state);
    return true;
}

} // namespace xlate
