// The first-run setup wizard and its progress window (see launcher_wizard.h).
#include "launcher/ui/launcher_wizard.h"

#include "launcher/launcher_bios.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_media_pick.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_verdict.h"
#include "launcher/ui/launcher_widgets.h"

#include <imgui.h>

#include <ctype.h>
#include <float.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

// Both popup names are at once the window title and the ID that IsPopupOpen, OpenPopup and
// BeginPopupModal look up, so each string must stay the same across all of its calls.
const char kWizardPopup[] = "First-run setup";
const char kProgressPopup[] = "Setup progress";
const char kEllipsis[] = "\xE2\x80\xA6"; // "…"
// setup_progress_fit shows at most this many bytes of a progress message, cut back to the last
// character boundary within them, before it tries to fit the text by height.
const size_t kProgressMessageBytes = 259;

// The toolchain pack's source repository and its release page.
const char kToolchainSourceUrl[] = "https://github.com/palvane/palvane-toolchains";
const char kToolchainReleasesUrl[] = "https://github.com/palvane/palvane-toolchains/releases";
// The disc-dumping tool the PlayStation notes point to.
const char kDiscDumperUrl[] = "https://github.com/superg/redumper";

// Passed to the per-disc picker together with kDiscPatternCount, so the count below must equal the
// number of patterns listed here (six).
const char *const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
const int kDiscPatternCount = 6;

// False for both a null pointer and an empty string, so the optional model texts can be tested
// with one call.
bool has_text(const char *text) {
    return text && text[0];
}

// Every visible string that goes through tr is looked up by its English text, so the literal
// passed here is also the lookup key.
const char *tr(const char *text) {
    return launcher_i18n_text(text);
}

// Vertical spacing as an invisible zero-width item, so the next widget starts `height` units
// lower.
void gap(float height) {
    ImGui::Dummy(ImVec2(0.0f, height));
}

void muted_wrapped(const LauncherTheme &theme, const char *text) {
    text_wrapped_colored(theme, LAUNCHER_THEME_MUTED_TEXT, text);
}

void heading(const LauncherTheme &theme, const char *text) {
    text_colored(theme, LAUNCHER_THEME_STRONG_ACCENT, text);
}

