// The netplay layer of a program without a netplay client: see
// snes_netplay.h. The settings record is filled as a client would take it;
// every query gives the answer meaning that no netplay game runs.
#include "presentation/snes_netplay.h"

#include "presentation/env_switch.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Zero until snes_netplay_request_return_to_lobby sets it to 1; only the three return-to-lobby
// functions at the end of this file read or write it here.
int g_return_to_lobby_stub;

namespace {

// Writes the field only when snes_env_given returns a string; otherwise the field keeps its value.
// The number is clamped to the full int32_t range, so the cast cannot overflow.
void read_int(const char *variable, int32_t *field) {
    if (const char *value = snes_env_given(variable))
        *field = (int32_t)snes_env_number(value, INT32_MIN, INT32_MAX);
}

// The "%s" copy stops at sizeof(field) - 1. A 70-character value keeps its first 63 characters
// plus the NUL.
void read_address(const char *variable, char (&field)[kSnesNetAddressSize]) {
    if (const char *value = snes_env_given(variable)) snprintf(field, sizeof(field), "%s", value);
}

} // namespace

void snes_netplay_config_defaults(SnesNetplayConfig *config) {
    if (!config) return;
    // The zeroing also sets enabled, local_slot, rollback_prediction, transport and both reserved
    // arrays to 0, since no line below sets them.
    memset(config, 0, sizeof(*config));
    config->slot_count = 2;
    config->input_player = -1;
    config->input_delay = 2;
    config->rollback = 1;
    config->match_id = 1;
    snprintf(config->bind_address, sizeof(config->bind_address), "0.0.0.0:7777");
    snprintf(config->peer_address, sizeof(config->peer_address), "127.0.0.1:7778");
}

// Fields whose variable yields nothing keep their current value. The record should therefore be
// filled by snes_netplay_config_defaults first.
void snes_netplay_apply_env(SnesNetplayConfig *config) {
    if (!config) return;
    // Only the first character is tested: "0" or "0ff" gives 0, while "1", "no" or "false" all
    // give 1.
    if (const char *value = snes_env_given(getenv("SNES_NETPLAY")))
        config->enabled = value[0] != '0';
    read_int(getenv("SNES_NET_SLOT"), &config->local_slot);
    read_int(getenv("SNES_NET_SLOTS"), &config->slot_count);
    read_int(getenv("SNES_NET_INPUT_PLAYER"), &config->input_player);
    read_int(getenv("SNES_NET_DELAY"), &config->input_delay);
    read_int(getenv("SNES_RB_PREDICTION"), &config->rollback_prediction);
    // Unlike the transport, any other word here overwrites the default: "lockstep" sets rollback
    // to 0.
    if (const char *value = snes_env_given(getenv("SNES_NET_MODE")))
        config->rollback = !strcmp(value, "rollback") || !strcmp(value, "rb");
    if (const char *value = snes_env_given(getenv("SNES_NET_SESSION_ID")))
        config->match_id = (uint32_t)snes_env_number(value, 0, UINT32_MAX);
    read_address(getenv("SNES_NET_BIND"), config->bind_address);
    read_address(getenv("SNES_NET_PEER"), config->peer_address);
    // The match is exact and case-limited: "Lan" or "ice " matches neither pair, and the field
    // stays as it was (0 after the defaults).
    if (const char *value = snes_env_given(getenv("SNES_NET_TRANSPORT"))) {
        if (!strcmp(value, "ice") || !strcmp(value, "ICE"))
            config->transport = kSnesNetTransportIce;
        else if (!strcmp(value, "lan") || !strcmp(value, "LAN"))
            config->transport = kSnesNetTransportLan;
    }
}

// Each query from here on returns a fixed answer, so callers such as the save-state browser always
// take their local, non-netplay branch.
int snes_netplay_active(void) {
    return 0;
}
int snes_netplay_is_running(void) {
    return 0;
}
int snes_netplay_rollback_active(void) {
    return 0;
}
int snes_netplay_quiesced(void) {
    return 0;
}
int snes_netplay_draining(void) {
    return 0;
}
int snes_netplay_ice_failed(void) {
    return 0;
}
const char *snes_netplay_transport_name(void) {
    return "none";
}
int snes_netplay_local_slot(void) {
    return -1;
}
int snes_netplay_slot_count(void) {
    return 2;
}
int snes_netplay_input_delay(void) {
    return 2;
}
int snes_netplay_input_player(void) {
    return 0;
}
uint32_t snes_netplay_sim_tick(void) {
    return 0;
}
uint32_t snes_netplay_frames_finished(void) {
    return 0;
}
int snes_netplay_is_spectator(void) {
    return 0;
}
int snes_netplay_is_host(void) {
    return 0;
}
// The record is never read; -1 tells the caller that no game started.
int snes_netplay_start(const SnesNetplayConfig *) {
    return -1;
}
int snes_netplay_connect_timed_out(void) {
    return 0;
}
int snes_netplay_needs_local_sample(void) {
    return 0;
}
int snes_netplay_input_desync(void) {
    return 0;
}
int snes_netplay_peer_disconnected(void) {
    return 0;
}
// Returning 1 means the caller never holds a local frame back.
int snes_netplay_poll_admit(void) {
    return 1;
}
int snes_netplay_remote_lead(void) {
    return 0;
}
uint32_t snes_netplay_published_inputs(void) {
    return 0;
}
uint32_t snes_netplay_active_mask(void) {
    return 0;
}
int snes_netplay_refusal(void) {
    return 0;
}

// All menu queries and requests return 0, so netplay menu requests are never accepted.
int snes_netplay_menu_open(void) {
    return 0;
}
int snes_netplay_menu_paused(void) {
    return 0;
}
int snes_netplay_menu_ready(void) {
    return 0;
}
int snes_netplay_menu_idle(void) {
    return 0;
}
int snes_netplay_menu_save(int) {
    return 0;
}
int snes_netplay_menu_load(int) {
    return 0;
}
int snes_netplay_menu_close(void) {
    return 0;
}
void snes_netplay_menu_cursor(int) {}
int snes_netplay_request_save(int) {
    return 0;
}
int snes_netplay_request_load(int) {
    return 0;
}
int snes_netplay_state_barrier(void) {
    return 0;
}

void snes_netplay_set_sync_byte_hooks(SnesNetplaySyncByteReadFn *, SnesNetplaySyncByteWriteFn *) {}
void snes_netplay_shutdown(void) {}
void snes_netplay_connect_wait_reset(void) {}
void snes_netplay_stage_local(uint32_t) {}
void snes_netplay_pump(void) {}
void snes_netplay_apply_host_sync(void) {}
void snes_netplay_finish_frame(void) {}
void snes_netplay_diag_tick(void) {}

// The flag is not counted: repeated requests leave it at 1, and it stays set until
// snes_netplay_clear_return_to_lobby.
void snes_netplay_request_return_to_lobby(void) {
    g_return_to_lobby_stub = 1;
}
int snes_netplay_return_to_lobby_requested(void) {
    return g_return_to_lobby_stub;
}
void snes_netplay_clear_return_to_lobby(void) {
    g_return_to_lobby_stub = 0;
}
