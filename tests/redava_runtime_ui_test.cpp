// The in-game settings menu's model and the standard item set, driven
// through the seven input actions with a host whose callbacks record every
// call: stepping of each kind (with values near the int limits), the
// two-press confirmation, opening and closing, text entry, sections, and the
// standard table's ids, ranges, choices and allocation failures.
#include "presentation/redava_runtime_ui.h"
#include "support/runtime_ui_host.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <map>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

// Counts the calloc calls of the code under test and fails the one chosen
// (the test program is linked with --wrap=calloc).
static int s_fail_calloc_at = -1;
// Counts calloc calls while a failure is armed; each creation attempt in the allocation test
// resets it to 0 first.
static int s_callocs;
// Under the linker's --wrap=calloc, this name resolves to the library's own calloc, which the
// wrapper forwards to.
extern "C" void *__real_calloc(size_t count, size_t size);
// Every calloc in the program lands here. With s_fail_calloc_at negative, the condition
// short-circuits, so nothing is counted and each call passes straight through.
extern "C" void *__wrap_calloc(size_t count, size_t size) {
    // The post-increment means that with s_fail_calloc_at = 2, calls 0 and 1 succeed and call 2
    // returns null. Later calls succeed again because the counter has moved past the target.
    if (s_fail_calloc_at >= 0 && s_callocs++ == s_fail_calloc_at) return nullptr;
    return __real_calloc(count, size);
}

