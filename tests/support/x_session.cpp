// Programs driven through a virtual X server: see x_session.h.
#include "support/x_session.h"

#include "support/host_files.h"
#include "support/x_keyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdlib.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

// The server ends with the program under test (xvfb-run takes it down), maybe
// while the test still talks to it: the connection is then lost without
// ending the test, which reports what it missed.
int quiet_io_error(Display *) {
    // Returning instead of exiting lets Xlib go on to the display's exit handler, lost_connection.
    return 0;
}
// Sets the caller's flag given to XSetIOErrorExitHandler; the owner's methods check it before
// sending any request.
void lost_connection(Display *, void *lost) {
    *static_cast<bool *>(lost) = true;
}
// A window listed a moment ago may be gone when it is asked about (the
// program replaced it): such requests just fail.
int request_failed(Display *, XErrorEvent *) {
    // The error is dropped; callers look at the failed call's return value instead, such as
    // XGetWindowAttributes giving zero.
    return 0;
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

_XDisplay *x_open_announced(const std::string &announce, double seconds, bool *lost) {
    // Polls every 50 ms, so seconds * 20 tries: 30 seconds allow up to 600 checks.
    for (int i = 0; i < seconds * 20 && !file_exists(announce); i++) pause_ms(50);
    const std::string text = file_exists(announce) ? read_text_file(announce) : "";
    const size_t end = text.find('\n');
    // Without a newline there is no complete display line, so there is no connection.
    if (end == std::string::npos) return nullptr;
    const std::string name = text.substr(0, end);
    // The second line; with no second newline, find gives npos and substr takes the rest of the
    // text.
    const std::string authority = text.substr(end + 1, text.find('\n', end + 1) - end - 1);
    // The authority file of xvfb-run's server, for this connection only.
    const char *old = getenv("XAUTHORITY");
    const std::string kept = old ? old : "";
    // XOpenDisplay reads XAUTHORITY while connecting, so it is set only around that call and then
    // restored or unset, leaving the test process's environment as it was.
    setenv("XAUTHORITY", authority.c_str(), 1);
    Display *display = XOpenDisplay(name.c_str());
    if (old)
        setenv("XAUTHORITY", kept.c_str(), 1);
    else
        unsetenv("XAUTHORITY");
    if (!display) return nullptr;
    // These two handlers are process-wide; the exit handler is per display and gets this caller's
    // lost flag.
    XSetIOErrorHandler(quiet_io_error);
    XSetErrorHandler(request_failed);
    XSetIOErrorExitHandler(display, lost_connection, lost);
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTest no key or pointer event can be faked, so such a display is closed and counts
    // as no connection.
    if (XTestQueryExtension(display, &event, &error, &major, &minor)) return display;
    XCloseDisplay(display);
    return nullptr;
}

XSession::XSession(const std::string &announce, const std::string &screen)
    : announce_(announce), screen_(screen) {}

XSession::~XSession() {
    if (display_ && !lost_) XCloseDisplay(display_);
}

std::vector<std::string> XSession::argv(const std::string &program) const {
    return xvfb_run_announced_argv(program, announce_, screen_);
}

bool XSession::connect(double seconds) {
    // Once connected, later calls keep the same display instead of opening another.
    if (!display_) display_ = x_open_announced(announce_, seconds, &lost_);
    return display_ != nullptr;
}

bool XSession::window(XBox *box) {
    if (!display_ || lost_) return false;
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    // Only the root's direct children are examined, that is, the top-level windows.
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count; i++) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        // Keeps the largest viewable window by area, the earlier one on a tie; box is only
        // compared after a first match, so its starting contents never matter.
        if (found && attributes.width * attributes.height <= box->width * box->height) continue;
        *box = {attributes.x, attributes.y, attributes.width, attributes.height, children[i]};
        found = true;
    }
    if (children) XFree(children);
    return found;
}

