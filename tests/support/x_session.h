// A program on a virtual X server of the test's own, driven as a player
// drives it: key presses and pointer moves come from the X server itself
// (its XTest extension), not from events pushed into the program, and the
// screen is read back from the server.
//
// The program runs under xvfb-run on a display number this session picks;
// the test connects to the same display while the program runs (start the
// program with run_child on a thread of its own, then `connect`).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct _XDisplay;

struct XBox {
    int x = 0, y = 0, width = 0, height = 0;
    unsigned long window = 0; // the X window it is the box of, 0 for a box of the screen
};

class XSession {
  public:
    // A free display number; `screen` is the screen's size ("1280x1024").
    explicit XSession(const std::string &screen = "1280x1024");
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // The command line that runs `program` on this session's server; the
    // caller appends the program's arguments.
    std::vector<std::string> argv(const std::string &program) const;
    // Connects to the server, waiting up to `seconds` for it to start.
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
    std::string screen_;
    int number_ = 0;
    _XDisplay *display_ = nullptr;
};
