// The netplay layer: the settings record's defaults and its environment
// overrides as a table of cases (exact words, numbers read as strtol reads
// them and saturated, addresses cut to 63 characters, empty values not
// read), and the fixed answers meaning that no netplay game runs.
#include "presentation/snes_netplay.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Every variable the tests touch. Clearing them all stops a value from one case, or from the outer
// environment, reaching the next case.
const char *const kVariables[] = {
    "SNES_NETPLAY",   "SNES_NET_SLOT",      "SNES_NET_SLOTS",     "SNES_NET_INPUT_PLAYER",
    "SNES_NET_DELAY", "SNES_RB_PREDICTION", "SNES_NET_MODE",      "SNES_NET_SESSION_ID",
    "SNES_NET_BIND",  "SNES_NET_PEER",      "SNES_NET_TRANSPORT",
};

void unset_all(void) {
    for (const char *name : kVariables) unsetenv(name);
}

// The record after the defaults and these variables.
SnesNetplayConfig configured(const std::vector<std::pair<const char *, std::string>> &set) {
    unset_all();
    for (const auto &[name, value] : set) setenv(name, value.c_str(), 1);
    SnesNetplayConfig config;
    // The 0xA5 fill makes any byte the defaults leave unwritten show up as nonzero.
    memset(&config, 0xA5, sizeof(config));
    snes_netplay_config_defaults(&config);
    snes_netplay_apply_env(&config);
    // Unset again afterwards, so later tests and direct apply_env calls see none of these values.
    unset_all();
    return config;
}

TEST(SnesNetplay, DefaultsZeroTheRecordAroundTheTabledValues) {
    SnesNetplayConfig config = configured({});
    EXPECT_EQ(config.enabled, 0);
    EXPECT_EQ(config.local_slot, 0);
    EXPECT_EQ(config.slot_count, 2);
    EXPECT_EQ(config.reserved_after_slots[0], 0);
    EXPECT_EQ(config.reserved_after_slots[1], 0);
    EXPECT_EQ(config.input_player, -1);
    EXPECT_EQ(config.input_delay, 2);
    EXPECT_EQ(config.rollback_prediction, 0);
    EXPECT_EQ(config.rollback, 1);
    EXPECT_EQ(config.match_id, 1u);
    EXPECT_STREQ(config.bind_address, "0.0.0.0:7777");
    EXPECT_STREQ(config.peer_address, "127.0.0.1:7778");
    EXPECT_EQ(config.transport, 0);
    for (int32_t field : config.reserved_tail) EXPECT_EQ(field, 0);
    // Zeroed, not just assigned: the bytes behind the addresses' text too.
    EXPECT_EQ(config.bind_address[63], 0);
    // The default peer text is 14 characters long, so index 20 lies past its terminator.
    EXPECT_EQ(config.peer_address[20], 0);
    // Both entry points accept nullptr without the test failing.
    snes_netplay_config_defaults(nullptr);
    snes_netplay_apply_env(nullptr);
}

TEST(SnesNetplay, EnvironmentOverrides) {
    const std::string long_bind(100, 'b');
    // A pointer to member lets one table check several int32 fields.
    struct Case {
        const char *name;
        std::string value;
        int32_t SnesNetplayConfig::*field;
        int32_t expected;
    } cases[] = {
        {"SNES_NETPLAY", "1", &SnesNetplayConfig::enabled, 1},
        {"SNES_NETPLAY", "yes", &SnesNetplayConfig::enabled, 1},
        {"SNES_NETPLAY", "0abc", &SnesNetplayConfig::enabled, 0},
        {"SNES_NETPLAY", "", &SnesNetplayConfig::enabled, 0},
        {"SNES_NET_MODE", "rb", &SnesNetplayConfig::rollback, 1},
        {"SNES_NET_MODE", "rollback", &SnesNetplayConfig::rollback, 1},
        {"SNES_NET_MODE", "r", &SnesNetplayConfig::rollback, 0},
        {"SNES_NET_MODE", "RB", &SnesNetplayConfig::rollback, 0},
        {"SNES_NET_MODE", "lockstep", &SnesNetplayConfig::rollback, 0},
        {"SNES_NET_MODE", "", &SnesNetplayConfig::rollback, 1}, // empty: not read
        {"SNES_NET_DELAY", " -3x", &SnesNetplayConfig::input_delay, -3},
        {"SNES_NET_DELAY", "+7", &SnesNetplayConfig::input_delay, 7},
        {"SNES_NET_DELAY", "99999999999", &SnesNetplayConfig::input_delay, INT32_MAX},
        {"SNES_NET_DELAY", "-99999999999999999999999", &SnesNetplayConfig::input_delay, INT32_MIN},
        {"SNES_NET_DELAY", "x5", &SnesNetplayConfig::input_delay, 0},
        {"SNES_NET_DELAY", "", &SnesNetplayConfig::input_delay, 2},
        {"SNES_NET_SLOT", "1", &SnesNetplayConfig::local_slot, 1},
        {"SNES_NET_SLOTS", "4", &SnesNetplayConfig::slot_count, 4},
        {"SNES_NET_INPUT_PLAYER", "3", &SnesNetplayConfig::input_player, 3},
        {"SNES_RB_PREDICTION", "010", &SnesNetplayConfig::rollback_prediction, 10},
        {"SNES_NET_TRANSPORT", "ice", &SnesNetplayConfig::transport, kSnesNetTransportIce},
        {"SNES_NET_TRANSPORT", "ICE", &SnesNetplayConfig::transport, kSnesNetTransportIce},
        {"SNES_NET_TRANSPORT", "lan", &SnesNetplayConfig::transport, kSnesNetTransportLan},
        {"SNES_NET_TRANSPORT", "LAN", &SnesNetplayConfig::transport, kSnesNetTransportLan},
        {"SNES_NET_TRANSPORT", "Lan", &SnesNetplayConfig::transport, 0},
        {"SNES_NET_TRANSPORT", "lan ", &SnesNetplayConfig::transport, 0},
    };
    // Each case starts from a fresh record, because configured clears every variable first. For
    // example, "x5" gives 0 while "" keeps the default of 2, and "010" reads as decimal 10.
    for (const Case &c : cases)
        EXPECT_EQ(configured({{c.name, c.value}}).*c.field, c.expected)
            << c.name << "=\"" << c.value << "\"";

    const struct {
        std::string value;
        uint32_t expected;
    } ids[] = {{"42", 42}, {"4294967295", UINT32_MAX}, {"99999999999", UINT32_MAX}, {"-5", 0}};
    for (const auto &id : ids)
        EXPECT_EQ(configured({{"SNES_NET_SESSION_ID", id.value}}).match_id, id.expected)
            << id.value;

    SnesNetplayConfig config =
        configured({{"SNES_NET_BIND", long_bind}, {"SNES_NET_PEER", "10.0.0.2:9000"}});
    // A 100-character bind address is cut to its first 63 characters. An empty peer value leaves
    // the default in place.
    EXPECT_EQ(std::string(config.bind_address), long_bind.substr(0, 63));
    EXPECT_STREQ(config.peer_address, "10.0.0.2:9000");
    EXPECT_STREQ(configured({{"SNES_NET_PEER", ""}}).peer_address, "127.0.0.1:7778");
}