// The tooltip of the last item, shown while hovered even when disabled.
void disabled_tooltip(bool disabled, const char *text) {
    // ImGui reports no hover for a disabled item unless AllowWhenDisabled is passed, so without
    // that flag this tooltip, shown only while the item is disabled, would never appear.
    if (disabled && has_text(text) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// Unlike disabled_tooltip, this shows for the item whether it is enabled or not; an empty or null
// text shows nothing.
void hover_tooltip(const char *text) {
    if (has_text(text) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// A button that may be disabled; true when the enabled button was clicked.
bool gated_button(const char *label, const ImVec2 &size, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(label, size);
    ImGui::EndDisabled();
    // The `&& enabled` keeps the result false for a disabled button whatever Button returns, so
    // callers can act on the result directly.
    return clicked && enabled;
}

// A link with its address as a hover tooltip.
void link(const char *label, const char *url) {
    // The label opens the address; hovering shows the full address, so the user can see where the
    // link leads before clicking.
    ui_text_link_open_url(label, url);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", url);
}

const char *noun(const LauncherModel *model) {
    return game_media_noun(model);
}

const char *game_title(const LauncherModel *model) {
    // Used inside sentences ("%s builds game sources…"), so the fallback is worded to read
    // naturally in those sentences.
    return has_text(model->display_name) ? model->display_name : "this game";
}

bool has_generate_hook(const LauncherModel *model) {
    // Either hook counts: the generate section is offered when at least one of them is set.
    return model->generate_progress_hook || model->generate_hook;
}

bool media_usable(const LauncherModel *model) {
    // Usable only when a pick is marked selected, its path is non-empty and its size text is not
    // the "--" marker; all three must hold.
    return model->rom_selected && model->rom_path[0] && strcmp(model->rom_size_text, "--") != 0;
}

bool disc_checklist(const LauncherModel *model) {
    // Needs a system profile and its disc_checklist field equal to 1; a missing profile means no
    // checklist, no verdict block and no netplay disc check.
    return model->system_profile && model->system_profile->disc_checklist == 1;
}

// The "OK" / "Needed" mark of a row.
void state_word(const LauncherTheme &theme, bool ok) {
    // Callers follow this with SameLine, so the mark and the path cell share one row.
    if (ok)
        text_colored(theme, LAUNCHER_THEME_SUCCESS, tr("OK"));
    else
        text_colored(theme, LAUNCHER_THEME_WARNING, tr("Needed"));
}

// A path shortened from the left to `width`, or the placeholder, on the
// current line.
void path_cell(const LauncherTheme &theme, const char *path, float width, const char *placeholder,
               bool placeholder_muted) {
    if (has_text(path)) {
        // Room for a full path plus the three-byte ellipsis and the NUL that elide_left may write.
        char shown[kRedavaLauncherPathChars + 8];
        elide_left(path, width, shown, sizeof shown);
        text_colored(theme, LAUNCHER_THEME_TEXT, shown);
    } else {
        // The placeholder is translated, while a real path is shown exactly as stored.
        text_colored(theme, placeholder_muted ? LAUNCHER_THEME_MUTED_TEXT : LAUNCHER_THEME_TEXT,
                     tr(placeholder));
    }
}

bool browse_button(const char *label, const ImVec2 &size) {
    // The larger padding applies to this one button only; the push and pop must stay paired or the
    // style leaks into every later widget.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleVar();
    return clicked;
}

void status_and_error(const LauncherModel *model, const LauncherTheme &theme) {
    // Status and error each show only when non-empty, status first; the trailing gap is always
    // added so the button row keeps its distance.
    if (model->status_text[0]) {
        gap(8.0f);
        text_wrapped_colored(theme, LAUNCHER_THEME_SUCCESS, model->status_text);
    }
    if (model->error_text[0]) {
        gap(6.0f);
        text_wrapped_colored(theme, LAUNCHER_THEME_WARNING, model->error_text);
    }
    gap(14.0f);
}

// ---- Build-tools page ------------------------------------------------------

void request_toolchain_zip(LauncherModel *model) {
    // The request is handed to ui_pick and finished later through on_done, which keeps the model
    // pointer, so the model must outlive the picker.
    PickRequest request;
    request.title = "Select cmake-clang-v1 toolchain zip";
    request.patterns = {"*.zip"};
    request.filter_desc = "Toolchain zip archives";
    request.default_path = model->toolchain_zip_path;
    // Marked nested: while such a picker is open the wizard window widens and draws the picker's
    // contents in place of its pages.
    request.nested = true;
    // A null path means nothing was chosen; the earlier zip path is then kept unchanged.
    request.on_done = [model](const char *path) {
        if (!path) return;
        // A path is at most 511 bytes here (the requests answer nothing longer).
        snprintf(model->toolchain_zip_path, sizeof model->toolchain_zip_path, "%s", path);
        // A new zip choice clears any earlier error so it no longer shows under the page.
        model->error_text[0] = '\0';
    };
    ui_pick(model, std::move(request));
}

// True when a job started from the page.
bool draw_tools_page(LauncherModel *model, const LauncherTheme &theme) {
    // Update mode needs an installed toolchain, a pending update and no skip this session;
    // otherwise the page is the first-install page.
    const bool update = model->toolchain_ready && model->toolchain_update_pending &&
                        !model->toolchain_update_skipped;
    // One buffer serves both the intro sentence and the version line, each written just before it
    // is drawn.
    char text[512];
    heading(theme, tr(update ? "Toolchain update" : "Build tools"));
    if (update)
        snprintf(text, sizeof text,
                 "%s found a newer portable cmake/clang pack. Update now (recommended), keep "
                 "your current install for this session, or install from an offline zip.",
                 game_title(model));
    else
        snprintf(text, sizeof text,
                 "%s builds game sources on your machine. Install the portable cmake/clang pack "
                 "(cmake-clang-v1), or provide a matching zip for offline setup.",
                 game_title(model));
    muted_wrapped(theme, text);

    gap(12.0f);
    ImGui::TextUnformatted(tr("1. Portable toolchain"));
    muted_wrapped(theme, "Automatic download pulls the latest cmake-clang-v1 release and caches it "
                         "for reuse across titles (no per-game version pin). Uncheck to browse a "
                         "local zip instead (for offline machines, grab a release asset from the "
                         "repo below).");
    // The version line appears in update mode or when either version is known; an unknown version
    // is shown as a dash placeholder instead of an empty field.
    if (update || model->toolchain_installed_version[0] || model->toolchain_latest_version[0]) {
        gap(4.0f);
        const char *installed = model->toolchain_installed_version;
        const char *latest = model->toolchain_latest_version;
        snprintf(text, sizeof text, "Installed: %s   Latest: %s",
                 installed[0] ? installed : "\xE2\x80\x94", latest[0] ? latest : "\xE2\x80\x94");
        // Coloured as a warning while an update is pending, as success otherwise.
        text_colored(theme, update ? LAUNCHER_THEME_WARNING : LAUNCHER_THEME_SUCCESS, text);
    }
    gap(4.0f);
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, tr("Source / manual download:"));
    ImGui::SameLine();
    link("palvane-toolchains", kToolchainSourceUrl);

    gap(6.0f);
    // The checkbox edits a bool copy; the model keeps 0/1 and is written back only when the user
    // toggles it, and switching downloading on clears the error text.
    bool download = model->toolchain_allow_download != 0;
    if (ImGui::Checkbox(update ? "Download toolchain update##tc"
                               : "Download latest portable toolchain##tc",
                        &download)) {
        model->toolchain_allow_download = download ? 1 : 0;
        if (download) model->error_text[0] = '\0';
    }
    // The offline-zip controls appear only while automatic download is switched off.
    if (!model->toolchain_allow_download) {
        gap(8.0f);
        ImGui::TextUnformatted(tr("Toolchain zip"));
        muted_wrapped(theme, "Download a cmake-clang-v1-*.zip asset from the toolchain pack's "
                             "releases on a machine with network access, then choose it here.");
        link("Open palvane-toolchains releases", kToolchainReleasesUrl);
        gap(4.0f);
        // OK as soon as any zip path is stored; this row does not check the file itself.
        state_word(theme, model->toolchain_zip_path[0] != '\0');
        ImGui::SameLine();
        path_cell(theme, model->toolchain_zip_path, 320.0f, "(none selected)", true);
        ImGui::SameLine();
        if (browse_button("Browse zip\xE2\x80\xA6##tc", ImVec2(128.0f, 32.0f)))
            request_toolchain_zip(model);
    }
    status_and_error(model, theme);

    // The model decides whether Next is enabled; the tooltip below explains the disabled state.
    const bool can_advance = launcher_model_can_advance_toolchain(model) != 0;
    bool started = false;
    if (gated_button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140.0f, 34.0f),
                     can_advance)) {
        launcher_model_start_ensure_toolchain(model);
        // A click counts as a start only if the model reports a running job right after the call,
        // so a start that fails at once leaves the wizard page in place.
        started = model->job_running != 0;
    }
    // Shown only while Next is disabled, naming the two ways to enable it.
    disabled_tooltip(!can_advance, "Enable automatic download or select a toolchain zip");
    if (update) {
        ImGui::SameLine();
        // Skipping exists only in update mode; the Back button on the media page clears the skip
        // flag again.
        if (ImGui::Button("Skip for now##tc_skip", ImVec2(140.0f, 34.0f)))
            launcher_model_skip_toolchain_update(model);
        hover_tooltip("Keep the installed toolchain for this session.");
    }
    return started;
}

// ---- Media page ------------------------------------------------------------

void media_header(const LauncherModel *model, const LauncherTheme &theme, SetupSystemKind kind,
                  bool confirm, bool regen) {
    // Whether a BIOS section applies differs from whether the system uses a BIOS at all; the setup
    // wording below branches on the second.
    const bool bios = launcher_model_bios_applies(model) != 0;
    const bool system_bios = model->bios_used != 0;
    char head[160], text[640];
    // The header's cases are ranked: a BIOS rebuild wins over confirm-only, which wins over the
    // plain first setup.
    if (regen) {
        // When the model offers a BIOS preparation step, its own title and note replace the
        // generic rebuild wording.
        if (launcher_model_bios_prepare_available(model)) {
            snprintf(head, sizeof head, "%s", launcher_model_bios_prepare_title(model));
            snprintf(text, sizeof text, "%s", launcher_model_bios_prepare_note(model));
        } else {
            snprintf(head, sizeof head, "%s", tr("Rebuild required for this BIOS"));
            snprintf(text, sizeof text,
                     "%s was built against a different BIOS. Keep your selection below and "
                     "choose Generate & rebuild to compile this one in (you need a disc image "
                     "for that), or switch back to OpenBIOS to play now.",
                     game_title(model));
        }
    } else if (confirm) {
        // With a BIOS the heading names both picks, e.g. "Confirm BIOS and disc"; otherwise only
        // the media noun.
        snprintf(head, sizeof head, bios ? "Confirm BIOS and %s" : "Confirm %s", noun(model));
        if (bios && kind == kSetupSystemPlayStation)
            snprintf(text, sizeof text,
                     "This build is already generated. Select a PlayStation BIOS (or keep "
                     "OpenBIOS) and a Redump-style .cue with sibling .bin tracks so %s can "
                     "launch. Your previous disc/BIOS picks were cleared from settings.",
                     game_title(model));
        else if (bios)
            snprintf(text, sizeof text,
                     "This build is already ready. Confirm a BIOS image and a playable %s below "
                     "\xE2\x80\x94 previous picks were cleared from settings.",
                     noun(model));
        else
            snprintf(text, sizeof text,
                     "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the "
                     "previous pick was cleared from settings.",
                     noun(model));
    } else {
        snprintf(head, sizeof head, "%s", tr("Setup required"));
        const char *format;
        // SNES is tested before the BIOS cases, so an SNES title always gets the ROM-only
        // sentence; each format here has exactly two %s, matching the title and noun passed below.
        if (kind == kSetupSystemSnes)
            format = "%s needs a playable Super Nintendo %s before you can launch. Pick your "
                     "file below (you must legally own this dump).";
        else if (!system_bios)
            format = "%s needs a playable %s before you can launch. Pick your file below (you "
                     "must legally own this dump).";
        else if (kind == kSetupSystemPlayStation)
            format = "%s needs a %s to launch. You must legally own the dumps.";
        else if (kind == kSetupSystemGameBoyAdvance)
            format = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can "
                     "launch. Pick both below (you must legally own these dumps).";
        else
            format = "%s needs a BIOS image and a playable %s before you can launch. Pick both "
                     "below (you must legally own these dumps).";
        // The chosen format is filled with the game title first, then the media noun.
        snprintf(text, sizeof text, format, game_title(model), noun(model));
    }
    heading(theme, head);
    muted_wrapped(theme, text);
}

void bios_section(LauncherModel *model, const LauncherTheme &theme, SetupSystemKind kind) {
    const bool psx = kind == kSetupSystemPlayStation;
    const bool gba = kind == kSetupSystemGameBoyAdvance;
    // Only the GBA heading says required; the PlayStation one says optional because an empty BIOS
    // path means OpenBIOS.
    ImGui::TextUnformatted(tr(psx   ? "1. PlayStation BIOS (optional)"
                              : gba ? "1. GBA BIOS (required)"
                                    : "1. BIOS"));
    if (psx)
        muted_wrapped(theme, "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a "
                             "retail dump (exactly 512 KB).");
    else if (gba)
        muted_wrapped(theme, "Select your own gba_bios.bin dump (16 KB; its SHA-1 digest begins "
                             "300c20df). Setup packages do not include a GBA BIOS.");
    else
        muted_wrapped(theme, "Browse for a BIOS image required by this console.");
    // The mark follows the model's bios_ok verdict, not merely whether a path is set.
    state_word(theme, model->bios_ok != 0);
    ImGui::SameLine();
    // For PlayStation an empty BIOS path is shown as "OpenBIOS", since that is what an empty path
    // selects.
    path_cell(theme, model->settings.bios_path, 300.0f, psx ? "OpenBIOS" : "(none selected)", true);
    ImGui::SameLine();
    if (ImGui::Button("Browse BIOS##setup", ImVec2(120.0f, 32.0f)))
        request_bios_picker(model,
                            psx   ? "Select PlayStation BIOS (SCPH1001.BIN)"
                            : gba ? "Select GBA BIOS (gba_bios.bin)"
                                  : "Select BIOS file",
                            true);
    if (psx) {
        ImGui::SameLine();
        // Use OpenBIOS is enabled only while a BIOS path is set; the empty path passed to the
        // model is what selects OpenBIOS.
        const bool has_path = model->settings.bios_path[0] != '\0';
        if (gated_button("Use OpenBIOS##setup", ImVec2(128.0f, 32.0f), has_path))
            launcher_model_request_bios_path(model, "");
        hover_tooltip(has_path ? "Switch to bundled OpenBIOS (no rebuild)."
                               : "OpenBIOS is already selected.");
    }
    // The status turns into a warning when the BIOS was rejected or still needs preparing.
    if (model->bios_status_text[0])
        text_wrapped_colored(theme,
                             model->bios_rejected || model->bios_needs_prepare
                                 ? LAUNCHER_THEME_WARNING
                                 : LAUNCHER_THEME_MUTED_TEXT,
                             model->bios_status_text);
    gap(12.0f);
}

// The extension of a track image ("bin" or "img", three letters in any
// case) with its point, or null.
const char *track_image_extension(const char *path) {
    // Takes the last point; a '/' after it means the point belongs to a folder name, and the
    // length must be exactly four bytes, e.g. ".bin" or ".IMG".
    const char *dot = strrchr(path, '.');
    if (!dot || strchr(dot, '/') || strlen(dot) != 4) return nullptr;
    char lower[4];
    // Lower-cases the three letters so "Track 01.BIN" matches "bin"; the returned pointer points
    // into `path` and keeps its original case for display.
    for (int i = 0; i < 3; ++i) lower[i] = static_cast<char>(tolower((unsigned char)dot[1 + i]));
    lower[3] = '\0';
    return strcmp(lower, "bin") == 0 || strcmp(lower, "img") == 0 ? dot : nullptr;
}

void single_media_section(LauncherModel *model, const LauncherTheme &theme, SetupSystemKind kind,
                          int step) {
    char text[256];
    // E.g. step 2 with the noun "disc" gives "2. disc image".
    snprintf(text, sizeof text, "%d. %s image", step, noun(model));
    ImGui::TextUnformatted(text);
    if (kind == kSetupSystemSnes) {
        muted_wrapped(theme, "Select your Super Nintendo ROM (.sfc / .smc).");
    } else if (kind == kSetupSystemGameBoyAdvance) {
        muted_wrapped(theme, "Select your verified Game Boy Advance ROM (.gba).");
    } else if (kind == kSetupSystemPlayStation) {
        muted_wrapped(theme, "Use a Redump-style dump of your own disc: a .cue with its .bin "
                             "tracks, or a single-file .bin/.car/.chd image.");
        link("Open redumper", kDiscDumperUrl);
    } else {
        muted_wrapped(theme, "Select your game ROM file.");
    }
    // With a disc checklist, identity states 0 and 3 turn the mark to Needed even when the file
    // itself is usable.
    bool ok = media_usable(model);
    if (disc_checklist(model) &&
        (model->disc_identity.state == 0 || model->disc_identity.state == 3))
        ok = false;
    state_word(theme, ok);
    ImGui::SameLine();
    // An unselected pick shows an unmuted placeholder, unlike the BIOS row's muted one.
    path_cell(theme, model->rom_selected ? model->rom_path : "", 360.0f, "(none selected)", false);
    ImGui::SameLine();
    char label[48];
    snprintf(label, sizeof label, "Browse %s##setup", noun(model));
    if (browse_button(label, ImVec2(128.0f, 32.0f))) {
        char title[96];
        if (kind == kSetupSystemPlayStation)
            snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", noun(model));
        else
            snprintf(title, sizeof title, "Select %s", noun(model));
        // The picker's patterns and description come from the game's media filter, so they match
        // what the media noun promises.
        const MediaFilter filter = game_media_filter(model);
        request_rom_picker(model, title, filter.patterns, filter.count, filter.description, true);
    }
    // The verdict block is drawn only with a disc checklist and takes the full remaining width.
    if (disc_checklist(model)) draw_verdict_block(model, theme, ImGui::GetContentRegionAvail().x);
    if (kind == kSetupSystemPlayStation && model->rom_selected) {
        // Picking a lone .bin or .img track draws a warning that names the extension as picked and
        // suggests its .cue.
        if (const char *extension = track_image_extension(model->rom_path)) {
            snprintf(text, sizeof text,
                     "You picked a track image (%s). Prefer the matching .cue in the same folder "
                     "so multitrack discs are handled correctly.",
                     extension);
            text_wrapped_colored(theme, LAUNCHER_THEME_WARNING, text);
        }
    }
}

void disc_set_section(LauncherModel *model, const LauncherTheme &theme, int step) {
    // The row count comes from the model; located counts rows whose path is ready.
    const int count = launcher_model_disc_count(model);
    const int located = launcher_model_discs_ready_count(model);
    char text[256];
    snprintf(text, sizeof text, "%d. Disc images (%d)", step, count);
    ImGui::TextUnformatted(text);
    snprintf(text, sizeof text, "%d of %d located", located, count);
    // Warning colour until every disc is located, e.g. "1 of 3 located" in warning, "3 of 3" in
    // success.
    text_colored(theme, located < count ? LAUNCHER_THEME_WARNING : LAUNCHER_THEME_SUCCESS, text);
    ImGui::SameLine();
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, tr("- all discs are required."));
    ImGui::SameLine();
    // The "(?)" text carries the tooltip that lists the accepted disc formats.
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "(?)");
    hover_tooltip("Each disc may be a .cue with its .bin tracks, a single-file .bin/.img/.iso, "
                  "a .car or a .chd image of your own disc.");

    const ImGuiStyle &style = ImGui::GetStyle();
    // Height for every row plus the top and bottom padding, so all rows show without scrolling;
    // e.g. 3 rows of 27 units with padding 8 give 81 + 16 = 97.
    const float list_h = ImGui::GetFrameHeightWithSpacing() * static_cast<float>(count) +
                         style.WindowPadding.y * 2.0f;
    ImGui::BeginChild("##setup_discs", ImVec2(0.0f, list_h), true);
    for (int i = 0; i < count; ++i) {
        // Each row pushes its index so the identical "Browse" buttons get distinct IDs; without it
        // every button would answer to the first row.
        ImGui::PushID(i);
        const float row_w = ImGui::GetContentRegionAvail().x;
        ImGui::AlignTextToFramePadding();
        text_colored(theme, LAUNCHER_THEME_TEXT, launcher_model_disc_label(model, i));
        // A fixed offset lines the path column up across rows whatever the disc label's width.
        ImGui::SameLine(72.0f);
        const char *path = launcher_model_disc_path(model, i);
        if (launcher_model_disc_ready(model, i)) {
            char shown[kRedavaLauncherPathChars + 8];
            // The path is cut 100 units short of the row, leaving room for the 88-unit button and
            // a gap; the tooltip shows the full path.
            elide_left(path, row_w - 100.0f, shown, sizeof shown);
            ImGui::TextUnformatted(shown);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path);
        } else if (const char *name = launcher_model_disc_suggested_name(model, i);
                   has_text(name)) {
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, name);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", name);
        } else {
            text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, tr("(not selected)"));
        }
        // Right-aligns the button at the row's end; the padding term compensates for the child
        // window's padding.
        ImGui::SameLine(row_w - 88.0f + style.WindowPadding.x);
        if (ImGui::Button("Browse", ImVec2(88.0f, 0.0f))) {
            char title[96];
            snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)",
                     launcher_model_disc_label(model, i));
            // Each slot's picker fills only row `i`, using the shared disc patterns.
            request_disc_slot_picker(model, i, title, kDiscPatterns, kDiscPatternCount,
                                     "Disc image (.cue .bin .img .iso .car .chd)", true);
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    // Searching for siblings needs at least one located disc to search next to and at least one
    // still missing.
    const bool can_find = located >= 1 && located < count;
    if (gated_button("Find other discs", ImVec2(150.0f, 28.0f), can_find)) {
        const int found = launcher_model_autofill_sibling_discs(model);
        // The result goes to status_text, which status_and_error shows further down the page.
        if (found > 0)
            snprintf(model->status_text, sizeof model->status_text,
                     "Located %d more disc image(s).", found);
        else
            snprintf(model->status_text, sizeof model->status_text,
                     "No sibling disc images found next to the one you picked -- browse for "
                     "them.");
    }
    // Explains the disabled button only when nothing is located; with every disc located the
    // button is disabled without a tip.
    if (located == 0) hover_tooltip("Pick one disc first, then this looks for the rest.");
}

