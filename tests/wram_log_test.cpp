// The work-RAM write logs. Both configure themselves once per process from
// the environment, so every case runs in a child: the address log on the
// wram_writes test cartridge in the headless runner (window, cap, the
// console's $2180 port, the halt), and the word rule of the halt watch, the
// side-effect-free snapshot and the scoped log in test children that call
// the CPU record's write accessors the way compiled code does.
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/wram_log.h"
#include "support/guest_machine.h"
#include "support/headless_child.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

const char kFunc[] = "interp@$008000"; // the slice that runs the cartridge's reset code

std::string address_line(const char *place_value, const char *via = "") {
    return std::string("f0      ") + place_value + " w1 " + kFunc + via + "\n";
}

TEST(AddressLog, WindowCapAndConsoleWritesOnTheCartridge) {
    struct Case {
        const char *cap; // null: the default
        std::string expected;
    } cases[] = {
        {nullptr, address_line("7E:0150=11") + address_line("00:0150=22") +
                      address_line("7F:0150=33") + address_line("7E:0160=44", " via=wmdata")},
        {"2", address_line("7E:0150=11") + address_line("00:0150=22")},
        {"0x3",
         address_line("7E:0150=11") + address_line("00:0150=22") + address_line("7F:0150=33")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cap ? c.cap : "default cap");
        std::string log = scratch_path("window.log");
        EnvList env = {{"QUARNEL_WLOG_ADDR", "100:1ff:" + log}};
        if (c.cap) env.push_back({"QUARNEL_WLOG_ADDR_CAP", c.cap});
        HeadlessChild child = run_headless(env, "wram_writes", 2);
        EXPECT_EQ(child.exit_code, 0) << child.err;
        EXPECT_EQ(read_text_file(log), c.expected);
    }
}

