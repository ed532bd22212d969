// The pieces both mod pages of the Mods view share: the editors of one mod
// option (boolean, choice, integer and text), the author line with its
// links, the install button with its completion, and the failure rule that
// turns a failed provider call into the mod status line.
//
// Option values travel as text both ways: the provider's `value` is edited
// in a 128-byte buffer and sent back as text ("true"/"false", a choice's
// value, the typed text or a decimal integer). Outside texts (labels,
// descriptions, author and link texts) are drawn as written. UI thread only.
#pragma once

#include "mods/mod_provider.h"

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

// Size of an option's value buffer (with the NUL).
constexpr size_t kModOptionValueSize = 128;

// The failure rule after a provider call that failed or whose slot is
// missing: mod_status becomes the provider's `last_error` text when that
// slot exists and answers a non-empty text, else "The mod operation failed.".
void mod_report_failure(LauncherModel *model);

// The archive extension and description the install button offers: the
// provider's own, or ".orlith" and "Halvrek mod package (.orlith)" when
// they are null or empty.
const char *mod_archive_extension(const RedavaLauncherCModProvider *provider);
const char *mod_archive_description(const RedavaLauncherCModProvider *provider);

// The install completion: null (a cancelled pick) does nothing; otherwise
// the provider's `install`; success sets mod_status to "Package installed.
// Changes apply when you press PLAY.", failure applies the failure rule.
void mod_install_archive(LauncherModel *model, const char *path);

// The button "Install <extension>"; a click asks for one archive file
// (title "Install Mod Package", pattern "*" + extension) whose answer goes to
// mod_install_archive, in this frame or a later one.
void draw_mod_install_button(LauncherModel *model);

// The search field "##mod_search" over mod_search with the hint `hint`
// (passed through launcher_i18n_text): 300 wide, or as wide as the hint and
// the frame's padding need with the launcher's font when that is more.
void draw_mod_search_field(LauncherModel *model, const char *hint);

// The choices of a choice option: fills choice `index`, 0 when it has none.
using ModChoiceGet = std::function<int(int index, RedavaLauncherCModChoice *out)>;

// One option row of a feature: the option's editor by its `kind`, its
// description as a tooltip, and a change sent at once to the provider's
// `feature_set_option` (failure rule on refusal). A locked option is drawn
// disabled and sends nothing.
void draw_mod_feature_option(LauncherModel *model, const RedavaLauncherCModFeature &feature,
                             const RedavaLauncherCModOption &option);

// The editor of the option's `kind` (0 boolean, 1 choice with `choices`,
// 3 text, any other integer) with the description as its tooltip; true when
// it changed `value` (kModOptionValueSize bytes). Sends nothing.
bool draw_mod_option_editor(const RedavaLauncherCModOption &option, char *value,
                            const ModChoiceGet &choices);

// A boolean option's checkbox (ticked only for exactly "true"); a toggle
// writes "true" or "false" into `value` and answers true.
bool draw_mod_bool_option(const RedavaLauncherCModOption &option, char *value);

// A choice option: the label, then a 230-wide combo "##choice" at x = 260
// whose items are the choices `get` fills (j = 0 .. choice_count - 1; a
// choice it answers 0 for is skipped). The preview is the label (or value)
// of the choice whose value is the option's, else the option's value. A pick
// writes the choice's value into `value` and answers true.
bool draw_mod_choice_option(const RedavaLauncherCModOption &option, char *value,
                            const ModChoiceGet &get);

// The label, then a 230-wide text field at x = 260. The field shows the
// option's value unless it is the one being edited; only one text option is
// edited at a time. True when an edit was finished (focus left or Enter):
// `value` (kModOptionValueSize bytes) then holds the new text. Typing alone
// answers false.
bool draw_mod_text_option(const RedavaLauncherCModOption &option, char *value);

// The label, then a 230-wide signed 64-bit input with step buttons at
// x = 260. The number edited survives frames while the option's text stays
// the same, and follows a text the provider changed. True when a number was
// committed (deactivation after an edit, or a step button): `value`
// (kModOptionValueSize bytes) then holds it in decimal, clamped to min..max
// and rounded down onto the step grid that starts at min.
bool draw_mod_integer_option(const RedavaLauncherCModOption &option, char *value);

// The integer arithmetic of draw_mod_integer_option.
// The option text as a base-10 integer (leading blanks and a sign allowed);
// `min` when it has no digits, is out of range or has anything after them.
int64_t mod_integer_parse(const char *text, int64_t min);
// The step of the buttons and the grid: `step`, or 1 when it is 0 or less.
int64_t mod_integer_step(int64_t step);
// Capped at max, then raised to min.
int64_t mod_integer_clamp(int64_t value, int64_t min, int64_t max);
// Clamped, then rounded down onto the grid min, min + step, ... (`step` as
// mod_integer_step gives it); exact for every 64-bit min and max.
int64_t mod_integer_commit(int64_t value, int64_t min, int64_t max, int64_t step);

// One run of an author text: plain (link -1) or the text of link `link`.
struct ModAuthorSegment {
    std::string text;
    int link;
};

// The author text cut into plain runs and links: from the start, the
// earliest occurrence of any usable link's text (non-empty text and url,
// among the first `count`; on a tie the earlier link) becomes a link run,
// the text before it a plain run, and the search goes on after it.
// Case-sensitive, byte-wise. Empty for an empty author text.
std::vector<ModAuthorSegment>
mod_author_segments(const char *author, const RedavaLauncherCModAuthorLink *links, int count);

// "by: " and the author text in theme colour 12 on one line, its link runs
// as hyperlinks that open their url (only http(s) addresses open; others
// are drawn as plain text). Nothing for an empty author text.
void draw_linkified_mod_author(const char *author, const RedavaLauncherCModAuthorLink *links,
                               int count, const LauncherTheme &theme);

// An option's description as a tooltip wrapped at 420 while the last item
// is hovered; nothing for an empty description.
void mod_option_tooltip(const RedavaLauncherCModOption &option);
