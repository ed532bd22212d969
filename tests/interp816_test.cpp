// The 65816 interpreter over a flat memory bus: the operand pair of every
// addressing mode (checked through the word callbacks and the byte fallback),
// which accesses may use the word callbacks, the cycle counts with their
// additions, the interrupt lines and halt states, the stack and bank rules,
// decimal arithmetic, block moves, the BRK report and the register block.
#include "runtime/interp816.h"
#include "runtime/state_stream.h"
#include "support/interp816_flat_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Code base for most cases. Expected PC values are derived from its low 16 bits, since PB stays
// $00.
constexpr uint32_t kCode = 0x008000;

// A fresh instance on a flat bus, BRK report off, code at $00:8000.
struct Machine {
    // Declared before owned, so the bus is built before flat_bus_new_cpu takes its address and is
    // destroyed after the instance.
    FlatBus bus;
    Interp816Ptr owned;
    Interp816 *cpu;

    // The BRK report is turned off so that BRKs reached by table-driven cases print nothing. Each
    // Machine starts in native mode with 8-bit A and index and code at $00:8000.
    explicit Machine(WordCallbacks words = WordCallbacks::kNone)
        : owned(flat_bus_new_cpu(&bus, words)), cpu(owned.get()) {
        interp816_set_brk_hook_enabled(cpu, false);
        native(true, true);
        cpu->PC = kCode & 0xFFFF;
    }

    // Native mode with the given widths (I, D and the other flags clear).
    void native(bool m8, bool x8) {
        cpu->E = 0;
        // $20 is M and $10 is X. Every other flag, including I, D and C, is cleared.
        interp816_setFlags(cpu, (uint8_t)((m8 ? 0x20 : 0) | (x8 ? 0x10 : 0)));
    }

    void emulation() {
        cpu->E = 1;
        // Emulation mode with M and X set, the 8-bit widths.
        interp816_setFlags(cpu, 0x30);
    }

    void code(std::initializer_list<uint8_t> bytes, uint32_t at = kCode) {
        flat_bus_poke(&bus, at, bytes);
        // Points PB:PC at the planted bytes, so a later code() call also moves execution.
        cpu->PB = (uint8_t)(at >> 16);
        cpu->PC = (uint16_t)at;
    }

    void poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
        flat_bus_poke(&bus, address, bytes);
    }

    // Reads the memory array directly, so peeks are never logged as bus accesses.
    uint8_t peek(uint32_t address) const { return bus.memory[address]; }

    int step() { return interp816_runOpcode(cpu); }

    // Runs one step with the bus log on and returns what it logged.
    std::vector<BusAccess> logged_step() {
        // The log is cleared first, so the result holds only this step's accesses, starting with
        // the opcode fetch.
        bus.log.clear();
        bus.logging = true;
        step();
        bus.logging = false;
        return bus.log;
    }
};

// A test name from a case's description: its letters and digits and its index.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    // gtest names allow only letters, digits and underscores. The index is added so that two
    // descriptions that reduce to the same letters stay distinct, for example "d, D=0" at index 0
    // becomes "dD0_0".
    std::string name;
    for (const char *s = info.param.name; *s; s++)
        if (isalnum((unsigned char)*s)) name += *s;
    return name + "_" + std::to_string(info.index);
}

// ---------------------------------------------------------------------------
// Operand pairs of the data addressing modes. Each case is the LDA form; the
// STA form is the same opcode minus $20. The data bytes are planted at the
// expected pair, so a wrong address also gives a wrong value.

struct AddressCase {
    // Human-readable description, also the source of the test name.
    const char *name;
    std::vector<uint8_t> code;
    bool emulation;
    uint16_t d, x, y, s;
    uint8_t db;
    // Pointer bytes written raw before the step, as (24-bit address, value) pairs.
    std::vector<std::pair<uint32_t, uint8_t>> pokes; // pointers
    // The 24-bit addresses of the data's low and high bytes. For "(d),Y crosses into the next
    // bank", pointer $FFF0 in DB $7E plus Y $20 gives $7F0010 and $7F0011.
    uint32_t lo, hi;                                 // the operand pair
};

// clang-format off
const AddressCase kAddressCases[] = {
    // name, code, emulation, D, X, Y, S, DB, pointer bytes, low and high address
    {"d, D=0", {0xA5, 0x10}, false, 0, 0, 0, 0x1FF, 0, {}, 0x000010, 0x000011},
    {"d, D low byte non-zero", {0xA5, 0x10}, false, 0x1234, 0, 0, 0x1FF, 0, {},
     0x001244, 0x001245},
    {"d, high byte wraps in bank 0", {0xA5, 0x0F}, false, 0xFFF0, 0, 0, 0x1FF, 0, {},
     0x00FFFF, 0x000000},
    {"d,X wraps in bank 0", {0xB5, 0x10}, false, 0xFF00, 0x0200, 0, 0x1FF, 0, {},
     0x000110, 0x000111},
    {"d,X, emulation, no page wrap", {0xB5, 0xF0}, true, 0, 0x20, 0, 0x1FF, 0, {},
     0x000110, 0x000111},
    {"(d)", {0xB2, 0x20}, false, 0x0100, 0, 0, 0x1FF, 0x7E, {{0x120, 0xFF}, {0x121, 0xFF}},
     0x7EFFFF, 0x7F0000},
    {"(d), emulation, pointer not wrapped in page", {0xB2, 0xFF}, true, 0, 0, 0, 0x1FF, 0x7E,
     {{0x0FF, 0x00}, {0x100, 0x30}}, 0x7E3000, 0x7E3001},
    {"(d,X)", {0xA1, 0x20}, false, 0, 0x0004, 0, 0x1FF, 0x12, {{0x24, 0x00}, {0x25, 0x40}},
     0x124000, 0x124001},
    {"(d),Y crosses into the next bank", {0xB1, 0x40}, false, 0, 0, 0x0020, 0x1FF, 0x7E,
     {{0x40, 0xF0}, {0x41, 0xFF}}, 0x7F0010, 0x7F0011},
    {"[d]", {0xA7, 0x30}, false, 0, 0, 0, 0x1FF, 0, {{0x30, 0x56}, {0x31, 0x34}, {0x32, 0x12}},
     0x123456, 0x123457},
    {"[d],Y", {0xB7, 0x30}, false, 0, 0, 1, 0x1FF, 0, {{0x30, 0xFF}, {0x31, 0xFF}, {0x32, 0x12}},
     0x130000, 0x130001},
    {"[d], pointer wraps in bank 0", {0xA7, 0x00}, false, 0xFFFE, 0, 0, 0x1FF, 0,
     {{0xFFFE, 0x00}, {0xFFFF, 0x20}, {0x0000, 0x7E}}, 0x7E2000, 0x7E2001},
    {"d,S", {0xA3, 0x03}, false, 0, 0, 0, 0x01F0, 0, {}, 0x0001F3, 0x0001F4},
    {"(d,S),Y", {0xB3, 0x02}, false, 0, 0, 1, 0x01F0, 0x7E, {{0x1F2, 0xFF}, {0x1F3, 0xFF}},
     0x7F0000, 0x7F0001},
    {"a, high byte in the next bank", {0xAD, 0xFF, 0xFF}, false, 0, 0, 0, 0x1FF, 0x7E, {},
     0x7EFFFF, 0x7F0000},
    {"a,X crosses into the next bank", {0xBD, 0xF0, 0xFF}, false, 0, 0x20, 0, 0x1FF, 0x7E, {},
     0x7F0010, 0x7F0011},
    {"a,Y wraps at 16 MiB", {0xB9, 0xF8, 0xFF}, false, 0, 0, 0x10, 0x1FF, 0xFF, {},
     0x000008, 0x000009},
    {"al", {0xAF, 0x34, 0x12, 0x56}, false, 0, 0, 0, 0x1FF, 0, {}, 0x561234, 0x561235},
    {"al, high byte wraps at 16 MiB", {0xAF, 0xFF, 0xFF, 0xFF}, false, 0, 0, 0, 0x1FF, 0, {},
     0xFFFFFF, 0x000000},
    {"al,X wraps at 16 MiB", {0xBF, 0xFF, 0xFF, 0xFF}, false, 0, 1, 0, 0x1FF, 0, {},
     0x000000, 0x000001},
};
// clang-format on

void set_up_address_case(Machine &m, const AddressCase &c, bool m8, uint8_t opcode) {
    // Emulation cases run only with 8-bit A, since emulation keeps M set.
    if (c.emulation)
        m.emulation();
    else
        m.native(m8, false);
    m.cpu->D = c.d;
    m.cpu->X = c.x;
    m.cpu->Y = c.y;
    m.cpu->S = c.s;
    m.cpu->DB = c.db;
    // Pointers are written straight into memory so that setup leaves no accesses in the log.
    for (auto [address, value] : c.pokes) m.bus.memory[address] = value;
    std::vector<uint8_t> code = c.code;
    // Swapping the opcode lets one table serve both forms, for example $A5 (LDA d) becomes $85
    // (STA d).
    code[0] = opcode;
    for (size_t i = 0; i < code.size(); i++) m.bus.memory[kCode + i] = code[i];
    m.cpu->PB = 0;
    m.cpu->PC = kCode & 0xFFFF;
}

