// Runs the public per-instruction 65816 vectors (tests/data/conformance/65816)
// through the interpreter over a flat 16 MiB memory: each vector on a fresh
// instance, one step, then every register, the flags and every listed byte are
// compared. The whole set runs twice: with byte callbacks only, and with word
// callbacks that serve every pair, so that a wrong pair address cannot hide
// behind the byte fallback.
//
// No vector is skipped: the sample holds implied and immediate forms only, and
// none of them reaches a behaviour that the interpreter deliberately settles
// differently from the hardware (the list at the top of
// runtime/interp816_exec.cpp: emulation-mode stack and direct-page wrapping,
// interrupt frames, COP, BRK, RTI, branch timing). Decimal ADC and SBC
// included, every vector must match.
#include "runtime/interp816.h"
#include "support/interp816_flat_bus.h"
#include "support/json_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Loads the initial state: E first, then the registers, then P.
void load_state(Interp816 *cpu, FlatBus *bus, const Json &s) {
    cpu->E = (uint8_t)s["e"].number;
    cpu->A = (uint16_t)s["a"].number;
    cpu->X = (uint16_t)s["x"].number;
    cpu->Y = (uint16_t)s["y"].number;
    cpu->S = (uint16_t)s["s"].number;
    cpu->PC = (uint16_t)s["pc"].number;
    cpu->D = (uint16_t)s["d"].number;
    cpu->PB = (uint8_t)s["pbr"].number;
    cpu->DB = (uint8_t)s["dbr"].number;
    interp816_setFlags(cpu, (uint8_t)s["p"].number);
    for (const Json &cell : s["ram"].items)
        bus->memory[(uint32_t)cell.items[0].number] = (uint8_t)cell.items[1].number;
}

// Compares the state after the step; returns the differences, empty when it
// matches. In emulation mode bit 4 of the vector's P is the break bit while
// the interpreter packs the X flag there, so it is masked in the register (a
// pushed P is checked with the memory bytes).
std::string compare_state(const Interp816 *cpu, const FlatBus *bus, const Json &s) {
    std::ostringstream diff;
    auto check = [&](const char *name, int64_t got, int64_t want) {
        if (got != want) diff << " " << name << "=" << got << " want " << want << ";";
    };
    check("e", cpu->E, s["e"].number);
    check("a", cpu->A, s["a"].number);
    check("x", cpu->X, s["x"].number);
    check("y", cpu->Y, s["y"].number);
    check("s", cpu->S, s["s"].number);
    check("pc", cpu->PC, s["pc"].number);
    check("d", cpu->D, s["d"].number);
    check("pbr", cpu->PB, s["pbr"].number);
    check("dbr", cpu->DB, s["dbr"].number);
    uint8_t p_mask = s["e"].number ? 0xEF : 0xFF;
    check("p", interp816_getFlags(cpu) & p_mask, s["p"].number & p_mask);
    for (const Json &cell : s["ram"].items) {
        uint32_t address = (uint32_t)cell.items[0].number;
        std::string name = "ram[" + std::to_string(address) + "]";
        check(name.c_str(), bus->memory[address], cell.items[1].number);
    }
    return diff.str();
}

// Puts back zeros wherever a vector stored or expected bytes.
void clear_touched(FlatBus *bus, const ConformanceVector &v) {
    for (const Json *s : {&v.initial, &v.final})
        for (const Json &cell : (*s)["ram"].items) bus->memory[(uint32_t)cell.items[0].number] = 0;
}

class Interp816Conformance : public ::testing::TestWithParam<WordCallbacks> {};

TEST_P(Interp816Conformance, EveryVectorMatchesAfterOneStep) {
    static const std::vector<ConformanceVector> vectors =
        load_conformance_vectors(CORVATH_TEST_DATA_DIR "/conformance/65816");
    ASSERT_GE(vectors.size(), 300u) << "conformance data missing";
    FlatBus bus;
    for (const ConformanceVector &v : vectors) {
        Interp816Ptr cpu = flat_bus_new_cpu(&bus, GetParam());
        interp816_set_brk_hook_enabled(cpu.get(), false);
        load_state(cpu.get(), &bus, v.initial);
        int cycles = interp816_runOpcode(cpu.get());
        EXPECT_GE(cycles, 1) << v.name;
        std::string diff = compare_state(cpu.get(), &bus, v.final);
        EXPECT_EQ(diff, "") << v.file << " \"" << v.name << "\"";
        clear_touched(&bus, v);
    }
}

INSTANTIATE_TEST_SUITE_P(, Interp816Conformance,
                         ::testing::Values(WordCallbacks::kNone, WordCallbacks::kServe),
                         [](const ::testing::TestParamInfo<WordCallbacks> &info) {
                             return info.param == WordCallbacks::kNone ? "ByteCallbacks"
                                                                       : "WordCallbacks";
                         });

} // namespace
