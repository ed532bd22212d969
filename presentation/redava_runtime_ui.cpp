// The in-game settings menu's model, its input handling and the standard
// item set: see redava_runtime_ui.h.
//
// Stepping is done in 64-bit arithmetic so that no step, range width or
// value near the int limits can overflow: a range value is clamped into
// [min, max], a choice position wraps with a non-negative remainder.
// Every allocation goes through calloc and is undone on failure.
#include "presentation/redava_runtime_ui.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Section that section_of gives to items whose section is null or empty, so all such items gather
// under one entry.
const char kDefaultSection[] = "Settings";
// status_frames value for the short acknowledgements that value_changed and run_action show.
const int kSavedFrames = 90;   // "Saved" and "Done"
// status_frames value for confirmation prompts and host statuses.
const int kPromptFrames = 180; // confirmation prompts and host statuses

const char *section_of(const RedavaRuntimeUiItem *item) {
    return item->section && item->section[0] ? item->section : kDefaultSection;
}

const char *text_or_empty(const char *text) {
    return text ? text : "";
}

// Copies at most `chars` bytes of text (null as empty) and a NUL.
void copy_cut(char *out, size_t chars, const char *text) {
    text = text_or_empty(text);
    // strnlen stops at `chars`, so longer text is cut and `out` needs room for chars + 1 bytes;
    // with chars 3, "Saved" becomes "Sav".
    size_t n = strnlen(text, chars);
    memcpy(out, text, n);
    out[n] = '\0';
}

void show_status(RedavaRuntimeUi *ui, const char *text, int frames) {
    copy_cut(ui->status, REDAVA_RUNTIME_UI_STATUS_CHARS, text);
    // An empty text leaves status_frames at 0, so run_action and redava_runtime_ui_confirm never
    // take it for a live prompt.
    ui->status_frames = ui->status[0] ? frames : 0;
}

// The confirmation text the standard builder gave this item, or null.
const char *confirm_text_of(const RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item) {
    // owned_confirm_texts runs parallel to config.items (create_standard fills both); a pointer
    // outside that array, or a ui made by redava_runtime_ui_create, yields null.
    const RedavaRuntimeUiItem *items = ui->config.items;
    if (!ui->owned_confirm_texts || item < items || item >= items + ui->config.item_count)
        return nullptr;
    return ui->owned_confirm_texts[item - items];
}

bool same_id(const RedavaRuntimeUiItem *a, const RedavaRuntimeUiItem *b) {
    // Both items must be non-null; a null id compares as empty, so two items with null ids count
    // as the same.
    return a && b && strcmp(text_or_empty(a->id), text_or_empty(b->id)) == 0;
}

