// The in-game settings menu: a small menu a host can show over the running
// game, items grouped into sections, driven by seven abstract input actions.
// Each item is a toggle, a numeric range, a choice list, an action or a text
// field. The menu owns no settings: it reads and writes every value through
// the host's callbacks, so one model serves any game.
//
// This is a contract offered to game and host code (nothing in the program
// creates a menu), so the names, field orders, kinds and results below are
// fixed. Use:
//   RedavaRuntimeUi *ui = redava_runtime_ui_create(&config);   // or _create_standard
//   redava_runtime_ui_handle_input(ui, action, pressed, repeat); // per key event
//   redava_runtime_ui_render_argb8888(ui, pixels, w, h, pitch);  // per frame, or
//   redava_runtime_ui_render_imgui(ui);                          // inside an ImGui frame
//   redava_runtime_ui_destroy(ui);
//
// The status line counts down in rendered frames: "Saved" and "Done" show
// for 90 frames, prompts and host statuses for 180, and only the renderers
// decrease the count. Every operation ignores a null menu (answering 0 or
// null). Single-threaded; nothing takes a lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Item kinds (any other value behaves as a range).
enum {
    REDAVA_RUNTIME_UI_TOGGLE = 0,
    REDAVA_RUNTIME_UI_RANGE = 1,
    REDAVA_RUNTIME_UI_CHOICE = 2,
    REDAVA_RUNTIME_UI_ACTION = 3,
    REDAVA_RUNTIME_UI_TEXT = 4,
};

// Input actions of redava_runtime_ui_handle_input.
enum {
    REDAVA_RUNTIME_UI_INPUT_MENU = 0,
    REDAVA_RUNTIME_UI_INPUT_BACK = 1,
    REDAVA_RUNTIME_UI_INPUT_UP = 2,
    REDAVA_RUNTIME_UI_INPUT_DOWN = 3,
    REDAVA_RUNTIME_UI_INPUT_LEFT = 4,
    REDAVA_RUNTIME_UI_INPUT_RIGHT = 5,
    REDAVA_RUNTIME_UI_INPUT_ACCEPT = 6,
};

// Bit 0 of RedavaRuntimeUiConfig::flags: the ImGui renderer's touch layout.
enum { REDAVA_RUNTIME_UI_FLAG_TOUCH = 1u };

enum {
    REDAVA_RUNTIME_UI_STATUS_CHARS = 47,      // status text, without its NUL
    REDAVA_RUNTIME_UI_TEXT_BUFFER = 128,      // text-entry buffer, with its NUL
    REDAVA_RUNTIME_UI_TOAST_TITLE_CHARS = 95, // toast title, without its NUL
    REDAVA_RUNTIME_UI_TOAST_BODY_CHARS = 319, // toast body, without its NUL
};

// One menu entry. The host owns the array unless the standard builder made it.
struct RedavaRuntimeUiItem {
    const char *id;      // stable key such as "audio.volume"
    const char *section; // null or empty: "Settings"
    const char *label;
    const char *help; // one line, may be null
    int kind;
    int min, max, step; // range bounds and step; a choice list's first and last value
    const char *const *choices;
    size_t choice_count;
    const int *choice_values; // null: label i stands for min + i
};

struct RedavaRuntimeUiConfig {
    const char *title;    // null shows "Settings"
    const char *subtitle; // may be null
    const RedavaRuntimeUiItem *items;
    size_t item_count;
    void *user; // first argument of every callback
    // Non-zero when *out holds the item's value.
    int (*get_value)(void *user, const RedavaRuntimeUiItem *item, int *out);
    // Non-zero when the value was taken.
    int (*set_value)(void *user, const RedavaRuntimeUiItem *item, int value);
    // Runs an action item; non-zero on success.
    int (*activate)(void *user, const RedavaRuntimeUiItem *item);
    // Null: every item is enabled.
    int (*is_enabled)(void *user, const RedavaRuntimeUiItem *item);
    // After every successful value or text change.
    void (*on_changed)(void *user);
    // When the menu opens (1) or closes (0).
    void (*on_open_changed)(void *user, int open);
    // Fills a text item's current text; non-zero on success.
    int (*get_text)(void *user, const RedavaRuntimeUiItem *item, char *buffer, size_t size);
    // Stores a text item's new text; non-zero on success.
    int (*set_text)(void *user, const RedavaRuntimeUiItem *item, const char *text);
    const char *system_name;  // console family code picking the palette (may be null)
    const char *select_label; // ImGui footer names of the accept and back buttons
    const char *back_label;   // (null: "Select", "Back")
    unsigned flags;           // REDAVA_RUNTIME_UI_FLAG_TOUCH
};