// True when a job started from the section.
bool generate_section(LauncherModel *model, const LauncherTheme &theme, SetupSystemKind kind,
                      bool bios) {
    const bool psx = kind == kSetupSystemPlayStation;
    gap(12.0f);
    // A step label from the model replaces the built-in one; the built-in ones are numbered 3 with
    // a BIOS section and 2 without.
    if (has_text(model->setup_step_label))
        ImGui::TextUnformatted(model->setup_step_label);
    else if (psx)
        ImGui::TextUnformatted(tr(bios ? "3. Generate from disc" : "2. Generate from disc"));
    else
        ImGui::TextUnformatted(
            tr(bios ? "3. Convert raw dump (optional)" : "2. Convert raw dump (optional)"));
    if (has_text(model->generate_help))
        muted_wrapped(theme, model->generate_help);
    else if (psx)
        muted_wrapped(theme, "Uses the selected disc image (.cue + track .bin files, or a "
                             "single-file .bin/.car) with the local SDK, then verifies digests "
                             "against the game identity. Always point Generate at the .cue when "
                             "one exists.");
    else
        muted_wrapped(theme, "If your disc image is a raw dump that this game cannot boot "
                             "directly, convert it here. Output is written next to the game.");

    // A model-provided label wins; otherwise "Generate & rebuild…" when a rebuild follows
    // generation and a rebuild hook exists, else a PlayStation or generic wording.
    const char *label = model->generate_button_label;
    if (!has_text(label))
        label = model->auto_rebuild_after_generate && model->rebuild_hook
                    ? "Generate & rebuild\xE2\x80\xA6"
                : psx ? "Prepare disc\xE2\x80\xA6"
                      : "Convert raw dump\xE2\x80\xA6";
    // When offered, generation runs on the media already picked and needs it usable; otherwise the
    // button opens a picker for the disc to convert.
    if (model->setup_generate_offered) {
        const bool enabled = media_usable(model);
        if (gated_button(label, ImVec2(240.0f, 32.0f), enabled))
            launcher_model_start_prepare_disc(model, model->rom_path);
        char hint[96];
        snprintf(hint, sizeof hint, "Select a verified %s first", noun(model));
        disabled_tooltip(!enabled, hint);
    } else if (ImGui::Button(label, ImVec2(240.0f, 32.0f))) {
        PickRequest request;
        if (psx) {
            request.title = "Select disc (.cue/.bin/.car)";
            request.patterns = {"*.cue", "*.bin", "*.car"};
            request.filter_desc = "PlayStation disc (.cue/.bin/.car)";
        } else {
            request.title = "Select raw disc dump to convert";
            // The final "*.*" pattern lets any file be chosen when the dump has another extension.
            request.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            request.filter_desc = "Disc dump";
        }
        request.nested = true;
        // Generation starts only when a path comes back; cancelling the picker starts nothing.
        request.on_done = [model](const char *path) {
            if (path) launcher_model_start_prepare_disc(model, path);
        };
        ui_pick(model, std::move(request));
    }
    // Reports whether any job is running now, including one started before this frame.
    return model->job_running != 0;
}