// a mod n brought into 0..n-1 (n >= 1).
int64_t wrap(int64_t a, int64_t n) {
    // C++ remainders take the sign of `a`, so the result is shifted up: a = -1, n = 3 gives -1,
    // then 2.
    int64_t r = a % n;
    return r < 0 ? r + n : r;
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

// Every successful value change shows "Saved", drops any half-done confirmation and then tells the
// host through on_changed.
void value_changed(RedavaRuntimeUi *ui) {
    show_status(ui, "Saved", kSavedFrames);
    ui->pending_confirm = nullptr;
    if (ui->config.on_changed) ui->config.on_changed(ui->config.user);
}

// Runs an action, asking twice when it has a confirmation text: the first press shows the text and
// remembers the item; a second press of the same id while status_frames is nonzero clears the
// memory and activates. Callers check that config.activate is set.
void run_action(RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item) {
    const char *confirm = confirm_text_of(ui, item);
    if (confirm) {
        if (same_id(ui->pending_confirm, item) && ui->status_frames != 0) {
            ui->pending_confirm = nullptr;
        } else {
            show_status(ui, confirm, kPromptFrames);
            ui->pending_confirm = item;
            return;
        }
    }
    // Only a nonzero activate result shows "Done"; on zero the status text is left as it was.
    if (ui->config.activate(ui->config.user, item)) {
        show_status(ui, "Done", kSavedFrames);
        ui->pending_confirm = nullptr;
    }
}

// The value a choice item steps to, or false when it has no positions.
bool step_choice(const RedavaRuntimeUiItem *item, int current, int direction, int *out) {
    // Positions are choice_count, or with no count the range width: min 0, max 2 gives 3; max
    // below min gives fewer than 1 and no step.
    int64_t n = item->choice_count ? (int64_t)item->choice_count
                                   : (int64_t)item->max - (int64_t)item->min + 1;
    if (n < 1) return false;
    int64_t delta = direction < 0 ? -1 : 1;
    // A current value missing from choice_values counts as position 0, so with values {0, 1, 2}
    // and current 7, Right gives 1 and Left gives 2.
    if (item->choice_values) {
        int64_t position = 0;
        for (int64_t i = 0; i < n; i++) {
            if (item->choice_values[i] == current) {
                position = i;
                break;
            }
        }
        *out = item->choice_values[wrap(position + delta, n)];
        return true;
    }
    // Without a value list the position is current - min, wrapped by n; with min 0, n 3 and
    // current 2, Right gives wrap(6, 3) = 0. The final clamp keeps the 64-bit result inside int.
    int64_t next = (int64_t)item->min + wrap((int64_t)current - item->min + n + delta, n);
    // Labels beyond max (a count larger than the range) stay inside it.
    if (item->max >= item->min) next = clamp64(next, item->min, item->max);
    *out = (int)clamp64(next, INT32_MIN, INT32_MAX);
    return true;
}

int step_range(const RedavaRuntimeUiItem *item, int current, int direction) {
    // A step below 1 counts as 1; the sum is taken in 64 bits and clamped, never wrapped: 0..100
    // by 5 at 98 plus one step gives 103, then 100.
    int64_t step = item->step < 1 ? 1 : item->step;
    if (direction < 0) step = -step;
    int64_t next = (int64_t)current + step;
    if (next < item->min) next = item->min;
    if (next > item->max) next = item->max;
    return (int)next;
}

} // namespace

// Needs a config with items and a non-zero count. The config struct is copied, but
// ui->config.items still points at the caller's array, which must outlive the ui.
RedavaRuntimeUi *redava_runtime_ui_create(const RedavaRuntimeUiConfig *config) {
    if (!config || !config->items || config->item_count == 0) return nullptr;
    RedavaRuntimeUi *ui = (RedavaRuntimeUi *)calloc(1, sizeof(RedavaRuntimeUi));
    if (!ui) return nullptr;
    // At most one section per item, so item_count entries always suffice; the entries point at the
    // items' section strings or kDefaultSection.
    ui->section_names = (const char **)calloc(config->item_count, sizeof(const char *));
    if (!ui->section_names) {
        free(ui);
        return nullptr;
    }
    ui->config = *config;
    // Sections are listed in order of first appearance and matched by string, so items of one
    // section need not be adjacent.
    for (size_t i = 0; i < config->item_count; i++) {
        const char *name = section_of(&config->items[i]);
        size_t s = 0;
        while (s < ui->section_count && strcmp(ui->section_names[s], name) != 0) s++;
        if (s == ui->section_count) ui->section_names[ui->section_count++] = name;
    }
    // Defaults until redava_runtime_ui_set_backdrop: the game dimmed by 150/255, about 0.59, and a
    // fully opaque panel.
    ui->backdrop_dim = 150.0f / 255.0f;
    ui->panel_opacity = 1.0f;
    return ui;
}

