// The mod option widgets drawn in a headless ImGui window and driven by
// clicks and typed characters: what each editor sends back, the integer
// arithmetic (clamp, then down onto the step grid from min), the shared
// text edit, locked options, the failure rule, the author line's links
// (only web addresses open) and outside texts drawn as written.
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_mod_widgets.h"
#include "launcher/ui/launcher_widgets.h"
#include "support/imgui_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <stdint.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The editors sit at x 260..490 on the first line (frame height 19).
const ImVec2 kEditor(300.0f, 9.0f);
// Near the right end of the editor span, where the integer editor's + step button sits in the step
// tests.
const ImVec2 kPlusButton(480.0f, 9.0f);
// A point outside every editor; clicking there takes focus away from the field, and leaving the
// field is what commits typed text.
const ImVec2 kElsewhere(600.0f, 300.0f);

// The tests pass kind 0 for the checkbox option, 1 for choices, 2 for the integer editor and 3 for
// the text editor. The fixed id "opt" is why every string sent to the fake provider ends in
// "/opt=...".
RedavaLauncherCModOption option_of(int kind, const char *value, int64_t min = 0, int64_t max = 100,
                                   int64_t step = 1) {
    // Zero-initialising leaves locked, choice_count and every unset field at 0, so an option
    // differs only in what a test sets.
    RedavaLauncherCModOption option = {};
    snprintf(option.id, sizeof option.id, "opt");
    snprintf(option.label, sizeof option.label, "Speed");
    // The value is copied through "%s", so a percent sign in it is never read as a format.
    snprintf(option.value, sizeof option.value, "%s", value);
    option.kind = kind;
    option.min = min;
    option.max = max;
    option.step = step;
    return option;
}

// Types `text` into the editor at kEditor and clicks away; every frame draws
// `draw`, and the answer is whether any frame reported a change (with the
// frames before the click-away reporting none when `quiet_while_typing`).
bool type_and_leave(ImGuiWindowFixture &ui, const std::string &text,
                    const std::function<bool()> &draw, bool *reported_while_typing = nullptr) {
    // The focusing click's frame counts toward the early report too, so a widget that reported on
    // focus alone would be caught.
    bool early = ui.click(kEditor, draw);
    for (char c : text) {
        // A character queued in ImGui's IO is only consumed in the next frame, so each character
        // gets its own frame.
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        ui.frame([&] { early |= draw(); });
    }
    if (reported_while_typing) *reported_while_typing = early;
    // The returned value is the click-away's report alone; reports from the typing frames reach
    // the caller only through reported_while_typing.
    return ui.click(kElsewhere, draw);
}

// Traced cases: "42" with min 1 and step 5 stays 42 after clamping, 42 - 1 = 41 goes down to 40,
// and 1 + 40 gives 41. "99" with max 99 lands on 95, the last point of 0, 5, ... 95. "abc", "12 "
// and "" all fail to parse and become min 7, so a trailing space is refused while leading spaces
// and "+" are accepted. Step 0 or -7 skips the rounding. An overflowing number falls back to min
// 3. "-50" from min -100 is 50 above min, which goes down to 30, giving -70.
TEST(ModIntegerArithmetic, ParsedClampedAndRoundedOntoTheGridFromMin) {
    struct Case {
        const char *text;
        int64_t min, max, step;
        int64_t committed;
    } cases[] = {
        {"42", 0, 100, 5, 40},       {"250", 0, 100, 5, 100}, {"-3", 0, 100, 5, 0},
        {"42", 1, 100, 5, 41},       {"99", 0, 99, 5, 95},    {"abc", 7, 100, 5, 7},
        {"12 ", 7, 100, 5, 7},       {"", 7, 100, 5, 7},      {"  +12", 0, 100, 1, 12},
        {"42", 0, 100, 0, 42},       {"42", 0, 100, -7, 42},  {"99999999999999999999", 3, 9, 1, 3},
        {"-50", -100, 100, 30, -70}, // the grid -100, -70, ... below zero
    };
    for (const Case &c : cases) {
        // The parse gets min so it can fall back to it when the text is not a whole in-range
        // integer.
        const int64_t parsed = mod_integer_parse(c.text, c.min);
        // The commit clamps to [min, max] first, then rounds down onto min + k * step.
        EXPECT_EQ(mod_integer_commit(parsed, c.min, c.max, c.step), c.committed)
            << '"' << c.text << "\" min " << c.min << " max " << c.max << " step " << c.step;
    }
}