// Parameterised over kAddressCases. Each case runs for both widths and for both word-callback
// modes.
class AddressModes : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressModes, LoadReadsTheOperandPair) {
    // The data $1234 is planted at the expected pair, so a wrong address reads a different value
    // as well as logging a different access.
    const AddressCase &c = GetParam();
    for (bool m8 : {true, false}) {
        // An emulation case has no 16-bit form to try.
        if (c.emulation && !m8) continue;
        for (WordCallbacks words : {WordCallbacks::kServe, WordCallbacks::kNone}) {
            SCOPED_TRACE(std::string(m8 ? "8-bit" : "16-bit") +
                         (words == WordCallbacks::kServe ? ", word callbacks" : ", bytes"));
            Machine m(words);
            set_up_address_case(m, c, m8, c.code[0]);
            m.bus.memory[c.lo] = 0x34;
            m.bus.memory[c.hi] = 0x12;
            // The high byte $AB must survive an 8-bit load, giving $AB34.
            m.cpu->A = 0xAB00;
            std::vector<BusAccess> log = m.logged_step();
            ASSERT_FALSE(log.empty());
            if (m8) {
                EXPECT_EQ(m.cpu->A, 0xAB34);
                // An 8-bit load ends with a single byte read at the low address.
                EXPECT_EQ(log.back(), bus_read8(c.lo, 0x34));
            } else if (words == WordCallbacks::kServe) {
                EXPECT_EQ(m.cpu->A, 0x1234);
                // A served word callback covers the whole pair in one access, the last one logged.
                EXPECT_EQ(log.back(), bus_read16(c.lo, c.hi, 0x1234));
            } else {
                EXPECT_EQ(m.cpu->A, 0x1234);
                // Without word callbacks, the value comes from two byte reads, low then high, as
                // the last two accesses.
                ASSERT_GE(log.size(), 2u);
                EXPECT_EQ(log[log.size() - 2], bus_read8(c.lo, 0x34));
                EXPECT_EQ(log.back(), bus_read8(c.hi, 0x12));
            }
            // None of these modes has an immediate operand, so the instruction length, and with it
            // the new PC, does not depend on the width.
            EXPECT_EQ(m.cpu->PC, (kCode & 0xFFFF) + c.code.size());
        }
    }
}

TEST_P(AddressModes, StoreWritesTheOperandPair) {
    const AddressCase &c = GetParam();
    for (bool m8 : {true, false}) {
        if (c.emulation && !m8) continue;
        for (WordCallbacks words : {WordCallbacks::kServe, WordCallbacks::kNone}) {
            SCOPED_TRACE(std::string(m8 ? "8-bit" : "16-bit") +
                         (words == WordCallbacks::kServe ? ", word callbacks" : ", bytes"));
            Machine m(words);
            set_up_address_case(m, c, m8, (uint8_t)(c.code[0] - 0x20));
            // $BEEF makes the low and high bytes distinct: $EF must land at lo and, in 16-bit
            // mode, $BE at hi.
            m.cpu->A = 0xBEEF;
            std::vector<BusAccess> log = m.logged_step();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(m.peek(c.lo), 0xEF);
            if (m8) {
                EXPECT_EQ(log.back(), bus_write8(c.lo, 0xEF));
            } else if (words == WordCallbacks::kServe) {
                EXPECT_EQ(m.peek(c.hi), 0xBE);
                // Plain stores pass false as the last argument. The read-modify-write case below
                // passes true, where the high byte is stored first.
                EXPECT_EQ(log.back(), bus_write16(c.lo, c.hi, 0xBEEF, false));
            } else {
                EXPECT_EQ(m.peek(c.hi), 0xBE);
                ASSERT_GE(log.size(), 2u);
                EXPECT_EQ(log[log.size() - 2], bus_write8(c.lo, 0xEF));
                EXPECT_EQ(log.back(), bus_write8(c.hi, 0xBE));
            }
        }
    }
}

// The empty prefix leaves the suite name as AddressModes.
INSTANTIATE_TEST_SUITE_P(, AddressModes, ::testing::ValuesIn(kAddressCases),
                         case_name<AddressCase>);

// ---------------------------------------------------------------------------
// Which accesses use the word callbacks

TEST(WordCallbacks, ReadModifyWriteStoresHighByteFirst) {
    // INC $2000 (16-bit) at $7E2000 = $12FF.
    for (WordCallbacks words :
         {WordCallbacks::kServe, WordCallbacks::kDecline, WordCallbacks::kNone}) {
        // INC $2000 in bank $7E. $12FF + 1 = $1300, so the high byte changes from $12 to $13.
        Machine m(words);
        m.native(false, true);
        m.cpu->DB = 0x7E;
        m.code({0xEE, 0x00, 0x20});
        m.poke(0x7E2000, {0xFF, 0x12});
        std::vector<BusAccess> log = m.logged_step();
        EXPECT_EQ(flat_bus_peek16(&m.bus, 0x7E2000), 0x1300);
        // Skips the opcode and the two operand fetches, leaving only the data accesses.
        std::vector<BusAccess> data(log.begin() + 3, log.end()); // after the fetches
        std::vector<BusAccess> bytes = {bus_read8(0x7E2000, 0xFF), bus_read8(0x7E2001, 0x12),
                                        bus_write8(0x7E2001, 0x13), bus_write8(0x7E2000, 0x00)};
        if (words == WordCallbacks::kServe) {
            // A served callback gives one word read and one word write with the high-byte-first
            // mark.
            EXPECT_THAT(data,
                        ::testing::ElementsAre(bus_read16(0x7E2000, 0x7E2001, 0x12FF),
                                               bus_write16(0x7E2000, 0x7E2001, 0x1300, true)));
        } else if (words == WordCallbacks::kDecline) {
            // A declined callback is still offered and logged, and the step then falls back to
            // bytes. Reads go low then high; for the write, the offered word is followed by the
            // high byte $13 and then the low byte $00.
            EXPECT_THAT(data, ::testing::ElementsAre(bus_read16(0x7E2000, 0x7E2001, 0x12FF),
                                                     bytes[0], bytes[1],
                                                     bus_write16(0x7E2000, 0x7E2001, 0x1300, true),
                                                     bytes[2], bytes[3]));
        } else {
            // With no callbacks, the data accesses are the four byte accesses alone.
            EXPECT_EQ(data, bytes);
        }
    }
}

TEST(WordCallbacks, SixteenBitImmediateUsesTheWordReadExceptBit) {
    // 16-bit A makes LDA # take a two-byte operand, which the step fetches with one word read.
    Machine m(WordCallbacks::kServe);
    m.native(false, true);
    m.code({0xA9, 0x34, 0x12});
    EXPECT_THAT(m.logged_step(), ::testing::ElementsAre(bus_read8(0x008000, 0xA9),
                                                        bus_read16(0x008001, 0x008002, 0x1234)));
    // BIT #16 reads the same operand as two separate byte fetches.
    m.code({0x89, 0x34, 0x12});
    EXPECT_THAT(m.logged_step(),
                ::testing::ElementsAre(bus_read8(0x008000, 0x89), bus_read8(0x008001, 0x34),
                                       bus_read8(0x008002, 0x12)));
}

TEST(WordCallbacks, ImmediateOperandWrapsInsideTheProgramBank) {
    Machine m(WordCallbacks::kServe);
    m.native(false, true);
    // The opcode sits at $12:FFFE, so the operand's high byte must come from $12:0000, not
    // $13:0000.
    m.poke(0x12FFFE, {0xA9, 0x34});
    m.poke(0x120000, {0x12});
    m.cpu->PB = 0x12;
    m.cpu->PC = 0xFFFE;
    EXPECT_THAT(m.logged_step(), ::testing::ElementsAre(bus_read8(0x12FFFE, 0xA9),
                                                        bus_read16(0x12FFFF, 0x120000, 0x1234)));
    EXPECT_EQ(m.cpu->A, 0x1234);
    EXPECT_EQ(m.cpu->PB, 0x12);
    // Three bytes from $FFFE end at $0001 in the same bank.
    EXPECT_EQ(m.cpu->PC, 0x0001);
}

TEST(WordCallbacks, StackAndBlockMovesUseBytesOnly) {
    // REP #$30; PHA; PLX; PEA $1234; PLD; MVN $7E,$7F
    Machine m(WordCallbacks::kServe);
    // The six steps run REP, PHA, PLX, PEA, PLD and MVN. With A = 0, MVN moves a single byte and
    // finishes in one step.
    m.code({0xC2, 0x30, 0x48, 0xFA, 0xF4, 0x34, 0x12, 0x2B, 0x54, 0x7E, 0x7F});
    m.cpu->S = 0x1FF;
    m.cpu->A = 0x0000;
    m.bus.logging = true;
    for (int i = 0; i < 6; i++) m.step();
    for (const BusAccess &a : m.bus.log) {
        EXPECT_NE(a.op, BusOp::kRead16);
        EXPECT_NE(a.op, BusOp::kWrite16);
    }
    // D = $1234 shows that PEA and PLD moved the word through the stack.
    EXPECT_EQ(m.cpu->D, 0x1234);
}

struct JumpCase {
    const char *name;
    std::vector<uint8_t> code;
    uint8_t pb;
    uint16_t x;
    std::vector<std::pair<uint32_t, uint8_t>> pokes;
    // The 24-bit addresses of the pointer's low and high bytes.
    uint32_t lo, hi;
    uint8_t new_pb;
    uint16_t new_pc;
};