void redava_runtime_ui_destroy(RedavaRuntimeUi *ui) {
    if (!ui) return;
    // A ui destroyed while open reports the close first. The owned arrays are null for a ui from
    // redava_runtime_ui_create, and free ignores null.
    if (ui->open && ui->config.on_open_changed) ui->config.on_open_changed(ui->config.user, 0);
    free(ui->section_names);
    free(ui->owned_items);
    free(ui->owned_view_labels);
    free(ui->owned_view_values);
    free(ui->owned_confirm_texts);
    free(ui);
}

int redava_runtime_ui_is_open(const RedavaRuntimeUi *ui) {
    return ui && ui->open;
}

// Each open returns to the section list with the first item selected, but current_section is kept;
// on_open_changed fires only on a closed-to-open change.
void redava_runtime_ui_open(RedavaRuntimeUi *ui) {
    if (!ui) return;
    ui->in_section = 0;
    ui->selected_item = 0;
    if (!ui->open) {
        ui->open = 1;
        if (ui->config.on_open_changed) ui->config.on_open_changed(ui->config.user, 1);
    }
}

void redava_runtime_ui_close(RedavaRuntimeUi *ui) {
    if (!ui) return;
    // Text editing always ends; status is wiped only for a pending confirmation, so a
    // half-confirmed prompt never survives a reopen.
    ui->text_editing = 0;
    if (ui->pending_confirm) {
        ui->status[0] = '\0';
        ui->status_frames = 0;
        ui->pending_confirm = nullptr;
    }
    if (ui->open) {
        ui->open = 0;
        ui->in_section = 0;
        if (ui->config.on_open_changed) ui->config.on_open_changed(ui->config.user, 0);
    }
}

// While closed, only a fresh Menu press is taken (it opens, returns 1); every other input returns
// 0. While open, every input returns 1, releases included.
int redava_runtime_ui_handle_input(RedavaRuntimeUi *ui, int action, int pressed, int repeat) {
    if (!ui) return 0;
    if (!ui->open) {
        if (action != REDAVA_RUNTIME_UI_INPUT_MENU || !pressed || repeat) return 0;
        redava_runtime_ui_open(ui);
        return 1;
    }
    if (!pressed) return 1;
    switch (action) {
    case REDAVA_RUNTIME_UI_INPUT_MENU:
        if (!repeat) redava_runtime_ui_close(ui);
        break;
    case REDAVA_RUNTIME_UI_INPUT_BACK:
        if (repeat) break;
        if (ui->in_section)
            redava_runtime_ui_leave_section(ui);
        else
            redava_runtime_ui_close(ui);
        break;
    case REDAVA_RUNTIME_UI_INPUT_UP:
    case REDAVA_RUNTIME_UI_INPUT_DOWN: {
        // Up and Down move the item cursor inside a section and the section cursor outside,
        // wrapping. With count 3, Up from 0 gives 2, Down from 2 gives 0, and an index past the
        // end (say 5) goes to 2 on Up and 0 on Down.
        size_t *index = ui->in_section ? &ui->selected_item : &ui->current_section;
        size_t count = ui->in_section
                           ? redava_runtime_ui_section_item_count(ui, ui->current_section)
                           : ui->section_count;
        if (count == 0)
            *index = 0;
        else if (action == REDAVA_RUNTIME_UI_INPUT_UP)
            *index = *index == 0 || *index > count ? count - 1 : *index - 1;
        else
            *index = *index + 1 >= count ? 0 : *index + 1;
        break;
    }
    // Left and Right change the selected item only inside a section; in the section list they do
    // nothing.
    case REDAVA_RUNTIME_UI_INPUT_LEFT:
    case REDAVA_RUNTIME_UI_INPUT_RIGHT:
        if (ui->in_section)
            redava_runtime_ui_adjust_current(ui, action == REDAVA_RUNTIME_UI_INPUT_LEFT ? -1 : 1, 0,
                                             repeat);
        break;
    // Inside a section Accept steps the item forward with the activate flag, which also runs
    // actions and starts text editing; outside it a fresh press enters the highlighted section.
    case REDAVA_RUNTIME_UI_INPUT_ACCEPT:
        if (ui->in_section)
            redava_runtime_ui_adjust_current(ui, 1, 1, repeat);
        else if (!repeat && ui->current_section < ui->section_count)
            redava_runtime_ui_enter_section(ui, ui->current_section);
        break;
    default: break;
    }
    return 1;
}

