// The vertical estimator on hand-made window pairs: the viewport score's
// counting rules, the deck of a window, and one decision per signal (deck,
// mass, reveal, viewport score, the fine-scroll wrap with D = 1 and D = 0),
// each with the order in which the signals are asked.
#include "console/ws_shadow_estimator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string.h>

namespace {

// A window whose cell (row, column) holds cell(row, column); 0 is blank.
WsShadowWindow make_window(int columns, int rows, std::function<uint16_t(int, int)> cell,
                           int32_t column = 100, int32_t row = 0) {
    WsShadowWindow w;
    memset(&w, 0, sizeof(w));
    w.columns = columns;
    w.rows = rows;
    w.column = column;
    w.row = row;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++) w.entry[r][c] = cell(r, c);
    WsShadowWindowMarkFilled(&w);
    return w;
}

// Distinct non-blank content for a row of the world: row k of the content
// (any integer) and column c.
uint16_t content(int k, int c) {
    return (uint16_t)(0x1000 + (k & 0xFF) * 64 + c);
}

TEST(WsShadowEstimatorTest, BlankEntriesAreTheThreeListed) {
    for (uint16_t blank : {0x0000, 0x0200, 0x0DAE}) EXPECT_TRUE(WsShadowEntryBlank(blank));
    for (uint16_t other : {0x0001, 0x0201, 0x0DAF, 0x2000, 0x8000})
        EXPECT_FALSE(WsShadowEntryBlank(other));
}

TEST(WsShadowEstimatorTest, ViewportScoreCountsFilledCellsOnSharedColumns) {
    // Previous: rows 0-3 filled in 4 columns. Current: rows 0-1 the same,
    // row 2 different, row 3 blank.
    auto previous = make_window(4, 4, [](int r, int c) { return content(r, c); });
    auto current = make_window(4, 4, [](int r, int c) -> uint16_t {
        if (r < 2) return content(r, c);
        return r == 2 ? content(9, c) : 0;
    });
    // 16 compared cells: 8 equal pairs (2 each), 4 unequal (1), 4 facing a blank.
    EXPECT_EQ(WsShadowScoreLiveViewportDy(&previous, &current, 0, 0), 8 * 2 + 4);
    // Shift 1 compares previous rows 1-3 with current rows 0-2: 12 cells.
    EXPECT_EQ(WsShadowScoreLiveViewportDy(&previous, &current, 1, 0), -1) << "15 or fewer compared";
    // Cells are matched by world column: a window starting two columns
    // further west that holds the same world.
    auto aligned = make_window(
        32, 29, [](int r, int c) -> uint16_t { return c >= 2 ? content(r, c - 2) : 0; }, 98);
    EXPECT_EQ(WsShadowScoreLiveViewportDy(&previous, &aligned, 0, 0), 16 * 2);
    // Three shared columns are too few, whatever they hold.
    auto moved = make_window(
        4, 4, [](int r, int c) { return content(r, c); }, 101);
    EXPECT_EQ(WsShadowScoreLiveViewportDy(&previous, &moved, 0, 0), -1);
    // Only the first two shared columns when asked: 8 cells, no score.
    EXPECT_EQ(WsShadowScoreLiveViewportDy(&previous, &current, 0, 2), -1);
}

TEST(WsShadowEstimatorTest, DeckIsTheLowestRisingRowOverFourCells) {
    struct Case {
        const char *name;
        int counts[10];
        int deck;
    } cases[] = {
        {"one row over four", {0, 0, 6, 0, 0, 0, 0, 0, 0, 0}, 2},
        {"a lower row at least as full", {0, 6, 0, 0, 7, 0, 6, 0, 0, 0}, 4},
        {"a lower row with fewer cells is no deck", {0, 0, 8, 0, 5, 0, 0, 0, 0, 0}, 2},
        {"equal counts: the lowest", {0, 5, 0, 5, 0, 5, 0, 0, 0, 0}, 5},
        {"no row over four: the lowest filled", {0, 3, 0, 0, 0, 0, 1, 0, 0, 0}, 6},
        {"nothing filled", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1},
    };
    for (const Case &k : cases) {
        auto w = make_window(
            10, 10, [&](int r, int c) -> uint16_t { return c < k.counts[r] ? content(r, c) : 0; });
        EXPECT_EQ(WsShadowWindowDeck(&w), k.deck) << k.name;
    }
}

// Cells of a 32 x 29 window whose content is the world shifted by `up` rows
// (row r shows content row r + up), with rows outside [first, last] blank.
std::function<uint16_t(int, int)> world_rows(int up, int first = 0, int last = 28,
                                             int per_row = 4) {
    return [=](int r, int c) -> uint16_t {
        if (r < first || r > last || c >= per_row) return 0;
        return content(r + up, c);
    };
}

