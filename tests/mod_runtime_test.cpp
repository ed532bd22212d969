// Plugin and engine hooks: registration of plugins and callbacks, the
// battery-RAM request, activation order and its fresh hooks, the APU-write
// filter; on the real machine, a plugin's battery RAM given to a cartridge
// without its own and a test cartridge's APU-port write taken by a
// callback; and end to end, a desktop program whose committed plugin's
// battery RAM reaches the game it plays.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"
#include "mods/mod_runtime.h"

#include "console/apu.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/frame_drivers.h"
#include "support/cart_fixture.h"
#include "support/guest_machine.h"
#include "support/host_files.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace Quarnel;

namespace {

// Each hook appends its token with a trailing space, so comparing the whole string checks both the
// order and the number of calls.
std::string g_log; // what the hooks did, in order

void reset_one(void) {
    g_log += "reset1 ";
}
void reset_two(void) {
    g_log += "reset2 ";
}
void frame_one(void) {
    g_log += "frame1 ";
}
void frame_two(void) {
    g_log += "frame2 ";
}
void plugin_alpha(void) {
    g_log += "alpha ";
    // plugin_beta registers this same function too; the single "frame1 " expected after activating
    // both shows a repeated registration is called once.
    snes_mod_register_frame_callback(frame_one);
}
void plugin_beta(void) {
    g_log += "beta ";
    snes_mod_register_frame_callback(frame_one); // the same function once
    // The 8192-byte request is what the activation tests and the real-machine test read back as
    // battery RAM size.
    snes_mod_request_synthetic_sram_c(8192);
}
void plugin_other(void) {}

// The take_* callbacks record into g_first_seen and watch into g_second_seen, so a test can tell
// which callbacks a write reached.
std::vector<std::pair<uint16_t, uint8_t>> g_first_seen, g_second_seen;
// Nonzero takes the write: only $2140 is taken, so $2141 is passed on to later callbacks.
int take_port_zero(uint16_t address, uint8_t value) {
    g_first_seen.emplace_back(address, value);
    return address == 0x2140;
}
int take_every_port(uint16_t address, uint8_t value) {
    g_first_seen.emplace_back(address, value);
    return 1;
}
int watch(uint16_t address, uint8_t value) {
    g_second_seen.emplace_back(address, value);
    return 0;
}

// Activation with `plugins` committed: the hooks start afresh.
void activate(const std::vector<ResolvedPlugin> &plugins) {
    // Activation does nothing while the catalog is not initialized (the last block of the
    // activation test shows this), so the flag is set before the committed list is installed.
    state().initialized = true;
    state().committed.plugins = plugins;
    snes_mod_runtime_activate_plugins_c();
}

class ModHooks : public ::testing::Test {
  protected:
    void SetUp() override {
        state() = Runtime();
        registered_plugins().clear();
        // Activating an empty list drops frame and APU hooks and any battery-RAM request left from
        // an earlier test; the logs are cleared afterwards so nothing this activation logs is
        // counted.
        activate({}); // no frame or APU hooks, no battery-RAM request
        g_log.clear();
        g_first_seen.clear();
        g_second_seen.clear();
    }
    void TearDown() override {
        // Activating first removes the test's frame and APU hooks before the state is wiped, so no
        // callback into this file stays installed for later tests.
        activate({});
        state() = Runtime();
        registered_plugins().clear();
    }
};

} // namespace