void redava_runtime_ui_adjust_current(RedavaRuntimeUi *ui, int direction, int activate,
                                      int repeat) {
    if (!ui) return;
    // The selected item is looked up again on each call, so a stale cursor past the section's end
    // finds null and does nothing.
    const RedavaRuntimeUiItem *item =
        redava_runtime_ui_section_item(ui, ui->current_section, ui->selected_item);
    if (!item || !redava_runtime_ui_item_enabled(ui, item)) return;
    const RedavaRuntimeUiConfig &config = ui->config;

    // Actions run only on a fresh activate; Left and Right leave them alone.
    if (item->kind == REDAVA_RUNTIME_UI_ACTION) {
        if (activate && !repeat && config.activate) run_action(ui, item);
        return;
    }
    // Text items copy their current text into text_buffer and raise text_editing; the host later
    // stores the edit through redava_runtime_ui_commit_text.
    if (item->kind == REDAVA_RUNTIME_UI_TEXT) {
        if (!activate || repeat) return;
        redava_runtime_ui_current_text(ui, item, ui->text_buffer, sizeof(ui->text_buffer));
        ui->text_editing = 1;
        return;
    }
    // Toggles, choices and ranges need both getter and setter; a getter that fails leaves the
    // value untouched.
    if (!config.get_value || !config.set_value) return;
    int current = 0;
    if (!config.get_value(config.user, item, &current)) return;
    int next = current;
    if (item->kind == REDAVA_RUNTIME_UI_TOGGLE) {
        if (repeat) return;
        // Any nonzero value turns to 0 and 0 to 1, whatever the direction; repeats are ignored so
        // a held key does not flicker it.
        next = current == 0 ? 1 : 0;
    } else if (item->kind == REDAVA_RUNTIME_UI_CHOICE) {
        if (!step_choice(item, current, direction, &next)) return;
    } else {
        next = step_range(item, current, direction);
    }
    // A value already at its bound comes back unchanged, and then neither set_value nor "Saved"
    // happens.
    if (next == current) return;
    if (config.set_value(config.user, item, next)) value_changed(ui);
}

void redava_runtime_ui_enter_section(RedavaRuntimeUi *ui, size_t section) {
    if (!ui || section >= ui->section_count) return;
    ui->current_section = section;
    ui->selected_item = 0;
    ui->in_section = 1;
}

void redava_runtime_ui_leave_section(RedavaRuntimeUi *ui) {
    if (!ui) return;
    ui->in_section = 0;
    ui->selected_item = 0;
}

// Counted by scanning every item and comparing section names on each call.
size_t redava_runtime_ui_section_item_count(const RedavaRuntimeUi *ui, size_t section) {
    if (!ui || section >= ui->section_count) return 0;
    const char *name = ui->section_names[section];
    size_t count = 0;
    for (size_t i = 0; i < ui->config.item_count; i++)
        count += strcmp(section_of(&ui->config.items[i]), name) == 0;
    return count;
}

// The n-th item of the section in item-array order; null when the section has fewer than n + 1
// items.
const RedavaRuntimeUiItem *redava_runtime_ui_section_item(const RedavaRuntimeUi *ui, size_t section,
                                                          size_t n) {
    if (!ui || section >= ui->section_count) return nullptr;
    const char *name = ui->section_names[section];
    for (size_t i = 0; i < ui->config.item_count; i++) {
        const RedavaRuntimeUiItem *item = &ui->config.items[i];
        if (strcmp(section_of(item), name) != 0) continue;
        if (n == 0) return item;
        n--;
    }
    return nullptr;
}