// The menu. Read freely; change it only through the functions below (the
// renderers also count the status down and end text entry).
struct RedavaRuntimeUi {
    RedavaRuntimeUiConfig config; // copied whole at creation
    const char **section_names;   // distinct sections in order of first appearance
    size_t section_count;
    size_t current_section;
    size_t selected_item; // within the current section
    int open;
    int in_section; // 0: the section list is shown
    int status_frames;
    char status[REDAVA_RUNTIME_UI_STATUS_CHARS + 1];
    // Arrays the standard builder made, owned and freed by the menu (null
    // otherwise): the items, the view-mode choice labels and values, and one
    // confirmation text per item (null for most).
    RedavaRuntimeUiItem *owned_items;
    const char **owned_view_labels;
    int *owned_view_values;
    const char **owned_confirm_texts;
    const RedavaRuntimeUiItem *pending_confirm; // the item awaiting its second press
    int text_editing;
    char text_buffer[REDAVA_RUNTIME_UI_TEXT_BUFFER];
    float backdrop_dim;  // 0..1, default 150/255
    float panel_opacity; // 0..1, default 1
    char toast_title[REDAVA_RUNTIME_UI_TOAST_TITLE_CHARS + 1];
    char toast_body[REDAVA_RUNTIME_UI_TOAST_BODY_CHARS + 1];
};

// Null for a null config, null items, zero items or no memory. Starts closed
// at section 0.
RedavaRuntimeUi *redava_runtime_ui_create(const RedavaRuntimeUiConfig *config);
// Calls on_open_changed(user, 0) when open, frees what the menu owns.
void redava_runtime_ui_destroy(RedavaRuntimeUi *ui);

int redava_runtime_ui_is_open(const RedavaRuntimeUi *ui);
// Shows the section list (selected item 0, current section kept); opening a
// closed menu calls on_open_changed(user, 1).
void redava_runtime_ui_open(RedavaRuntimeUi *ui);
// Ends text entry, drops a waiting item with its prompt, and closes an open
// menu (on_open_changed(user, 0)).
void redava_runtime_ui_close(RedavaRuntimeUi *ui);
// 1 when the menu consumed the input.
int redava_runtime_ui_handle_input(RedavaRuntimeUi *ui, int action, int pressed, int repeat);
// Changes, runs or opens for editing the selected item of the current
// section; direction < 0 steps down, otherwise up.
void redava_runtime_ui_adjust_current(RedavaRuntimeUi *ui, int direction, int activate, int repeat);
void redava_runtime_ui_enter_section(RedavaRuntimeUi *ui, size_t section);
void redava_runtime_ui_leave_section(RedavaRuntimeUi *ui);
size_t redava_runtime_ui_section_item_count(const RedavaRuntimeUi *ui, size_t section);
// The n-th item of a section in array order, null when out of range.
const RedavaRuntimeUiItem *redava_runtime_ui_section_item(const RedavaRuntimeUi *ui, size_t section,
                                                          size_t n);
int redava_runtime_ui_item_enabled(const RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item);
// 0 when out is null, there is no get_value or it fails.
int redava_runtime_ui_current_value(const RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item,
                                    int *out);
// The item's text through get_text; empty when that fails; always
// NUL-terminated (nothing for a null buffer or size 0).
void redava_runtime_ui_current_text(const RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item,
                                    char *buffer, size_t size);
// The label a choice item shows for a value: the label at the value's
// position in choice_values, or at value - min without them; null when
// there is none. Both renderers show their "unknown" text for null.
const char *redava_runtime_ui_choice_label(const RedavaRuntimeUiItem *item, int value);
// Stores a text item's text through set_text; 1 on success ("Saved"). Text
// entry stays on; the caller ends it.
int redava_runtime_ui_commit_text(RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item,
                                  const char *text);
// Open and in text entry.
int redava_runtime_ui_wants_text_input(const RedavaRuntimeUi *ui);
// Each clamped to 0..1.
void redava_runtime_ui_set_backdrop(RedavaRuntimeUi *ui, float dim, float opacity);
// A host status for 180 frames (empty or null clears it at once); drops the
// waiting item.
void redava_runtime_ui_set_status(RedavaRuntimeUi *ui, const char *text);
// The two-press test for hosts: 1 when item (by id) awaits its second press
// and the status still counts down; otherwise shows the prompt (null: "Press
// again to confirm") for 180 frames, remembers item and answers 0.
int redava_runtime_ui_confirm(RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item,
                              const char *prompt);
