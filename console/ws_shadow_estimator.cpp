// The world-tile shadow's vertical estimator. See ws_shadow_estimator.h.
#include "console/ws_shadow_estimator.h"

#include <algorithm>

// Returns -1, 0 or +1 without branching: for v = -3 it gives 0 - 1 = -1, and for v = 0 it gives 0.
static int sign(int v) {
    return (v > 0) - (v < 0);
}

bool WsShadowEntryBlank(uint16_t entry) {
    // Only these exact values count as blank; any other value, however close to them, counts as
    // content.
    return entry == 0x0000 || entry == 0x0200 || entry == 0x0DAE;
}

void WsShadowWindowMarkFilled(WsShadowWindow *window) {
    // Only the first rows x columns cells are written, and the scorers below read only inside the
    // same bounds.
    for (int r = 0; r < window->rows; r++)
        for (int c = 0; c < window->columns; c++)
            window->filled[r][c] = !WsShadowEntryBlank(window->entry[r][c]);
}

int WsShadowScoreLiveViewportDy(const WsShadowWindow *previous, const WsShadowWindow *current,
                                int d, int max_columns) {
    // The world columns both windows cover: previous at 10 with 20 columns (10..29) and current at
    // 12 with 20 columns (12..31) give first 12 and end 30, so 18 shared columns. The 64-bit sums
    // keep column + columns from overflowing.
    int64_t first = std::max<int64_t>(previous->column, current->column);
    int64_t end = std::min<int64_t>((int64_t)previous->column + previous->columns,
                                    (int64_t)current->column + current->columns);
    if (end - first < 4) return -1;
    // The cap keeps the leftmost shared columns: in the example above, max_columns 4 leaves
    // columns 12..15.
    if (max_columns > 0) end = std::min<int64_t>(end, first + max_columns);
    int compared = 0, score = 0;
    for (int k = 0; k < previous->rows; k++) {
        int j = k - d;
        // Rows shifted outside the current window are skipped, so a large |d| compares fewer cells
        // and more easily falls below the threshold.
        if (j < 0 || j >= current->rows) continue;
        for (int64_t x = first; x < end; x++) {
            // pc and cc index the same world column x in each window.
            int pc = (int)(x - previous->column), cc = (int)(x - current->column);
            bool p = previous->filled[k][pc], q = current->filled[j][cc];
            // Blank against blank neither counts nor scores, so empty areas do not inflate
            // agreement.
            if (!p && !q) continue;
            compared++;
            // A cell filled in only one window counts as compared but adds nothing, so a score is
            // at most 2 x compared.
            if (p && q) score += previous->entry[k][pc] == current->entry[j][cc] ? 2 : 1;
        }
    }
    // At least 16 compared cells are needed; sparser overlaps give -1 so they cannot win the shift
    // search.
    return compared > 15 ? score : -1;
}

// Filled cells per row; returns the window's total.
static int row_counts(const WsShadowWindow *w, int counts[kWsWindowMaxRows]) {
    int total = 0;
    for (int r = 0; r < w->rows; r++) {
        counts[r] = 0;
        // Adds the 0/1 flags that WsShadowWindowMarkFilled wrote, so it must run first.
        for (int c = 0; c < w->columns; c++) counts[r] += w->filled[r][c];
        total += counts[r];
    }
    return total;
}

int WsShadowWindowDeck(const WsShadowWindow *window) {
    int counts[kWsWindowMaxRows];
    row_counts(window, counts);
    // above holds the count of the last row over 4; starting at -1 lets the first such row win.
    int deck = -1, above = -1, lowest_filled = -1;
    for (int r = 0; r < window->rows; r++) {
        if (counts[r] > 0) lowest_filled = r;
        // Counts 0, 6, 3, 5, 7: row 1 becomes the deck (above 6), row 3 is skipped (5 < 6, above
        // 5), and row 4 wins (7 >= 5), so the deck is 4.
        if (counts[r] <= 4) continue;
        if (counts[r] >= above) deck = r; // the first such row has nothing above to beat
        above = counts[r];
    }
    // With no row over 4 this falls back to the lowest row with content; an empty window gives -1.
    return deck >= 0 ? deck : lowest_filled;
}

// Sum over rows of the smaller count, the current rows shifted up by d.
static int mass_correlation(const int *previous, int previous_rows, const int *current,
                            int current_rows, int d) {
    int sum = 0;
    for (int k = 0; k < previous_rows; k++) {
        int j = k - d;
        // Previous counts [3, 5] and current [5, 2] at d = 1: only k = 1 pairs with j = 0, adding
        // min(5, 5) = 5.
        if (j >= 0 && j < current_rows) sum += std::min(previous[k], current[j]);
    }
    return sum;
}

// Mean row weighted by the counts, rounded half up.
static int mean_row(const int *counts, int rows, int total) {
    int64_t weighted = 0;
    for (int r = 0; r < rows; r++) weighted += (int64_t)r * counts[r];
    // Rounds half up as (2w + t) / 2t: counts [1, 1] give w = 1 and t = 2, so (2 + 2) / 4 = 1 for
    // a mean of 0.5. total must be above 0; the only caller passes totals of 8 or more.
    return (int)((2 * weighted + total) / (2 * (int64_t)total));
}

