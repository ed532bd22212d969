// File and folder requests and the built-in file browser: see
// launcher_picker.h.
#include "launcher/ui/launcher_picker.h"

#include "launcher/launcher_files.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <float.h>
#include <stdlib.h>
#include <string.h>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

BuiltinPickerState g_picker;
char g_pick_buf[512];
bool g_native_picker_failed = false;

namespace {

// Every consumer of a chosen path keeps at most this many bytes.
constexpr size_t kMaxChosenPath = sizeof(g_pick_buf) - 1;

const char kTooLong[] = "That path is too long (511 bytes at most).";

bool valid_utf8(const std::string &text) {
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = s[i];
        size_t len;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// Copies `text` into a field of `size` bytes; false (field untouched) when it
// does not fit, so a field never holds a cut path.
bool set_field(char *field, size_t size, const std::string &text) {
    if (text.size() >= size) return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

// Copies at most `size` - 1 bytes, never ending inside a UTF-8 sequence.
void set_text_cut(char *field, size_t size, const std::string &text) {
    size_t n = std::min(text.size(), size - 1);
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

void set_status(const char *text) {
    set_text_cut(g_picker.status_text, sizeof(g_picker.status_text), text);
}

fs::file_status status_of(const fs::path &path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    return ec ? fs::file_status(fs::file_type::not_found) : st;
}

bool is_folder(const fs::path &path) {
    return !path.empty() && fs::is_directory(status_of(path));
}

bool is_file(const fs::path &path) {
    return !path.empty() && fs::is_regular_file(status_of(path));
}

std::string working_directory() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

// The start folder of the browser (see open_builtin_picker); presets the
// file field for a file candidate unless the kind is 2 or the request's own
// patterns refuse the file (a ROM offered to a mod package request would
// only be refused at the confirm).
std::string choose_start_folder(LauncherModel *model, const std::string &default_path) {
    auto file_rule = [](const std::string &file) {
        if (g_picker.pick_kind != 2 && builtin_picker_matches(file))
            set_field(g_picker.file_name, sizeof(g_picker.file_name), file);
        return fs::path(file).parent_path().string();
    };
    auto final_check = [&](std::string path) {
        if (is_file(path)) path = file_rule(path);
        return is_folder(path) ? path : working_directory();
    };
    if (!default_path.empty() && valid_utf8(default_path)) {
        if (is_file(default_path)) return final_check(file_rule(default_path));
        if (is_folder(default_path)) return default_path;
    }
    if (model && model->rom_path[0] && valid_utf8(model->rom_path) && is_file(model->rom_path))
        return final_check(file_rule(model->rom_path));
    const char *appimage = getenv("REDAVA_APPIMAGE_PATH");
    if (appimage && valid_utf8(appimage)) {
        const std::string parent = fs::path(appimage).parent_path().string();
        if (is_folder(parent)) return final_check(parent);
    }
    const char *home = getenv("HOME");
    if (home && valid_utf8(home)) return final_check(home);
    return working_directory();
}

struct PickerEntry {
    fs::path path;
    bool is_dir;
    std::string key; // the file name with ASCII letters lowered
};

std::string ascii_lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The listed folder's entries, folders first, each group by lower-cased
// name; false when the folder cannot be opened.
bool list_folder(std::vector<PickerEntry> *out) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(g_picker.folder),
                              fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry &entry = *it;
        std::error_code type_ec;
        fs::file_status st = entry.symlink_status(type_ec);
        if (type_ec) continue;
        if (st.type() == fs::file_type::symlink || st.type() == fs::file_type::unknown ||
            st.type() == fs::file_type::none) {
            st = entry.status(type_ec);
            if (type_ec) continue;
        }
        const std::string name = entry.path().filename().string();
        if (!valid_utf8(name) || !valid_utf8(entry.path().string())) continue;
        const bool is_dir = st.type() == fs::file_type::directory;
        if (g_picker.pick_kind == 2 && !is_dir) continue;
        if (!is_dir && !builtin_picker_matches(entry.path())) continue;
        out->push_back({entry.path(), is_dir, ascii_lower(name)});
    }
    std::sort(out->begin(), out->end(), [](const PickerEntry &a, const PickerEntry &b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return a.key < b.key; // byte order; a prefix sorts first
    });
    return true;
}

// The confirm button's press; the path to finish with, or nothing (and a
// status text) when the choice is not acceptable yet.
bool confirm_choice(std::string *path) {
    const int kind = g_picker.pick_kind;
    if (kind == 2) {
        if (!is_folder(g_picker.folder)) {
            set_status("Open an existing folder first.");
            return false;
        }
        *path = g_picker.folder;
    } else if (kind == 1) {
        const fs::path typed(g_picker.file_name);
        if (typed.empty() || !typed.has_filename()) {
            set_status("Type a file name to save as.");
            return false;
        }
        const fs::path target =
            typed.has_root_directory() ? typed : fs::path(g_picker.folder) / typed;
        const fs::path parent =
            target.has_parent_path() ? target.parent_path() : fs::path(g_picker.folder);
        if (!is_folder(parent)) {
            set_status("That folder does not exist.");
            return false;
        }
        std::error_code ec;
        const bool exists = fs::exists(fs::symlink_status(target, ec));
        if (!ec && exists && !g_picker.overwrite_armed) {
            g_picker.overwrite_armed = true;
            set_status("That file already exists. Press Overwrite to replace it.");
            return false;
        }
        *path = target.string();
    } else {
        const fs::path chosen(g_picker.file_name);
        if (!is_file(chosen) || !builtin_picker_matches(chosen)) {
            if (!g_picker.filter_desc.empty()) {
                const std::string text =
                    "Select an existing file matching: " + g_picker.filter_desc;
                set_status(text.c_str());
            } else {
                set_status("Select an existing file of the right type.");
            }
            return false;
        }
        *path = chosen.string();
    }
    if (path->size() > kMaxChosenPath) {
        set_status(kTooLong);
        return false;
    }
    return true;
}

void finish_from_draw(bool in_modal, const char *path) {
    if (in_modal) ImGui::CloseCurrentPopup();
    builtin_picker_finish(path);
}

// How tall the browser's popup was without its list in the last frame
// drawn (0 before the first).
float s_modal_rest_h = 0.0f;

// The list is 300 high, or shorter (not below 120) when the popup would
// otherwise not fit the window's height (ImGui keeps a popup
// DisplaySafeAreaPadding inside the window, and scrolls a taller one, which
// takes the browser's title and folder row out of sight at 800 x 600).
float entry_list_height(bool in_modal) {
    if (!in_modal || s_modal_rest_h <= 0.0f) return 300.0f;
    const float room = ImGui::GetMainViewport()->Size.y -
                       2.0f * ImGui::GetStyle().DisplaySafeAreaPadding.y - s_modal_rest_h;
    return std::clamp(room, 120.0f, 300.0f);
}

// Where the ring goes once a folder opened from the keyboard is listed:
// its first entry, or the Up button when it lists none.
enum class RingTarget { kNone, kFirstEntry, kUpButton };
RingTarget s_ring_target = RingTarget::kNone;

// Puts the ring on the item just drawn when it is the one due.
void ring_if_due(RingTarget here) {
    if (s_ring_target != here) return;
    s_ring_target = RingTarget::kNone;
    ui_nav_focus_last_item();
}

} // namespace

void ui_pick(LauncherModel *model, PickRequest request) {
    if (!launcher_native_file_picker_available()) {
        open_builtin_picker(model, std::move(request));
        return;
    }
    std::vector<const char *> patterns;
    for (const std::string &p : request.patterns) patterns.push_back(p.c_str());
    const char *const *pattern_array = patterns.empty() ? nullptr : patterns.data();
    const int count = static_cast<int>(patterns.size());
    const char *title = request.title.empty() ? nullptr : request.title.c_str();
    const char *desc = request.filter_desc.empty() ? nullptr : request.filter_desc.c_str();
    int answer = -1;
    switch (request.pick_kind) {
    case 0:
        answer = launcher_try_pick_file(title, pattern_array, count, desc, g_pick_buf,
                                        sizeof(g_pick_buf));
        break;
    case 1:
        answer = launcher_try_pick_save_file(title, pattern_array, count, desc, g_pick_buf,
                                             sizeof(g_pick_buf));
        break;
    case 2: answer = launcher_try_pick_folder(title, g_pick_buf, sizeof(g_pick_buf)); break;
    default: break;
    }
    if (answer == 1 || answer == 0) {
        if (request.on_done) request.on_done(answer == 1 ? g_pick_buf : nullptr);
        return;
    }
    g_native_picker_failed = true;
    open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *filter_desc, PickDone on_done) {
    PickRequest request;
    request.pick_kind = 0;
    request.title = title ? title : "";
    request.patterns = std::move(patterns);
    request.filter_desc = filter_desc ? filter_desc : "";
    request.on_done = std::move(on_done);
    ui_pick(model, std::move(request));
}

void ui_pick_folder(LauncherModel *model, const char *title, PickDone on_done) {
    PickRequest request;
    request.pick_kind = 2;
    request.title = title ? title : "";
    request.on_done = std::move(on_done);
    ui_pick(model, std::move(request));
}

void open_builtin_picker(LauncherModel *model, PickRequest &&request) {
    // The open browser's completion is dropped uncalled by the reset.
    PickRequest taken = std::move(request);
    g_picker = BuiltinPickerState();
    g_picker.is_open = true;
    g_picker.pick_kind = taken.pick_kind;
    g_picker.nested = taken.nested;
    g_picker.patterns = std::move(taken.patterns);
    g_picker.filter_desc = std::move(taken.filter_desc);
    g_picker.on_done = std::move(taken.on_done);
    const char *title = taken.title.c_str();
    if (taken.title.empty())
        title = taken.pick_kind == 2 ? "Select folder"
                                     : (taken.pick_kind == 1 ? "Save file" : "Select file");
    set_text_cut(g_picker.title, sizeof(g_picker.title), title);
    const std::string folder = choose_start_folder(model, taken.default_path);
    set_text_cut(g_picker.folder, sizeof(g_picker.folder), folder);
    g_picker.focus_name = true;
    s_ring_target = RingTarget::kNone;
}

void builtin_picker_finish(const char *path) {
    PickDone done = std::move(g_picker.on_done);
    g_picker = BuiltinPickerState();
    if (done) done(path);
}

bool builtin_picker_matches(const fs::path &entry) {
    if (g_picker.patterns.empty()) return true;
    const std::string name = ascii_lower(entry.filename().string());
    for (const std::string &raw : g_picker.patterns) {
        const std::string pattern = ascii_lower(raw);
        if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
        if (pattern[0] == '*') {
            const std::string rest = pattern.substr(1);
            if (name == pattern ||
                (name.size() >= rest.size() &&
                 name.compare(name.size() - rest.size(), rest.size(), rest) == 0))
                return true;
        } else if (name == pattern) {
            return true;
        }
    }
    return false;
}

void draw_builtin_rom_picker_contents(LauncherModel *model, const LauncherTheme &theme,
                                      bool in_modal) {
    (void)model; // the browser reads and writes g_picker alone
    ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_STRONG_ACCENT), "%s", g_picker.title);
    ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_MUTED_TEXT),
                       "Built-in browser (no desktop file-picker service required)");
    if (!g_picker.filter_desc.empty())
        ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_MUTED_TEXT), "Showing: %s",
                           g_picker.filter_desc.c_str());
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    ImGui::TextUnformatted(launcher_i18n_text("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500.0f);
    if (ImGui::InputText("##builtin_picker_directory", g_picker.folder, sizeof(g_picker.folder),
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (is_folder(g_picker.folder))
            g_picker.status_text[0] = '\0';
        else
            set_status("That folder does not exist or cannot be opened.");
    }

    if (ImGui::Button("Up", ImVec2(82.0f, 30.0f))) {
        const std::string parent = fs::path(g_picker.folder).parent_path().string();
        if (!parent.empty()) {
            set_field(g_picker.folder, sizeof(g_picker.folder), parent);
            g_picker.file_name[0] = '\0';
            g_picker.status_text[0] = '\0';
        }
    }
    ring_if_due(RingTarget::kUpButton);
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(82.0f, 30.0f))) {
        const char *home = getenv("HOME");
        if (home && valid_utf8(home) && set_field(g_picker.folder, sizeof(g_picker.folder), home)) {
            g_picker.file_name[0] = '\0';
            g_picker.status_text[0] = '\0';
        }
    }

    std::vector<PickerEntry> entries;
    if (!list_folder(&entries) && !g_picker.status_text[0])
        set_status("Unable to open this folder.");
    const float list_h = entry_list_height(in_modal);
    if (s_ring_target == RingTarget::kFirstEntry && entries.empty())
        s_ring_target = RingTarget::kUpButton;
    // The list's rows are stops of the browser's own: the arrow keys leave
    // the list at its ends for the buttons above and the field below.
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0.0f, list_h), true,
                      ImGuiWindowFlags_NavFlattened);
    bool chosen_by_key = false;
    for (const PickerEntry &entry : entries) {
        const bool first = &entry == &entries.front();
        const std::string full = entry.path.string();
        const std::string name = entry.path.filename().string();
        const std::string label = (entry.is_dir ? "[Folder] " + name : name) + "##" + full;
        const bool selected = !entry.is_dir && full == g_picker.file_name;
        const bool pressed =
            ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick);
        if (first) ring_if_due(RingTarget::kFirstEntry);
        if (!pressed) continue;
        char *field = entry.is_dir ? g_picker.folder : g_picker.file_name;
        const size_t size = entry.is_dir ? sizeof(g_picker.folder) : sizeof(g_picker.file_name);
        if (!set_field(field, size, full)) {
            set_status(kTooLong);
            continue;
        }
        if (entry.is_dir) g_picker.file_name[0] = '\0';
        g_picker.status_text[0] = '\0';
        // Space, Return or keypad Enter on a row: a folder opens with the
        // ring on its first entry, a file is chosen as the confirm button
        // chooses it.
        if (ui_item_nav_activated()) {
            if (entry.is_dir) s_ring_target = RingTarget::kFirstEntry;
            chosen_by_key = !entry.is_dir;
        }
    }
    ui_end_child();
    std::string chosen;
    if (chosen_by_key && confirm_choice(&chosen)) {
        finish_from_draw(in_modal, chosen.c_str());
        return;
    }

    if (g_picker.pick_kind != 2) {
        ImGui::TextUnformatted(g_picker.pick_kind == 1 ? "Save as" : "File");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (g_picker.focus_name) {
            ImGui::SetKeyboardFocusHere();
            g_picker.focus_name = false;
        }
        if (ImGui::InputText("##builtin_picker_selected", g_picker.file_name,
                             sizeof(g_picker.file_name)))
            g_picker.overwrite_armed = false;
    }

    if (g_picker.status_text[0])
        ImGui::TextColored(theme_color(theme, LAUNCHER_THEME_WARNING), "%s", g_picker.status_text);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    const char *confirm = g_picker.pick_kind == 2 ? "Use this folder"
                          : g_picker.pick_kind == 1
                              ? (g_picker.overwrite_armed ? "Overwrite" : "Save here")
                              : "Use selected file";
    if (text_button("##confirm", confirm, ImVec2(180.0f, 34.0f))) {
        std::string path;
        if (confirm_choice(&path)) {
            finish_from_draw(in_modal, path.c_str());
            return;
        }
    }
    ImGui::SameLine();
    // Escape while the browser's window (or a field or list inside it) has
    // the focus cancels it too.
    if (dialog_cancel_button(launcher_i18n_text("Cancel"), ImVec2(110.0f, 34.0f))) {
        finish_from_draw(in_modal, nullptr);
        return;
    }
    // The popup's height but the list's: its content ends one item spacing
    // above the cursor, and the window's padding follows.
    s_modal_rest_h = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y +
                     ImGui::GetStyle().WindowPadding.y - list_h;
}
