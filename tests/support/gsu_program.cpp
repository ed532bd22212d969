// GSU code from testroms/chip_asm.py: see gsu_program.h.
#include "support/gsu_program.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

std::vector<std::vector<uint8_t>> gsu_assemble_all(const std::vector<std::string> &sources) {
    std::vector<std::vector<uint8_t>> images(sources.size());
    char path[] = "/tmp/gsu_program_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        ADD_FAILURE() << "no temporary file for the GSU sources";
        return images;
    }
    std::string text;
    for (size_t i = 0; i < sources.size(); i++) text += (i ? "\n---\n" : "") + sources[i];
    bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    std::string command = std::string("\"") + CORVATH_PYTHON + "\" \"" + CORVATH_SOURCE_DIR +
                          "/testroms/chip_asm.py\" gsu --hex < " + path;
    FILE *pipe = written ? popen(command.c_str(), "r") : nullptr;
    std::string output;
    if (pipe) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
        int status = pclose(pipe);
        if (status != 0) ADD_FAILURE() << "chip_asm.py failed on the GSU sources";
    } else {
        ADD_FAILURE() << "could not run chip_asm.py";
    }
    unlink(path);
    size_t line = 0, start = 0;
    while (start < output.size() && line < images.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        for (size_t i = start; i + 1 < end; i += 2) {
            images[line].push_back((uint8_t)strtoul(output.substr(i, 2).c_str(), nullptr, 16));
        }
        line++;
        start = end + 1;
    }
    return images;
}

std::vector<uint8_t> gsu_assemble(const std::string &source) {
    return gsu_assemble_all({source})[0];
}