// What the media page's button row ends in.
enum class MediaOutcome { kNone, kJobStarted, kClosed };

MediaOutcome draw_media_page(LauncherModel *model, const LauncherTheme &theme) {
    // The system kind is derived by name matching in setup_system_kind, so the wording and pickers
    // follow the system's name.
    const SetupSystemKind kind = setup_system_kind(model->system_name);
    const bool confirm = launcher_model_setup_media_confirm_only(model) != 0;
    const bool regen = launcher_model_setup_needs_bios_regen(model) != 0;
    const bool bios = launcher_model_bios_applies(model) != 0;
    MediaOutcome outcome = MediaOutcome::kNone;

    media_header(model, theme, kind, confirm, regen);
    gap(10.0f);
    if (bios) bios_section(model, theme, kind);
    const int step = bios ? 2 : 1;
    // Two or more discs switch to the per-disc list; a single disc or ROM uses the one-file
    // section.
    if (launcher_model_disc_count(model) >= 2)
        disc_set_section(model, theme, step);
    else
        single_media_section(model, theme, kind, step);
    // A started job ends the page early, skipping status and the button row, and the caller then
    // closes the wizard and shows the progress window.
    if (!confirm && has_generate_hook(model) && generate_section(model, theme, kind, bios))
        return MediaOutcome::kJobStarted;
    status_and_error(model, theme);

    // Back exists only when a toolchain page precedes this one; it also clears the skip flag so a
    // pending update is offered again.
    if (model->toolchain_step_offered) {
        if (ImGui::Button(tr("Back"), ImVec2(100.0f, 34.0f))) {
            model->wizard_step = 0;
            model->toolchain_update_skipped = 0;
            model->status_text[0] = '\0';
            model->error_text[0] = '\0';
        }
        ImGui::SameLine();
    }
    // The rebuild buttons sit here only when the generate section is absent, that is in
    // confirm-only mode or without a generate hook.
    if (regen && (confirm || !has_generate_hook(model))) {
        const bool prepare = launcher_model_bios_prepare_available(model) != 0;
        // A null blocker enables the button; a non-null one is the reason shown as its tooltip.
        const char *blocker = launcher_model_setup_bios_regen_blocker(model);
        if (gated_button(prepare ? launcher_model_bios_prepare_button(model) : "Generate & rebuild",
                         ImVec2(220.0f, 34.0f), blocker == nullptr))
            launcher_model_setup_start_bios_regen(model);
        disabled_tooltip(blocker != nullptr, blocker);
        ImGui::SameLine();
        if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(130.0f, 34.0f)))
            launcher_model_request_bios_path(model, "");
        hover_tooltip("Play now with the bundled OpenBIOS (no rebuild).");
        ImGui::SameLine();
        // A rebuild started by either button leaves a running job, which the caller treats as a
        // started job.
        if (model->job_running) outcome = MediaOutcome::kJobStarted;
    } else if (model->setup_required) {
        // No confirm button: the page closes itself once the build is done,
        // unless the program is about to start again.
        if (launcher_model_can_finish_setup(model) && model->exit_action != 3) {
            launcher_model_finish_setup(model);
            outcome = MediaOutcome::kClosed;
        }
    } else {
        char label[64];
        // Confirm-only mode names the picks being confirmed; otherwise the button simply leaves
        // setup.
        if (confirm)
            snprintf(label, sizeof label, bios ? "Confirm BIOS and %s" : "Confirm %s", noun(model));
        else
            snprintf(label, sizeof label, "%s", tr("Continue to launcher"));
        const bool can_finish = launcher_model_can_finish_setup(model) != 0;
        if (gated_button(label, ImVec2(220.0f, 34.0f), can_finish)) {
            launcher_model_finish_setup(model);
            outcome = MediaOutcome::kClosed;
        }
        char hint[96];
        // The hint gives the first reason finishing is blocked, shown only while the button is
        // disabled.
        setup_confirm_hint(model, hint, sizeof hint);
        disabled_tooltip(!can_finish, hint);
        ImGui::SameLine();
    }
    return outcome;
}