TEST(WordCallbacks, JumpPointersAreReadAsPairs) {
    // clang-format off
    const JumpCase cases[] = {
        // name, code, PB, X, pointer bytes, pointer pair, new PB, new PC
        {"JMP (a) wraps in bank 0", {0x6C, 0xFF, 0xFF}, 0x12, 0,
         {{0xFFFF, 0x34}, {0x0000, 0x12}}, 0x00FFFF, 0x000000, 0x12, 0x1234},
        {"JMP (a,X) stays in the program bank", {0x7C, 0xFE, 0xFF}, 0x12, 1,
         {{0x12FFFF, 0x78}, {0x120000, 0x56}}, 0x12FFFF, 0x120000, 0x12, 0x5678},
        {"JML [a]", {0xDC, 0x00, 0x30}, 0x12, 0,
         {{0x3000, 0xCD}, {0x3001, 0xAB}, {0x3002, 0x45}}, 0x003000, 0x003001, 0x45, 0xABCD},
    };
    // clang-format on
    for (const JumpCase &c : cases) {
        // JMP (a) at $FFFF takes its high byte from $00:0000. JMP (a,X): $FFFE + 1 = $FFFF in PB
        // $12, and the high byte wraps to $12:0000. JML [a] reads the pair at $00:3000 and then
        // the bank byte at $3002.
        SCOPED_TRACE(c.name);
        Machine m(WordCallbacks::kServe);
        m.native(true, false);
        m.cpu->X = c.x;
        for (auto [address, value] : c.pokes) m.bus.memory[address] = value;
        // The code is placed at PB:$8000, so each case runs in its own program bank.
        uint32_t at = (uint32_t)c.pb << 16 | 0x8000;
        for (size_t i = 0; i < c.code.size(); i++) m.bus.memory[at + i] = c.code[i];
        m.cpu->PB = c.pb;
        m.cpu->PC = 0x8000;
        std::vector<BusAccess> log = m.logged_step();
        bool found = false;
        // The case passes if any access in the step is a word read of the pointer pair, wherever
        // it falls in the log.
        for (const BusAccess &a : log)
            found |= a.op == BusOp::kRead16 && a.lo == c.lo && a.hi == c.hi;
        EXPECT_TRUE(found);
        EXPECT_EQ(m.cpu->PB, c.new_pb);
        EXPECT_EQ(m.cpu->PC, c.new_pc);
    }
}

TEST(WordCallbacks, VectorFallsBackToLowThenHighByteWhenDeclined) {
    Machine m(WordCallbacks::kDecline);
    // The native NMI vector is at $00:FFEA; $9000 is planted there.
    m.poke(0x00FFEA, {0x00, 0x90});
    m.cpu->S = 0x1FF;
    m.cpu->nmiPending = 1;
    std::vector<BusAccess> log = m.logged_step();
    ASSERT_GE(log.size(), 3u);
    // When declined, the vector read ends as: the offered word read, then the low and high bytes
    // one at a time.
    EXPECT_THAT(std::vector<BusAccess>(log.end() - 3, log.end()),
                ::testing::ElementsAre(bus_read16(0x00FFEA, 0x00FFEB, 0x9000),
                                       bus_read8(0x00FFEA, 0x00), bus_read8(0x00FFEB, 0x90)));
    EXPECT_EQ(m.cpu->PC, 0x9000);
}

TEST(WordCallbacks, ResetVectorIsReadByteByByte) {
    Machine m(WordCallbacks::kServe);
    m.poke(0x00FFFC, {0x34, 0x12});
    m.bus.logging = true;
    // Even with word callbacks served, reset fetches the vector at $FFFC as two byte reads and
    // makes no other access.
    interp816_reset(m.cpu);
    EXPECT_THAT(m.bus.log,
                ::testing::ElementsAre(bus_read8(0x00FFFC, 0x34), bus_read8(0x00FFFD, 0x12)));
    EXPECT_EQ(m.cpu->PC, 0x1234);
}

// ---------------------------------------------------------------------------
// Cycle counts

struct CycleCase {
    const char *name;
    std::vector<uint8_t> code;
    // Sets the width, mode and any registers or pointers the case needs. It runs before the code
    // is planted.
    void (*setup)(Machine &m);
    int cycles;
    // Where the code goes. One case moves it to $00:80F0 so that its branch crosses a page.
    uint32_t at = kCode;
};

void m8x8(Machine &m) {
    m.native(true, true);
}
void m16x8(Machine &m) {
    m.native(false, true);
}
void m8x16(Machine &m) {
    m.native(true, false);
}
void m16x16(Machine &m) {
    m.native(false, false);
}
void emu(Machine &m) {
    m.emulation();
}
void dl(Machine &m) {
    // D = $0001 gives the direct-page register a non-zero low byte. The table expects one extra
    // cycle for direct-page modes in that case, for example LDA d goes from 3 to 4.
    m.cpu->D = 0x0001;
}