TEST(ModIntegerArithmetic, ExtremeBoundsStayExact) {
    // v - min overflows a signed difference here; the sanitizer build sees
    // any undefined arithmetic.
    const int64_t lo = INT64_MIN, hi = INT64_MAX;
    // hi - lo is 2^64 - 1, which has to be computed without a signed overflow.
    EXPECT_EQ(mod_integer_commit(hi, lo, hi, 3), hi) << "2^64 - 1 is a multiple of 3";
    EXPECT_EQ(mod_integer_commit(lo, lo, hi, 3), lo);
    // 0 - lo is 2^63, two above a grid point, so the value goes down by 2.
    EXPECT_EQ(mod_integer_commit(0, lo, hi, 3), -2) << "2^63 mod 3 is 2";
    // With step hi the grid points are lo, lo + hi = -1 and lo + 2 hi = hi - 1, so hi itself is
    // one past the last point.
    EXPECT_EQ(mod_integer_commit(hi, lo, hi, hi), hi - 1) << "2^64 - 1 = 2 (2^63 - 1) + 1";
    EXPECT_EQ(mod_integer_commit(5, 10, 3, 1), 10) << "min above max: min wins";
}

// The same arithmetic through the real widget. The buffer starts as "untouched", so any write at
// all would show.
TEST(ModOptionWidgets, TypedIntegersCommitOnlyWhenTheFieldIsLeft) {
    struct Case {
        int64_t min, max, step;
        const char *typed;
        const char *sent;
    } cases[] = {
        {0, 100, 5, "42", "40"}, {0, 100, 5, "250", "100"}, {0, 100, 5, "-3", "0"},
        {1, 100, 5, "42", "41"}, {0, 99, 5, "99", "95"},    {0, 100, 0, "42", "42"},
    };
    for (const Case &c : cases) {
        ImGuiWindowFixture ui;
        const RedavaLauncherCModOption option = option_of(2, "10", c.min, c.max, c.step);
        char value[kModOptionValueSize] = "untouched";
        bool early = false;
        EXPECT_TRUE(type_and_leave(
            ui, c.typed, [&] { return draw_mod_integer_option(option, value); }, &early))
            << c.typed;
        // Only the click-away may write: a widget that committed per keystroke would fail here
        // even if the final text matched.
        EXPECT_FALSE(early) << "typing alone sends nothing: " << c.typed;
        EXPECT_STREQ(value, c.sent) << c.typed << " min " << c.min << " step " << c.step;
    }
}

// A step button commits in the same frame, without the field being left.
TEST(ModOptionWidgets, AStepButtonCommitsAtOnceAndTheProviderTextResyncs) {
    ImGuiWindowFixture ui;
    RedavaLauncherCModOption option = option_of(2, "97", 0, 100, 5);
    char value[kModOptionValueSize] = {};
    auto draw = [&] { return draw_mod_integer_option(option, value); };
    EXPECT_TRUE(ui.click(kPlusButton, draw));
    // 97 + 5 = 102 is clamped to 100, which already lies on the grid of 5 from 0.
    EXPECT_STREQ(value, "100") << "97 + 5 capped at max";
    // The provider refused and still says 97; the widget follows its text
    // change, so the next + starts again from 97 (here from 7 after a
    // provider change).
    snprintf(option.value, sizeof option.value, "7");
    // The widget restarts from the provider's new text "7", not from the "100" it sent before.
    EXPECT_TRUE(ui.click(kPlusButton, draw));
    EXPECT_STREQ(value, "10") << "7 + 5 = 12, down onto the grid of 5 from 0";
}