namespace {

using Ui = RedavaRuntimeUi;

using Host = RuntimeUiHost;

// Builds a config whose callbacks report into host, so the tests read host.values, texts, log and
// counters after each input. Items and count are handed on as given.
RedavaRuntimeUiConfig config_for(Host &host, const RedavaRuntimeUiItem *items, size_t count) {
    return runtime_ui_host_config(host, items, count);
}

// Sends a pressed event (the third argument is 1) with the given repeat flag. The result is what
// the tests read as taken (1) or ignored (0).
int press(Ui *ui, int action, int repeat = 0) {
    return redava_runtime_ui_handle_input(ui, action, 1, repeat);
}

// Opens the menu on the item's section and selects it.
void select_item(Ui *ui, const char *id) {
    // The menu action goes only to a closed menu, so an open menu never gets a second menu press
    // from this helper.
    if (!ui->open) press(ui, REDAVA_RUNTIME_UI_INPUT_MENU);
    // Sections are searched in order and then items in order, so the first item with a matching id
    // wins.
    for (size_t s = 0; s < ui->section_count; s++) {
        for (size_t n = 0; n < redava_runtime_ui_section_item_count(ui, s); n++) {
            if (strcmp(redava_runtime_ui_section_item(ui, s, n)->id, id) != 0) continue;
            redava_runtime_ui_enter_section(ui, s);
            // The index is relative to the section, the same n that section_item was given, not a
            // position in the whole table.
            ui->selected_item = n;
            return;
        }
    }
    // FAIL() records a fatal failure and returns from this void helper only; the calling test
    // carries on with the unselected menu.
    FAIL() << "no item " << id;
}

// Counts the status down as the renderers do, once per rendered frame.
void render_frames(Ui *ui, int frames) {
    // Copies the renderers' per-frame decrement without drawing. It stops at zero, so asking for
    // 180 frames from a count of 90 ends at 0, not at -90.
    for (int i = 0; i < frames && ui->status_frames > 0; i++) ui->status_frames--;
}

// Three labels shared by the choice cases below. A choice without a value array takes its
// positions from min upward, one per label.
const char *const kThree[] = {"A", "B", "C"};
// Values for the three positions 0, 1 and 2. Stepping moves between positions, so right from 2
// gives 5, not 3.
const int kSparse[] = {0, 2, 5};

// Each kind is stepped once from a known start. Worked: with no value array, the position is
// (value - min) taken modulo the count, kept non-negative. So -1001 with min 0 and three labels is
// position 1: right gives 2 and left gives 0. A value missing from kSparse, such as 3, is treated
// as position 0: right gives 2 and left wraps to 5. Ranges clamp without overflow: INT_MAX - 3
// plus a step of INT_MAX gives INT_MAX.
TEST(RuntimeUi, StepsEachKindAsThePartsTableSays) {
    struct Case {
        // Printed with every failed expectation so the failing case can be told apart.
        const char *what;
        // As the case names show, the kind, min, max and step follow the label in
        // runtime_ui_item's arguments. Kind 0 is a toggle, 1 a range, 2 a choice, and 9 falls back
        // to a range.
        RedavaRuntimeUiItem item;
        // start is the host's value before the press. action is the input code, and the names show
        // 4 is left, 5 right and 6 accept. repeat marks a held key.
        int start, action, repeat;
        int want;   // value afterwards
        bool saved; // "Saved" shown and on_changed called
    } cases[] = {
        {"range right", runtime_ui_item("r", "", "R", 1, 0, 100, 5), 50, 5, 0, 55, true},
        {"range left", runtime_ui_item("r", "", "R", 1, 0, 100, 5), 50, 4, 0, 45, true},
        {"range step 0 moves by 1", runtime_ui_item("r", "", "R", 1, 0, 100, 0), 50, 5, 0, 51,
         true},
        {"range right at max", runtime_ui_item("r", "", "R", 1, 0, 100, 5), 100, 5, 0, 100, false},
        {"range left clamps at min", runtime_ui_item("r", "", "R", 1, 0, 100, 30), 20, 4, 0, 0,
         true},
        {"range repeat moves", runtime_ui_item("r", "", "R", 1, 0, 100, 5), 50, 5, 1, 55, true},
        {"unknown kind is a range", runtime_ui_item("r", "", "R", 9, 0, 10, 1), 3, 5, 0, 4, true},
        {"range huge step", runtime_ui_item("r", "", "R", 1, 0, 100, INT_MAX), 10, 5, 0, 100, true},
        {"range near the limits", runtime_ui_item("r", "", "R", 1, INT_MIN, INT_MAX, INT_MAX),
         INT_MAX - 3, 5, 0, INT_MAX, true},
        {"range left from INT_MIN + 1", runtime_ui_item("r", "", "R", 1, INT_MIN, INT_MAX, INT_MAX),
         INT_MIN + 1, 4, 0, INT_MIN, true},
        {"choice values right", runtime_ui_item("c", "", "C", 2, 0, 5, 1, kThree, 3, kSparse), 3, 5,
         0, 2, true},
        {"choice values left", runtime_ui_item("c", "", "C", 2, 0, 5, 1, kThree, 3, kSparse), 3, 4,
         0, 5, true},
        {"choice values accept", runtime_ui_item("c", "", "C", 2, 0, 5, 1, kThree, 3, kSparse), 5,
         6, 0, 0, true},
        {"choice wraps right", runtime_ui_item("c", "", "C", 2, 0, 2, 1, kThree, 3), 2, 5, 0, 0,
         true},
        {"choice wraps left", runtime_ui_item("c", "", "C", 2, 0, 2, 1, kThree, 3), 0, 4, 0, 2,
         true},
        {"choice without labels uses the range", runtime_ui_item("c", "", "C", 2, 10, 13, 1), 13, 5,
         0, 10, true},
        {"choice far below min", runtime_ui_item("c", "", "C", 2, 0, 2, 1, kThree, 3), -1001, 5, 0,
         2, true},
        {"choice far below min, left", runtime_ui_item("c", "", "C", 2, 0, 2, 1, kThree, 3), -1001,
         4, 0, 0, true},
        {"choice over the whole int range", runtime_ui_item("c", "", "C", 2, INT_MIN, INT_MAX, 1),
         INT_MAX, 5, 0, INT_MIN, true},
        {"choice with no positions", runtime_ui_item("c", "", "C", 2, 5, 2, 1), 3, 5, 0, 3, false},
        {"toggle accept flips", runtime_ui_item("t", "", "T", 0, 0, 1, 1), 0, 6, 0, 1, true},
        {"toggle left flips back", runtime_ui_item("t", "", "T", 0, 0, 1, 1), 7, 4, 0, 0, true},
        {"toggle repeat of accept", runtime_ui_item("t", "", "T", 0, 0, 1, 1), 0, 6, 1, 0, false},
        {"toggle repeat of right", runtime_ui_item("t", "", "T", 0, 0, 1, 1), 1, 5, 1, 1, false},
    };
    // A fresh host and menu for each case, so changes, log and status start from zero every time.
    for (const Case &c : cases) {
        Host host;
        // Seeding the value lets get_value succeed. The next test shows that a failing getter
        // blocks every step.
        host.values[c.item.id] = c.start;
        RedavaRuntimeUiConfig config = config_for(host, &c.item, 1);
        Ui *ui = redava_runtime_ui_create(&config);
        ASSERT_NE(ui, nullptr);
        select_item(ui, c.item.id);
        // Every case expects the input to be taken, including those that change nothing, such as
        // right at max or a toggle repeat.
        EXPECT_EQ(press(ui, c.action, c.repeat), 1) << c.what;
        EXPECT_EQ(host.values[c.item.id], c.want) << c.what;
        // changes counts on_changed calls. It is 1 only when the value really moved, so a clamped
        // step that lands on the same value reports nothing.
        EXPECT_EQ(host.changes, c.saved ? 1 : 0) << c.what;
        EXPECT_STREQ(ui->status, c.saved ? "Saved" : "") << c.what;
        // A real change shows "Saved" for 90 frames; no change leaves the status empty with a
        // count of 0.
        EXPECT_EQ(ui->status_frames, c.saved ? 90 : 0) << c.what;
        // When nothing is saved, the host log stays empty, so no set call is made with the
        // unchanged value either.
        if (!c.saved) {
            EXPECT_TRUE(host.log.empty()) << c.what;
        }
        redava_runtime_ui_destroy(ui);
    }
}

// Three ways a step can be refused: failure 0 makes get_value fail, 1 makes set_value fail, and 2
// marks the item disabled.
TEST(RuntimeUi, CallbackFailuresAndDisabledItemsChangeNothing) {
    const RedavaRuntimeUiItem item = runtime_ui_item("r", "", "R", 1, 0, 10, 1);
    for (int failure = 0; failure < 3; failure++) {
        Host host;
        host.values["r"] = 5;
        host.fail_get = failure == 0;
        host.fail_set = failure == 1;
        if (failure == 2) host.disabled = {"r"};
        RedavaRuntimeUiConfig config = config_for(host, &item, 1);
        Ui *ui = redava_runtime_ui_create(&config);
        select_item(ui, "r");
        press(ui, REDAVA_RUNTIME_UI_INPUT_RIGHT);
        // In all three cases the value stays 5, on_changed is not called, and no "Saved" countdown
        // starts.
        EXPECT_EQ(host.values["r"], 5) << failure;
        EXPECT_EQ(host.changes, 0) << failure;
        EXPECT_EQ(ui->status_frames, 0) << failure;
        redava_runtime_ui_destroy(ui);
    }
}

// Sections are built from the item table in order of first appearance. A null or empty section
// name joins "Settings".
TEST(RuntimeUi, NavigatesSectionsAndItemsOpensAndCloses) {
    const RedavaRuntimeUiItem items[] = {
        runtime_ui_item("a", "Display", "A", 0, 0, 1, 1),
        runtime_ui_item("b", nullptr, "B", 0, 0, 1, 1),
        runtime_ui_item("c", "Display", "C", 0, 0, 1, 1),
        runtime_ui_item("d", "Settings", "D", 0, 0, 1, 1),
        runtime_ui_item("e", "", "E", 0, 0, 1, 1),
    };
    Host host;
    host.values["e"] = 0;
    RedavaRuntimeUiConfig config = config_for(host, items, 5);
    Ui *ui = redava_runtime_ui_create(&config);
    // "Display" comes first because item a names it first. "Settings" is the second and last
    // section, holding b, d and e.
    ASSERT_EQ(ui->section_count, 2u);
    EXPECT_STREQ(ui->section_names[0], "Display");
    EXPECT_STREQ(ui->section_names[1], "Settings");
    // Items without a section and those of "Settings" are one section.
    ASSERT_EQ(redava_runtime_ui_section_item_count(ui, 1), 3u);
    // Items inside a section keep their table order (b, d, e), even though b has a null section
    // and e an empty one.
    EXPECT_STREQ(redava_runtime_ui_section_item(ui, 1, 0)->id, "b");
    EXPECT_STREQ(redava_runtime_ui_section_item(ui, 1, 2)->id, "e");
    // An item index or section index past the end gives null instead of an item.
    EXPECT_EQ(redava_runtime_ui_section_item(ui, 1, 3), nullptr);
    EXPECT_EQ(redava_runtime_ui_section_item(ui, 2, 0), nullptr);

    // Closed: only a fresh press of the menu action is taken.
    EXPECT_EQ(press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT), 0);
    // While closed, a repeated menu press and a release of the menu key (pressed = 0) are both
    // ignored and return 0.
    EXPECT_EQ(press(ui, REDAVA_RUNTIME_UI_INPUT_MENU, 1), 0);
    EXPECT_EQ(redava_runtime_ui_handle_input(ui, REDAVA_RUNTIME_UI_INPUT_MENU, 0, 0), 0);
    EXPECT_FALSE(redava_runtime_ui_is_open(ui));
    EXPECT_EQ(press(ui, REDAVA_RUNTIME_UI_INPUT_MENU), 1);
    EXPECT_TRUE(redava_runtime_ui_is_open(ui));
    // open_changes records each change of the open state, 1 for opened and 0 for closed, in order.
    EXPECT_EQ(host.open_changes, std::vector<int>({1}));

