// Folder URLs for the desktop's file manager (see launcher_directory_url.h).
#include "launcher/ui/launcher_directory_url.h"

#include <stddef.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Empty when `text` is well-formed UTF-8 (shortest forms, code points up to
// U+10FFFF, no surrogates), else what is wrong and where.
std::string utf8_problem(const std::string &text) {
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned int code = 0, least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // least is the smallest code point that needs this many bytes, so a smaller decoded
            // value means an overlong form: E0 80 80 decodes to 0, which is below 0x800 and is
            // rejected.
            length = 2, code = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07, least = 0x10000;
        } else {
            return "invalid UTF-8 lead byte at offset " + std::to_string(i);
        }
        // The whole sequence must fit before the end, so the continuation reads below stay inside
        // the string.
        if (i + length > n) return "incomplete UTF-8 sequence at offset " + std::to_string(i);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return "invalid UTF-8 continuation byte at offset " + std::to_string(i + k);
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            code = code << 6 | (next & 0x3F);
        }
        // The same test rejects code points above U+10FFFF (possible after an F4 lead) and UTF-16
        // surrogates (possible after an ED lead).
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return "invalid UTF-8 code point at offset " + std::to_string(i);
        i += length;
    }
    return std::string();
}

bool is_slash(char c) {
    return c == '/' || c == '\\';
}

} // namespace

bool launcher_directory_url(const char *path, std::string &url, std::string &error) {
    url.clear();
    error.clear();
    if (!path || !path[0]) {
        error = "No folder selected.";
        return false;
    }
    // The platform's own path form: on this system the bytes as they are,
    // once they are known to be UTF-8.
    const std::string text(path);
    const std::string problem = utf8_problem(text);
    if (!problem.empty()) {
        error = "Invalid folder path: " + problem;
        return false;
    }
    std::error_code ec;
    // The error_code overloads report failure through ec and do not throw, so each filesystem step
    // can turn into an error text.
    const fs::path absolute = fs::absolute(fs::path(text), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    const fs::file_status status = fs::status(absolute, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    // Any existing entry that is not a directory, such as a regular file, also gets the "does not
    // exist" text.
    if (!fs::is_directory(status)) {
        error = "The selected folder does not exist.";
        return false;
    }
    url = launcher_directory_path_url(absolute);
    return true;
}

std::string launcher_directory_path_url(const fs::path &path) {
    std::string n = path.lexically_normal().string();
    const std::string o = path.string();
    const bool network = o.size() >= 2 && is_slash(o[0]) && is_slash(o[1]);
    for (char &c : n)
        if (c == '\\') c = '/';
    // One slash is added when normalising kept a single leading "/", and two when it kept none, so
    // "/host/share" becomes "//host/share".
    if (network && n.compare(0, 2, "//") != 0) n = (!n.empty() && n[0] == '/' ? "/" : "//") + n;
    std::string url;
    if (n.compare(0, 2, "//") == 0)
        url = "file:";
    else if (!n.empty() && n[0] == '/')
        url = "file://";
    else
        url = "file:///";
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(n[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/' || (c == ':' && i == 1 && n.size() > 2 && n[2] == '/');
        if (plain) {
            url += static_cast<char>(c);
        } else {
            // Each byte that is not plain is encoded on its own in upper-case hex: a space becomes
            // "%20", and the UTF-8 "é" (C3 A9) becomes "%C3%A9".
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}
