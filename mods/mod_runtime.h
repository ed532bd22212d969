// The mod runtime's flat entry points into the machine and for game code.
//
// Mods carry no code: game code registers trusted plugins under their names
// (at start-up, from static initialisation or main, before the mod catalog
// is opened and the selection committed), and a manifest's feature can only
// name them. When the host activates the committed plugins, the reset
// callbacks run first and then every committed plugin's activation
// function, in plugin-name order. Activation happens before the machine
// exists (just before the cartridge is loaded), so reset callbacks and
// activation functions may only register hooks and ask for battery RAM.
// Each activation starts with no frame or APU-write hooks and no battery-RAM
// request; reset callbacks and plugins stay registered for the process.
// Every hook runs on the emulation thread; a hook must not register hooks.
//
// The catalog queries answer nothing until the catalog has been opened. Mod
// sound effects have their own entry points in mod_audio.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A plugin's activation function, and a reset or frame callback.
typedef void (*SnesModPluginActivate)(void);
typedef void (*SnesModCallback)(void);
// Offered each main-CPU write to an APU port ($2140-$217F): non-zero takes
// the write, which then reaches neither later callbacks nor the APU.
typedef int (*SnesModApuWriteCallback)(uint16_t address, uint8_t value);

// Registers the plugin `name` (a valid mod id): 1 when registered, also
// again with the same function; 0 for a null or invalid name, a null
// function, or a name already registered with another function.
int snes_mod_register_activation_plugin(const char *name, SnesModPluginActivate activate);
// The same, and marks the plugin as presentation-only (never unmarked).
int snes_mod_register_presentation_plugin(const char *name, SnesModPluginActivate activate);
// Each adds the callback to its list once, in registration order: 1 when it
// is in the list afterwards, 0 for null.
int snes_mod_register_reset_callback(SnesModCallback callback);
int snes_mod_register_frame_callback(SnesModCallback callback);
int snes_mod_register_apu_write_callback(SnesModApuWriteCallback callback);
// Asks for `size` bytes of battery RAM for a cartridge without its own: a
// power of two from 1,024 to 131,072. 0 when refused, also when another size
// was already asked for since the last activation.
int snes_mod_request_synthetic_sram_c(unsigned size);

// Battery-RAM size a plugin asked for; 0 when none was asked.
int32_t snes_mod_runtime_synthetic_sram_size_c(void);
// Calls the frame callbacks in registration order.
void snes_mod_runtime_frame_tick_c(void);
// Offers the APU-port write to the callbacks in order: 1 when one took it.
int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value);
// 1 when the catalog is open, the package has a version in use and its
// feature is enabled; 0 otherwise.
int snes_mod_runtime_feature_enabled_c(const char *package_id, const char *feature_id);
// Clears the buffer, then copies the chosen path of the feature's resource
// into it: 1 when there is one and it fits whole with its terminator, else 0
// with the buffer left empty.
int snes_mod_runtime_resource_path_c(const char *package_id, const char *feature_id,
                                     const char *resource_id, char *buffer, size_t size);
// Copies the current value of the feature's option (the player's choice,
// else its default) into the buffer, cut to size - 1 bytes and terminated:
// 1 on success; 0 with the buffer untouched when a text or the buffer is
// null, the size is 0, the catalog is not open, the package has no version
// or the version has no such feature or option.
int snes_mod_runtime_feature_option_value_c(const char *package_id, const char *feature_id,
                                            const char *option_id, char *buffer, size_t size);

// One installed package version as a netplay peer announces it; every text
// NUL-terminated, the whole row zero beyond.
typedef struct SnesModPackageRow {
    char id[96];
    char version[32];
    char name[64];      // display name: the package name, else its id
    char features[192]; // left empty by snes_mod_runtime_installed_rows_c
} SnesModPackageRow;

// The packages a netplay host exempts from the cosmetic check. A null text
// is the empty text; a change is announced with one line on standard error.
void snes_mod_runtime_set_cosmetic_allow_c(const char *allow);
// Copies the allowlist into the buffer (when given and size > 0) cut to
// size - 1 bytes; answers its full length.
size_t snes_mod_runtime_get_cosmetic_allow_c(char *buffer, size_t size);
// -1 when the id is null or no version of it is installed; else 1 when
// `version` is null, empty or installed and 0 when it is not. The name of
// the package's lowest version (else its id) goes into the buffer, which is
// emptied first. Works before the catalog has been opened.
int snes_mod_runtime_have_package_c(const char *package_id, const char *version, char *name,
                                    size_t size);
// Copies the version folder of the package (`version` when given and
// installed; with none, the version in use) when it fits whole: 1, else 0
// with the buffer left empty. The built-in package has the empty root.
int snes_mod_runtime_package_root_c(const char *package_id, const char *version, char *buffer,
                                    size_t size);