    // The section list wraps; accept enters the current section.
    press(ui, REDAVA_RUNTIME_UI_INPUT_UP);
    // Up from section 0 wraps to the last section, here 1.
    EXPECT_EQ(ui->current_section, 1u);
    // A repeat still moves in the section list, wrapping from 1 back to 0.
    press(ui, REDAVA_RUNTIME_UI_INPUT_DOWN, 1);
    EXPECT_EQ(ui->current_section, 0u);
    press(ui, REDAVA_RUNTIME_UI_INPUT_DOWN);
    // A release is reported as taken while the menu is open, yet it does not enter the section. A
    // repeated accept on the next line does not enter either.
    EXPECT_EQ(redava_runtime_ui_handle_input(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT, 0, 0), 1);
    EXPECT_FALSE(ui->in_section);
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT, 1);
    EXPECT_FALSE(ui->in_section);
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT);
    EXPECT_TRUE(ui->in_section);
    // Entering a section always starts on its first item.
    EXPECT_EQ(ui->selected_item, 0u);
    // Up on the first item selects the last; down on the last the first.
    press(ui, REDAVA_RUNTIME_UI_INPUT_UP);
    // With three items, up from index 0 wraps to 2, and down from 2 wraps back to 0.
    EXPECT_EQ(ui->selected_item, 2u);
    press(ui, REDAVA_RUNTIME_UI_INPUT_DOWN);
    EXPECT_EQ(ui->selected_item, 0u);
    press(ui, REDAVA_RUNTIME_UI_INPUT_DOWN);
    press(ui, REDAVA_RUNTIME_UI_INPUT_DOWN);
    // Two downs from item 0 reach e, and accept flips that toggle from 0 to 1.
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT);
    EXPECT_EQ(host.values["e"], 1);

    // Back, back closes; a repeat of back does nothing.
    press(ui, REDAVA_RUNTIME_UI_INPUT_BACK, 1);
    // A repeated back is ignored, so a held key cannot both leave the section and close the menu.
    EXPECT_TRUE(ui->in_section);
    press(ui, REDAVA_RUNTIME_UI_INPUT_BACK);
    // Back leaves the section, resets the item selection to 0 and keeps current_section.
    EXPECT_FALSE(ui->in_section);
    EXPECT_EQ(ui->selected_item, 0u);
    EXPECT_EQ(ui->current_section, 1u);
    // Back at the section list closes the menu, and the host then sees a 0 in open_changes.
    press(ui, REDAVA_RUNTIME_UI_INPUT_BACK);
    EXPECT_FALSE(redava_runtime_ui_is_open(ui));
    EXPECT_EQ(host.open_changes, std::vector<int>({1, 0}));

    // Reopening keeps the current section; destroying an open menu closes it.
    redava_runtime_ui_open(ui);
    // Reopening returns to the section list with the last section still current.
    EXPECT_EQ(ui->current_section, 1u);
    EXPECT_FALSE(ui->in_section);
    // A repeated menu press is ignored while open too, so a held key does not close the menu
    // again.
    press(ui, REDAVA_RUNTIME_UI_INPUT_MENU, 1);
    EXPECT_TRUE(redava_runtime_ui_is_open(ui));
    redava_runtime_ui_destroy(ui);
    // Destroying an open menu reports the close, giving the four changes open, close, open, close.
    EXPECT_EQ(host.open_changes, std::vector<int>({1, 0, 1, 0}));
}