int redava_runtime_ui_item_enabled(const RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item) {
    if (!ui || !item) return 0;
    // With no is_enabled callback every item counts as enabled.
    if (!ui->config.is_enabled) return 1;
    return ui->config.is_enabled(ui->config.user, item) != 0;
}

int redava_runtime_ui_current_value(const RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item,
                                    int *out) {
    if (!ui || !out || !ui->config.get_value) return 0;
    return ui->config.get_value(ui->config.user, item, out) != 0;
}

void redava_runtime_ui_current_text(const RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item,
                                    char *buffer, size_t size) {
    // The buffer always ends up NUL-terminated: empty with no getter or when it fails, and its
    // last byte forced to NUL in case the getter filled it without one.
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (ui && ui->config.get_text && !ui->config.get_text(ui->config.user, item, buffer, size))
        buffer[0] = '\0';
    buffer[size - 1] = '\0';
}

// With choice_values the label index is that of the matching value; otherwise it is value - min in
// 64 bits. With min 1 and 3 labels, value 3 gives index 2 and value 4 gives null.
const char *redava_runtime_ui_choice_label(const RedavaRuntimeUiItem *item, int value) {
    if (!item || !item->choices) return nullptr;
    int64_t position = -1;
    if (item->choice_values) {
        for (size_t i = 0; i < item->choice_count; i++) {
            if (item->choice_values[i] == value) {
                position = (int64_t)i;
                break;
            }
        }
    } else {
        position = (int64_t)value - item->min;
    }
    if (position < 0 || (uint64_t)position >= item->choice_count) return nullptr;
    return item->choices[position];
}

int redava_runtime_ui_commit_text(RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item,
                                  const char *text) {
    if (!ui || !ui->config.set_text) return 0;
    if (!ui->config.set_text(ui->config.user, item, text)) return 0;
    // A stored text shows "Saved" and notifies the host, as a stepped value does.
    value_changed(ui);
    return 1;
}

int redava_runtime_ui_wants_text_input(const RedavaRuntimeUi *ui) {
    return ui && ui->open && ui->text_editing;
}

void redava_runtime_ui_set_backdrop(RedavaRuntimeUi *ui, float dim, float opacity) {
    if (!ui) return;
    // Written so that NaN ends up at 0.
    ui->backdrop_dim = dim > 1.0f ? 1.0f : dim >= 0.0f ? dim : 0.0f;
    ui->panel_opacity = opacity > 1.0f ? 1.0f : opacity >= 0.0f ? opacity : 0.0f;
}

void redava_runtime_ui_set_status(RedavaRuntimeUi *ui, const char *text) {
    if (!ui) return;
    // A host status also cancels any pending confirmation, so the next press of a two-press action
    // prompts again.
    show_status(ui, text, kPromptFrames);
    ui->pending_confirm = nullptr;
}

// Two-press confirmation for the host: the first call shows `prompt` (or a default) and returns 0;
// a call for the same id while status_frames is positive returns 1 and clears the wait.
int redava_runtime_ui_confirm(RedavaRuntimeUi *ui, const RedavaRuntimeUiItem *item,
                              const char *prompt) {
    if (!ui) return 0;
    if (same_id(ui->pending_confirm, item) && ui->status_frames > 0) {
        ui->pending_confirm = nullptr;
        return 1;
    }
    show_status(ui, prompt ? prompt : "Press again to confirm", kPromptFrames);
    ui->pending_confirm = item;
    return 0;
}

void redava_runtime_ui_set_toast(RedavaRuntimeUi *ui, const char *title, const char *body) {
    if (!ui) return;
    // Both parts are cut to their limits; the toast shows while either is non-empty, so null or
    // empty for both hides it.
    copy_cut(ui->toast_title, REDAVA_RUNTIME_UI_TOAST_TITLE_CHARS, title);
    copy_cut(ui->toast_body, REDAVA_RUNTIME_UI_TOAST_BODY_CHARS, body);
}

