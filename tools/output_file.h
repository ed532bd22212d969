// An output file of a developer tool, opened before the work that fills it
// and replaced only when it was written whole: the bytes go to PATH.tmp,
// which is renamed over PATH at the end. Opening early means a path that
// cannot be written is refused before any work is done; an old file at PATH
// is never left half-overwritten.
//
// Failures print one "[headless] cannot write PATH: reason" line on
// standard error.
#pragma once

#include <stdio.h>

#include <string>

struct OutputFile {
    std::string path;
    std::string temp_path;
    FILE *file = nullptr;
};

// Creates PATH.tmp for writing. False (and nothing left behind) when PATH is
// a directory or the temporary file cannot be created.
bool output_file_open(OutputFile *out, const char *path);
// Writes the bytes to the open file; false on a short write (the caller then
// discards the file).
bool output_file_write(OutputFile *out, const void *bytes, size_t size);
// Closes the temporary file and renames it over PATH. False when closing or
// renaming fails; the temporary file is removed then.
bool output_file_commit(OutputFile *out);
// Closes and removes the temporary file, leaving PATH as it was. Does
// nothing for a file that is not open.
void output_file_discard(OutputFile *out);
