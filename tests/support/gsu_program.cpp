// GSU code from testroms/chip_asm.py: see gsu_program.h.
#include "support/gsu_program.h"

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

// All sources go to one run of the assembler: they are joined into a temporary file that becomes
// its standard input, and its output is read as one line of hex per source, in order.
std::vector<std::vector<uint8_t>> gsu_assemble_all(const std::vector<std::string> &sources) {
    std::vector<std::vector<uint8_t>> images(sources.size());
    char path[] = "/tmp/gsu_program_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        ADD_FAILURE() << "no temporary file for the GSU sources";
        return images;
    }
    std::string text;
    // For {"a", "b"} the text is "a\n---\nb".
    for (size_t i = 0; i < sources.size(); i++) text += (i ? "\n---\n" : "") + sources[i];
    // A short write counts as failure, and the assembler is then not run.
    bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    ChildOptions options;
    options.input = path;
    options.time_limit_seconds = 0;
    ChildRun run;
    if (written)
        run = run_child(
            {CORVATH_PYTHON, CORVATH_SOURCE_DIR "/testroms/chip_asm.py", "gsu", "--hex"}, options);
    else
        ADD_FAILURE() << "could not write the GSU sources";
    if (written && run.exit_code != 0)
        ADD_FAILURE() << "chip_asm.py failed on the GSU sources\n" << run.err;
    const std::string &output = run.out;
    unlink(path);
    size_t line = 0, start = 0;
    // Output lines beyond the number of sources are ignored; if there are fewer lines, the
    // remaining images stay empty.
    while (start < output.size() && line < images.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        // The line is read two hex digits at a time, so "A9FF" gives 0xA9, 0xFF, and a lone
        // trailing digit is dropped.
        for (size_t i = start; i + 1 < end; i += 2) {
            images[line].push_back((uint8_t)strtoul(output.substr(i, 2).c_str(), nullptr, 16));
        }
        line++;
        start = end + 1;
    }
    return images;
}

std::vector<uint8_t> gsu_assemble(const std::string &source) {
    // Indexing [0] is in range because gsu_assemble_all always returns one image per source.
    return gsu_assemble_all({source})[0];
}