// clang-format off
const CycleCase kCycleCases[] = {
    // Immediate and direct page.
    {"LDA #8", {0xA9, 0x00}, m8x8, 2},
    {"LDA #16", {0xA9, 0x00, 0x00}, m16x8, 3},
    {"LDA d", {0xA5, 0x10}, m8x8, 3},
    {"LDA d 16-bit", {0xA5, 0x10}, m16x8, 4},
    {"LDA d, DL", {0xA5, 0x10}, [](Machine &m) { m8x8(m); dl(m); }, 4},
    {"LDA d 16-bit, DL", {0xA5, 0x10}, [](Machine &m) { m16x8(m); dl(m); }, 5},
    {"LDA d,X, DL", {0xB5, 0x10}, [](Machine &m) { m8x8(m); dl(m); }, 5},
    {"LDA (d)", {0xB2, 0x10}, m8x8, 5},
    {"LDA (d) 16-bit", {0xB2, 0x10}, m16x8, 6},
    {"LDA (d,X) 16-bit", {0xA1, 0x10}, m16x8, 7},
    {"LDA (d,X), DL", {0xA1, 0x10}, [](Machine &m) { m8x8(m); dl(m); }, 7},
    {"LDA [d]", {0xA7, 0x10}, m8x8, 6},
    {"LDA [d] 16-bit, DL", {0xA7, 0x10}, [](Machine &m) { m16x8(m); dl(m); }, 8},
    {"LDA [d],Y crossing (no surcharge)", {0xB7, 0x10},
     [](Machine &m) { m8x8(m); m.poke(0x10, {0xFF, 0x00, 0x00}); m.cpu->Y = 1; }, 6},
    // Indexed reads: the page-crossing and 16-bit index surcharge.
    {"LDA (d),Y", {0xB1, 0x10}, [](Machine &m) { m8x8(m); m.cpu->Y = 1; }, 5},
    {"LDA (d),Y crossing", {0xB1, 0x10},
     [](Machine &m) { m8x8(m); m.poke(0x10, {0xFF, 0x00}); m.cpu->Y = 1; }, 6},
    {"LDA (d),Y 16-bit index", {0xB1, 0x10}, [](Machine &m) { m8x16(m); m.cpu->Y = 1; }, 6},
    {"LDA (d),Y 16-bit, 16-bit index, DL", {0xB1, 0x10},
     [](Machine &m) { m16x16(m); dl(m); m.cpu->Y = 1; }, 8},
    {"STA (d),Y crossing", {0x91, 0x10},
     [](Machine &m) { m8x8(m); m.poke(0x10, {0xFF, 0x00}); m.cpu->Y = 1; }, 6},
    {"STA (d),Y 16-bit", {0x91, 0x10}, m16x8, 7},
    {"LDA d,S", {0xA3, 0x01}, m8x8, 4},
    {"LDA d,S 16-bit, DL (no surcharge)", {0xA3, 0x01}, [](Machine &m) { m16x8(m); dl(m); }, 5},
    {"LDA (d,S),Y", {0xB3, 0x01}, m8x8, 7},
    {"LDA (d,S),Y 16-bit", {0xB3, 0x01}, m16x8, 8},
    {"LDA a", {0xAD, 0x00, 0x20}, m8x8, 4},
    {"LDA a 16-bit", {0xAD, 0x00, 0x20}, m16x8, 5},
    {"LDA a,X", {0xBD, 0x00, 0x20}, [](Machine &m) { m8x8(m); m.cpu->X = 0x10; }, 4},
    {"LDA a,X crossing", {0xBD, 0xF8, 0x20}, [](Machine &m) { m8x8(m); m.cpu->X = 0x10; }, 5},
    {"LDA a,X crossing bit 15", {0xBD, 0xF8, 0xFF},
     [](Machine &m) { m8x8(m); m.cpu->X = 0x10; }, 5},
    {"LDA a,X 16-bit index", {0xBD, 0x00, 0x20}, [](Machine &m) { m8x16(m); m.cpu->X = 0x10; }, 5},
    {"LDA a,X 16-bit, 16-bit index", {0xBD, 0x00, 0x20}, m16x16, 6},
    {"LDA a,Y crossing", {0xB9, 0xF8, 0x20}, [](Machine &m) { m8x8(m); m.cpu->Y = 0x10; }, 5},
    {"STA a,X crossing", {0x9D, 0xF8, 0x20}, [](Machine &m) { m8x8(m); m.cpu->X = 0x10; }, 5},
    {"STA a,X 16-bit", {0x9D, 0x00, 0x20}, m16x8, 6},
    {"LDA al", {0xAF, 0x00, 0x20, 0x7E}, m8x8, 5},
    {"LDA al,X crossing (no surcharge)", {0xBF, 0xF8, 0x20, 0x7E},
     [](Machine &m) { m8x8(m); m.cpu->X = 0x10; }, 5},
    {"LDA al,X 16-bit", {0xBF, 0x00, 0x20, 0x7E}, m16x8, 6},
    {"STZ d 16-bit", {0x64, 0x10}, m16x8, 4},
    {"ADC #16, decimal", {0x69, 0x00, 0x00}, [](Machine &m) { m16x8(m); m.cpu->flagD = 1; }, 3},
    {"CMP a,X 16-bit crossing", {0xDD, 0xF8, 0x20},
     [](Machine &m) { m16x8(m); m.cpu->X = 0x10; }, 6},
    {"BIT #16", {0x89, 0x00, 0x00}, m16x8, 3},
    {"BIT a,X 16-bit crossing", {0x3C, 0xF8, 0x20},
     [](Machine &m) { m16x8(m); m.cpu->X = 0x10; }, 6},
    // Index registers.
    {"LDX #8", {0xA2, 0x00}, m8x8, 2},
    {"LDX #16", {0xA2, 0x00, 0x00}, m8x16, 3},
    {"LDX a,Y 16-bit", {0xBE, 0x00, 0x20}, m8x16, 6},
    {"LDY d,X 16-bit, DL", {0xB4, 0x10}, [](Machine &m) { m8x16(m); dl(m); }, 6},
    {"STX d,Y 16-bit", {0x96, 0x10}, m8x16, 5},
    {"CPX a 16-bit", {0xEC, 0x00, 0x20}, m8x16, 5},
    {"CPY #16 (A width does not matter)", {0xC0, 0x00, 0x00}, m16x16, 3},
    {"INX 16-bit", {0xE8}, m8x16, 2},
    // Read-modify-write.
    {"ASL A 16-bit", {0x0A}, m16x8, 2},
    {"ASL d", {0x06, 0x10}, m8x8, 5},
    {"ASL d 16-bit", {0x06, 0x10}, m16x8, 7},
    {"ASL d 16-bit, DL", {0x06, 0x10}, [](Machine &m) { m16x8(m); dl(m); }, 8},
    {"ROR a", {0x6E, 0x00, 0x20}, m8x8, 6},
    {"INC a,X 16-bit crossing", {0xFE, 0xF8, 0x20},
     [](Machine &m) { m16x8(m); m.cpu->X = 0x10; }, 9},
    {"TSB a 16-bit", {0x0C, 0x00, 0x20}, m16x8, 8},
    {"TRB d, DL", {0x14, 0x10}, [](Machine &m) { m8x8(m); dl(m); }, 6},
    // Stack.
    {"PHA", {0x48}, m8x8, 3},
    {"PHA 16-bit", {0x48}, m16x8, 4},
    {"PLA 16-bit", {0x68}, m16x8, 5},
    {"PHX 16-bit", {0xDA}, m8x16, 4},
    {"PLY", {0x7A}, m8x8, 4},
    {"PHD", {0x0B}, m8x8, 4},
    {"PLD", {0x2B}, m8x8, 5},
    {"PHB", {0x8B}, m8x8, 3},
    {"PLB", {0xAB}, m8x8, 4},
    {"PHK", {0x4B}, m8x8, 3},
    {"PHP", {0x08}, m8x8, 3},
    {"PLP", {0x28}, m8x8, 4},
    {"PEA", {0xF4, 0x00, 0x00}, m8x8, 5},
    {"PEI", {0xD4, 0x10}, m8x8, 6},
    {"PEI, DL", {0xD4, 0x10}, [](Machine &m) { m8x8(m); dl(m); }, 7},
    {"PER", {0x62, 0x00, 0x00}, m8x8, 6},
    // Branches, jumps, calls, returns, interrupts.
    {"BNE not taken", {0xD0, 0x10}, [](Machine &m) { m8x8(m); m.cpu->Z = 1; }, 2},
    {"BNE taken", {0xD0, 0x10}, m8x8, 3},
    {"BNE taken across a page, emulation", {0xD0, 0x7F}, emu, 3, 0x0080F0},
    {"BRA", {0x80, 0x10}, m8x8, 3},
    {"BRL", {0x82, 0x00, 0x10}, m8x8, 4},
    {"JMP a", {0x4C, 0x00, 0x90}, m8x8, 3},
    {"JML al", {0x5C, 0x00, 0x90, 0x01}, m8x8, 4},
    {"JMP (a)", {0x6C, 0x00, 0x20}, m8x8, 5},
    {"JMP (a,X)", {0x7C, 0x00, 0x20}, m8x8, 6},
    {"JML [a]", {0xDC, 0x00, 0x20}, m8x8, 6},
    {"JSR a", {0x20, 0x00, 0x90}, m8x8, 6},
    {"JSL al", {0x22, 0x00, 0x90, 0x01}, m8x8, 8},
    {"JSR (a,X)", {0xFC, 0x00, 0x20}, m8x8, 8},
    {"RTS", {0x60}, m8x8, 6},
    {"RTL", {0x6B}, m8x8, 6},
    {"RTI", {0x40}, m8x8, 7},
    {"RTI, emulation", {0x40}, emu, 7},
    {"BRK", {0x00, 0x00}, m8x8, 7},
    {"BRK, emulation", {0x00, 0x00}, emu, 7},
    {"COP", {0x02, 0x00}, m8x8, 8},
    {"COP, emulation", {0x02, 0x00}, emu, 8},
    // The rest.
    {"MVN", {0x54, 0x7E, 0x7F}, m16x16, 7},
    {"MVP", {0x44, 0x7E, 0x7F}, m16x16, 7},
    {"XBA", {0xEB}, m8x8, 3},
    {"XCE", {0xFB}, m8x8, 2},
    {"REP", {0xC2, 0x30}, m8x8, 3},
    {"SEP", {0xE2, 0x30}, m8x8, 3},
    {"WDM", {0x42, 0x00}, m8x8, 2},
    {"NOP", {0xEA}, m8x8, 2},
    {"WAI", {0xCB}, m8x8, 3},
    {"STP", {0xDB}, m8x8, 3},
    {"TCS", {0x1B}, m8x8, 2},
};
// clang-format on

class Cycles : public ::testing::TestWithParam<CycleCase> {};

TEST_P(Cycles, StepReturnsTheDocumentedCount) {
    const CycleCase &c = GetParam();
    Machine m;
    // S is set before setup, so a setup that switches to emulation still leaves the stack in page
    // one.
    m.cpu->S = 0x01F0;
    c.setup(m);
    // The code is written after setup, so setup's pointer pokes at $10 never collide with it.
    for (size_t i = 0; i < c.code.size(); i++) m.bus.memory[c.at + i] = c.code[i];
    m.cpu->PB = 0;
    m.cpu->PC = (uint16_t)c.at;
    // Example: "LDA (d),Y crossing" uses pointer $00FF plus Y = 1, which gives $0100. The page
    // crossing adds one cycle to the base 5, for 6.
    int cycles = m.step();
    EXPECT_EQ(cycles, c.cycles);
    // The instance also keeps the count of the last step in its cycles field.
    EXPECT_EQ(m.cpu->cycles, c.cycles);
}

INSTANTIATE_TEST_SUITE_P(, Cycles, ::testing::ValuesIn(kCycleCases), case_name<CycleCase>);

// An owner that reads the opcode itself and hands it over gets the same step
// as the interpreter's own fetch: cycles, registers, memory and the accesses
// after the opcode's.
TEST(FetchedOpcode, StepMatchesTheFullStep) {
    // Two identical machines. The first steps normally; the second has its opcode read by the test
    // and handed over.
    Machine full(WordCallbacks::kServe), fetched(WordCallbacks::kServe);
    for (Machine *m : {&full, &fetched}) {
        m->native(false, true);
        m->cpu->S = 0x01FF;
        m->poke(0x7E0010, {0x34, 0x12});
        // LDA #$1234; STA $10; JSR $8010; BRA -2 ... at $8010: INC $10; RTS
        m->code({0xA9, 0x34, 0x12, 0x85, 0x10, 0x20, 0x10, 0x80, 0x80, 0xFE});
        m->poke(0x008010, {0xE6, 0x10, 0x60});
    }
    // Seven steps: LDA, STA, JSR, INC, RTS, then the BRA at $8008 branching to itself twice.
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        std::vector<BusAccess> expected = full.logged_step();
        Interp816 *p = fetched.cpu;
        fetched.bus.log.clear();
        fetched.bus.logging = true;
        // The opcode is read through the instance's own read8 with logging on, so the handed-over
        // step's log also starts with the opcode fetch and can be compared whole.
        uint8_t opcode = p->read8(p->user, (uint32_t)p->PB << 16 | p->PC);
        int cycles = interp816_runFetchedOpcode(p, opcode);
        fetched.bus.logging = false;
        EXPECT_EQ(cycles, full.cpu->cycles);
        EXPECT_EQ(fetched.bus.log, expected);
        // Compares every byte from A to the end of the struct, leaving out the fields before A.
        size_t registers = offsetof(Interp816, A);
        EXPECT_EQ(
            memcmp((char *)p + registers, (char *)full.cpu + registers, sizeof(*p) - registers), 0);
    }
    EXPECT_EQ(fetched.bus.memory, full.bus.memory);
}