TEST(AddressLog, MalformedWindowLeavesTheLogOff) {
    std::string log = scratch_path("malformed.log");
    HeadlessChild child = run_headless({{"QUARNEL_WLOG_ADDR", "100-1ff:" + log}}, "wram_writes", 1);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(AddressLog, HaltWatchEndsTheRunWhenTheByteReachesTheMinimum) {
    for (const char *least : {"12", "13"}) {
        SCOPED_TRACE(least);
        bool halts = least[1] == '2';
        std::string log = scratch_path("halt.log");
        HeadlessChild child =
            run_headless({{"QUARNEL_WLOG_ADDR", "f00:10ff:" + log},
                          {"QUARNEL_WLOG_ADDR_HALT", std::string("1000:") + least}},
                         "wram_writes", 2);
        // The interpreter stores the word as two bytes: $AB at $0FFF, then
        // $12 at $1000, the watched offset.
        std::string lines = address_line("7E:0FFF=AB") + address_line("7E:1000=12");
        EXPECT_EQ(read_text_file(log), lines);
        if (!halts) {
            EXPECT_EQ(child.exit_code, 0) << child.err;
            EXPECT_EQ(child.err.find("HALT"), std::string::npos);
            continue;
        }
        EXPECT_EQ(child.exit_code, 42) << child.err;
        EXPECT_NE(child.err.find("[wlog_addr] HALT: write of 12 to g_ram[1000] at frame=0 "
                                 "func=interp@$008000 IPC=00804D -- exiting for post-mortem\n"),
                  std::string::npos)
            << child.err;
        EXPECT_NE(child.err.find("[interp_recent] last "), std::string::npos)
            << "the bridge's recent steps follow the halt line";
    }
}

// ---------------------------------------------------------------- test children

uint8_t s_wram[0x20000];

// A CPU record over s_wram without a console, as the accessors' own tests
// use it; the environment is set first, since the logs read it once.
void start_bare_cpu(const char *name, const std::string &value) {
    setenv(name, value.c_str(), 1);
    cpu_state_init(&g_cpu, s_wram);
    g_snes = nullptr;
}

TEST(AddressLog, HighByteOfAWordWriteIsWatchedToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string log = scratch_path("word.log");
    EXPECT_EXIT(
        {
            setenv("QUARNEL_WLOG_ADDR_HALT", "1000:12", 1);
            start_bare_cpu("QUARNEL_WLOG_ADDR", "0F00:0FFF:" + log);
            cpu_write16(&g_cpu, 0x7E, 0x0FFF, 0x12AB);
            exit(0);
        },
        ::testing::ExitedWithCode(42), "HALT: write of 12 to g_ram\\[1000\\]");
    EXPECT_EQ(read_text_file(log), "f0      7E:0FFF=12AB w2 (none)\n");
    EXPECT_EXIT(
        {
            setenv("QUARNEL_WLOG_ADDR_HALT", "1000:13", 1);
            start_bare_cpu("QUARNEL_WLOG_ADDR", "0F00:0FFF:" + log);
            cpu_write16(&g_cpu, 0x7E, 0x0FFF, 0x12AB);
            cpu_write8(&g_cpu, 0x00, 0x1000, 0x12); // outside the window: not noted
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// With D in the I/O area the snapshot's direct-page fields read as 00 and
// leave the registers behind them alone ($2180 would advance the port).
TEST(AddressLog, SnapshotReadsTheDirectPageWithoutSideEffects) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string log = scratch_path("state.log");
    EXPECT_EXIT(
        {
            setenv("QUARNEL_WLOG_STATE", "1", 1);
            setenv("QUARNEL_WLOG_ADDR", ("0010:0010:" + log).c_str(), 1);
            GuestMachine machine(lorom_image(0));
            g_snes->ramAdr = 0x123;
            g_cpu.D = 0x2180 - 0x34;
            g_cpu.A = 0xBEEF;
            cpu_write8(&g_cpu, 0x7E, 0x0010, 0x5A);
            exit(g_snes->ramAdr == 0x123 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::string line = read_text_file(log);
    EXPECT_EQ(line.rfind("f0      7E:0010=5A w1 ", 0), 0u) << line;
    EXPECT_NE(line.find(" A=BEEF "), std::string::npos) << line;
    EXPECT_NE(line.find(" D=214C "), std::string::npos) << line;
    EXPECT_NE(line.find(" p34=000000 p38=0000 "), std::string::npos) << line;
}

std::string scoped_log_of_five_scopes(const std::string &path) {
    start_bare_cpu("QUARNEL_WLOG", path);
    std::string availability;
    const char *tags[] = {"one", "quiet", "two", "three", "four"};
    for (const char *tag : tags) {
        availability += wlog_scope_available() ? '1' : '0';
        g_cpu.A = 0x1111;
        wlog_scope_enter(tag);
        g_cpu.A = 0x2222;
        if (tag[0] != 'q') {
            cpu_write8(&g_cpu, 0x7E, 0x0010, 0xAB);
            cpu_write16(&g_cpu, 0x00, 0x0020, 0x1234);
        }
        wlog_scope_exit();
    }
    return availability;
}

TEST(ScopedLog, OnlyScopesThatWriteCountTowardTheLimit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string log = scratch_path("scoped.log");
    EXPECT_EXIT(exit(scoped_log_of_five_scopes(log) == "11110" ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    std::string scope = "A=1111 X=0000 Y=0000 M=1 Xf=1 DB=00 PB=00\n"
                        "7E:0010=AB w1\n"
                        "00:0020=1234 w2\n";
    std::string exit_registers = " A=2222 X=0000 Y=0000 M=1 Xf=1 DB=00\n";
    EXPECT_EQ(read_text_file(log), "# CALL 0 one " + scope + "# EXIT 0" + exit_registers +
                                       "# CALL 1 two " + scope + "# EXIT 1" + exit_registers +
                                       "# CALL 2 three " + scope + "# EXIT 2" + exit_registers);
}

TEST(ScopedLog, WithoutAFileNoScopeOpens) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("QUARNEL_WLOG");
            cpu_state_init(&g_cpu, s_wram);
            int available = wlog_scope_available();
            wlog_scope_enter("one");
            exit(available == 0 && !g_wlog_active ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
