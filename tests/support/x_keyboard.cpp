// Key presses through XTest into a program under xvfb-run: see x_keyboard.h.
#include "support/x_keyboard.h"

#include "support/x_session.h"
#include "support/xvfb_child.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdlib.h>
#include <unistd.h>

std::vector<std::string> xvfb_run_announced_argv(const std::string &program,
                                                 const std::string &announce,
                                                 const std::string &screen) {
    std::vector<std::string> argv = xvfb_run_argv("/bin/sh", screen);
    argv.insert(argv.end(), {"-c",
                             "printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" > \"$0.tmp\" && "
                             "mv \"$0.tmp\" \"$0\" && exec \"$@\"",
                             announce, program});
    return argv;
}

XKeyboard::~XKeyboard() {
    if (display_ && !lost_) XCloseDisplay(static_cast<Display *>(display_));
}

bool XKeyboard::open(const std::string &announce, int seconds) {
    display_ = x_open_announced(announce, seconds, &lost_);
    return display_ != nullptr;
}

bool XKeyboard::tap(const char *key) {
    Display *display = static_cast<Display *>(display_);
    const KeySym sym = XStringToKeysym(key);
    if (lost_) return false;
    const KeyCode code = display && sym != NoSymbol ? XKeysymToKeycode(display, sym) : 0;
    if (!code) return false;
    XTestFakeKeyEvent(display, code, True, 0);
    XSync(display, False);
    // Held as a finger holds it: a program whose frames are slow (a busy
    // machine) still sees the key down in one of them.
    usleep(250 * 1000);
    if (!lost_) {
        XTestFakeKeyEvent(display, code, False, 0);
        XSync(display, False);
    }
    usleep(250 * 1000);
    return true;
}