// An owner that also hands over the operand bytes the instruction fetches
// (their count from interp816_fetched_operand_bytes) gets the same step for
// every opcode in every width and mode: the same cycles, registers and
// memory, and the full step's accesses less the opcode and exactly those
// fetches. Immediates read as data stay on the bus.
TEST(FetchedOpcode, HandedOperandsReplaceExactlyTheStreamFetches) {
    const uint8_t operands[3] = {0x12, 0x34, 0x06};
    // The same pair of machines is reused for all 1280 combinations, with memory never reset.
    // Their stores must stay in step, or every later comparison fails.
    Machine full, fetched; // both see the same stores, so their memories stay equal
    for (int opcode = 0; opcode < 256; opcode++) {
        // Modes 0 to 3 are native, with bit 1 choosing 8-bit A and bit 0 choosing 8-bit index; for
        // example, mode 2 is 8-bit A with 16-bit index. Mode 4 is emulation.
        for (int mode = 0; mode < 5; mode++) {
            SCOPED_TRACE(::testing::Message() << "opcode " << opcode << " mode " << mode);
            for (Machine *m : {&full, &fetched}) {
                // A previous WAI or STP would otherwise turn this step into an idle step.
                m->cpu->waiting = m->cpu->stopped = 0;
                m->cpu->D = 0;
                m->cpu->DB = 0;
                if (mode == 4)
                    m->emulation();
                else
                    m->native(mode & 2, mode & 1);
                // The stack stays in page one for emulation and moves to $1FF0 in native mode.
                m->cpu->S = m->cpu->E ? 0x01F0 : 0x1FF0;
                m->cpu->A = 0x0002;
                m->cpu->X = 0x0004;
                m->cpu->Y = 0x0006;
                // Each combination rewrites the four bytes and resets PB:PC, because the previous
                // step may have jumped or branched anywhere.
                m->code({(uint8_t)opcode, operands[0], operands[1], operands[2]});
            }
            std::vector<BusAccess> expected = full.logged_step();
            Interp816 *p = fetched.cpu;
            // The count depends on the opcode and on M.
            int count = interp816_fetched_operand_bytes((uint8_t)opcode, p->M);
            ASSERT_GE(expected.size(), (size_t)count + 1);
            // The handed-over bytes must be exactly the first fetches after the opcode: byte reads
            // at the next code addresses, in order.
            for (int i = 0; i < count; i++) {
                EXPECT_EQ(expected[1 + i].op, BusOp::kRead8);
                EXPECT_EQ(expected[1 + i].lo, kCode + 1 + i);
            }
            // What is left must match the handed-over step's log exactly. This includes any
            // immediate the instruction reads as data rather than from the handed-over bytes.
            expected.erase(expected.begin(), expected.begin() + 1 + count);
            fetched.bus.log.clear();
            fetched.bus.logging = true;
            int cycles = interp816_runFetchedInstruction(p, (uint8_t)opcode, operands, count);
            fetched.bus.logging = false;
            EXPECT_EQ(cycles, full.cpu->cycles);
            EXPECT_EQ(fetched.bus.log, expected);
            size_t registers = offsetof(Interp816, A);
            EXPECT_EQ(
                memcmp((char *)p + registers, (char *)full.cpu + registers, sizeof(*p) - registers),
                0);
        }
    }
    EXPECT_EQ(fetched.bus.memory, full.bus.memory);
}

// ---------------------------------------------------------------------------
// Interrupt lines and halt states

TEST(Lines, StoppedStepChangesNothingEvenWithNmiPending) {
    Machine m;
    // After STP, the instance is stopped, and later steps find it halted.
    m.code({0xDB}); // STP
    m.step();
    m.cpu->nmiPending = 1;
    m.cpu->irqPending = 1;
    Interp816 before = *m.cpu;
    // A halted step reports 1 but leaves the cycles field at 0. The memcmp shows nothing up to
    // that field changed, pending NMI included.
    EXPECT_EQ(m.step(), 1);
    EXPECT_EQ(m.cpu->cycles, 0);
    EXPECT_EQ(memcmp(&before, m.cpu, offsetof(Interp816, cycles)), 0);
}

TEST(Lines, WaiWithMaskedIrqRunsTheNextInstructionAndKeepsTheRequest) {
    Machine m;
    m.code({0xCB, 0xE8}); // WAI; INX
    m.cpu->I = 1;
    m.step();
    EXPECT_EQ(m.cpu->waiting, 1);
    EXPECT_EQ(m.step(), 1); // idle
    // The idle step leaves PC on the INX after WAI.
    EXPECT_EQ(m.cpu->PC, 0x8001);
    m.cpu->irqPending = 1;
    // The masked IRQ ends the wait, and the step runs INX (2 cycles) instead of an interrupt
    // entry.
    EXPECT_EQ(m.step(), 2);
    EXPECT_EQ(m.cpu->waiting, 0);
    EXPECT_EQ(m.cpu->irqPending, 1);
    EXPECT_EQ(m.cpu->X, 1);
}

TEST(Lines, NmiWhileWaitingIsTakenAtOnce) {
    Machine m;
    m.code({0xCB}); // WAI
    m.poke(0x00FFEA, {0x00, 0x90});
    m.cpu->S = 0x01FF;
    m.cpu->PB = 0x00;
    m.step();
    m.cpu->nmiPending = 1;
    // Eight cycles for the NMI entry. The vector at $FFEA sends PC to $9000.
    EXPECT_EQ(m.step(), 8);
    EXPECT_EQ(m.cpu->waiting, 0);
    EXPECT_EQ(m.cpu->nmiPending, 0);
    EXPECT_EQ(m.cpu->PC, 0x9000);
    EXPECT_EQ(m.cpu->I, 1);
    EXPECT_EQ(m.cpu->S, 0x01FB); // PB, PC and P
}

TEST(Lines, NmiTakesPrecedenceAndIrqWaitsForIClear) {
    Machine m;
    m.code({0xEA});
    m.poke(0x00FFEA, {0x00, 0x90});
    m.poke(0x00FFEE, {0x00, 0xA0});
    m.cpu->S = 0x01FF;
    m.cpu->nmiPending = 1;
    m.cpu->irqPending = 1;
    // Both lines are set, and the step takes the NMI.
    EXPECT_EQ(m.step(), 8);
    EXPECT_EQ(m.cpu->PC, 0x9000);
    EXPECT_EQ(m.cpu->irqPending, 1); // I is now set: masked
    m.poke(0x009000, {0x58, 0xEA});  // CLI; NOP
    // CLI at $9000 takes 2 cycles. The next step takes the IRQ, now unmasked, through $FFEE before
    // the NOP runs.
    EXPECT_EQ(m.step(), 2);
    EXPECT_EQ(m.step(), 8);
    EXPECT_EQ(m.cpu->PC, 0xA000);
    EXPECT_EQ(m.cpu->irqPending, 0);
}

TEST(Lines, IrqInEmulationModePushesTheNativeFrameInsidePageOne) {
    Machine m;
    m.emulation();
    m.cpu->I = 0;
    m.cpu->flagD = 1;
    m.cpu->C = 1;
    m.code({0xEA}, 0x123456);
    m.poke(0x00FFEE, {0x00, 0x90});
    m.poke(0x00FFFE, {0x00, 0xB0}); // the emulation vector must not be used
    // S = $0101 makes the four-byte frame cross the page boundary: $0101 and $0100, then $01FF and
    // $01FE.
    m.cpu->S = 0x0101;
    m.cpu->irqPending = 1;
    EXPECT_EQ(m.step(), 8);
    EXPECT_EQ(m.peek(0x000101), 0x12);                // PB
    EXPECT_EQ(m.peek(0x000100), 0x34);                // PC high
    EXPECT_EQ(m.peek(0x0001FF), 0x56);                // PC low
    EXPECT_EQ(m.peek(0x0001FE), 0x20 | 0x10 | 8 | 1); // M, X, D, C
    // Four pushes from $0101 that wrap inside page one leave S at $01FD.
    EXPECT_EQ(m.cpu->S, 0x01FD);
    EXPECT_EQ(m.cpu->PB, 0);
    EXPECT_EQ(m.cpu->PC, 0x9000);
    EXPECT_EQ(m.cpu->flagD, 0);
    EXPECT_EQ(m.cpu->I, 1);
    EXPECT_EQ(m.peek(0x000200), 0); // nothing outside page 1
}

TEST(Lines, RtiPullsTheSameFourBytesInBothModes) {
    for (bool emulation : {false, true}) {
        Machine m;
        if (emulation) m.emulation();
        m.code({0x40});
        m.cpu->S = 0x01FB;
        // Bytes from $01FC: P = $03 (Z and C), PC = $3456 low byte first, then PB $12.
        m.poke(0x0001FC, {0x03, 0x56, 0x34, 0x12}); // P (Z, C), PC, PB
        EXPECT_EQ(m.step(), 7);
        EXPECT_EQ(m.cpu->PB, 0x12);
        EXPECT_EQ(m.cpu->PC, 0x3456);
        EXPECT_EQ(m.cpu->S, 0x01FF);
        // In emulation the pulled P gets M and X forced on, so $03 reads back as $33.
        EXPECT_EQ(interp816_getFlags(m.cpu), emulation ? 0x33 : 0x03);
    }
}