// Stores both texts (null as empty), cut to 95 and 319 characters; the toast
// stays until it is set empty.
void redava_runtime_ui_set_toast(RedavaRuntimeUi *ui, const char *title, const char *body);
int redava_runtime_ui_toast_visible(const RedavaRuntimeUi *ui);

// The standard item set, built from a feature mask (the ids, sections,
// labels, helps and ranges are fixed; the host implements the callbacks for
// the ids it enables).
enum : uint64_t {
    REDAVA_RUNTIME_UI_STD_FULLSCREEN = 0x1,
    REDAVA_RUNTIME_UI_STD_WINDOW_SCALE = 0x2,
    REDAVA_RUNTIME_UI_STD_VIEW_MODE = 0x4,
    REDAVA_RUNTIME_UI_STD_WIDESCREEN_HUD = 0x8,
    REDAVA_RUNTIME_UI_STD_INTEGER_SCALE = 0x10,
    REDAVA_RUNTIME_UI_STD_LINEAR_FILTER = 0x20,
    REDAVA_RUNTIME_UI_STD_TEXTURE_FILTER = 0x40,
    REDAVA_RUNTIME_UI_STD_RESOLUTION_SCALE = 0x80,
    REDAVA_RUNTIME_UI_STD_COLOR_CORRECTION = 0x100,
    REDAVA_RUNTIME_UI_STD_LCD_GHOSTING = 0x200,
    REDAVA_RUNTIME_UI_STD_AUDIO_ENABLED = 0x400,
    REDAVA_RUNTIME_UI_STD_VOLUME = 0x800,
    REDAVA_RUNTIME_UI_STD_RESUME = 0x1000,
    REDAVA_RUNTIME_UI_STD_SAVE_STATE = 0x2000,
    REDAVA_RUNTIME_UI_STD_LOAD_STATE = 0x4000,
    REDAVA_RUNTIME_UI_STD_RESET = 0x8000,
    REDAVA_RUNTIME_UI_STD_FMV_FILTER = 0x10000,
    REDAVA_RUNTIME_UI_STD_RETURN_TO_LAUNCHER = 0x20000,
    REDAVA_RUNTIME_UI_STD_QUIT = 0x40000,
    REDAVA_RUNTIME_UI_STD_MENU_LOOK = 0x80000, // two items: game dimming, menu opacity
    REDAVA_RUNTIME_UI_STD_PAUSE_IN_MENU = 0x100000,
    REDAVA_RUNTIME_UI_STD_STATE_SLOT = 0x200000,
};

// View-mode choices beyond "Native" (RedavaRuntimeUiStandardOptions::view_modes).
enum { REDAVA_RUNTIME_UI_VIEW_FIXED = 0x2, REDAVA_RUNTIME_UI_VIEW_ADAPTIVE = 0x4 };

struct RedavaRuntimeUiStandardOptions {
    RedavaRuntimeUiConfig config; // items and item_count are ignored
    uint64_t features;
    uint32_t view_modes;
    const char *native_label; // replace "Native", "16:9 fixed", "Adaptive" when not null
    const char *fixed_label;
    const char *adaptive_label;
    int max_window_scale;                   // <= 0: 8
    int max_resolution_scale;               // <= 0: 8
    const RedavaRuntimeUiItem *extra_items; // appended unchanged after the standard items
    size_t extra_count;
    int max_state_slot; // <= 0: 10
};

// Null for null options, a mask naming no item without extras, or no memory
// (then nothing stays allocated). The menu owns the arrays it built.
RedavaRuntimeUi *redava_runtime_ui_create_standard(const RedavaRuntimeUiStandardOptions *options);

// Draws the open menu and then the toast (a closed menu: only the toast)
// into 0xAARRGGBB pixels, pitch in bytes; every pixel written is opaque.
// Nothing for a null menu or buffer, a side of 0 or less, or a pitch below
// 4 x width. Allocates nothing; counts the status down by one while it runs.
void redava_runtime_ui_render_argb8888(RedavaRuntimeUi *ui, uint32_t *pixels, int width, int height,
                                       int pitch);