// A second apply with an unrecognised word ("Ice") keeps the LAN value already set.
TEST(SnesNetplay, AnAcceptedTransportStaysWhenTheNextWordIsNotOne) {
    SnesNetplayConfig config = configured({{"SNES_NET_TRANSPORT", "LAN"}});
    setenv("SNES_NET_TRANSPORT", "Ice", 1);
    snes_netplay_apply_env(&config);
    unsetenv("SNES_NET_TRANSPORT");
    EXPECT_EQ(config.transport, kSnesNetTransportLan);
}

TEST(SnesNetplay, EveryQueryAnswersThatNoGameRuns) {
    // The answers are gathered when the array is initialised, before start is tried. local_slot
    // answers -1 even though the config default is 0.
    const struct {
        const char *name;
        long long answer, expected;
    } answers[] = {
        {"active", snes_netplay_active(), 0},
        {"is_running", snes_netplay_is_running(), 0},
        {"rollback_active", snes_netplay_rollback_active(), 0},
        {"quiesced", snes_netplay_quiesced(), 0},
        {"draining", snes_netplay_draining(), 0},
        {"ice_failed", snes_netplay_ice_failed(), 0},
        {"local_slot", snes_netplay_local_slot(), -1},
        {"slot_count", snes_netplay_slot_count(), 2},
        {"input_delay", snes_netplay_input_delay(), 2},
        {"input_player", snes_netplay_input_player(), 0},
        {"sim_tick", snes_netplay_sim_tick(), 0},
        {"frames_finished", snes_netplay_frames_finished(), 0},
        {"is_spectator", snes_netplay_is_spectator(), 0},
        {"is_host", snes_netplay_is_host(), 0},
        {"connect_timed_out", snes_netplay_connect_timed_out(), 0},
        {"needs_local_sample", snes_netplay_needs_local_sample(), 0},
        {"input_desync", snes_netplay_input_desync(), 0},
        {"peer_disconnected", snes_netplay_peer_disconnected(), 0},
        {"poll_admit", snes_netplay_poll_admit(), 1},
        {"remote_lead", snes_netplay_remote_lead(), 0},
        {"published_inputs", snes_netplay_published_inputs(), 0},
        {"active_mask", snes_netplay_active_mask(), 0},
        {"refusal", snes_netplay_refusal(), 0},
        {"menu_open", snes_netplay_menu_open(), 0},
        {"menu_paused", snes_netplay_menu_paused(), 0},
        {"menu_ready", snes_netplay_menu_ready(), 0},
        {"menu_idle", snes_netplay_menu_idle(), 0},
        {"menu_save", snes_netplay_menu_save(3), 0},
        {"menu_load", snes_netplay_menu_load(3), 0},
        {"menu_close", snes_netplay_menu_close(), 0},
        {"request_save", snes_netplay_request_save(1), 0},
        {"request_load", snes_netplay_request_load(1), 0},
        {"state_barrier", snes_netplay_state_barrier(), 0},
    };
    for (const auto &a : answers) EXPECT_EQ(a.answer, a.expected) << a.name;
    EXPECT_STREQ(snes_netplay_transport_name(), "none");
    SnesNetplayConfig config = configured({{"SNES_NETPLAY", "1"}});
    // Start returns -1, and afterwards active still answers 0.
    EXPECT_EQ(snes_netplay_start(&config), -1);
    EXPECT_EQ(snes_netplay_active(), 0) << "starting changes nothing";
}

TEST(SnesNetplay, ReturnToLobbyFlag) {
    // Cleared first, so the outcome does not depend on any earlier test. The stub variable follows
    // the flag both when it is set and when it is cleared.
    snes_netplay_clear_return_to_lobby();
    EXPECT_EQ(snes_netplay_return_to_lobby_requested(), 0);
    snes_netplay_request_return_to_lobby();
    EXPECT_EQ(snes_netplay_return_to_lobby_requested(), 1);
    EXPECT_EQ(g_return_to_lobby_stub, 1);
    snes_netplay_clear_return_to_lobby();
    EXPECT_EQ(g_return_to_lobby_stub, 0);
}

} // namespace