TEST(RuntimeUi, ConfirmedActionsNeedASecondPressWhileThePromptRuns) {
    Host host;
    RedavaRuntimeUiStandardOptions options = {};
    options.config = config_for(host, nullptr, 0);
    // Only quit and reset are requested, which gives two items in the System section.
    options.features = REDAVA_RUNTIME_UI_STD_QUIT | REDAVA_RUNTIME_UI_STD_RESET;
    Ui *ui = redava_runtime_ui_create_standard(&options);
    ASSERT_NE(ui, nullptr);
    select_item(ui, "system.quit");
    // The first accept shows the item's prompt for 180 frames and runs nothing yet.
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT);
    EXPECT_STREQ(ui->status, "Press again to quit");
    EXPECT_EQ(ui->status_frames, 180);
    EXPECT_TRUE(host.log.empty());
    // A repeat and a left or right press run nothing.
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT, 1);
    // A right press neither runs the action nor cancels the wait.
    press(ui, REDAVA_RUNTIME_UI_INPUT_RIGHT);
    // 179 of the 180 frames pass, so one frame of the prompt is left for the second press.
    render_frames(ui, 179);
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT);
    EXPECT_EQ(host.log, std::vector<std::string>({"run system.quit"}));
    // Running the action replaces the prompt with "Done" for 90 frames and clears pending_confirm.
    EXPECT_STREQ(ui->status, "Done");
    EXPECT_EQ(ui->status_frames, 90);
    EXPECT_EQ(ui->pending_confirm, nullptr);

    // After the countdown ran out the prompt comes again.
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT);
    // All 180 frames pass, so the wait has expired and the next accept only prompts again; the log
    // still holds one run.
    render_frames(ui, 180);
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT);
    EXPECT_STREQ(ui->status, "Press again to quit");
    EXPECT_EQ(host.log.size(), 1u);
    // Closing drops the wait with its prompt.
    redava_runtime_ui_close(ui);
    // Closing the menu clears the pending item, the status text and its countdown.
    EXPECT_EQ(ui->pending_confirm, nullptr);
    EXPECT_EQ(ui->status_frames, 0);
    EXPECT_STREQ(ui->status, "");
    // An action without a confirmation text runs at once.
    select_item(ui, "system.reset");
    // Reset has no confirmation text in the standard table, so a single accept runs it.
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT);
    EXPECT_EQ(host.log.back(), "run system.reset");
    redava_runtime_ui_destroy(ui);
}

