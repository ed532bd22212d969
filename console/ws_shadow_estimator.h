// The world-tile shadow's vertical estimator: in retain mode the shadow keeps
// the tiles west of the view in rows that are screen tile rows, so when the
// screen's content moves up or down by a tile row those kept columns must
// move with it. The estimator compares the window of tilemap entries
// captured in the previous frame with the current one and answers -1, 0 or
// +1 (+1: the content moved up by one tile row since the previous window).
//
// Pure functions of two windows; nothing is kept between calls and nothing
// allocates. Rows are screen tile rows (row 0 at the top), columns are world
// tile columns starting at the window's `column`.
#pragma once

#include <stdint.h>

enum {
    kWsWindowMaxColumns = 32,
    kWsWindowMaxRows = 29,
    // Shifts the estimator tries, -kWsMaxRowShift..kWsMaxRowShift.
    kWsMaxRowShift = 8,
};

// One captured window of tilemap entries.
struct WsShadowWindow {
    int columns, rows;
    int32_t column, row; // world tile position of cell (0, 0)
    uint16_t entry[kWsWindowMaxRows][kWsWindowMaxColumns];
    uint8_t filled[kWsWindowMaxRows][kWsWindowMaxColumns]; // not a blank entry
};

// What the estimator saw, for the decision and the diagnostic line.
struct WsShadowEstimate {
    int est;    // viewport score's shift, 0 when it does not clearly win
    int mass;   // sign of the best row-mass correlation shift, or 0
    int reveal; // -1 rows revealed at the top, +1 at the bottom, else mean-row drift
    int deck_previous, deck_current; // -1: the window has no deck
    int best;                        // score of the best viewport shift, -1 when no shift has one
    int apply;                       // the decision: -1, 0 or +1
};

// Blank entries do not count as content: 0x0000, 0x0200 and 0x0DAE.
bool WsShadowEntryBlank(uint16_t entry);

// Fills `filled` from the entries of rows x columns cells.
void WsShadowWindowMarkFilled(WsShadowWindow *window);

// The viewport score of shift d: the previous window's row k against the
// current window's row k - d over the world columns both cover (only the
// first `max_columns` of them when that is above 0). A cell pair counts as
// compared when either cell is filled; two filled cells score 2 when equal
// and 1 otherwise. -1 (no score) with fewer than 4 shared columns or 15 or
// fewer compared cells.
int WsShadowScoreLiveViewportDy(const WsShadowWindow *previous, const WsShadowWindow *current,
                                int d, int max_columns);

// The lowest row whose filled count exceeds 4 and is at least that of the
// row above it with such a count; else the lowest row with any filled cell;
// else -1.
int WsShadowWindowDeck(const WsShadowWindow *window);

// Decides how far the kept rows move. `d` is the current world Y tile minus
// the previous window's (the caller passes 0 when the previous window is
// stale or more than 8 rows away, and then `usable` false); `wrapped` says
// whether the fine vertical scroll wrapped across a tile since the previous
// frame. With reject east echo on, only the deck and mass signals decide.
void WsShadowEstimateRows(const WsShadowWindow *previous, const WsShadowWindow *current, int d,
                          bool wrapped, bool usable, bool reject_east_echo, WsShadowEstimate *out);