static int reveal_signal(const int *previous, int previous_rows, const int *current,
                         int current_rows, int previous_total, int current_total) {
    // Two rows are needed at each edge.
    if (previous_rows < 2 || current_rows < 2) return 0;
    int top = current[0] + current[1], previous_top = previous[0] + previous[1];
    // New content in the top two rows means rows were revealed at the top: previous 0 and current
    // 3 gives 3 > max(2, 1), so -1.
    if (top > std::max(2, previous_top + 1)) return -1;
    int bottom = current[current_rows - 2] + current[current_rows - 1];
    int previous_bottom = previous[previous_rows - 2] + previous[previous_rows - 1];
    // The same test on the bottom two rows; the floor of 2 stops one or two stray cells from
    // triggering it.
    if (bottom > std::max(2, previous_bottom + 1)) return 1;
    // Content moving up lowers the mean row: a previous mean of 10 and a current mean of 9 give
    // sign(1) = +1.
    return sign(mean_row(previous, previous_rows, previous_total) -
                mean_row(current, current_rows, current_total));
}

// The check on the four leftmost shared columns: sign(d) when shift 0 has
// no score or scores lower than shift d.
static int four_column_check(const WsShadowWindow *previous, const WsShadowWindow *current, int d) {
    // Scores only the four leftmost shared columns, which still need more than 15 compared cells.
    int at_zero = WsShadowScoreLiveViewportDy(previous, current, 0, 4);
    int at_d = WsShadowScoreLiveViewportDy(previous, current, d, 4);
    // Also returns sign(d) when neither shift has a score; it returns 0 only when shift 0 scores
    // and d does not beat it.
    if (at_zero < 0 || (at_d >= 0 && at_zero < at_d)) return sign(d);
    return 0;
}

void WsShadowEstimateRows(const WsShadowWindow *previous, const WsShadowWindow *current, int d,
                          bool wrapped, bool usable, bool reject_east_echo, WsShadowEstimate *out) {
    *out = {};
    // Viewport score: ties go to the more negative shift.
    int at_zero = WsShadowScoreLiveViewportDy(previous, current, 0, 0);
    int best_shift = 0;
    out->best = -1;
    for (int s = -kWsMaxRowShift; s <= kWsMaxRowShift; s++) {
        int score = WsShadowScoreLiveViewportDy(previous, current, s, 0);
        if (score > out->best) {
            out->best = score;
            best_shift = s;
        }
    }
    // est is set only when the best shift beats shift 0 by at least 2: at_zero 20 and best 22 at s
    // = -1 give est = -1. A best shift of 0 leaves est at 0.
    if (out->best >= 0 && (at_zero < 0 || out->best >= at_zero + 2)) out->est = best_shift;
    // confirmed needs a margin strictly above 2, which is stricter than est's margin.
    bool confirmed = out->best >= 0 && best_shift != 0 && (at_zero < 0 || out->best - at_zero > 2);

    int pc[kWsWindowMaxRows], cc[kWsWindowMaxRows];
    int previous_total = row_counts(previous, pc), current_total = row_counts(current, cc);
    // Sparse windows leave mass and reveal at the 0 from the reset above.
    if (previous_total >= 8 && current_total >= 8) {
        int zero = mass_correlation(pc, previous->rows, cc, current->rows, 0);
        int best = -1, best_mass_shift = 0;
        for (int s = -kWsMaxRowShift; s <= kWsMaxRowShift; s++) {
            int sum = mass_correlation(pc, previous->rows, cc, current->rows, s);
            if (sum > best) {
                best = sum;
                best_mass_shift = s;
            }
        }
        // As with est, the mass shift must beat shift 0 by more than 2; only its sign is kept.
        if (best > zero + 2) out->mass = sign(best_mass_shift);
        out->reveal =
            reveal_signal(pc, previous->rows, cc, current->rows, previous_total, current_total);
    }
    // Both decks are always computed so the estimate can report them, even when the decision below
    // ignores them.
    out->deck_previous = WsShadowWindowDeck(previous);
    out->deck_current = WsShadowWindowDeck(current);

    // After a wrap with a usable previous window, only the four-column check can decide, and only
    // for a nonzero d without echo rejection.
    if (wrapped && usable) {
        if (d != 0 && !reject_east_echo) out->apply = four_column_check(previous, current, d);
    } else if (out->deck_previous >= 0 && out->deck_current >= 0 &&
               out->deck_previous != out->deck_current) {
        // Previous deck 20 and current deck 19 give +1: the content moved up by one row.
        out->apply = sign(out->deck_previous - out->deck_current);
    } else if (out->mass != 0) {
        // Signals are tried in a fixed priority: deck, then mass, then reveal, then est, then the
        // four-column check.
        out->apply = out->mass;
    } else if (out->reveal != 0 && confirmed && !reject_east_echo) {
        // reveal decides only when the viewport score also confirmed a nonzero shift.
        out->apply = out->reveal;
    } else if (out->est != 0 && !reject_east_echo) {
        out->apply = sign(out->est);
    } else if (d != 0 && !reject_east_echo) {
        // The last resort when the world Y moved but no other signal spoke.
        out->apply = four_column_check(previous, current, d);
    }
}