int redava_runtime_ui_toast_visible(const RedavaRuntimeUi *ui) {
    return ui && (ui->toast_title[0] || ui->toast_body[0]);
}

// ---- The standard item set ----

namespace {

// Labels indexed by value from 0, matching their rows' min of 0 and the lack of choice_values.
const char *const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char *const kTextureFilterChoices[] = {"Nearest", "Linear"};
const char *const kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// Where a range's maximum comes from: the table or one of the options.
enum MaxFrom { kFixed, kWindowScale, kResolutionScale, kStateSlot };

// One row of the standard table.
struct StandardItem {
    // Feature bit that selects the row; 0x80000 is shared by two rows, so that one bit adds both.
    uint64_t bit;
    const char *id, *section, *label, *help;
    // For rows whose max_from is not kFixed, max is 0 here and max_of supplies it.
    int kind, min, max, step;
    const char *const *choices;
    size_t choice_count;
    const char *confirm;
    MaxFrom max_from;
};

// Short aliases for the item kinds, to keep the rows of the table below narrow.
const int T = REDAVA_RUNTIME_UI_TOGGLE, R = REDAVA_RUNTIME_UI_RANGE, C = REDAVA_RUNTIME_UI_CHOICE,
          A = REDAVA_RUNTIME_UI_ACTION;

// Rows are copied in this order when their bit is set, so it is the menu order; sections appear as
// Display, Graphics, Audio, System. Only the last two actions carry confirmation texts.
const StandardItem kStandardItems[] = {
    {0x1, "display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", C,
     0, 2, 1, kFullscreenChoices, 3, nullptr, kFixed},
    {0x2, "display.window_scale", "Display", "Window scale",
     "Resize the window in native-size steps.", R, 1, 0, 1, nullptr, 0, nullptr, kWindowScale},
    {0x4, "display.view_mode", "Display", "View mode",
     "Native, fixed widescreen, or live window aspect.", C, 0, 2, 1, nullptr, 0, nullptr, kFixed},
    {0x8, "display.widescreen_hud", "Display", "Edge HUD",
     "Anchor status groups to widescreen edges.", T, 0, 1, 1, nullptr, 0, nullptr, kFixed},
    {0x80000, "display.menu_dim", "Display", "Game dimming",
     "How dark the game gets behind a menu.", R, 0, 100, 10, nullptr, 0, nullptr, kFixed},
    {0x80000, "display.menu_opacity", "Display", "Menu opacity",
     "How solid the menus' backgrounds are.", R, 0, 100, 10, nullptr, 0, nullptr, kFixed},
    {0x10, "graphics.integer_scale", "Graphics", "Integer scaling",
     "Snap output to whole native-pixel multiples.", T, 0, 1, 1, nullptr, 0, nullptr, kFixed},
    {0x20, "graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.", T,
     0, 1, 1, nullptr, 0, nullptr, kFixed},
    {0x40, "graphics.texture_filter", "Graphics", "Texture filtering",
     "Choose nearest or linear sampling.", C, 0, 1, 1, kTextureFilterChoices, 2, nullptr, kFixed},
    {0x10000, "graphics.fmv_filter", "Graphics", "FMV filtering",
     "Choose how full-motion video is scaled up.", C, 0, 3, 1, kFmvFilterChoices, 4, nullptr,
     kFixed},
    {0x80, "graphics.resolution_scale", "Graphics", "Resolution scale",
     "Set the internal rendering resolution.", R, 1, 0, 1, nullptr, 0, nullptr, kResolutionScale},
    {0x100, "graphics.color_correction", "Graphics", "Color correction",
     "Use display-aware handheld color correction.", T, 0, 1, 1, nullptr, 0, nullptr, kFixed},
    {0x200, "graphics.lcd_ghosting", "Graphics", "LCD ghosting",
     "Simulate the original LCD response.", T, 0, 1, 1, nullptr, 0, nullptr, kFixed},
    {0x400, "audio.enabled", "Audio", "Audio", "Enable or mute game audio output.", T, 0, 1, 1,
     nullptr, 0, nullptr, kFixed},
    {0x800, "audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", R, 0, 100, 5,
     nullptr, 0, nullptr, kFixed},
    {0x1000, "system.resume", "System", "Resume game", "Close settings and return to the game.", A,
     0, 0, 0, nullptr, 0, nullptr, kFixed},
    {0x200000, "system.state_slot", "System", "State slot",
     "The slot Save state and Load state use.", R, 1, 0, 1, nullptr, 0, nullptr, kStateSlot},
    {0x2000, "system.save_state", "System", "Save state", "Save the current state.", A, 0, 0, 0,
     nullptr, 0, nullptr, kFixed},
    {0x4000, "system.load_state", "System", "Load state", "Load the current state slot.", A, 0, 0,
     0, nullptr, 0, nullptr, kFixed},
    {0x100000, "system.pause_in_menu", "System", "Pause in menu",
     "Hold the game while a menu is open.", T, 0, 1, 1, nullptr, 0, nullptr, kFixed},
    {0x8000, "system.reset", "System", "Reset game", "Reset the emulated machine.", A, 0, 0, 0,
     nullptr, 0, nullptr, kFixed},
    {0x20000, "system.return_to_launcher", "System", "Return to launcher",
     "Close the game, open the launcher. Press twice.", A, 0, 0, 0, nullptr, 0,
     "Press again for the launcher", kFixed},
    {0x40000, "system.quit", "System", "Quit game", "Close the game. Press twice.", A, 0, 0, 0,
     nullptr, 0, "Press again to quit", kFixed},
};

int positive_or(int value, int fallback) {
    return value > 0 ? value : fallback;
}

// Option maxima are used when positive; otherwise 8 window scales, 8 resolution scales and 10
// state slots, so max_state_slot 0 gives slots 1..10.
int max_of(const StandardItem &row, const RedavaRuntimeUiStandardOptions &options) {
    switch (row.max_from) {
    case kWindowScale: return positive_or(options.max_window_scale, 8);
    case kResolutionScale: return positive_or(options.max_resolution_scale, 8);
    case kStateSlot: return positive_or(options.max_state_slot, 10);
    default: return row.max;
    }
}

// Holds the allocations until they are handed to the ui; release frees all four on any failure,
// null ones included.
struct Built {
    RedavaRuntimeUiItem *items = nullptr;
    const char **confirm = nullptr;
    const char **view_labels = nullptr;
    int *view_values = nullptr;
    void release() {
        free(items);
        free(confirm);
        free(view_labels);
        free(view_values);
    }
};

} // namespace

