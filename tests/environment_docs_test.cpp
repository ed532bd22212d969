// docs/environment.md lists every environment variable the sources read: a
// scan of the sources (getenv calls with a literal name, HostGetenv calls,
// which add the QUARNEL_ prefix, and any QUARNEL_ or CORVATH_ name written as
// a string, as switch helpers take them) must find each in the table, and
// each row must name a variable that something still reads.
#include <gtest/gtest.h>

#include <ctype.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The end of the literal that opens at `open` (a quote), just past its
// closing quote.
size_t literal_end(const std::string &code, size_t open) {
    size_t end = open + 1;
    while (end < code.size() && code[end] != code[open] && code[end] != '\n')
        end += code[end] == '\\' ? 2 : 1;
    return std::min(end + 1, code.size());
}

// The source with its comments blanked out; string and character literals
// are kept whole, so a "//" inside a string stays.
std::string without_comments(const std::string &source) {
    std::string out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size();) {
        char c = source[i];
        if (c == '"' || c == '\'') {
            size_t end = literal_end(source, i);
            out.append(source, i, end - i);
            i = end;
        } else if (source.compare(i, 2, "//") == 0) {
            while (i < source.size() && source[i] != '\n') i++;
        } else if (source.compare(i, 2, "/*") == 0) {
            size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? source.size() : end + 2;
            out += ' ';
        } else {
            out += c;
            i++;
        }
    }
    return out;
}

bool is_word_char(char c) {
    return isalnum((unsigned char)c) || c == '_';
}

// The function a literal at `open` is the first argument of ("" if none).
std::string called_function(const std::string &code, size_t open) {
    size_t at = open;
    while (at > 0 && isspace((unsigned char)code[at - 1])) at--;
    if (at == 0 || code[at - 1] != '(') return "";
    at--;
    while (at > 0 && isspace((unsigned char)code[at - 1])) at--;
    size_t end = at;
    while (at > 0 && is_word_char(code[at - 1])) at--;
    return code.substr(at, end - at);
}

bool is_switch_name(const std::string &text) {
    if (text.rfind("QUARNEL_", 0) != 0 && text.rfind("CORVATH_", 0) != 0) return false;
    for (char c : text)
        if (!isupper((unsigned char)c) && !isdigit((unsigned char)c) && c != '_') return false;
    return true;
}

// The environment variable names a source file reads.
std::set<std::string> variables_read(const std::string &source) {
    std::string code = without_comments(source);
    std::set<std::string> names;
    for (size_t i = 0; i < code.size();) {
        if (code[i] != '"' && code[i] != '\'') {
            i++;
            continue;
        }
        size_t end = literal_end(code, i);
        if (code[i] == '"' && end - i >= 3) {
            std::string text = code.substr(i + 1, end - i - 2);
            bool word = std::all_of(text.begin(), text.end(), is_word_char);
            std::string function = called_function(code, i);
            if (word &&
                (function == "getenv" || function == "secure_getenv" || function == "SDL_getenv"))
                names.insert(text);
            else if (word && function == "HostGetenv")
                names.insert("QUARNEL_" + text);
            else if (is_switch_name(text))
                names.insert(text);
        }
        i = end;
    }
    return names;
}

bool is_source(const fs::path &path) {
    std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".cc" || ext == ".hpp";
}

// Every variable read by the program, the tools and the test support (the
// tests themselves only set them).
std::set<std::string> variables_read_by_the_sources(const fs::path &root) {
    std::set<std::string> names;
    for (const fs::directory_entry &top : fs::directory_iterator(root)) {
        std::string name = top.path().filename().string();
        if (!top.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0) continue;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(top.path())) {
            const fs::path &path = entry.path();
            if (!entry.is_regular_file() || !is_source(path)) continue;
            bool test_file =
                path.parent_path() == root / "tests" && path.stem().string().ends_with("_test");
            if (test_file) continue;
            std::set<std::string> found = variables_read(read_text(path));
            names.insert(found.begin(), found.end());
        }
    }
    return names;
}

// The names in the first column of the table: rows that open with "| `".
std::set<std::string> documented_variables(const std::string &markdown) {
    std::set<std::string> names;
    std::istringstream lines(markdown);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        size_t close = line.find('`', 3);
        if (close != std::string::npos) names.insert(line.substr(3, close - 3));
    }
    return names;
}

TEST(EnvironmentDocsTest, ScanFindsEachFormOfReadingAVariable) {
    const char *source = R"src(
        const char *a = getenv("SNES_PORTS");
        const char *b = HostGetenv("KEYMAP_DUMP");
        bool c = switch_on(&cached, "QUARNEL_NO_THING");
        // getenv("IN_A_COMMENT") and "QUARNEL_COMMENTED" are not read
        /* "CORVATH_BLOCK_COMMENT" */
        printf("http://example %s", "QUARNEL_%s");
        const char *d = getenv(name); // a name the scan cannot see
        char quote = '"'; const char *e = getenv ( "AFTER_A_QUOTE" );
    )src";
    EXPECT_EQ(variables_read(source), (std::set<std::string>{"SNES_PORTS", "QUARNEL_KEYMAP_DUMP",
                                                             "QUARNEL_NO_THING", "AFTER_A_QUOTE"}));
}

TEST(EnvironmentDocsTest, EveryVariableTheSourcesReadIsInTheTableAndNoOther) {
    fs::path root = CORVATH_SOURCE_DIR;
    std::set<std::string> read = variables_read_by_the_sources(root);
    std::set<std::string> documented =
        documented_variables(read_text(root / "docs/environment.md"));
    ASSERT_TRUE(read.count("SNES_MULTITAP")) << "the scan reached the runtime";
    ASSERT_TRUE(read.count("CORVATH_UPDATE_GOLDENS")) << "the scan reached the test support";
    for (const std::string &name : read)
        EXPECT_TRUE(documented.count(name))
            << name << " is read but has no row in docs/environment.md";
    for (const std::string &name : documented)
        EXPECT_TRUE(read.count(name))
            << name << " has a row in docs/environment.md but nothing reads it";
}

} // namespace
