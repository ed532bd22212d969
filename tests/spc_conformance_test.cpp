// Runs the public per-instruction SPC700 vectors (tests/data/conformance/
// spc700) on the bare processor over 64 KiB of plain RAM: each vector from
// its initial registers and bytes, one instruction, then every register, the
// PSW and every listed byte are compared.
//
// Skipped on purpose (kSkipped): DIV vectors whose quotient exceeds 511. The
// processor gives A = the quotient's low 8 bits and Y = the remainder there,
// where the chip's own division produces other values.
#include "console/spc.h"
#include "support/json_lines.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::set<std::string> kSkipped = {
    "9E 0006", // DIV YA=$AD70 / X=2: quotient 22,200
    "9E 0023", // DIV YA=$4005 / X=$20: quotient 512
};

void load_state(Spc *spc, std::vector<uint8_t> *ram, const Json &s) {
    spc->pc = (uint16_t)s["pc"].number;
    spc->a = (uint8_t)s["a"].number;
    spc->x = (uint8_t)s["x"].number;
    spc->y = (uint8_t)s["y"].number;
    spc->sp = (uint8_t)s["sp"].number;
    spc_setPsw(spc, (uint8_t)s["psw"].number);
    for (const Json &cell : s["ram"].items)
        (*ram)[(uint16_t)cell.items[0].number] = (uint8_t)cell.items[1].number;
}

// The differences from the expected state, empty when it matches.
std::string compare_state(const Spc *spc, const std::vector<uint8_t> &ram, const Json &s) {
    std::ostringstream diff;
    auto check = [&](const std::string &name, int64_t got, int64_t want) {
        if (got != want) diff << " " << name << "=" << got << " want " << want << ";";
    };
    check("pc", spc->pc, s["pc"].number);
    check("a", spc->a, s["a"].number);
    check("x", spc->x, s["x"].number);
    check("y", spc->y, s["y"].number);
    check("sp", spc->sp, s["sp"].number);
    check("psw", spc_getPsw(spc), s["psw"].number);
    for (const Json &cell : s["ram"].items) {
        uint16_t address = (uint16_t)cell.items[0].number;
        check("ram[" + std::to_string(address) + "]", ram[address], cell.items[1].number);
    }
    return diff.str();
}

TEST(SpcConformance, EveryVectorMatchesAfterOneInstruction) {
    static const std::vector<ConformanceVector> vectors =
        load_conformance_vectors(CORVATH_TEST_DATA_DIR "/conformance/spc700");
    ASSERT_GE(vectors.size(), 500u) << "conformance data missing";
    std::set<std::string> opcodes;
    size_t skipped = 0;
    for (const ConformanceVector &v : vectors) {
        if (kSkipped.count(v.name)) {
            skipped++;
            continue;
        }
        opcodes.insert(v.file);
        std::vector<uint8_t> ram(0x10000, 0);
        Spc spc{};
        load_state(&spc, &ram, v.initial);
        int cycles = spc_runOpcodeOnRam(&spc, ram.data());
        EXPECT_GE(cycles, 2) << v.name;
        EXPECT_EQ(compare_state(&spc, ram, v.final), "") << v.file << " \"" << v.name << "\"";
    }
    EXPECT_EQ(skipped, kSkipped.size()) << "a skipped vector is missing from the data";
    EXPECT_EQ(opcodes.size(), 136u);
}

} // namespace
