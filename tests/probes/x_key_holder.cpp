// A player's hand on the keyboard for the tests that need key events from
// the X server itself: started beside a program on the same Xvfb screen, it
// waits for the program's window, gives it the input focus and holds one
// key down through the X test extension (XTest) until the screen goes away
// or a minute passes.
//
//   corvath_x_key_holder KEY WINDOWS_GONE
//
// KEY is an X key name ("Right"). The key goes down in the first shown
// top-level window once WINDOWS_GONE windows that were shown have gone
// (unmapped or destroyed): 0 for a game started without its launcher, 1
// for the game after PLAY (the launcher's window went), 2 for the game
// after RESUME (the game's window was hidden while the launcher's showed,
// and the launcher's went), so that the game cannot read the key before.
// Exit code 0 when the key went down, 1 when no window came within a
// minute, 2 for bad arguments or no display with XTest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

// The shown top-level windows.
std::vector<Window> shown_windows(Display *display) {
    std::vector<Window> shown;
    Window root_return = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return shown;
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width >= 64)
            shown.push_back(children[i]);
    }
    if (children) XFree(children);
    return shown;
}

bool holds(const std::vector<Window> &windows, Window window) {
    for (Window each : windows)
        if (each == window) return true;
    return false;
}

void pause_ms(long ms) {
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

// A window that went between two requests is no fault.
int ignore_error(Display *, XErrorEvent *) {
    return 0;
}

// The X server went away (the program ended and xvfb-run closed it).
int server_gone(Display *) {
    _exit(0);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s KEY WINDOWS_GONE\n", argv[0]);
        return 2;
    }
    const KeySym key = XStringToKeysym(argv[1]);
    const int windows_gone = atoi(argv[2]);
    Display *display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (key == NoSymbol || !display ||
        !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "[x_key_holder] no key %s or no display with XTest\n", argv[1]);
        return 2;
    }
    XSetErrorHandler(ignore_error);
    XSetIOErrorHandler(server_gone);
    const KeyCode code = XKeysymToKeycode(display, key);
    std::vector<Window> seen;
    int gone = 0;
    for (int tries = 0; tries < 3000; tries++, pause_ms(20)) {
        const std::vector<Window> shown = shown_windows(display);
        for (size_t i = 0; i < seen.size();) {
            if (holds(shown, seen[i])) {
                i++;
                continue;
            }
            seen.erase(seen.begin() + static_cast<long>(i));
            gone++;
        }
        for (Window window : shown)
            if (!holds(seen, window)) seen.push_back(window);
        if (gone < windows_gone || shown.empty()) continue;
        // Focus, pointer and key as a player's: the window takes the focus,
        // the pointer rests inside it, the key goes down.
        const Window target = shown.front();
        pause_ms(300);
        XSetInputFocus(display, target, RevertToParent, CurrentTime);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, target, &attributes);
        XWarpPointer(display, None, target, 0, 0, 0, 0, attributes.width / 2,
                     attributes.height / 2);
        XSync(display, False);
        pause_ms(100);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        fprintf(stderr, "[x_key_holder] %s held after %d window(s) went\n", argv[1], gone);
        pause_ms(60000);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XCloseDisplay(display);
        return 0;
    }
    fprintf(stderr, "[x_key_holder] no window came\n");
    XCloseDisplay(display);
    return 1;
}
