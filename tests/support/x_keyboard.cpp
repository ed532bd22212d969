// Key presses through XTest into a program under xvfb-run: see x_keyboard.h.
#include "support/x_keyboard.h"

#include "support/host_files.h"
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

namespace {

// The server ends with the program under test, maybe while a key is still
// being released: the connection is then lost without ending the test.
int quiet_io_error(Display *) {
    return 0;
}
void lost_connection(Display *, void *lost) {
    *static_cast<bool *>(lost) = true;
}

} // namespace

XKeyboard::~XKeyboard() {
    if (display_ && !lost_) XCloseDisplay(static_cast<Display *>(display_));
}

bool XKeyboard::open(const std::string &announce, int seconds) {
    for (int i = 0; i < seconds * 20 && !file_exists(announce); i++) usleep(50 * 1000);
    const std::string text = file_exists(announce) ? read_text_file(announce) : "";
    const size_t end = text.find('\n');
    if (end == std::string::npos) return false;
    const std::string name = text.substr(0, end);
    const std::string authority = text.substr(end + 1, text.find('\n', end + 1) - end - 1);
    // The authority file of xvfb-run's server, for this connection only.
    const char *old = getenv("XAUTHORITY");
    const std::string kept = old ? old : "";
    setenv("XAUTHORITY", authority.c_str(), 1);
    display_ = XOpenDisplay(name.c_str());
    if (old)
        setenv("XAUTHORITY", kept.c_str(), 1);
    else
        unsetenv("XAUTHORITY");
    if (!display_) return false;
    XSetIOErrorHandler(quiet_io_error);
    XSetIOErrorExitHandler(static_cast<Display *>(display_), lost_connection, &lost_);
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(static_cast<Display *>(display_), &event, &error, &major, &minor);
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
