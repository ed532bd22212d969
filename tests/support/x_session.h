// A program on a virtual X server, driven as a player drives it: key
// presses and pointer moves come from the X server itself (its XTest
// extension), not from events pushed into the program, and the screen is
// read back from the server.
//
// The program runs under xvfb-run through xvfb_run_announced_argv
// (x_keyboard.h), which names the display in an announce file; the test
// connects to that display while the program runs (start the program with
// run_child on a thread of its own, then `connect`).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct _XDisplay;

struct XBox {
    int x = 0, y = 0, width = 0, height = 0;
    unsigned long window = 0; // the X window it is the box of, 0 for a box of the screen
};

// Connects to the display a program started through xvfb_run_announced_argv
// names in `announce`, waiting up to `seconds` for the file, with xvfb-run's
// authority file; null when it never came or the display has no XTest. When
// the server goes away (the program ended) *lost is set instead of the test
// being ended; a request about a window gone meanwhile just fails.
_XDisplay *x_open_announced(const std::string &announce, double seconds, bool *lost);

class XSession {
  public:
    // The display will be named in the file `announce`; `screen` is the
    // screen's size ("1280x1024").
    explicit XSession(const std::string &announce, const std::string &screen = "1280x1024");
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // The command line that runs `program` on this session's server; the
    // caller appends the program's arguments.
    std::vector<std::string> argv(const std::string &program) const;
    // Connects to the program's server, waiting up to `seconds` for it.
    bool connect(double seconds = 30);

    // The program's window (the largest mapped top-level window): waits up
    // to `seconds` for one at least `min_width` wide; false when none came.
    bool wait_for_window(XBox *box, double seconds, int min_width = 64);
    // The box of the largest mapped top-level window now; false when none.
    bool window(XBox *box);
    // Moves the pointer into the middle of the window and gives the window
    // the keyboard focus, as a window manager does for the window a player
    // clicks (without one, the focus follows the pointer, and SDL takes no
    // window for focused then).
    void focus(const XBox &box);
    // Another program's window takes the keyboard focus, as a player's
    // switch to another window does: a small window of the test's own,
    // mapped at the screen's top-left corner (the first call maps it), is
    // given the focus; returns once the server has moved it there. `focus`
    // gives it back.
    bool take_focus();

    // A left click at a point of the screen; the pointer stays there.
    void click(int x, int y);

    // Asks every mapped top-level window to close, as a window manager's
    // close button does (WM_DELETE_WINDOW).
    void close_windows();

    // A key by its X key name ("Tab", "Control_L", "p", "F1") pressed or
    // released; `tap` does both. Each call waits until the server has
    // handled it.
    void key(const char *name, bool down);
    void tap(const char *name);

    // The screen's pixels (0x00RRGGBB) in a box, clipped to the screen;
    // empty when the box lies outside it.
    std::vector<uint32_t> grab(const XBox &box);
    // The number of distinct colours in a grab.
    static size_t colours(const std::vector<uint32_t> &pixels);

  private:
    std::string announce_, screen_;
    _XDisplay *display_ = nullptr;
    bool lost_ = false;       // the server went away with the program
    unsigned long other_ = 0; // the window of take_focus
};