// Fills up to `count` rows with the installed versions in id and version
// order, without the built-in package; answers the number written.
int snes_mod_runtime_installed_rows_c(SnesModPackageRow *rows, int count);
// Releases a block another entry point handed out; null is ignored.
void snes_mod_runtime_free_blob_c(void *blob);

// The package digest of an installed version (`version`; null or empty: the
// version in use): the SHA-256 of its deterministic stored archive as 64
// lower-case hexadecimal digits. The buffer is emptied first (when given
// with a capacity). 1 when the digest was copied with its NUL, or when no
// buffer or a capacity of 0 was given; 0 for a null id, a closed catalog, a
// package without a version in use, a version that cannot be packed, or a
// capacity below 65. A digest is computed once per version and kept until
// the catalog is opened again, unless this program replaces or removes the
// version's files.
int snes_mod_runtime_package_digest_c(const char *package_id, const char *version, char *out,
                                      uint32_t capacity);

// ---------------------------------------------------------------- netplay mod sets
//
// Netplay peers must run the same mods, except cosmetic features (an
// admissible presentation-only claim) of packages the host approves on its
// cosmetic allowlist, and the built-in package. A peer's mod-set text has
// one line per other enabled feature, in package-id and then manifest
// order: "id@version/feature" (the version the selection records), then for
// each of the feature's options in ascending id order " option=value" (the
// chosen value, else the default), and "\n"; with no such feature it is
// "(none)\n". The same choices give the same bytes on every machine.
// Nothing in this program calls these: they are offered to a netplay client.
// Texts go into a buffer only when it is given with a capacity, cut to
// capacity - 1 bytes and a NUL.

// Writes the local mod-set text; answers its whole length.
int snes_mod_runtime_effective_set_c(char *buffer, uint32_t capacity);
// Compares a host's mod-set text with the local one: 0 equal; 1 "missing
// mod: <id>" (no version installed); 2 "<id> needs version <version>"; 3 a
// feature, option or value of the host's that is not available here, no
// text, or "your selection differs; match the host's"; 4 "local mod set too
// large to compare" (4,096 bytes or more). The first failing host line
// decides.
uint32_t snes_mod_runtime_check_set_c(const char *host_set, char *message, uint32_t capacity);
// Makes the local selection match the host's text and saves "state.toml"
// (during a temporary selection the player's own choices stay on disk): 0
// on success or when the texts already agree; 1, 2 and 4 as the check
// answers, changing nothing; 3 with the reason otherwise. A failure part
// way leaves the changes made so far in memory, unsaved. 3 "mod runtime is
// not initialized" while the catalog is not open.
int snes_mod_runtime_adopt_set_c(const char *host_set, char *message, uint32_t capacity);
// "id@version/feature\n" for each enabled cosmetic feature of a package the
// allowlist does not approve; answers the whole length (0 while closed).
uint32_t snes_mod_runtime_unapproved_cosmetics_c(char *buffer, uint32_t capacity);
// "id@version#digest\n" for each package left out of the comparison (an
// approved cosmetic feature enabled, or the built-in package's feature on,
// with an empty digest); answers the whole length (0 while closed).
uint32_t snes_mod_runtime_exempted_packages_c(char *buffer, uint32_t capacity);
// Fills up to `count` rows, one per package with features in the mod-set
// text, with those feature ids joined by "," (cut to 191 bytes); a package
// whose id or recorded version does not fit gets no row, a name that does
// not fit is left empty. Answers the number of rows written.
int snes_mod_runtime_plan_rows_c(SnesModPackageRow *rows, int count);

// ---------------------------------------------------------------- package transfer
//
// A netplay host sends a package version a guest lacks; nothing in this
// program calls these either. Texts are written like the mod-set texts and
// every output text is emptied first.

// Packs the installed version (named exactly) into a newly allocated block
// (release it with snes_mod_runtime_free_blob_c) and, when `digest` is
// given, writes its package digest (64 digits and a NUL: a capacity below
// 65 fails). 1 on success; 0 with the reason in `message`, the block null
// and the size 0. Always packs afresh.
int snes_mod_runtime_export_package_c(const char *package_id, const char *version, void **block,
                                      uint32_t *size, char *digest, uint32_t digest_capacity,
                                      char *message, uint32_t message_capacity);
// Installs received archive bytes when their SHA-256 equals
// `expected_digest` (compared ignoring case, nothing trimmed), replacing an
// installed copy of the same id and version, then re-reads the catalog and
// selects the installed version (not saved): 1 with the archive's id and
// version. 0 with the reason in `message` otherwise; nothing is written
// before the size (at most 256 MiB) and the digest pass, and no temporary
// file stays behind. The last-error text is left alone.
int snes_mod_runtime_install_blob_c(const void *data, uint32_t size, const char *expected_digest,
                                    char *id, uint32_t id_capacity, char *version,
                                    uint32_t version_capacity, char *message,
                                    uint32_t message_capacity);

#ifdef __cplusplus
}
#endif