TEST_F(ModHooks, PluginRegistration) {
    struct Case {
        const char *what;
        bool presentation;
        std::string name;
        SnesModPluginActivate function;
        int result;
    };
    // 96 bytes is accepted and 97 refused, so these two cases bracket the name-length limit.
    const std::string longest(96, 'p');
    // The cases run in order against one registry; the later "pack.plugin" and "look" cases depend
    // on what the earlier ones registered.
    const std::vector<Case> cases = {
        {"a valid name", false, "pack.plugin", plugin_alpha, 1},
        {"again, same function", false, "pack.plugin", plugin_alpha, 1},
        {"again, another function", false, "pack.plugin", plugin_beta, 0},
        {"presentation, another function", true, "pack.plugin", plugin_beta, 0},
        {"a 96-byte name", false, longest, plugin_alpha, 1},
        {"a 97-byte name", false, longest + "p", plugin_alpha, 0},
        {"a leading dot", false, ".plugin", plugin_alpha, 0},
        {"a trailing dot", false, "plugin.", plugin_alpha, 0},
        {"upper case", false, "Plugin", plugin_alpha, 0},
        {"a blank", false, "a plugin", plugin_alpha, 0},
        {"empty", false, "", plugin_alpha, 0},
        {"a null function", false, "null.function", nullptr, 0},
        {"presentation first", true, "look", plugin_other, 1},
        {"then activation keeps the mark", false, "look", plugin_other, 1},
    };
    for (const Case &c : cases) {
        int result = c.presentation
                         ? snes_mod_register_presentation_plugin(c.name.c_str(), c.function)
                         : snes_mod_register_activation_plugin(c.name.c_str(), c.function);
        EXPECT_EQ(result, c.result) << c.what;
    }
    EXPECT_EQ(snes_mod_register_activation_plugin(nullptr, plugin_alpha), 0);
    const auto &registry = registered_plugins();
    // The accepted names are "pack.plugin", the 96-byte name and "look"; repeats add no entry.
    EXPECT_EQ(registry.size(), 3u);
    EXPECT_EQ(registry.at("pack.plugin").activate, plugin_alpha) << "the first stands";
    EXPECT_FALSE(registry.at("pack.plugin").presentation) << "a refused call marks nothing";
    EXPECT_TRUE(registry.at("look").presentation);
    // A presentation registration with the function already stored succeeds and sets the mark,
    // unlike the refused one with plugin_beta.
    EXPECT_EQ(snes_mod_register_presentation_plugin("pack.plugin", plugin_alpha), 1);
    EXPECT_TRUE(registry.at("pack.plugin").presentation);
}

TEST_F(ModHooks, BatteryRamRequests) {
    struct Case {
        unsigned size;
        int accepted;
    };
    // Accepted here: 1024, 65536 and 131072; refused: 0, 512, 1000, 3072 and 262144.
    const Case cases[] = {{1024, 1},   {131072, 1}, {1000, 0},  {0, 0},
                          {262144, 0}, {3072, 0},   {65536, 1}, {512, 0}};
    for (const Case &c : cases) {
        // Reactivating before each case clears the previous accepted request, so every case is a
        // first request.
        activate({});
        EXPECT_EQ(snes_mod_request_synthetic_sram_c(c.size), c.accepted) << c.size;
        EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), c.accepted ? (int32_t)c.size : 0);
    }
    activate({});
    EXPECT_EQ(snes_mod_request_synthetic_sram_c(8192), 1);
    // Repeating the same size is accepted; a different size is refused, and the size stays 8192.
    EXPECT_EQ(snes_mod_request_synthetic_sram_c(8192), 1);
    EXPECT_EQ(snes_mod_request_synthetic_sram_c(4096), 0) << "the first request stands";
    EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 8192);
    activate({});
    EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 0);
    EXPECT_EQ(snes_mod_request_synthetic_sram_c(4096), 1);
}