TEST(Lines, BrkAndCopFrames) {
    struct Case {
        bool emulation;
        uint8_t opcode;
        uint32_t vector;
        uint16_t s_after;
        uint8_t pushed_p_bit4;
    } cases[] = {
        {false, 0x00, 0x00FFE6, 0x01FB, 0x00},
        {true, 0x00, 0x00FFFE, 0x01FC, 0x10},
        {false, 0x02, 0x00FFE4, 0x01FB, 0x00},
        {true, 0x02, 0x00FFE4, 0x01FB, 0x10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "opcode " << (int)c.opcode << " e=" << c.emulation);
        Machine m;
        if (c.emulation)
            m.emulation();
        else
            m.native(false, false);
        // D is set so that the pushed P shows it and the entry's clearing of D can be checked.
        m.cpu->flagD = 1;
        m.code({c.opcode, 0xEE}, 0x128000);
        m.cpu->S = 0x01FF;
        // Each vector's low byte is its own address's low byte, so the new PC, for example $90E6,
        // identifies the vector used.
        for (uint32_t v : {0x00FFE4u, 0x00FFE6u, 0x00FFFEu}) m.poke(v, {(uint8_t)v, 0x90});
        m.step();
        EXPECT_EQ(m.cpu->PC, 0x9000 | (c.vector & 0xFF));
        EXPECT_EQ(m.cpu->PB, 0);
        EXPECT_EQ(m.cpu->S, c.s_after);
        EXPECT_EQ(m.cpu->I, 1);
        EXPECT_EQ(m.cpu->flagD, 0);
        // The frame: [PB,] PC of the byte after the signature, P.
        uint16_t s = 0x01FF;
        // PB is pushed only in the four-byte frames, the ones that end with S at $01FB.
        if (c.s_after == 0x01FB) {
            EXPECT_EQ(m.peek(s--), 0x12);
        }
        // The pushed PC is $8002, past the opcode and its signature byte.
        EXPECT_EQ(m.peek(s--), 0x80);
        EXPECT_EQ(m.peek(s--), 0x02);
        // $18 masks D (bit 3), which must be set, and bit 4, which varies by case.
        EXPECT_EQ(m.peek(s) & 0x18, 0x08 | c.pushed_p_bit4);
    }
}

// ---------------------------------------------------------------------------
// Stack, banks and register widths

TEST(Stack, EmulationModeKeepsEveryByteInPageOne) {
    Machine m;
    m.emulation();
    m.code({0x9A, 0x48, 0x0B, 0x2B, 0x68}); // TXS; PHA; PHD; PLD; PLA
    m.cpu->X = 0x0042;
    // TXS in emulation keeps the high byte of S at $01, so X = $42 gives $0142.
    m.step();
    EXPECT_EQ(m.cpu->S, 0x0142);
    m.cpu->A = 0x0077;
    m.step();
    EXPECT_EQ(m.peek(0x000142), 0x77);
    EXPECT_EQ(m.cpu->S, 0x0141);

    m.cpu->S = 0x0100;
    m.cpu->D = 0xABCD;
    m.step(); // PHD: $AB at $0100, $CD at $01FF
    EXPECT_EQ(m.peek(0x000100), 0xAB);
    EXPECT_EQ(m.peek(0x0001FF), 0xCD);
    EXPECT_EQ(m.cpu->S, 0x01FE);
    m.cpu->D = 0;
    // PLD pulls $CD from $01FF and then $AB from $0100, rebuilding $ABCD.
    m.step(); // PLD pulls them back across the page wrap
    EXPECT_EQ(m.cpu->D, 0xABCD);
    EXPECT_EQ(m.cpu->S, 0x0100);
    m.cpu->S = 0x01FF;
    m.poke(0x000100, {0x99});
    m.step(); // PLA from $01FF wraps to $0100
    EXPECT_EQ(m.cpu->A & 0xFF, 0x99);
    EXPECT_EQ(m.cpu->S, 0x0100);
}

TEST(Stack, CallsAndReturnsRoundTrip) {
    Machine m;
    m.native(false, false);
    m.cpu->S = 0x1FFF;
    m.code({0x22, 0x00, 0x90, 0x05}, 0x128000); // JSL $059000
    m.poke(0x059000, {0x20, 0x00, 0xA0, 0x6B}); // JSR $A000; RTL
    m.poke(0x05A000, {0x60});                   // RTS
    // JSL pushes PB $12 and then $8003, the address of its last operand byte.
    m.step();
    EXPECT_EQ(m.cpu->PB, 0x05);
    EXPECT_EQ(m.cpu->PC, 0x9000);
    EXPECT_EQ(m.peek(0x001FFF), 0x12);
    EXPECT_EQ(flat_bus_peek16(&m.bus, 0x001FFD), 0x8003); // last operand byte
    // JSR at $9000 pushes $9002, again its last operand byte.
    m.step();
    EXPECT_EQ(flat_bus_peek16(&m.bus, 0x001FFB), 0x9002);
    m.step();
    // RTS adds one to the pulled $9002.
    EXPECT_EQ(m.cpu->PC, 0x9003);
    m.step();
    EXPECT_EQ(m.cpu->PB, 0x12);
    // RTL pulls $8003 and PB $12 and adds one, giving $12:8004 with S back at $1FFF.
    EXPECT_EQ(m.cpu->PC, 0x8004);
    EXPECT_EQ(m.cpu->S, 0x1FFF);
}

TEST(Stack, JsrIndirectReadsThePointerBeforePushing) {
    Machine m(WordCallbacks::kServe);
    m.native(true, true);
    m.cpu->S = 0x01FF;
    // X = 2 makes the pointer address $9000 + 2 in the program bank.
    m.cpu->X = 2;
    m.code({0xFC, 0x00, 0x90});
    m.poke(0x009002, {0x34, 0x12});
    std::vector<BusAccess> log = m.logged_step();
    // After the three fetches, the pointer is read as a word before either byte of the return
    // address $8002 is pushed, high byte first.
    EXPECT_THAT(std::vector<BusAccess>(log.begin() + 3, log.end()),
                ::testing::ElementsAre(bus_read16(0x009002, 0x009003, 0x1234),
                                       bus_write8(0x0001FF, 0x80), bus_write8(0x0001FE, 0x02)));
    EXPECT_EQ(m.cpu->PC, 0x1234);
}

TEST(Stack, PeaOfC2AEClearsY) {
    for (bool emulation : {false, true}) {
        Machine m;
        if (emulation) m.emulation();
        m.cpu->S = 0x01FF;
        m.cpu->Y = emulation ? 0x34 : 0x1234;
        // Two PEAs with neighbouring operands: $C2AE and then $C2AF.
        m.code({0xF4, 0xAE, 0xC2, 0xF4, 0xAF, 0xC2});
        m.step();
        // After PEA $C2AE, Y reads zero in both modes. The second PEA leaves Y alone.
        EXPECT_EQ(m.cpu->Y, 0);
        EXPECT_EQ(m.peek(0x0001FF), 0xC2);
        EXPECT_EQ(m.peek(0x0001FE), 0xAE);
        m.cpu->Y = 0x12;
        m.step();
        EXPECT_EQ(m.cpu->Y, 0x12);
    }
}

TEST(Stack, PeiAndPerPushTheirWords) {
    Machine m;
    m.cpu->S = 0x01FF;
    m.cpu->D = 0x0100;
    m.poke(0x000120, {0x34, 0x12});
    // PEI ($20) with D = $0100 reads the word at $0120. PER -3 adds $FFFD to $8005, the PC after
    // it.
    m.code({0xD4, 0x20, 0x62, 0xFD, 0xFF}); // PEI ($20); PER -3
    m.step();
    EXPECT_EQ(flat_bus_peek16(&m.bus, 0x0001FE), 0x1234);
    m.step();
    EXPECT_EQ(flat_bus_peek16(&m.bus, 0x0001FC), 0x8002); // $8005 - 3
}

TEST(Widths, EightBitResultsKeepOrClearTheHighByte) {
    Machine m;
    m.native(true, true);
    m.cpu->A = 0x1200;
    // LDA #$80, TAX, XBA, REP #$10, LDX #$1234, SEP #$10.
    m.code({0xA9, 0x80, 0xAA, 0xEB, 0xC2, 0x10, 0xA2, 0x34, 0x12, 0xE2, 0x10});
    m.step(); // LDA #$80
    // 8-bit LDA keeps the high byte $12.
    EXPECT_EQ(m.cpu->A, 0x1280);
    EXPECT_EQ(m.cpu->N, 1);
    m.step(); // TAX
    // TAX with 8-bit index copies only the low byte.
    EXPECT_EQ(m.cpu->X, 0x0080);
    m.step(); // XBA: N and Z from the new low byte
    EXPECT_EQ(m.cpu->A, 0x8012);
    EXPECT_EQ(m.cpu->N, 0);
    m.step(); // REP #$10
    m.step(); // LDX #$1234
    EXPECT_EQ(m.cpu->X, 0x1234);
    m.step(); // SEP #$10 clears the high bytes
    EXPECT_EQ(m.cpu->X, 0x0034);
}