bool starts_with(const char *text, const char *prefix) {
    // An empty prefix matches every text.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Byte-wise, ASCII-only case folding; an empty text matches nothing, even an empty needle, since
// the loop never runs.
bool contains_no_case(const char *text, const char *needle) {
    const size_t n = strlen(needle);
    for (const char *at = text; *at; ++at) {
        size_t i = 0;
        while (i < n && at[i] &&
               tolower(static_cast<unsigned char>(at[i])) ==
                   tolower(static_cast<unsigned char>(needle[i])))
            ++i;
        // All of the needle matched at this position; a partial match moves on to the next start
        // position.
        if (i == n) return true;
    }
    return false;
}

} // namespace

SetupSystemKind setup_system_kind(const char *system_name) {
    const char *name = system_name ? system_name : "";
    // Order decides ties: a name matching several systems takes the first, PlayStation, then GBA,
    // then SNES; e.g. "Sony PlayStation" and "psx" both give PlayStation.
    if (contains_no_case(name, "PLAYSTATION") || contains_no_case(name, "psx") ||
        contains_no_case(name, "ps1"))
        return kSetupSystemPlayStation;
    if (contains_no_case(name, "GAME BOY ADVANCE") || contains_no_case(name, "gba"))
        return kSetupSystemGameBoyAdvance;
    if (contains_no_case(name, "SUPER NINTENDO") || contains_no_case(name, "snes"))
        return kSetupSystemSnes;
    // A null or unmatched name falls back to the generic wording and pickers.
    return kSetupSystemGeneric;
}