bool XSession::wait_for_window(XBox *box, double seconds, int min_width) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A do-while, so at least one look is taken even when seconds is zero.
    do {
        if (window(box) && box->width >= min_width) return true;
        pause_ms(50);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void XSession::focus(const XBox &box) {
    if (!display_ || lost_) return;
    // The pointer goes to the box's centre: box (100,50,640,480) gives (420,290). A screen box
    // (window 0) gets only the pointer move.
    XTestFakeMotionEvent(display_, 0, box.x + box.width / 2, box.y + box.height / 2, CurrentTime);
    if (box.window) XSetInputFocus(display_, box.window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

bool XSession::take_focus() {
    if (!display_ || lost_) return false;
    Window root = DefaultRootWindow(display_);
    if (!other_) {
        other_ = XCreateSimpleWindow(display_, root, 0, 0, 8, 8, 0, 0, 0);
        XSelectInput(display_, other_, StructureNotifyMask | FocusChangeMask);
        XMapWindow(display_, other_);
        XEvent event;
        // Waits for MapNotify, because the focus cannot be set on a window that is not yet
        // viewable.
        do XWindowEvent(display_, other_, StructureNotifyMask, &event);
        while (event.type != MapNotify);
    }
    XSetInputFocus(display_, other_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    // Up to 200 polls 10 ms apart, about two seconds, for the server to report the new focus.
    for (int wait = 0; wait < 200; wait++) {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        if (focused == other_) return true;
        pause_ms(10);
    }
    return false;
}

// Each step of a click is given the time of a few frames: a program that
// reads the pointer's position once a frame (as Dear ImGui's SDL backend
// does) sees it where the button went down and came up.
void XSession::click(int x, int y) {
    if (!display_ || lost_) return;
    // Each step is flushed with XSync and followed by 150 ms, so a whole click takes about 450 ms.
    XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
    XSync(display_, False);
    pause_ms(150);
    XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
    XSync(display_, False);
    pause_ms(150);
    XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
    XSync(display_, False);
    pause_ms(150);
}

void XSession::close_windows() {
    if (!display_ || lost_) return;
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return;
    Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    Atom close = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    for (unsigned i = 0; i < count; i++) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        // The client message a window manager sends: type WM_PROTOCOLS, format 32, data.l[0] the
        // WM_DELETE_WINDOW atom, data.l[1] a timestamp.
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)close;
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the event goes to the client that owns the window.
        XSendEvent(display_, children[i], False, NoEventMask, &event);
    }
    if (children) XFree(children);
    // Flushes the requests; it does not wait for any window to close.
    XSync(display_, False);
}

void XSession::key(const char *name, bool down) {
    if (!display_ || lost_) return;
    KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
    // An unknown name gives no keycode, and the call then does nothing.
    if (!code) return;
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XSync(display_, False);
}

void XSession::tap(const char *name) {
    key(name, true);
    // The key is held 60 ms; each half already waits for the server through key's XSync.
    pause_ms(60);
    key(name, false);
}

std::vector<uint32_t> XSession::grab(const XBox &box) {
    std::vector<uint32_t> pixels;
    if (!display_ || lost_) return pixels;
    Window root = DefaultRootWindow(display_);
    XWindowAttributes screen;
    XGetWindowAttributes(display_, root, &screen);
    int x0 = box.x < 0 ? 0 : box.x, y0 = box.y < 0 ? 0 : box.y;
    // Clipped to the screen: box (-10,0,100,50) on a 1280x1024 screen gives x 0-90 and y 0-50, a
    // 90x50 grab.
    int x1 = box.x + box.width > screen.width ? screen.width : box.x + box.width;
    int y1 = box.y + box.height > screen.height ? screen.height : box.y + box.height;
    if (x1 <= x0 || y1 <= y0) return pixels;
    // Reads the root window, so whatever covers the box on screen is captured, not only the
    // program's window.
    XImage *image = XGetImage(display_, root, x0, y0, (unsigned)(x1 - x0), (unsigned)(y1 - y0),
                              AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve((size_t)(x1 - x0) * (y1 - y0));
    // Row-major from the clipped top-left corner; the mask keeps the 24 colour bits and drops
    // anything above them.
    for (int y = 0; y < y1 - y0; y++)
        for (int x = 0; x < x1 - x0; x++)
            pixels.push_back((uint32_t)XGetPixel(image, x, y) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

size_t XSession::colours(const std::vector<uint32_t> &pixels) {
    // An empty grab gives 0.
    return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}