TEST(Widths, EmulationModeRuleOnEveryFlagLoad) {
    Machine m;
    m.native(false, false);
    m.cpu->X = 0x1234;
    m.cpu->Y = 0x5678;
    m.cpu->S = 0x1FF0;
    m.cpu->C = 1;
    m.code({0xFB, 0xC2, 0x30, 0x18, 0xFB, 0xC2, 0x30}); // XCE; REP #$30; CLC; XCE; REP #$30
    m.step();
    EXPECT_EQ(m.cpu->E, 1);
    EXPECT_EQ(m.cpu->X, 0x34);
    EXPECT_EQ(m.cpu->Y, 0x78);
    EXPECT_EQ(m.cpu->S, 0x01F0);
    m.step(); // REP in emulation mode cannot clear M or X
    EXPECT_EQ(m.cpu->M, 1);
    EXPECT_EQ(m.cpu->flagX, 1);
    m.step();
    m.step(); // back to native: widths stay 8-bit until REP
    EXPECT_EQ(m.cpu->E, 0);
    EXPECT_EQ(m.cpu->M, 1);
    m.step();
    EXPECT_EQ(m.cpu->M, 0);
    EXPECT_EQ(m.cpu->flagX, 0);
}

// The transfers check which ones ignore the widths: TCD and TSC move all 16 bits, while TSX with
// 8-bit index keeps only the low byte.
TEST(Widths, TransfersOfStackAndDirectPage) {
    Machine m;
    m.native(true, true);
    m.cpu->A = 0x8000;
    m.cpu->S = 0x1234;
    m.code({0x5B, 0x3B, 0xBA, 0x7B});
    m.step(); // TCD: all 16 bits
    EXPECT_EQ(m.cpu->D, 0x8000);
    // N comes from bit 15 of the 16-bit result $8000.
    EXPECT_EQ(m.cpu->N, 1);
    m.step(); // TSC
    EXPECT_EQ(m.cpu->A, 0x1234);
    m.step(); // TSX, 8-bit index: low byte only
    EXPECT_EQ(m.cpu->X, 0x34);
    m.step(); // TDC
    EXPECT_EQ(m.cpu->A, 0x8000);
}

TEST(Control, BranchesWrapInsideTheProgramBank) {
    Machine m;
    // The PC after BRA is $0000 in bank $12, and +2 gives $0002 without moving to bank $13.
    m.code({0x80, 0x02}, 0x12FFFE); // BRA +2 from $12:0000
    m.step();
    EXPECT_EQ(m.cpu->PB, 0x12);
    EXPECT_EQ(m.cpu->PC, 0x0002);
    m.code({0xF0, 0x80}, 0x128010); // BEQ -128 not taken
    m.cpu->Z = 0;
    m.step();
    EXPECT_EQ(m.cpu->PC, 0x8012);
    m.cpu->Z = 1;
    m.code({0xF0, 0x80}, 0x128010);
    m.step();
    // $8012 - $80 = $7F92.
    EXPECT_EQ(m.cpu->PC, 0x7F92);
    m.code({0x82, 0x00, 0x80}, 0x120010); // BRL -$8000
    m.step();
    // BRL at $0010 has PC $0013 after it. Adding $8000, which is -$8000, gives $8013 modulo 16
    // bits.
    EXPECT_EQ(m.cpu->PC, 0x8013);
}

// ---------------------------------------------------------------------------
// Arithmetic

struct ArithmeticCase {
    const char *name;
    // The immediate opcode: $69 ADC, $E9 SBC, $C9 CMP.
    uint8_t opcode; // immediate form
    bool m8, decimal;
    uint16_t a, operand;
    uint8_t carry_in;
    uint16_t a_after;
    // Expected flags after the step. V is ignored for CMP.
    uint8_t c, v, n, z;
};

TEST(Arithmetic, AdcSbcCmpTable) {
    // Worked rows: decimal 58 + 46 + 1 = 105, leaving $05 with carry. 16-bit 9999 + 1 wraps to
    // $0000 with carry. Decimal 00 - 01 gives $99 with carry clear for the borrow.
    const ArithmeticCase cases[] = {
        {"ADC binary overflow", 0x69, true, false, 0x7F, 0x01, 0, 0x80, 0, 1, 1, 0},
        {"ADC binary carry", 0x69, true, false, 0xFF, 0x01, 0, 0x00, 1, 0, 0, 1},
        {"ADC decimal 58+46+1", 0x69, true, true, 0x58, 0x46, 1, 0x05, 1, 1, 0, 0},
        {"ADC decimal 05+05, low digit exactly $0A", 0x69, true, true, 0x05, 0x05, 0, 0x10, 0, 0, 0,
         0},
        {"ADC decimal 16-bit 1999+0001", 0x69, false, true, 0x1999, 0x0001, 0, 0x2000, 0, 0, 0, 0},
        {"ADC decimal 16-bit 9999+0001", 0x69, false, true, 0x9999, 0x0001, 0, 0x0000, 1, 0, 0, 1},
        {"SBC decimal 00-01", 0xE9, true, true, 0x00, 0x01, 1, 0x99, 0, 0, 1, 0},
        {"SBC decimal 16-bit 1000-0001", 0xE9, false, true, 0x1000, 0x0001, 1, 0x0999, 1, 0, 0, 0},
        {"SBC decimal 16-bit 0000-0001", 0xE9, false, true, 0x0000, 0x0001, 1, 0x9999, 0, 0, 1, 0},
        // Not BCD: pins the middle digit's adjustment at exactly $FF.
        {"SBC decimal 16-bit 0005-000F", 0xE9, false, true, 0x0005, 0x000F, 0, 0x999F, 0, 0, 1, 0},
        {"SBC binary 16-bit borrow", 0xE9, false, false, 0x0000, 0x0001, 1, 0xFFFF, 0, 0, 1, 0},
        {"SBC binary overflow", 0xE9, true, false, 0x80, 0x01, 1, 0x7F, 1, 1, 0, 0},
        {"CMP 16-bit equal", 0xC9, false, false, 0x1234, 0x1234, 0, 0x1234, 1, 0, 0, 1},
        {"CMP 8-bit less", 0xC9, true, false, 0x10, 0x20, 1, 0x10, 0, 0, 1, 0},
    };
    for (const ArithmeticCase &c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.native(c.m8, true);
        m.cpu->flagD = c.decimal;
        m.cpu->C = c.carry_in;
        m.cpu->A = c.a;
        // The operand length follows M: one byte in 8-bit mode, two low byte first in 16-bit mode.
        if (c.m8)
            m.code({c.opcode, (uint8_t)c.operand});
        else
            m.code({c.opcode, (uint8_t)c.operand, (uint8_t)(c.operand >> 8)});
        m.step();
        EXPECT_EQ(m.cpu->A, c.a_after);
        EXPECT_EQ(m.cpu->C, c.c);
        if (c.opcode != 0xC9) {
            EXPECT_EQ(m.cpu->V, c.v);
        }
        EXPECT_EQ(m.cpu->N, c.n);
        EXPECT_EQ(m.cpu->Z, c.z);
    }
}

TEST(Arithmetic, BitTsbTrbAndShiftsOnMemory) {
    Machine m;
    m.native(false, true);
    m.cpu->A = 0x00F0;
    m.poke(0x000010, {0x0F, 0xC0});
    m.code({0x24, 0x10, 0x04, 0x10, 0x14, 0x10, 0x46, 0x10, 0x26, 0x10});
    // A = $00F0 and memory = $C00F. Bits 15 and 14 of $C00F set N and V, and $00F0 AND $C00F = 0
    // sets Z.
    m.step(); // BIT $10: N, V from bits 15, 14; Z from A AND m
    EXPECT_EQ(m.cpu->N, 1);
    EXPECT_EQ(m.cpu->V, 1);
    EXPECT_EQ(m.cpu->Z, 1);
    m.step(); // TSB
    // TSB: $C00F OR $00F0 = $C0FF. Z comes from A AND the old value, which is 0.
    EXPECT_EQ(flat_bus_peek16(&m.bus, 0x10), 0xC0FF);
    EXPECT_EQ(m.cpu->Z, 1);
    m.step(); // TRB
    // TRB: $C0FF with A's bits cleared gives $C00F. A AND $C0FF = $00F0 is non-zero, so Z clears.
    EXPECT_EQ(flat_bus_peek16(&m.bus, 0x10), 0xC00F);
    EXPECT_EQ(m.cpu->Z, 0);
    m.step(); // LSR: C from bit 0, N clear
    // $C00F >> 1 = $6007, with the old bit 0 going into C.
    EXPECT_EQ(flat_bus_peek16(&m.bus, 0x10), 0x6007);
    EXPECT_EQ(m.cpu->C, 1);
    EXPECT_EQ(m.cpu->N, 0);
    m.step(); // ROL: carry in
    // ($6007 << 1) | C = $C00F. C takes the old bit 15, which is 0.
    EXPECT_EQ(flat_bus_peek16(&m.bus, 0x10), 0xC00F);
    EXPECT_EQ(m.cpu->C, 0);
    EXPECT_EQ(m.cpu->N, 1);
}

// ---------------------------------------------------------------------------
// Block moves