std::string setup_progress_fit(const char *message, float max_height,
                               const std::function<float(const std::string &)> &height_of) {
    const std::string whole = message ? message : "";
    // The character boundaries of the first 259 bytes, 0 first.
    std::vector<size_t> cuts;
    size_t end = 0;
    // A byte starts a character unless its top bits are 10 (a UTF-8 continuation byte); the text's
    // end also counts as a cut.
    for (size_t at = 0; at <= whole.size() && at <= kProgressMessageBytes; ++at) {
        if (at == whole.size() || (static_cast<unsigned char>(whole[at]) & 0xC0) != 0x80) {
            cuts.push_back(at);
            end = at;
        }
    }
    // E.g. a 300-byte ASCII message keeps its first 259 bytes; a 40-byte one is kept whole.
    const std::string shown = whole.substr(0, end);
    // The capped text is returned as it is whenever it fits the height.
    if (height_of(shown) <= max_height) return shown;
    // The longest prefix that fits with the ellipsis; index 0 (the ellipsis
    // alone) is the floor.
    size_t lo = 0, hi = cuts.size() - 1;
    // Binary search over cut positions for the longest prefix whose text plus ellipsis fits; it
    // relies on height_of never shrinking as the prefix grows.
    while (lo < hi) {
        // Rounding mid upward keeps `lo = mid` making progress, so the loop ends; e.g. lo 0, hi 1
        // tests mid 1.
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (height_of(whole.substr(0, cuts[mid]) + kEllipsis) <= max_height)
            lo = mid;
        else
            hi = mid - 1;
    }
    return whole.substr(0, cuts[lo]) + kEllipsis;
}

