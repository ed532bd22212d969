// Key presses from the X server itself (XTest), as a player's keyboard sends
// them, into a program that runs under xvfb-run: nothing is pushed into the
// program's own event queue. The program starts through a shell that first
// writes the display's name and its authority file where the test reads
// them (xvfb_run_announced_argv); XKeyboard then connects to that display.
#pragma once

#include <string>
#include <vector>

// xvfb_run_argv (see xvfb_child.h) for `program` started through /bin/sh,
// which writes "<DISPLAY>\n<XAUTHORITY>\n" to `announce` first; the caller
// appends the program's arguments.
std::vector<std::string> xvfb_run_announced_argv(const std::string &program,
                                                 const std::string &announce,
                                                 const std::string &screen = "1280x1024");

class XKeyboard {
  public:
    XKeyboard() = default;
    ~XKeyboard();
    XKeyboard(const XKeyboard &) = delete;
    XKeyboard &operator=(const XKeyboard &) = delete;

    // Connects to the display `announce` names, waiting for the file up to
    // `seconds`; false when it never came or the display has no XTest.
    bool open(const std::string &announce, int seconds = 60);
    // Presses the key of X keysym name `key` ("Down", "Return",
    // "KP_Enter"), holds it a quarter of a second, releases it and waits
    // as long again.
    bool tap(const char *key);

  private:
    void *display_ = nullptr;
    bool lost_ = false; // the server went away with the program
};