// Builds the items for the feature bits from kStandardItems in table order, appends the caller's
// extras, creates the ui over them and makes it own every array it allocated.
RedavaRuntimeUi *redava_runtime_ui_create_standard(const RedavaRuntimeUiStandardOptions *options) {
    if (!options) return nullptr;
    const uint64_t features = options->features;
    // One slot per set bit, plus one for MENU_LOOK; a bit with no row only reserves an unused
    // slot, since `written` counts the real rows.
    size_t standard = (size_t)__builtin_popcountll(features) +
                      ((features & REDAVA_RUNTIME_UI_STD_MENU_LOOK) ? 1 : 0);
    // Extras counted without an array to copy them from cannot be built.
    if (options->extra_count && !options->extra_items) return nullptr;
    // Rejects an extra_count whose sum with the standard slots would not fit a byte count for
    // calloc.
    if (options->extra_count > SIZE_MAX / sizeof(RedavaRuntimeUiItem) - standard) return nullptr;
    size_t reserved = standard + options->extra_count;
    // No features and no extras: nothing to build.
    if (reserved == 0) return nullptr;

    Built built;
    built.items = (RedavaRuntimeUiItem *)calloc(reserved, sizeof(RedavaRuntimeUiItem));
    bool ok = built.items != nullptr;
    // The confirmation array exists only when a two-press action is wanted; otherwise it stays
    // null and no item asks twice.
    if (ok &&
        (features & (REDAVA_RUNTIME_UI_STD_RETURN_TO_LAUNCHER | REDAVA_RUNTIME_UI_STD_QUIT))) {
        built.confirm = (const char **)calloc(reserved, sizeof(const char *));
        ok = built.confirm != nullptr;
    }
    size_t view_count = 0;
    // Native (0) is always offered; fixed (1) and adaptive (2) follow when view_modes asks. With
    // adaptive only, labels are Native and Adaptive with values 0 and 2, so stepping goes 0 to 2
    // and back.
    if (ok && (features & REDAVA_RUNTIME_UI_STD_VIEW_MODE)) {
        const char *labels[3];
        int values[3];
        labels[view_count] = options->native_label ? options->native_label : "Native";
        values[view_count++] = 0;
        if (options->view_modes & REDAVA_RUNTIME_UI_VIEW_FIXED) {
            labels[view_count] = options->fixed_label ? options->fixed_label : "16:9 fixed";
            values[view_count++] = 1;
        }
        if (options->view_modes & REDAVA_RUNTIME_UI_VIEW_ADAPTIVE) {
            labels[view_count] = options->adaptive_label ? options->adaptive_label : "Adaptive";
            values[view_count++] = 2;
        }
        built.view_labels = (const char **)calloc(view_count, sizeof(const char *));
        ok = built.view_labels != nullptr;
        if (ok) {
            built.view_values = (int *)calloc(view_count, sizeof(int));
            ok = built.view_values != nullptr;
        }
        if (ok) {
            memcpy(built.view_labels, labels, view_count * sizeof(const char *));
            memcpy(built.view_values, values, view_count * sizeof(int));
        }
    }
    // Any failed allocation frees everything already made.
    if (!ok) {
        built.release();
        return nullptr;
    }

    size_t written = 0;
    for (const StandardItem &row : kStandardItems) {
        if (!(features & row.bit)) continue;
        RedavaRuntimeUiItem &item = built.items[written];
        item.id = row.id;
        item.section = row.section;
        item.label = row.label;
        item.help = row.help;
        item.kind = row.kind;
        item.min = row.min;
        item.max = max_of(row, *options);
        item.step = row.step;
        item.choices = row.choices;
        item.choice_count = row.choice_count;
        // The view mode row takes the labels and values built above in place of its empty table
        // entries.
        if (row.bit == REDAVA_RUNTIME_UI_STD_VIEW_MODE) {
            item.choices = built.view_labels;
            item.choice_count = view_count;
            item.choice_values = built.view_values;
        }
        // Indexed by `written`, so each text sits at its item's index, as confirm_text_of expects.
        if (row.confirm) built.confirm[written] = row.confirm;
        written++;
    }
    // Extras are copied by value after the standard rows; their strings stay the caller's and none
    // gets a confirmation text.
    for (size_t i = 0; i < options->extra_count; i++)
        built.items[written++] = options->extra_items[i];

    RedavaRuntimeUiConfig config = options->config;
    config.items = built.items;
    // The count is the rows actually written, which can be below the slots reserved.
    config.item_count = written;
    RedavaRuntimeUi *ui = redava_runtime_ui_create(&config);
    if (!ui) {
        built.release();
        return nullptr;
    }
    // Ownership passes to the ui; redava_runtime_ui_destroy frees these arrays.
    ui->owned_items = built.items;
    ui->owned_confirm_texts = built.confirm;
    ui->owned_view_labels = built.view_labels;
    ui->owned_view_values = built.view_values;
    return ui;
}