bool setup_progress_is_warning(const char *message) {
    if (!message) return false;
    // "WARNING" must open the message in capitals, while the other two phrases may appear
    // anywhere; a null message is never a warning.
    return starts_with(message, "WARNING") || strstr(message, "Do not close") ||
           strstr(message, "DO NOT");
}

void setup_confirm_hint(const LauncherModel *model, char *out, size_t out_size) {
    // The hint is empty when no rule applies; the first matching rule below wins, so missing media
    // is reported before a running job or BIOS problems.
    if (!out || out_size == 0) return;
    out[0] = '\0';
    if (!model->rom_selected || !model->rom_path[0]) {
        snprintf(out, out_size, "Select a %s first", noun(model));
    } else if (model->job_running) {
        snprintf(out, out_size, "%s", "Wait for the current job to finish");
    } else if (launcher_model_bios_applies(model) && model->bios_needs_prepare) {
        snprintf(out, out_size, "%s",
                 launcher_model_bios_prepare_available(model)
                     ? "Prepare this BIOS first, or switch to OpenBIOS"
                     : "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
    } else if (launcher_model_bios_applies(model) && !model->bios_ok) {
        snprintf(out, out_size, "%s", "BIOS check required");
    } else if (disc_checklist(model) && model->netplay_enabled &&
               !launcher_model_netplay_disc_ok(model)) {
        snprintf(out, out_size, "%s", "Disc mount / track layout not accepted");
    }
}

void draw_setup_progress_modal(LauncherModel *model, const LauncherTheme &theme) {
    // Reopened every frame while the job runs, so the modal stays up even if it was closed
    // elsewhere.
    if (!ImGui::IsPopupOpen(kProgressPopup)) ImGui::OpenPopup(kProgressPopup);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // Fixed width and height 0, so the window fits its content and is re-centred each frame.
    ImGui::SetNextWindowSize(ImVec2(480.0f, 0.0f), ImGuiCond_Always);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::BeginPopupModal(kProgressPopup, nullptr, flags)) return;
    // Title order: the job's own title, then the generate button label, then "Setup".
    const char *title = model->job_title[0]                      ? model->job_title
                        : has_text(model->generate_button_label) ? model->generate_button_label
                                                                 : "Setup";
    heading(theme, title);
    char text[320];
    snprintf(text, sizeof text, "Please wait \xE2\x80\x94 %s is working. Do not close this window.",
             game_title(model));
    muted_wrapped(theme, text);

    gap(14.0f);
    const char *message = model->status_text[0] ? model->status_text : "Working\xE2\x80\xA6";
    const float width = ImGui::GetContentRegionAvail().x;
    // The message area is fixed at two lines (plus one unit), so longer messages are cut with an
    // ellipsis and the window does not change height as messages change.
    const float block_h = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
    // Measures with the same wrap width the text is drawn with, so the fitted text's height
    // matches what is drawn.
    const std::string shown = setup_progress_fit(message, block_h, [width](const std::string &s) {
        return ImGui::CalcTextSize(s.c_str(), nullptr, false, width).y;
    });
    const ImVec2 block_top = ImGui::GetCursorPos();
    text_wrapped_colored(theme,
                         setup_progress_is_warning(message) ? LAUNCHER_THEME_WARNING
                                                            : LAUNCHER_THEME_STRONG_ACCENT,
                         shown.c_str(), ImGui::GetCursorPosX() + width);
    // Rewinding and reserving the full block keeps the progress bar at the same place whether the
    // message takes one line or two.
    ImGui::SetCursorPos(block_top);
    ImGui::Dummy(ImVec2(width, block_h));

    gap(8.0f);
    // A negative progress value means no known fraction; the spinner phase then drives the bar
    // instead.
    const float fill = model->job_progress >= 0.0f ? model->job_progress : model->job_spinner_phase;
    // An empty overlay hides the default percentage text.
    ImGui::ProgressBar(fill, ImVec2(width, 14.0f), "");
    if (model->error_text[0]) {
        gap(8.0f);
        text_wrapped_colored(theme, LAUNCHER_THEME_WARNING, model->error_text);
    }
    ImGui::EndPopup();
}

