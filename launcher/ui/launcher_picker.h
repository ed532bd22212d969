// File and folder requests of the launcher screens, and the built-in file
// browser that answers them when no desktop dialog can run.
//
// A screen builds one PickRequest and hands it to ui_pick. A desktop dialog
// (zenity or kdialog, through launcher/launcher_files.h) answers inside the
// call; the built-in browser answers in a later frame, when the player
// confirms or cancels it. Either way the request's completion runs at most
// once, with the chosen path as UTF-8 text or null for a cancel; the text is
// valid only during that call. No completion ever receives a cut path: an
// answer that does not fit the 512-byte buffer is a cancel.
//
// The page shell draws the browser in a popup titled with the request's
// title (its id "###builtin_picker_modal") while g_picker.is_open is set and
// g_picker.nested is not; the setup wizard draws it in place of its page for
// nested requests; the lobby pages test g_picker.is_open before opening
// popups of their own. UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

// A request's completion: the chosen path, or null when cancelled.
using PickDone = std::function<void(const char *path)>;

// One request for a file or folder; moved, never copied.
struct PickRequest {
    int pick_kind = 0;                 // 0 open a file, 1 save to a file, 2 choose a folder
    std::string title;                 // empty: the kind's default title
    std::vector<std::string> patterns; // "*.sfc" and the like; empty: every file
    std::string filter_desc;           // empty: none
    std::string default_path;          // a file or folder the built-in browser starts at
    bool nested = false;               // drawn inside the setup wizard
    PickDone on_done;                  // may be empty

    PickRequest() = default;
    PickRequest(PickRequest &&) = default;
    PickRequest &operator=(PickRequest &&) = default;
    PickRequest(const PickRequest &) = delete;
    PickRequest &operator=(const PickRequest &) = delete;
};

// The built-in browser's whole state; one instance, g_picker.
struct BuiltinPickerState {
    bool is_open = false;
    bool nested = false;
    bool focus_name = false; // the file field takes the keyboard focus when next drawn
    int pick_kind = 0;
    char title[96] = "Select file";
    char folder[1024] = {};       // the folder being listed
    char file_name[1024] = {};    // the selected or typed file
    char status_text[256] = {};   // the current error or hint
    bool overwrite_armed = false; // save: the target exists and the next confirm replaces it
    std::vector<std::string> patterns;
    std::string filter_desc;
    PickDone on_done;
};

extern BuiltinPickerState g_picker;
// The desktop dialogs' answer buffer; completions get a pointer into it.
extern char g_pick_buf[512];
// Set once a desktop dialog could not run; never cleared.
extern bool g_native_picker_failed;

// Runs a request: the desktop dialog of its kind, or the built-in browser
// when no dialog program exists, the dialog could not run or the kind is
// unknown (the last two also set g_native_picker_failed).
void ui_pick(LauncherModel *model, PickRequest request);
// An open-file request (null title or description: empty).
void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *filter_desc, PickDone on_done);
// A folder request.
void ui_pick_folder(LauncherModel *model, const char *title, PickDone on_done);

// Opens the built-in browser for the request, replacing an open one (whose
// completion is dropped uncalled), and chooses its start folder: the
// request's default path, the model's ROM (model may be null), the folder of
// REDAVA_APPIMAGE_PATH, HOME, then the working directory. A default file (or
// ROM) is preset in the file field unless the kind is 2 or the request's
// patterns refuse it.
void open_builtin_picker(LauncherModel *model, PickRequest &&request);

// Draws the browser at the cursor. `in_modal`: drawn in its own popup, which
// confirming or cancelling closes. Escape cancels as the Cancel button does.
// After a finish nothing more is drawn.
void draw_builtin_rom_picker_contents(LauncherModel *model, const LauncherTheme &theme,
                                      bool in_modal);
// Resets g_picker, then calls the completion it held (if any) with `path`;
// the completion may open a new request.
void builtin_picker_finish(const char *path);
// Whether a file's name matches one of g_picker's patterns (none: every
// file). ASCII letters in any case; only a leading "*" is a wildcard, and an
// empty pattern, "*" and "*.*" match every name.
bool builtin_picker_matches(const std::filesystem::path &entry);