TEST_F(ModHooks, ApuWritesGoToTheCallbacksInOrder) {
    // 0 means the write goes on to the APU.
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 1), 0) << "no callbacks";
    EXPECT_EQ(snes_mod_register_apu_write_callback(take_port_zero), 1);
    EXPECT_EQ(snes_mod_register_apu_write_callback(watch), 1);
    // Returns 1, but the expected logs show take_port_zero runs once per write, so it is not added
    // a second time.
    EXPECT_EQ(snes_mod_register_apu_write_callback(take_port_zero), 1);
    EXPECT_EQ(snes_mod_register_apu_write_callback(nullptr), 0);
    // take_port_zero declines $2141, so watch sees it and the filter returns 0; for $2140 the
    // first callback takes it and watch is never called.
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2141, 0x5A), 0);
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 0xCC), 1);
    typedef std::vector<std::pair<uint16_t, uint8_t>> Seen;
    EXPECT_EQ(g_first_seen, (Seen{{0x2141, 0x5A}, {0x2140, 0xCC}})) << "registered once";
    EXPECT_EQ(g_second_seen, (Seen{{0x2141, 0x5A}})) << "a taken write goes no further";
}

TEST_F(ModHooks, ActivationRunsResetCallbacksThenPluginsByName) {
    snes_mod_register_reset_callback(reset_one);
    snes_mod_register_reset_callback(reset_two);
    // A duplicate reset registration still reports success.
    EXPECT_EQ(snes_mod_register_reset_callback(reset_one), 1);
    EXPECT_EQ(snes_mod_register_reset_callback(nullptr), 0);
    EXPECT_EQ(snes_mod_register_frame_callback(nullptr), 0);
    // Activation clears frame and APU hooks, so frame_two and watch are gone afterwards; reset
    // callbacks survive, as the second activation runs them again.
    snes_mod_register_frame_callback(frame_two); // before activation: dropped by it
    snes_mod_register_apu_write_callback(watch);
    // The committed list is in plugin-name order, as validation leaves it.
    const std::vector<ResolvedPlugin> committed = {
        {"a.plugin", "p", "f", plugin_alpha},
        {"b.plugin", "p", "g", plugin_beta},
        {"c.plugin", "p", "h", nullptr},
    };
    // Each activation runs the reset callbacks in registration order, then each committed plugin
    // in list order; c.plugin has no function and is skipped.
    activate(committed);
    activate(committed);
    EXPECT_EQ(g_log, "reset1 reset2 alpha beta reset1 reset2 alpha beta ");
    g_log.clear();
    snes_mod_runtime_frame_tick_c();
    EXPECT_EQ(g_log, "frame1 ") << "only the hooks of the last activation, each once";
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 1), 0);
    EXPECT_TRUE(g_second_seen.empty());
    // The request plugin_beta made during the last activation stands.
    EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 8192);

    // A closed catalog activates nothing.
    state().initialized = false;
    g_log.clear();
    // Returns without running reset callbacks or plugins and without clearing the 8192 request.
    snes_mod_runtime_activate_plugins_c();
    EXPECT_EQ(g_log, "");
    EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 8192);
}

// ---------------------------------------------------------------- the real machine

TEST_F(ModHooks, PluginBatteryRamGoesToACartridgeWithoutItsOwn) {
    activate({{"b.plugin", "p", "g", plugin_beta}});
    {
        GuestMachine machine(lorom_image(0));
        // A cartridge built by lorom_image(0) gets the plugin's 8192 bytes.
        EXPECT_EQ(g_sram_size, 8192u);
    }
    {
        GuestMachine machine(lorom_image(2));
        // When the cartridge has its own battery RAM, its size is used instead of the plugin's
        // request.
        EXPECT_EQ(g_sram_size, 2048u) << "the cartridge's own battery RAM";
    }
    activate({});
    GuestMachine machine(lorom_image(0));
    // Without a request, the cartridge built by lorom_image(0) gets no battery RAM.
    EXPECT_EQ(g_sram_size, 0u);
}