TEST(ModOptionWidgets, TextEditsAreSentWhenTheFieldIsLeft) {
    ImGuiWindowFixture ui;
    // Kind 3 is the text editor; the provider's text "old" is what the field starts from.
    const RedavaLauncherCModOption option = option_of(3, "old");
    char value[kModOptionValueSize] = {};
    bool early = false;
    EXPECT_TRUE(type_and_leave(
        ui, "er", [&] { return draw_mod_text_option(option, value); }, &early));
    // As with integers, typing alone reports nothing until the field is left.
    EXPECT_FALSE(early);
    EXPECT_STREQ(value, "older") << "the click puts the cursor at the end of the provider's text";
}

TEST(ModOptionWidgets, ATextFieldFollowsTheProviderUnlessItIsBeingEdited) {
    ImGuiWindowFixture ui;
    RedavaLauncherCModOption option = option_of(3, "one");
    char value[kModOptionValueSize] = {};
    auto draw = [&] { return draw_mod_text_option(option, value); };
    // While the field is not focused, each frame shows the provider's current text.
    EXPECT_NE(shown_text(ui, draw).find("one"), std::string::npos);
    snprintf(option.value, sizeof option.value, "two");
    EXPECT_NE(shown_text(ui, draw).find("two"), std::string::npos);
    // Being edited: the typed text stays while the provider's text changes
    // (the click puts the cursor after the short text).
    ui.click(kEditor, draw);
    // Typing while focused makes the field hold its own edit buffer.
    ImGui::GetIO().AddInputCharacter('!');
    ui.frame([&] { draw(); });
    // A provider change in the middle of an edit must not overwrite the typed "two!".
    snprintf(option.value, sizeof option.value, "six");
    EXPECT_NE(shown_text(ui, draw).find("two!"), std::string::npos);
    // Leaving the field sends the edited text and reports a change.
    EXPECT_TRUE(ui.click(kElsewhere, draw));
    EXPECT_STREQ(value, "two!");
    EXPECT_NE(shown_text(ui, draw).find("six"), std::string::npos) << "not edited any more";
}

// Collects each "package/feature/option=value" the widget sends; accept decides what the set call
// returns, and error is what last_error returns.
struct FakeFeatureProvider {
    std::vector<std::string> sent;
    bool accept = true;
    const char *error = "";
};
// The provider slots are plain function pointers whose void* context the fakes ignore, so the
// fakes reach the fixture's state through this pointer. SetUp sets it and TearDown clears it.
FakeFeatureProvider *g_fake = nullptr;

// Returns 1 when accepting and 0 when refusing, which is how a refusal reaches the failure rule.
int fake_feature_set_option(void *, const char *package_id, const char *feature_id,
                            const char *option_id, const char *value) {
    g_fake->sent.push_back(std::string(package_id) + "/" + feature_id + "/" + option_id + "=" +
                           value);
    return g_fake->accept ? 1 : 0;
}
// Index 0 has the label "Slow##1", index 1 an empty label, and index 2 reports failure, so
// "skipped" is never copied out.
int fake_choice_get(void *, const char *, const char *, const char *, int index,
                    RedavaLauncherCModChoice *out) {
    static const char *const kValues[] = {"slow", "fast", "skipped"};
    if (index == 2) return 0;
    snprintf(out->value, sizeof out->value, "%s", kValues[index]);
    snprintf(out->label, sizeof out->label, "%s", index == 0 ? "Slow##1" : "");
    return 1;
}
const char *fake_last_error(void *) {
    return g_fake->error;
}

class ModFeatureOption : public ::testing::Test {
  protected:
    void SetUp() override {
        g_fake = &fake_;
        provider_.feature_set_option = fake_feature_set_option;
        provider_.feature_choice_get = fake_choice_get;
        provider_.last_error = fake_last_error;
        model_ = std::make_unique<LauncherModel>();
        // Zeroing the whole model after construction starts mod_status as an empty string.
        memset(model_.get(), 0, sizeof(LauncherModel));
        model_->mod_provider = &provider_;
        snprintf(feature_.package_id, sizeof feature_.package_id, "pkg");
        snprintf(feature_.id, sizeof feature_.id, "feat");
    }
    void TearDown() override { g_fake = nullptr; }
    // Wraps the draw in the bool-returning shape the fixture's click takes. It always returns
    // false, so the tests check fake_.sent and mod_status instead. The option is captured by
    // reference and must outlive the returned function.
    std::function<bool()> drawing(const RedavaLauncherCModOption &option) {
        return [this, &option] {
            draw_mod_feature_option(model_.get(), feature_, option);
            return false;
        };
    }

