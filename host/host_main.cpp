// Fatal-error exit shared by the runtime and the host. Inside the desktop
// program (once it has a window title) the message is also shown in an error
// box titled with the window title; tools and tests get the line only.
#include "host/host_main.h"

#include "host/desktop_host.h"
#include "host/host_report.h"
#include "host/sdl_platform.h"

#include <stdio.h>
#include <stdlib.h>

void Die(const char *message) {
    host_report_fatal(message);
    const char *text = message ? message : "(null)";
    const char *title = quarnel_desktop_window_title();
    if (title && *title) {
        fflush(stdout);
        fflush(stderr);
        host_sdl_error_box(title, text);
    }
    fprintf(stderr, "Error: %s\n", text);
    fflush(stderr);
    exit(1);
}
