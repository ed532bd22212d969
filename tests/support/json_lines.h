// Per-instruction conformance vectors: a small JSON reader for their lines
// (objects, arrays, integers and strings without escapes beyond \" and \\)
// and a loader that reads every .jsonl file of a folder in name order.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct Json {
    enum Kind { kNull, kNumber, kString, kArray, kObject } kind = kNull;
    int64_t number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    // The field, or a null value when it is missing.
    const Json &operator[](const std::string &key) const;
};

// Parses one whole line; false on malformed text.
bool json_parse(const std::string &text, Json *out);

struct ConformanceVector {
    std::string file; // e.g. "9e.jsonl"
    std::string name;
    Json initial;
    Json final;
};

// Every vector of every .jsonl file in `dir`, files in name order; a line
// that does not parse is reported as a test failure and skipped.
std::vector<ConformanceVector> load_conformance_vectors(const char *dir);
