// The console's netplay layer: the netplay settings record with its
// defaults and environment overrides, and the queries and commands through
// which the host and the overlays ask about a netplay game.
//
// This program contains no netplay client, so no netplay game ever runs:
// every query answers as if none were running (no game active, this peer
// not the host, the shared pause menu neither open nor ready, requests not
// accepted) and every command does nothing. Callers branch on these answers,
// so their netplay paths stay dormant while still being compiled and tested.
// The only state kept is the settings record the caller owns and the
// return-to-lobby flag.
//
// Main thread only.
#pragma once

#include <stdint.h>

enum {
    kSnesNetAddressSize = 64, // 63 characters and the NUL
    kSnesNetTransportIce = 1,
    kSnesNetTransportLan = 2,
};

// The netplay settings, in this order; every field is 32 bits except the
// two addresses. The reserved fields belong to a netplay client this
// program does not contain: only the defaults touch them (zero).
struct SnesNetplayConfig {
    int32_t enabled;    // SNES_NETPLAY: set and not starting with '0'
    int32_t local_slot; // SNES_NET_SLOT
    int32_t slot_count; // SNES_NET_SLOTS
    int32_t reserved_after_slots[2];
    int32_t input_player;                   // SNES_NET_INPUT_PLAYER
    int32_t input_delay;                    // SNES_NET_DELAY, frames
    int32_t rollback_prediction;            // SNES_RB_PREDICTION
    int32_t rollback;                       // SNES_NET_MODE: 1 for "rollback" or "rb"
    uint32_t match_id;                      // SNES_NET_SESSION_ID
    char bind_address[kSnesNetAddressSize]; // SNES_NET_BIND
    char peer_address[kSnesNetAddressSize]; // SNES_NET_PEER
    int32_t transport;                      // SNES_NET_TRANSPORT: "ice"/"ICE" 1, "lan"/"LAN" 2
    int32_t reserved_tail[8];
};

// Zeroes the record and sets the defaults: slot count 2, input player -1,
// input delay 2, rollback 1, match id 1, bind "0.0.0.0:7777", peer
// "127.0.0.1:7778". A null record is ignored.
void snes_netplay_config_defaults(SnesNetplayConfig *config);
// Applies the environment variables named above, in the record's order,
// each only when set and not empty. Numbers are decimal, read as strtol
// reads them and saturated to the field's range; addresses keep at most 63
// characters; a transport word other than the four spellings, like an
// SNES_NET_MODE word, is exact (SNES_NET_MODE gives 0 for any other word,
// SNES_NET_TRANSPORT leaves the field). A null record is ignored.
void snes_netplay_apply_env(SnesNetplayConfig *config);

// Set by snes_netplay_request_return_to_lobby.
extern int g_return_to_lobby_stub;

// The game's state: all 0 (no game runs).
int snes_netplay_active(void);
int snes_netplay_is_running(void);
int snes_netplay_rollback_active(void);
int snes_netplay_quiesced(void);
int snes_netplay_draining(void);
int snes_netplay_ice_failed(void);
// "none".
const char *snes_netplay_transport_name(void);
// -1 (no slot).
int snes_netplay_local_slot(void);
// 2.
int snes_netplay_slot_count(void);
// 2 frames.
int snes_netplay_input_delay(void);
int snes_netplay_input_player(void);
uint32_t snes_netplay_sim_tick(void);
uint32_t snes_netplay_frames_finished(void);
int snes_netplay_is_spectator(void);
int snes_netplay_is_host(void);
// -1: no game started.
int snes_netplay_start(const SnesNetplayConfig *config);
int snes_netplay_connect_timed_out(void);
int snes_netplay_needs_local_sample(void);
int snes_netplay_input_desync(void);
int snes_netplay_peer_disconnected(void);
// 1: every local frame may run.
int snes_netplay_poll_admit(void);
int snes_netplay_remote_lead(void);
uint32_t snes_netplay_published_inputs(void);
uint32_t snes_netplay_active_mask(void);
int snes_netplay_refusal(void);

// The shared pause menu: whether it may open now, every peer is paused in
// it, the host may act in it, it is idle: all 0.
int snes_netplay_menu_open(void);
int snes_netplay_menu_paused(void);
int snes_netplay_menu_ready(void);
int snes_netplay_menu_idle(void);
// Asks every peer to save or load the slot, or closes the menu for every
// peer: nonzero when accepted; always 0.
int snes_netplay_menu_save(int slot);
int snes_netplay_menu_load(int slot);
int snes_netplay_menu_close(void);
void snes_netplay_menu_cursor(int slot);
int snes_netplay_request_save(int slot);
int snes_netplay_request_load(int slot);
int snes_netplay_state_barrier(void);

// A hook pair that reads and writes one byte the peers keep in step.
typedef uint8_t SnesNetplaySyncByteReadFn(void);
typedef void SnesNetplaySyncByteWriteFn(uint8_t value);
// No effect.
void snes_netplay_set_sync_byte_hooks(SnesNetplaySyncByteReadFn *read,
                                      SnesNetplaySyncByteWriteFn *write);
void snes_netplay_shutdown(void);
void snes_netplay_connect_wait_reset(void);
void snes_netplay_stage_local(uint32_t pad_word);
void snes_netplay_pump(void);
void snes_netplay_apply_host_sync(void);
void snes_netplay_finish_frame(void);
void snes_netplay_diag_tick(void);

// The return-to-lobby flag: set, read, cleared.
void snes_netplay_request_return_to_lobby(void);
int snes_netplay_return_to_lobby_requested(void);
void snes_netplay_clear_return_to_lobby(void);