    FakeFeatureProvider fake_;
    RedavaLauncherCModProvider provider_ = {};
    std::unique_ptr<LauncherModel> model_;
    RedavaLauncherCModFeature feature_ = {};
};

// A click on the checkbox sends the opposite of what is shown. Only the exact text "true" counts
// as ticked, so "TRUE" and "1" send "true".
TEST_F(ModFeatureOption, BooleansAreTickedOnlyForExactlyTrue) {
    for (const char *shown : {"TRUE", "1", "false", "true"}) {
        ImGuiWindowFixture ui;
        const RedavaLauncherCModOption option = option_of(0, shown);
        fake_.sent.clear();
        // (8, 9) is the checkbox at the start of the first line.
        ui.click(ImVec2(8, 9), drawing(option));
        const std::string expect =
            strcmp(shown, "true") == 0 ? "pkg/feat/opt=false" : "pkg/feat/opt=true";
        EXPECT_EQ(fake_.sent, std::vector<std::string>{expect}) << shown;
    }
}

TEST_F(ModFeatureOption, ChoicesShowTheirLabelAndSendTheirValue) {
    ImGuiWindowFixture ui;
    RedavaLauncherCModOption option = option_of(1, "fast");
    option.choice_count = 3;
    // Open the combo, then pick the first item (one line below the frame).
    ui.click(kEditor, drawing(option));
    // The item chosen has the label "Slow##1", but what is sent is its value "slow".
    ui.click(ImVec2(300.0f, 9.0f + 19.0f + 8.0f), drawing(option));
    EXPECT_EQ(fake_.sent, std::vector<std::string>{"pkg/feat/opt=slow"});
}

TEST_F(ModFeatureOption, LockedOptionsSendNothing) {
    // Both clicks are made for each kind, so neither the checkbox nor the + button may send
    // anything while locked.
    for (int kind : {0, 2}) {
        ImGuiWindowFixture ui;
        RedavaLauncherCModOption option = option_of(kind, "10", 0, 100, 5);
        option.locked = 1;
        ui.click(ImVec2(8, 9), drawing(option));
        ui.click(kPlusButton, drawing(option));
        EXPECT_TRUE(fake_.sent.empty()) << "kind " << kind;
    }
}

// The provider's text is used only when the last_error slot exists and returns a non-empty string;
// otherwise the generic text is shown.
TEST_F(ModFeatureOption, ARefusalShowsTheProvidersTextElseTheGenericOne) {
    struct Case {
        const char *error;
        bool has_last_error;
        const char *status;
    } cases[] = {
        {"Value out of range.", true, "Value out of range."},
        {"", true, "The mod operation failed."},
        {"ignored", false, "The mod operation failed."},
    };
    for (const Case &c : cases) {
        ImGuiWindowFixture ui;
        fake_.accept = false;
        fake_.error = c.error;
        provider_.last_error = c.has_last_error ? fake_last_error : nullptr;
        // Cleared each round so that one case's status cannot pass for the next case's.
        model_->mod_status[0] = '\0';
        const RedavaLauncherCModOption option = option_of(0, "false");
        ui.click(ImVec2(8, 9), drawing(option));
        EXPECT_STREQ(model_->mod_status, c.status);
    }
}

RedavaLauncherCModAuthorLink link_of(const char *text, const char *url) {
    RedavaLauncherCModAuthorLink link = {};
    snprintf(link.text, sizeof link.text, "%s", text);
    snprintf(link.url, sizeof link.url, "%s", url);
    return link;
}

// Renders plain runs as "(text)" and linked runs as "[text#link index]", so one string shows the
// split and which link matched.
std::string segments_text(const std::vector<ModAuthorSegment> &segments) {
    std::string out;
    for (const ModAuthorSegment &s : segments)
        out += s.link < 0 ? "(" + s.text + ")" : "[" + s.text + "#" + std::to_string(s.link) + "]";
    return out;
}