void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme &theme) {
    // Every running job is collected here, also those a host without the
    // generator starts (the build-profile and FMV-timing rebuilds).
    if (model->wizard_open || model->job_running) launcher_model_poll_prepare_disc(model);
    // While a wired pipeline's job runs, the progress window replaces the wizard entirely.
    if (model->pipeline_wired && model->job_running) {
        draw_setup_progress_modal(model, theme);
        return;
    }
    // A progress window that was open when its job ended is closed, or the
    // modal would stay on ImGui's popup stack and take the page's input.
    if (ImGui::IsPopupOpen(kProgressPopup) && ImGui::BeginPopupModal(kProgressPopup)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // Without a wired pipeline the wizard is never drawn, even when marked open.
    if (!model->pipeline_wired) return;
    if (!model->wizard_open) return;

    if (!ImGui::IsPopupOpen(kWizardPopup)) ImGui::OpenPopup(kWizardPopup);
    // An open nested picker widens the window and takes its place inside the wizard.
    const bool nested = g_picker.is_open && g_picker.nested;
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // At least 520 units wide and at most 92 % of the viewport high, so a long page scrolls inside
    // the window.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f),
                                        ImVec2(FLT_MAX, viewport->Size.y * 0.92f));
    // Height 0: the window fits its content every frame.
    ImGui::SetNextWindowSize(ImVec2(nested ? 720.0f : 640.0f, 0.0f), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::BeginPopupModal(kWizardPopup, nullptr, flags)) return;
    bool job_started = false;
    if (nested) {
        draw_builtin_rom_picker_contents(model, theme, false);
    } else {
        bool closed = false;
        // Step 0 shows the tools page only when the toolchain step is offered; every other case
        // shows the media page.
        if (model->toolchain_step_offered && model->wizard_step == 0) {
            job_started = draw_tools_page(model, theme);
            // Keeps Quit on the same row as the page's buttons.
            if (!job_started) ImGui::SameLine();
        } else {
            const MediaOutcome outcome = draw_media_page(model, theme);
            job_started = outcome == MediaOutcome::kJobStarted;
            closed = outcome == MediaOutcome::kClosed;
        }
        // Quit is hidden once a job starts, and only sets exit_action to 2 for the caller to act
        // on.
        if (!job_started && ImGui::Button(tr("Quit"), ImVec2(100.0f, 34.0f)))
            model->exit_action = 2;
        // The wizard closes for a started job or a finished setup; the progress window then takes
        // over.
        if (job_started || closed) ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    // Opened after the wizard's EndPopup so progress shows in the same frame, without a frame
    // lacking any modal.
    if (job_started) draw_setup_progress_modal(model, theme);
}