TEST_F(ModHooks, ATakenPortWriteNeverReachesTheApu) {
    // apu_handshake writes to the APU ports all the time; the sound unit's
    // input ports start at 0.
    struct Run {
        size_t port_writes_seen = 0;
        bool ports_changed = false;
    };
    // Each run boots apu_handshake headless and records whether any APU input port has ever left 0
    // after a frame.
    auto run = [](int frames) {
        Run result;
        std::vector<uint8_t> image = read_testrom("apu_handshake");
        EXPECT_TRUE(headless_machine_start(image.data(), image.size()));
        headless_machine_register_game(snes_generic_frame_driver_game_info("apu-filter"));
        for (int i = 0; i < frames; i++) {
            headless_machine_run_frame(0);
            for (uint8_t port : g_snes->apu->inPorts) result.ports_changed |= port != 0;
        }
        headless_machine_stop();
        // g_first_seen is filled only by take_every_port, so the first run, made before it is
        // registered, must see 0 writes.
        result.port_writes_seen = g_first_seen.size();
        return result;
    };
    Run free_run = run(10);
    EXPECT_TRUE(free_run.ports_changed) << "the cartridge's writes reach the APU";
    EXPECT_EQ(free_run.port_writes_seen, 0u);
    // take_every_port takes every APU-port write, so if the filter holds, no value reaches inPorts
    // and the ports stay 0.
    snes_mod_register_apu_write_callback(take_every_port);
    Run filtered = run(10);
    EXPECT_FALSE(filtered.ports_changed) << "a taken write reached the APU";
    ASSERT_GT(filtered.port_writes_seen, 0u);
    bool port_zero = false;
    // Checks that $2140 was among the writes taken, so the filtered run really exercised port
    // zero.
    for (const auto &write : g_first_seen) port_zero |= write.first == 0x2140;
    EXPECT_TRUE(port_zero) << "the cartridge wrote to $2140";
}

// ---------------------------------------------------------------- the desktop program

TEST(ModPluginHost, CommittedPluginsBatteryRamReachesTheGame) {
    TempDir dir;
    const std::string build = CORVATH_BINARY_DIR;
    // The probe program runs from the temporary folder, which is also its working folder, so mods/
    // and saves/ are created there.
    copy_program(build + "/tests/corvath_mod_plugin_probe", dir.file("probe"));
    write_text_file(dir.file("probe.sfc"), read_text_file(build + "/testroms/nmi_counter.sfc"));
    std::string digest;
    // The ROM's digest goes into the manifest's rom_sha256, so the package targets exactly this
    // cartridge.
    ASSERT_TRUE(sha256_file(dir.file("probe.sfc"), digest, nullptr));
    std::filesystem::create_directories(dir.file("mods/preloaded/packages/probe.pack/1.0.0"));
    // One default-enabled feature, "battery", owns the plugin probe.battery; a start commits it
    // without any user choice.
    write_text_file(dir.file("mods/preloaded/packages/probe.pack/1.0.0/manifest.toml"),
                    "format_version = 1\nid = \"probe.pack\"\nversion = \"1.0.0\"\n"
                    "name = \"Probe\"\n[[target]]\ngame_id = \"probe\"\nrom_sha256 = \"" +
                        digest +
                        "\"\n[[feature]]\nid = \"battery\"\nname = \"Battery\"\n"
                        "default_enabled = true\n[[plugin]]\nfeature = \"battery\"\n"
                        "id = \"probe.battery\"\n");
    ChildOptions options;
    options.cwd = dir.path();
    options.set = {
        {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"QUARNEL_RUN_FRAMES", "10"}};
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.time_limit_seconds = 60;
    ChildRun run = run_child({dir.file("probe"), "--no-launcher"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // The probe prints "registered=1"; the test requires this line.
    EXPECT_NE(run.out.find("registered=1"), std::string::npos) << run.out;
    std::error_code ec;
    // save.srm must be 8192 bytes, so the game's battery RAM is expected to come from the plugin.
    EXPECT_EQ(std::filesystem::file_size(dir.file("saves/save.srm"), ec), 8192u)
        << run.out << run.err;
    // The committed choice is stored with the feature enabled.
    EXPECT_NE(read_text_file(dir.file("mods/preloaded/state.toml")).find("enabled = true"),
              std::string::npos);
}