TEST(WsShadowEstimatorTest, EachSignalDecidesInItsTurn) {
    struct Case {
        const char *name;
        std::function<uint16_t(int, int)> previous, current;
        int d;
        bool wrapped, usable, reject;
        int est, mass, reveal, deck_previous, deck_current, apply;
    } cases[] = {
        // A floor of 8 cells rises from row 20 to row 19.
        {"deck", [](int r, int c) -> uint16_t { return r == 20 && c < 8 ? content(r, c) : 0; },
         [](int r, int c) -> uint16_t { return r == 19 && c < 8 ? content(r + 1, c) : 0; }, 0,
         false, true, false, 0, 1, 1, 20, 19, 1},
        {"deck decides with reject east echo too",
         [](int r, int c) -> uint16_t { return r == 20 && c < 8 ? content(r, c) : 0; },
         [](int r, int c) -> uint16_t { return r == 19 && c < 8 ? content(r + 1, c) : 0; }, 0,
         false, true, true, 0, 1, 1, 20, 19, 1},
        // Rows of 4 (no deck but the lowest filled row, the same in both)
        // move up by one over a fixed cell in row 28; mass decides before
        // the reveal (a filled row appears at the top) is asked.
        {"mass",
         [](int r, int c) -> uint16_t {
             if (r == 28) return c == 0 ? content(28, 9) : 0;
             return r >= 2 && r <= 9 && c < 4 ? content(r, c) : 0;
         },
         [](int r, int c) -> uint16_t {
             if (r == 28) return c == 0 ? content(28, 9) : 0;
             return r >= 1 && r <= 8 && c < 4 ? content(r + 40, c) : 0;
         },
         0, false, true, false, 1, 1, -1, 28, 28, 1},
        // The content moves down a row and two new rows appear at the top;
        // every row holds 4 cells, so the row masses do not move.
        {"reveal", world_rows(0, 2), world_rows(-1), 0, false, true, false, -1, 0, -1, 28, 28, -1},
        {"reveal is not used with reject east echo", world_rows(0, 2), world_rows(-1), 0, false,
         true, true, -1, 0, -1, 28, 28, 0},
        // The whole window moves up a row: the masses stay, only the
        // viewport score sees it.
        {"viewport score", world_rows(0), world_rows(1), 0, false, true, false, 1, 0, 0, 28, 28, 1},
        {"viewport score is not used with reject east echo", world_rows(0), world_rows(1), 0, false,
         true, true, 1, 0, 0, 28, 28, 0},
        // A fine-scroll wrap with D = 1: the four leftmost columns score
        // higher at shift 1 than at shift 0.
        {"wrap with D = 1", world_rows(0), world_rows(1), 1, true, true, false, 1, 0, 0, 28, 28, 1},
        // A wrap with D = 0 decides nothing, whatever the other signals say.
        {"wrap with D = 0", world_rows(0), world_rows(1), 0, true, true, false, 1, 0, 0, 28, 28, 0},
        // A wrap against an unusable window falls through to the signals.
        {"wrap, previous window unusable", world_rows(0), world_rows(1), 0, true, false, false, 1,
         0, 0, 28, 28, 1},
        // Nothing moved; D = 1 alone: the four-column check finds shift 0 better.
        {"D alone, content still", world_rows(0), world_rows(0), 1, false, true, false, 0, 0, 0, 28,
         28, 0},
        {"nothing moved", world_rows(0), world_rows(0), 0, false, true, false, 0, 0, 0, 28, 28, 0},
    };
    for (const Case &k : cases) {
        auto previous = make_window(32, 29, k.previous);
        auto current = make_window(32, 29, k.current);
        WsShadowEstimate e;
        WsShadowEstimateRows(&previous, &current, k.d, k.wrapped, k.usable, k.reject, &e);
        SCOPED_TRACE(k.name);
        EXPECT_EQ(e.est, k.est);
        EXPECT_EQ(e.mass, k.mass);
        EXPECT_EQ(e.reveal, k.reveal);
        EXPECT_EQ(e.deck_previous, k.deck_previous);
        EXPECT_EQ(e.deck_current, k.deck_current);
        EXPECT_EQ(e.apply, k.apply);
    }
}

TEST(WsShadowEstimatorTest, WrapWithDTakesShiftDWhenShiftZeroHasNoScore) {
    // The four leftmost shared columns hold 3 filled cells: no score at any
    // shift, so a wrap with D = -1 moves the rows down.
    auto sparse = [](int r, int c) -> uint16_t { return r < 3 && c == 0 ? content(r, c) : 0; };
    auto previous = make_window(32, 29, sparse), current = make_window(32, 29, sparse);
    WsShadowEstimate e;
    WsShadowEstimateRows(&previous, &current, -1, true, true, false, &e);
    EXPECT_EQ(e.apply, -1);
    EXPECT_EQ(e.best, -1);
}

} // namespace