TEST(RuntimeUi, HostConfirmationStatusAndToast) {
    // Kind 3 items are actions; the second has a null id, which confirm compares as an empty id.
    const RedavaRuntimeUiItem items[] = {runtime_ui_item("x", "", "X", 3),
                                         runtime_ui_item(nullptr, "", "Y", 3)};
    const RedavaRuntimeUiItem same_id = runtime_ui_item("x", "Other", "Z", 3);
    const RedavaRuntimeUiItem empty_id = runtime_ui_item("", "", "E", 3);
    Host host;
    RedavaRuntimeUiConfig config = config_for(host, items, 2);
    Ui *ui = redava_runtime_ui_create(&config);
    // confirm returns 0 when it starts a wait. A null text falls back to "Press again to confirm"
    // for 180 frames.
    EXPECT_EQ(redava_runtime_ui_confirm(ui, &items[0], nullptr), 0);
    EXPECT_STREQ(ui->status, "Press again to confirm");
    EXPECT_EQ(ui->status_frames, 180);
    // Compared by id: another record with the same id counts.
    EXPECT_EQ(redava_runtime_ui_confirm(ui, &same_id, "again"), 1);
    // A different id (null here) starts a fresh wait with the given text instead of confirming.
    EXPECT_EQ(redava_runtime_ui_confirm(ui, &items[1], "again"), 0);
    EXPECT_STREQ(ui->status, "again");
    // A null id counts as empty.
    EXPECT_EQ(redava_runtime_ui_confirm(ui, &empty_id, "again"), 1);
    // A host status drops the wait; an empty one clears at once.
    redava_runtime_ui_confirm(ui, &items[0], nullptr);
    // A status from the host replaces the prompt and drops the wait, so confirming items[0] once
    // more starts over and returns 0.
    redava_runtime_ui_set_status(ui, "Slot 3");
    EXPECT_EQ(ui->status_frames, 180);
    EXPECT_EQ(redava_runtime_ui_confirm(ui, &items[0], nullptr), 0);
    // An empty status sets the countdown to 0 at once instead of showing nothing for 180 frames.
    redava_runtime_ui_set_status(ui, "");
    EXPECT_EQ(ui->status_frames, 0);
    EXPECT_STREQ(ui->status, "");
    redava_runtime_ui_set_status(ui, std::string(60, 'S').c_str());
    // A 60-character status is cut to 47 characters.
    EXPECT_EQ(strlen(ui->status), 47u);

    EXPECT_FALSE(redava_runtime_ui_toast_visible(ui));
    redava_runtime_ui_set_toast(ui, std::string(200, 'T').c_str(), std::string(400, 'B').c_str());
    // Toast texts are cut too: a 200-character title to 95 and a 400-character body to 319.
    EXPECT_EQ(strlen(ui->toast_title), 95u);
    EXPECT_EQ(strlen(ui->toast_body), 319u);
    redava_runtime_ui_set_toast(ui, nullptr, "body");
    // The toast counts as visible when either the title or the body is non-empty; null counts as
    // empty.
    EXPECT_TRUE(redava_runtime_ui_toast_visible(ui));
    redava_runtime_ui_set_toast(ui, "", nullptr);
    EXPECT_FALSE(redava_runtime_ui_toast_visible(ui));

    // The default dim is 150/255 and the default panel opacity is full.
    EXPECT_FLOAT_EQ(ui->backdrop_dim, 150.0f / 255.0f);
    EXPECT_FLOAT_EQ(ui->panel_opacity, 1.0f);
    // Both values are clamped to 0..1: 1.5 becomes 1 and -0.5 becomes 0.
    redava_runtime_ui_set_backdrop(ui, 1.5f, -0.5f);
    EXPECT_EQ(ui->backdrop_dim, 1.0f);
    EXPECT_EQ(ui->panel_opacity, 0.0f);
    redava_runtime_ui_destroy(ui);
}

TEST(RuntimeUi, TextItemsEditThroughTheBuffer) {
    // Kind 4 is a text item, edited through ui->text_buffer instead of being stepped.
    const RedavaRuntimeUiItem items[] = {runtime_ui_item("name", "", "Name", 4)};
    Host host;
    RedavaRuntimeUiConfig config = config_for(host, items, 1);
    Ui *ui = redava_runtime_ui_create(&config);
    select_item(ui, "name");
    // Left and right and a repeated accept do not start entry.
    press(ui, REDAVA_RUNTIME_UI_INPUT_RIGHT);
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT, 1);
    EXPECT_FALSE(redava_runtime_ui_wants_text_input(ui));
    // get_text fails (no text yet): the buffer starts empty.
    memset(ui->text_buffer, 'x', sizeof(ui->text_buffer));
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT);
    EXPECT_TRUE(redava_runtime_ui_wants_text_input(ui));
    EXPECT_STREQ(ui->text_buffer, "");
    // The commit stores the text through the host, shows "Saved" and calls on_changed once.
    EXPECT_EQ(redava_runtime_ui_commit_text(ui, &items[0], "Ayla"), 1);
    EXPECT_EQ(host.texts["name"], "Ayla");
    EXPECT_STREQ(ui->status, "Saved");
    EXPECT_EQ(host.changes, 1);
    // Text entry stays wanted after a commit and ends only when the menu closes.
    EXPECT_TRUE(redava_runtime_ui_wants_text_input(ui));
    redava_runtime_ui_close(ui);
    EXPECT_FALSE(redava_runtime_ui_wants_text_input(ui));

    // A long text is cut at the buffer's last byte.
    host.texts["name"] = std::string(300, 'n');
    char small[8];
    // With an 8-byte buffer, seven characters fit before the terminator, out of 300.
    redava_runtime_ui_current_text(ui, &items[0], small, sizeof(small));
    EXPECT_STREQ(small, "nnnnnnn");
    select_item(ui, "name");
    press(ui, REDAVA_RUNTIME_UI_INPUT_ACCEPT);
    // Entry copies the host text into text_buffer; 127 of the 300 characters are kept.
    EXPECT_EQ(strlen(ui->text_buffer), 127u);
    redava_runtime_ui_destroy(ui);
}

