// HG51B programs through testroms/chip_asm.py: see hg51b_asm.h.
#include "support/hg51b_asm.h"

#include "support/host_files.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <sstream>

std::vector<std::vector<uint16_t>> hg51b_assemble_each(const std::vector<std::string> &sources) {
    // Each program behind a label of its own at address 0; the assembler
    // writes the labels into its output in front of their words.
    std::string joined;
    for (size_t i = 0; i < sources.size(); i++) {
        joined += ".org 0\npart" + std::to_string(i) + ":\n" + sources[i] + "\n";
    }
    TempDir dir;
    std::string input = dir.file("program.hg51b"), output = dir.file("program.inc");
    write_text_file(input, joined);
    ProgramRun run = run_program(
        {CORVATH_PYTHON, CORVATH_SOURCE_DIR "/testroms/chip_asm.py", "hg51b", input, output});
    EXPECT_EQ(run.status, 0) << run.err;
    if (run.status != 0) return {};
    // Lines "program_partN:" and "    .byte $LO, $HI  ; statement".
    std::vector<std::vector<uint16_t>> programs;
    std::istringstream lines(read_text_file(output));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("program_part", 0) == 0) programs.emplace_back();
        size_t at = line.find(".byte $");
        if (at == std::string::npos || programs.empty()) continue;
        unsigned long low = strtoul(line.c_str() + at + 7, nullptr, 16);
        unsigned long high = strtoul(line.c_str() + line.find('$', at + 7) + 1, nullptr, 16);
        programs.back().push_back((uint16_t)(low | high << 8));
    }
    EXPECT_EQ(programs.size(), sources.size());
    return programs;
}

std::vector<uint16_t> hg51b_assemble(const std::string &source) {
    std::vector<std::vector<uint16_t>> programs = hg51b_assemble_each({source});
    return programs.empty() ? std::vector<uint16_t>() : programs[0];
}
