// The conformance vectors' JSON reader and folder loader.
#include "support/json_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctype.h>
#include <filesystem>
#include <fstream>

namespace {

// A recursive-descent parser over a borrowed string. pos_ is the cursor shared by every method,
// and the text must outlive the reader.
class JsonReader {
  public:
    explicit JsonReader(const std::string &text) : text_(text) {}

    bool read(Json *out) {
        bool ok = value(out);
        skip_space();
        // Trailing whitespace is allowed, but anything else after the value fails; "1 2" parses 1
        // and then returns false.
        return ok && pos_ == text_.size();
    }

  private:
    void skip_space() {
        while (pos_ < text_.size() && isspace((unsigned char)text_[pos_])) pos_++;
    }

    // Skipping whitespace here lets any token be preceded by spaces.
    bool take(char c) {
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            pos_++;
            return true;
        }
        return false;
    }

    bool string(std::string *out) {
        if (!take('"')) return false;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) pos_++;
            out->push_back(text_[pos_++]);
        }
        return take('"');
    }

    bool value(Json *out) {
        skip_space();
        if (pos_ >= text_.size()) return false;
        char c = text_[pos_];
        if (c == '{') {
            pos_++;
            out->kind = Json::kObject;
            if (take('}')) return true;
            do {
                std::string key;
                // A repeated key parses into the map entry that already exists.
                if (!string(&key) || !take(':') || !value(&out->fields[key])) return false;
            } while (take(','));
            return take('}');
        }
        if (c == '[') {
            pos_++;
            out->kind = Json::kArray;
            if (take(']')) return true;
            do {
                // The element is appended before it is parsed; on failure it stays, but the whole
                // parse returns false.
                out->items.emplace_back();
                if (!value(&out->items.back())) return false;
            } while (take(','));
            return take(']');
        }
        if (c == '"') {
            out->kind = Json::kString;
            return string(&out->text);
        }
        // Anything that is not an object, array or string is read as an integer: an optional minus
        // sign, then digits. "1.5" stops at the dot, so the following take or the end check fails;
        // "true" and "null" have no digits and fail.
        out->kind = Json::kNumber;
        size_t start = pos_;
        if (text_[pos_] == '-') pos_++;
        while (pos_ < text_.size() && isdigit((unsigned char)text_[pos_])) pos_++;
        // Reached only when neither a minus sign nor a digit was consumed.
        if (pos_ == start) return false;
        out->number = std::stoll(text_.substr(start, pos_ - start));
        return true;
    }

    const std::string &text_;
    size_t pos_ = 0;
};

} // namespace

const Json &Json::operator[](const std::string &key) const {
    // A default Json (kNull, number 0, empty text) is returned for every missing key, so
    // json["name"].text is empty when "name" is absent.
    static const Json missing;
    auto it = fields.find(key);
    return it == fields.end() ? missing : it->second;
}

bool json_parse(const std::string &text, Json *out) {
    return JsonReader(text).read(out);
}

std::vector<ConformanceVector> load_conformance_vectors(const char *dir) {
    std::vector<ConformanceVector> vectors;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    }
    // directory_iterator yields entries in no set order; sorting the paths gives the promised name
    // order.
    std::sort(files.begin(), files.end());
    for (const auto &path : files) {
        std::ifstream in(path);
        std::string line;
        // Blank lines are counted too, so a reported number matches the line in the file.
        int number = 0;
        while (std::getline(in, line)) {
            number++;
            if (line.empty()) continue;
            Json json;
            if (!json_parse(line, &json)) {
                ADD_FAILURE() << path.filename() << ":" << number << ": bad JSON";
                continue;
            }
            // Missing "initial" or "final" fields become null Json copies rather than failures.
            vectors.push_back(
                {path.filename().string(), json["name"].text, json["initial"], json["final"]});
        }
    }
    return vectors;
}