TEST(RuntimeUi, NullMenusConfigsAndBuffersAreIgnored) {
    RedavaRuntimeUiConfig config = {};
    EXPECT_EQ(redava_runtime_ui_create(nullptr), nullptr);
    // A config with no items is refused, and so is one with items but an item_count of 0.
    EXPECT_EQ(redava_runtime_ui_create(&config), nullptr);
    const RedavaRuntimeUiItem item = runtime_ui_item("a", "", "A", 0);
    config.items = &item;
    EXPECT_EQ(redava_runtime_ui_create(&config), nullptr);
    EXPECT_EQ(redava_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
    EXPECT_EQ(redava_runtime_ui_section_item(nullptr, 0, 0), nullptr);
    EXPECT_EQ(redava_runtime_ui_confirm(nullptr, &item, nullptr), 0);
    redava_runtime_ui_destroy(nullptr);
    redava_runtime_ui_close(nullptr);
    // Without callbacks: no value, no text, every item enabled.
    config.item_count = 1;
    // One item and no callbacks is enough to create a menu.
    Ui *ui = redava_runtime_ui_create(&config);
    int value = 7;
    // With no getter, current_value returns 0, and a null out-pointer is accepted as well.
    EXPECT_EQ(redava_runtime_ui_current_value(ui, &item, &value), 0);
    EXPECT_EQ(redava_runtime_ui_current_value(ui, &item, nullptr), 0);
    // With no enabled callback, every item counts as enabled.
    EXPECT_EQ(redava_runtime_ui_item_enabled(ui, &item), 1);
    char text[4] = "abc";
    // With no text getter, the caller's buffer is set to the empty string.
    redava_runtime_ui_current_text(ui, &item, text, sizeof(text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(redava_runtime_ui_commit_text(ui, &item, "x"), 0);
    select_item(ui, "a");
    // Without a getter there is no current value to step, so the press changes nothing.
    press(ui, REDAVA_RUNTIME_UI_INPUT_RIGHT); // no get_value: nothing to step
    redava_runtime_ui_destroy(ui);
}

// ---- The standard item set ----

struct Options {
    Host host;
    // The standard options start zeroed; each test sets only the fields it needs.
    RedavaRuntimeUiStandardOptions options = {};
    explicit Options(uint64_t features) {
        // No caller items: the standard set is the whole table unless extra_items is set.
        options.config = config_for(host, nullptr, 0);
        options.features = features;
    }
};

std::vector<std::string> ids_of(const Ui *ui) {
    std::vector<std::string> ids;
    // Reads ui->config, which holds the table create_standard built, not the empty item list
    // passed in options.
    for (size_t i = 0; i < ui->config.item_count; i++) ids.push_back(ui->config.items[i].id);
    return ids;
}

TEST(RuntimeUiStandard, BuildsTheTableInOrder) {
    // All 64 feature bits are set. The order below is fixed by the standard table, Display to
    // System, and not by bit order.
    Options o(~0ull);
    Ui *ui = redava_runtime_ui_create_standard(&o.options);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ids_of(ui), std::vector<std::string>({
                              "display.fullscreen",
                              "display.window_scale",
                              "display.view_mode",
                              "display.widescreen_hud",
                              "display.menu_dim",
                              "display.menu_opacity",
                              "graphics.integer_scale",
                              "graphics.linear_filter",
                              "graphics.texture_filter",
                              "graphics.fmv_filter",
                              "graphics.resolution_scale",
                              "graphics.color_correction",
                              "graphics.lcd_ghosting",
                              "audio.enabled",
                              "audio.volume",
                              "system.resume",
                              "system.state_slot",
                              "system.save_state",
                              "system.load_state",
                              "system.pause_in_menu",
                              "system.reset",
                              "system.return_to_launcher",
                              "system.quit",
                          }));
    struct Row {
        const char *section, *label, *help;
        int kind, min, max, step;
        // choices is the label count. View mode has one label here because view_modes is 0,
        // leaving only "Native".
        size_t choices;
    } rows[] = {
        {"Display", "Fullscreen", "Choose windowed or fullscreen output.", 2, 0, 2, 1, 3},
        {"Display", "Window scale", "Resize the window in native-size steps.", 1, 1, 8, 1, 0},
        {"Display", "View mode", "Native, fixed widescreen, or live window aspect.", 2, 0, 2, 1, 1},
        {"Display", "Edge HUD", "Anchor status groups to widescreen edges.", 0, 0, 1, 1, 0},
        {"Display", "Game dimming", "How dark the game gets behind a menu.", 1, 0, 100, 10, 0},
        {"Display", "Menu opacity", "How solid the menus' backgrounds are.", 1, 0, 100, 10, 0},
        {"Graphics", "Integer scaling", "Snap output to whole native-pixel multiples.", 0, 0, 1, 1,
         0},
        {"Graphics", "Linear filter", "Smooth the final game image.", 0, 0, 1, 1, 0},
        {"Graphics", "Texture filtering", "Choose nearest or linear sampling.", 2, 0, 1, 1, 2},
        {"Graphics", "FMV filtering", "Choose how full-motion video is scaled up.", 2, 0, 3, 1, 4},
        {"Graphics", "Resolution scale", "Set the internal rendering resolution.", 1, 1, 8, 1, 0},
        {"Graphics", "Color correction", "Use display-aware handheld color correction.", 0, 0, 1, 1,
         0},
        {"Graphics", "LCD ghosting", "Simulate the original LCD response.", 0, 0, 1, 1, 0},
        {"Audio", "Audio", "Enable or mute game audio output.", 0, 0, 1, 1, 0},
        {"Audio", "Volume", "Set the in-game mixer volume.", 1, 0, 100, 5, 0},
        {"System", "Resume game", "Close settings and return to the game.", 3, 0, 0, 0, 0},
        {"System", "State slot", "The slot Save state and Load state use.", 1, 1, 10, 1, 0},
        {"System", "Save state", "Save the current state.", 3, 0, 0, 0, 0},
        {"System", "Load state", "Load the current state slot.", 3, 0, 0, 0, 0},
        {"System", "Pause in menu", "Hold the game while a menu is open.", 0, 0, 1, 1, 0},
        {"System", "Reset game", "Reset the emulated machine.", 3, 0, 0, 0, 0},
        {"System", "Return to launcher", "Close the game, open the launcher. Press twice.", 3, 0, 0,
         0, 0},
        {"System", "Quit game", "Close the game. Press twice.", 3, 0, 0, 0, 0},
    };
    // 23 rows, one per standard item, compared field by field in order.
    ASSERT_EQ(ui->config.item_count, sizeof(rows) / sizeof(rows[0]));
    for (size_t i = 0; i < ui->config.item_count; i++) {
        const RedavaRuntimeUiItem &item = ui->config.items[i];
        const Row &row = rows[i];
        EXPECT_STREQ(item.section, row.section) << item.id;
        EXPECT_STREQ(item.label, row.label) << item.id;
        EXPECT_STREQ(item.help, row.help) << item.id;
        EXPECT_EQ(item.kind, row.kind) << item.id;
        EXPECT_EQ(item.min, row.min) << item.id;
        EXPECT_EQ(item.max, row.max) << item.id;
        EXPECT_EQ(item.step, row.step) << item.id;
        EXPECT_EQ(item.choice_count, row.choices) << item.id;
        // Only view mode, at index 2, carries a value array, since its labels can skip mode
        // numbers.
        EXPECT_EQ(item.choice_values != nullptr, i == 2) << item.id;
    }
    EXPECT_STREQ(ui->config.items[0].choices[2], "Exclusive");
    EXPECT_STREQ(ui->config.items[8].choices[1], "Linear");
    EXPECT_STREQ(ui->config.items[9].choices[3], "Bicubic");
    for (size_t i = 0; i < ui->config.item_count; i++) {
        const char *confirm = ui->owned_confirm_texts[i];
        // Only "Return to launcher" (index 21) and "Quit game" (index 22) have confirmation texts;
        // all other entries are null.
        EXPECT_STREQ(confirm ? confirm : "", i == 21   ? "Press again for the launcher"
                                             : i == 22 ? "Press again to quit"
                                                       : "");
    }
    // Four sections: Display, Graphics, Audio and System.
    EXPECT_EQ(ui->section_count, 4u);
    redava_runtime_ui_destroy(ui);
}

TEST(RuntimeUiStandard, MasksOptionsAndExtras) {
    {
        // The menu-look feature alone adds exactly the dim and opacity items, in one Display
        // section.
        Options o(REDAVA_RUNTIME_UI_STD_MENU_LOOK);
        Ui *ui = redava_runtime_ui_create_standard(&o.options);
        EXPECT_EQ(ids_of(ui),
                  std::vector<std::string>({"display.menu_dim", "display.menu_opacity"}));
        ASSERT_EQ(ui->section_count, 1u);
        EXPECT_STREQ(ui->section_names[0], "Display");
        redava_runtime_ui_destroy(ui);
    }
    struct ViewCase {
        uint32_t modes;
        std::vector<std::string> labels;
        std::vector<int> values;
    } views[] = {
        {0, {"Native"}, {0}},
        {0x6, {"Native", "16:9 fixed", "Adaptive"}, {0, 1, 2}},
        {0x4, {"Native", "Adaptive"}, {0, 2}},
    };
    // Per the table, "Native" with value 0 always comes first. Mask 0x6 adds "16:9 fixed" with
    // value 1 and "Adaptive" with value 2; 0x4 adds only "Adaptive" with value 2.
    for (const ViewCase &v : views) {
        Options o(REDAVA_RUNTIME_UI_STD_VIEW_MODE);
        o.options.view_modes = v.modes;
        Ui *ui = redava_runtime_ui_create_standard(&o.options);
        const RedavaRuntimeUiItem &item = ui->config.items[0];
        ASSERT_EQ(item.choice_count, v.labels.size()) << v.modes;
        for (size_t i = 0; i < item.choice_count; i++) {
            EXPECT_EQ(item.choices[i], v.labels[i]) << v.modes;
            EXPECT_EQ(item.choice_values[i], v.values[i]) << v.modes;
        }
        // Stepping right from the last value wraps to "Native".
        o.host.values["display.view_mode"] = v.values.back();
        select_item(ui, "display.view_mode");
        press(ui, REDAVA_RUNTIME_UI_INPUT_RIGHT);
        // Right from the last value wraps to 0. With "Native" alone, right from 0 stays at 0.
        EXPECT_EQ(o.host.values["display.view_mode"], 0) << v.modes;
        redava_runtime_ui_destroy(ui);
    }
    {
        Options o(REDAVA_RUNTIME_UI_STD_VIEW_MODE);
        o.options.view_modes = 0x6;
        // Custom labels replace "Native" and "Adaptive" only; the fixed mode keeps its own label.
        o.options.native_label = "Original";
        o.options.adaptive_label = "Fit";
        Ui *ui = redava_runtime_ui_create_standard(&o.options);
        EXPECT_STREQ(ui->config.items[0].choices[0], "Original");
        EXPECT_STREQ(ui->config.items[0].choices[1], "16:9 fixed");
        EXPECT_STREQ(ui->config.items[0].choices[2], "Fit");
        redava_runtime_ui_destroy(ui);
    }
    {
        Options o(REDAVA_RUNTIME_UI_STD_STATE_SLOT | REDAVA_RUNTIME_UI_STD_WINDOW_SCALE |
                  REDAVA_RUNTIME_UI_STD_RESOLUTION_SCALE);
        // A negative maximum window scale falls back to 8. The resolution scale maximum of 4 is
        // used as given.
        o.options.max_window_scale = -3;
        o.options.max_resolution_scale = 4;
        Ui *ui = redava_runtime_ui_create_standard(&o.options);
        EXPECT_EQ(ui->config.items[0].max, 8); // window scale
        EXPECT_EQ(ui->config.items[1].max, 4); // resolution scale
        // The state slot range is fixed at 1 to 10, not taken from the options.
        EXPECT_EQ(ui->config.items[2].min, 1); // state slot
        EXPECT_EQ(ui->config.items[2].max, 10);
        redava_runtime_ui_destroy(ui);
    }
    {
        Options o(REDAVA_RUNTIME_UI_STD_FULLSCREEN | REDAVA_RUNTIME_UI_STD_RESUME);
        Ui *ui = redava_runtime_ui_create_standard(&o.options);
        ASSERT_EQ(ui->section_count, 2u);
        EXPECT_STREQ(ui->section_names[0], "Display");
        EXPECT_STREQ(ui->section_names[1], "System");
        // Without quit, launcher or view mode, the arrays for confirmation texts and view labels
        // are not allocated and stay null.
        EXPECT_EQ(ui->owned_confirm_texts, nullptr);
        EXPECT_EQ(ui->owned_view_labels, nullptr);
        redava_runtime_ui_destroy(ui);
    }
    {
        const RedavaRuntimeUiItem extras[] = {
            runtime_ui_item("audio.reverb", "Audio", "Reverb", 0, 0, 1, 1),
            runtime_ui_item("my.thing", nullptr, "Thing", 3)};
        Options o(REDAVA_RUNTIME_UI_STD_RESUME | REDAVA_RUNTIME_UI_STD_AUDIO_ENABLED |
                  REDAVA_RUNTIME_UI_STD_VOLUME | (1ull << 40));
        o.options.extra_items = extras;
        o.options.extra_count = 2;
        Ui *ui = redava_runtime_ui_create_standard(&o.options);
        // Extras follow the standard items in their own order.
        EXPECT_EQ(ids_of(ui),
                  std::vector<std::string>({"audio.enabled", "audio.volume", "system.resume",
                                            "audio.reverb", "my.thing"}));
        // An extra naming "Audio" joins the existing Audio section as its third item. An extra
        // with a null section lands in "Settings", a new third section.
        ASSERT_EQ(redava_runtime_ui_section_item_count(ui, 0), 3u);
        EXPECT_STREQ(redava_runtime_ui_section_item(ui, 0, 2)->id, "audio.reverb");
        EXPECT_STREQ(ui->section_names[2], "Settings");
        redava_runtime_ui_destroy(ui);
    }
    {
        Options none(0);
        // No features gives no items and so no menu; bit 63 alone and null options are refused the
        // same way.
        EXPECT_EQ(redava_runtime_ui_create_standard(&none.options), nullptr);
        Options unnamed(1ull << 63);
        EXPECT_EQ(redava_runtime_ui_create_standard(&unnamed.options), nullptr);
        EXPECT_EQ(redava_runtime_ui_create_standard(nullptr), nullptr);
    }
}

TEST(RuntimeUiStandard, EveryAllocationFailureReturnsNullAndLeaksNothing) {
    const RedavaRuntimeUiItem extra = runtime_ui_item("x.extra", "X", "Extra", 0, 0, 1, 1);
    // Every feature, plus one extra and two extra view modes, so that every allocation the builder
    // can make is reached.
    Options o(~0ull);
    o.options.extra_items = &extra;
    o.options.extra_count = 1;
    o.options.view_modes = 0x6;
    // Items, confirmation texts, view labels, view values, the menu, its sections.
    int failures = 0;
    // Fails the 1st calloc, then the 2nd, and so on, until an attempt needs fewer calls than the
    // index being failed and succeeds.
    for (int at = 0;; at++) {
        s_callocs = 0;
        s_fail_calloc_at = at;
        Ui *ui = redava_runtime_ui_create_standard(&o.options);
        // Disarmed straight after the call, so the test's own allocations are never failed.
        s_fail_calloc_at = -1;
        // The first success ends the loop; that menu is destroyed normally.
        if (ui) {
            redava_runtime_ui_destroy(ui);
            break;
        }
        failures++;
    }
    // Six failures means calls 0 to 5 each made creation return null, and call index 6 was never
    // reached.
    EXPECT_EQ(failures, 6);
}

} // namespace