TEST(BlockMove, MvnWithAZeroMovesOneByte) {
    Machine m(WordCallbacks::kServe);
    m.native(false, false);
    m.cpu->A = 0;
    m.cpu->X = 0x1000;
    m.cpu->Y = 0x2000;
    m.poke(0x7F1000, {0xAA});
    // The first operand byte is the destination bank and the second the source bank; DB ends
    // holding the destination.
    m.code({0x54, 0x7E, 0x7F}); // MVN dest $7E, source $7F
    EXPECT_EQ(m.step(), 7);
    EXPECT_EQ(m.peek(0x7E2000), 0xAA);
    // A = 0 moves one byte and counts down past zero to $FFFF, which ends the move.
    EXPECT_EQ(m.cpu->A, 0xFFFF);
    EXPECT_EQ(m.cpu->X, 0x1001);
    EXPECT_EQ(m.cpu->Y, 0x2001);
    EXPECT_EQ(m.cpu->DB, 0x7E);
    EXPECT_EQ(m.cpu->PC, 0x8003);
}

TEST(BlockMove, MvpRepeatsUntilACountsPastZeroAndTakesInterruptsBetweenBytes) {
    Machine m;
    m.native(false, true);
    // A = 2 moves three bytes, counting X and Y down from $02 and $FF.
    m.cpu->A = 2;
    m.cpu->X = 0x02;
    m.cpu->Y = 0xFF;
    m.cpu->S = 0x1FF;
    m.poke(0x7F0000, {0x11, 0x22, 0x33});
    m.poke(0x00FFEA, {0x00, 0x90});
    m.code({0x44, 0x7E, 0x7F});
    EXPECT_EQ(m.step(), 7);
    // While A has not passed zero, PC stays on the MVP so the next step moves the next byte.
    EXPECT_EQ(m.cpu->PC, 0x8000); // repeats
    m.cpu->nmiPending = 1;
    EXPECT_EQ(m.step(), 8); // taken between bytes; returns to the MVP
    // The NMI frame holds $8000, the MVP itself, so a return would resume the move. The test sets
    // PC back by hand instead.
    EXPECT_EQ(flat_bus_peek16(&m.bus, 0x0001FD), 0x8000);
    m.cpu->PC = 0x8000;
    m.step();
    m.step();
    EXPECT_EQ(m.cpu->PC, 0x8003);
    EXPECT_EQ(m.cpu->A, 0xFFFF);
    EXPECT_EQ(m.peek(0x7E00FF), 0x33);
    EXPECT_EQ(m.peek(0x7E00FE), 0x22);
    EXPECT_EQ(m.peek(0x7E00FD), 0x11);
    // 8-bit X goes from $00 to $FF in its low byte.
    EXPECT_EQ(m.cpu->X, 0xFF); // 8-bit index wraps in its low byte
    EXPECT_EQ(m.cpu->Y, 0xFC);
}

// ---------------------------------------------------------------------------
// Lifecycle, BRK report and the register block

TEST(Lifecycle, InitAndReset) {
    FlatBus bus;
    Interp816Ptr cpu = flat_bus_new_cpu(&bus, WordCallbacks::kNone);
    // A new instance reports BRKs by default, has no word callbacks with kNone, and starts with
    // its registers zero.
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->brkReportEnabled, 1);
    EXPECT_EQ(cpu->read16, nullptr);
    EXPECT_EQ(cpu->A | cpu->S | cpu->PC | cpu->E | cpu->I, 0);
    flat_bus_poke(&bus, 0x00FFFC, {0x00, 0x80});
    cpu->A = cpu->X = 0x1234;
    cpu->D = 0x10;
    cpu->stopped = cpu->waiting = cpu->nmiPending = cpu->irqPending = 1;
    interp816_set_brk_hook_enabled(cpu.get(), false);
    // A null instance is accepted and does nothing.
    interp816_set_brk_hook_enabled(nullptr, true); // ignored
    interp816_reset(cpu.get());
    EXPECT_EQ(cpu->A | cpu->X | cpu->Y | cpu->D | cpu->PB | cpu->DB, 0);
    // Reset leaves registers zero, S $0100, PC from $FFFC, flags $34 and emulation mode. It clears
    // the halts and pending lines.
    EXPECT_EQ(cpu->S, 0x0100);
    EXPECT_EQ(cpu->PC, 0x8000);
    EXPECT_EQ(interp816_getFlags(cpu.get()), 0x34);
    EXPECT_EQ(cpu->E, 1);
    EXPECT_EQ(cpu->stopped | cpu->waiting | cpu->nmiPending | cpu->irqPending, 0);
    EXPECT_EQ(cpu->brkReportEnabled, 0); // reset keeps the setting
}

TEST(Lifecycle, RegisterBlockLayoutAndRoundTrip) {
    Machine m;
    Interp816 *p = m.cpu;
    p->A = 0x0102;
    p->X = 0x0304;
    p->Y = 0x0506;
    p->S = 0x0708;
    p->PC = 0x090A;
    p->D = 0x0B0C;
    p->PB = 0x0D;
    p->DB = 0x0E;
    // The flags alternate 1 and 0 so that each byte of the block is checked against a distinct
    // expected value.
    p->C = 1, p->Z = 0, p->V = 1, p->N = 0, p->I = 1, p->flagD = 0, p->flagX = 1, p->M = 0;
    p->E = 0;
    p->irqPending = 1, p->nmiPending = 0, p->waiting = 1, p->stopped = 0;
    p->brkReportEnabled = 0;
    uint8_t block[kInterp816StateBytes];
    RtlStateStream s;
    // The last argument opens the stream for saving; false, below, opens it for loading.
    RtlStateStreamInitMemory(&s, block, sizeof(block), true);
    interp816_saveload(p, &s);
    ASSERT_FALSE(RtlStateStreamFailed(&s));
    // 12 bytes for A, X, Y, S, PC and D, each low byte first, then PB and DB, then 14 single bytes
    // for the flags, mode, lines, halts and BRK report setting.
    EXPECT_EQ(s.position, 28u);
    const uint8_t expected[28] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09,
                                  0x0C, 0x0B, 0x0D, 0x0E, 1,    0,    1,    0,    1,    0,
                                  1,    0,    0,    1,    0,    1,    0,    0};
    EXPECT_EQ(memcmp(block, expected, 28), 0);

    Machine other;
    other.cpu->brkReportEnabled = 1;
    other.cpu->stopped = 1;
    RtlStateStreamInitMemory(&s, block, sizeof(block), false);
    interp816_saveload(other.cpu, &s);
    ASSERT_FALSE(RtlStateStreamFailed(&s));
    EXPECT_EQ(other.cpu->brkReportEnabled, 0); // the block carries the setting
    EXPECT_EQ(other.cpu->stopped, 0);
    EXPECT_EQ(other.cpu->PC, 0x090A);
    EXPECT_EQ(interp816_getFlags(other.cpu), interp816_getFlags(p));

    Machine untouched;
    untouched.cpu->A = 0x5555;
    // One byte short of the 28-byte block, the load fails as a whole: A keeps $5555 and PC keeps
    // the Machine's $8000.
    RtlStateStreamInitMemory(&s, block, 27, false); // one byte short: nothing loaded
    interp816_saveload(untouched.cpu, &s);
    EXPECT_TRUE(RtlStateStreamFailed(&s));
    EXPECT_EQ(untouched.cpu->A, 0x5555);
    EXPECT_EQ(untouched.cpu->PC, 0x8000);
}

TEST(BrkReport, PrintsAtMostEightPerProcess) {
    // Runs in a child process, because the report count lasts for the whole process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run_brks = [] {
        Machine quiet;
        quiet.cpu->brkReportEnabled = 0;
        quiet.cpu->S = 0x1FF;
        quiet.code({0x00, 0x00});
        // With the report off, the BRK vectors silently and does not use up any of the eight
        // reports.
        quiet.step(); // off: prints nothing and is not counted
        Machine m;
        m.cpu->brkReportEnabled = 1;
        m.emulation();
        m.cpu->S = 0x1FF;
        m.poke(0x00FFFE, {0x00, 0x90});
        m.poke(0x009000, {0x00, 0x00});
        // The first BRK at $12:8000 vectors through $FFFE to $9000, where another BRK repeats the
        // same vector. The nine steps give nine reports, of which eight print.
        m.code({0x00, 0x00}, 0x128000);
        for (int i = 0; i < 9; i++) m.step(); // nine BRKs, all vectored
        // The exit code also checks that the last BRK still vectored, leaving PC at $9000.
        exit(m.cpu->PC == 0x9000 ? 0 : 1);
    };
    auto eight_reports = [](const std::string &err) {
        size_t count = 0;
        for (size_t at = err.find("[brk] "); at != std::string::npos;
             at = err.find("[brk] ", at + 1))
            count++;
        // Exactly eight markers, the first report's full text at the very start, and a later
        // report from $00:9000 with S lowered by the three-byte frame to $01FC.
        return count == 8 &&
               err.find("[brk] architectural BRK at $12:8000 (m=1 x=1 e=1 sp=$01FF) -- vectoring; "
                        "a guest that reaches BRK is off the rails\n") == 0 &&
               err.find("at $00:9000 (m=1 x=1 e=1 sp=$01FC)") != std::string::npos;
    };
    EXPECT_EXIT(run_brks(), ::testing::ExitedWithCode(0), ::testing::Truly(eight_reports));
}

} // namespace