TEST(ModAuthorLine, EarliestOccurrenceWinsAndUnusableLinksStayPlain) {
    // Index 2 has an empty url and index 3 empty text, so neither may link. "Al" at index 4
    // matches "Alpha" at the same position 0 as index 1. count limits how many links from the
    // start are considered, so count 2 sees only Beta and Alpha.
    const RedavaLauncherCModAuthorLink links[] = {
        link_of("Beta", "https://b"), link_of("Alpha", "https://a"), link_of("and", ""),
        link_of("", "https://x"),     link_of("Al", "https://al"),
    };
    struct Case {
        const char *author;
        int count;
        const char *expect;
    } cases[] = {
        {"Alpha and Beta", 2, "[Alpha#1]( and )[Beta#0]"},
        {"Alpha and Beta", 4, "[Alpha#1]( and )[Beta#0]"}, // empty url or text: ignored
        {"Alpha and Beta", 5, "[Alpha#1]( and )[Beta#0]"}, // tie at 0: the earlier link
        {"Beta, Beta", 1, "[Beta#0](, )[Beta#0]"},
        {"Gamma", 5, "(Gamma)"},
        {"Alpha", 0, "(Alpha)"},
        {"", 5, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(segments_text(mod_author_segments(c.author, links, c.count)), c.expect)
            << c.author << " count " << c.count;
}

std::vector<std::string> g_opened;
// Records each url the platform opener is asked to open, and always reports success.
int record_open(const char *url) {
    g_opened.push_back(url ? url : "(null)");
    return 1;
}

TEST(ModAuthorLine, OnlyWebLinksReachTheOpener) {
    // The opener is installed for this test only and removed at its end, so no real browser is
    // started.
    launcher_platform_set_url_opener(record_open);
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "snes");
    struct Case {
        const char *url;
        bool opens;
    } cases[] = {{"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"https://example.org/a", true}};
    for (const Case &c : cases) {
        g_opened.clear();
        ImGuiWindowFixture ui;
        const RedavaLauncherCModAuthorLink link = link_of("Alpha", c.url);
        // "by: " is about 25 units wide; the link follows without a gap.
        ui.click(ImVec2(40.0f, 7.0f), [&] {
            // The url scheme decides whether the opener is called; file and javascript urls leave
            // g_opened empty.
            draw_linkified_mod_author("Alpha", &link, 1, theme);
            return false;
        });
        EXPECT_EQ(g_opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{})
            << c.url;
    }
    launcher_platform_set_url_opener(nullptr);
}

// The glyph quads a draw adds to the window's draw list.
int drawn_vertices(ImGuiWindowFixture &ui, const std::function<void()> &draw) {
    // The vertex count is taken inside one frame, before and after the draw, so the rest of the
    // window's drawing is not counted.
    int count = 0;
    ui.frame([&] {
        ImDrawList *list = ImGui::GetWindowDrawList();
        const int before = list->VtxBuffer.Size;
        draw();
        count = list->VtxBuffer.Size - before;
    });
    return count;
}

TEST(ModOutsideTexts, HashesInProviderTextsAreDrawnAsWritten) {
    ImGuiWindowFixture ui;
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "snes");
    // Both texts are whole links: the link run and its underline are alike.
    const RedavaLauncherCModAuthorLink links[] = {link_of("A##B%s", "https://a"),
                                                  link_of("AxxBxs", "https://a")};
    // Each draw takes text from outside: a selectable row, a combo preview, coloured text and the
    // linkified author line.
    const std::vector<std::function<void(const char *)>> draws = {
        [](const char *t) { text_selectable("##row", t, false); },
        [](const char *t) {
            if (text_begin_combo("##combo", t)) ImGui::EndCombo();
        },
        [&](const char *t) { text_colored(theme, 12, t); },
        [&](const char *t) {
            ImGui::PushID(t);
            draw_linkified_mod_author(t, links, 2, theme);
            ImGui::PopID();
        },
    };
    for (size_t i = 0; i < draws.size(); ++i) {
        // The two texts have the same length and differ only in "##" and "%s". Equal vertex counts
        // mean no part was hidden as an id suffix or read as a format.
        const int hashed = drawn_vertices(ui, [&] { draws[i]("A##B%s"); });
        const int plain = drawn_vertices(ui, [&] { draws[i]("AxxBxs"); });
        EXPECT_EQ(hashed, plain) << "draw " << i << ": every character of the text is drawn";
    }
}

// Where the last `glyphs` glyph quads of a draw land.
std::vector<ImVec2> last_glyph_corners(ImGuiWindowFixture &ui, int glyphs,
                                       const std::function<void()> &draw) {
    // Each glyph quad adds four vertices, so stepping by 4 gives the first corner of each of the
    // last glyphs.
    std::vector<ImVec2> corners;
    ui.frame([&] {
        ImDrawList *list = ImGui::GetWindowDrawList();
        draw();
        for (int v = list->VtxBuffer.Size - 4 * glyphs; v < list->VtxBuffer.Size; v += 4)
            corners.push_back(list->VtxBuffer[v].pos);
    });
    return corners;
}

TEST(ModOutsideTexts, AnOverlaidRowsTextSitsWhereImGuiPutsItsOwnLabel) {
    ImGuiWindowFixture ui;
    // Set before both frames, so the second row's position depends on the same spacing in both
    // runs.
    ImGui::GetStyle().ItemSpacing = ImVec2(16.0f, 8.0f); // the theme's spacing
    // Two rows each, so the second starts below a spaced first one.
    const std::vector<ImVec2> native = last_glyph_corners(ui, 3, [] {
        ImGui::Selectable("Row");
        ImGui::Selectable("Abc");
    });
    const std::vector<ImVec2> overlaid = last_glyph_corners(ui, 3, [] {
        ImGui::Selectable("Row");
        text_selectable("##row", "Abc", false);
    });
    // Same count first, so the corner-by-corner comparison below lines up glyph for glyph.
    ASSERT_EQ(native.size(), overlaid.size());
    for (size_t i = 0; i < native.size(); ++i) {
        EXPECT_FLOAT_EQ(native[i].x, overlaid[i].x) << "glyph " << i;
        EXPECT_FLOAT_EQ(native[i].y, overlaid[i].y) << "glyph " << i;
    }
}

TEST(ModInstall, TheCompletionInstallsOrAppliesTheFailureRule) {
    // Statics let the capture-free lambdas convert to the provider's plain function pointers.
    static bool s_accept;
    static std::string s_installed;
    RedavaLauncherCModProvider provider = {};
    provider.install = [](void *, const char *path) {
        s_installed = path;
        return s_accept ? 1 : 0;
    };
    provider.last_error = [](void *) -> const char * { return "Archive is damaged."; };
    auto model = std::make_unique<LauncherModel>();
    memset(model.get(), 0, sizeof(LauncherModel));
    model->mod_provider = &provider;
    snprintf(model->mod_status, sizeof model->mod_status, "before");
    // A null path stands for a cancelled pick: the install slot is not called and the status stays
    // as it was.
    mod_install_archive(model.get(), nullptr);
    EXPECT_STREQ(model->mod_status, "before") << "a cancelled pick changes nothing";
    EXPECT_EQ(s_installed, "");
    s_accept = true;
    mod_install_archive(model.get(), "/tmp/a.snesmod");
    EXPECT_EQ(s_installed, "/tmp/a.snesmod");
    EXPECT_STREQ(model->mod_status, "Package installed. Changes apply when you press PLAY.");
    s_accept = false;
    mod_install_archive(model.get(), "/tmp/b.snesmod");
    EXPECT_STREQ(model->mod_status, "Archive is damaged.");
    // With both slots gone the install cannot run, and the generic failure text is shown.
    provider.install = nullptr;
    provider.last_error = nullptr;
    mod_install_archive(model.get(), "/tmp/c.snesmod");
    EXPECT_STREQ(model->mod_status, "The mod operation failed.");
}

} // namespace
