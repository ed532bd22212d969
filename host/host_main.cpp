// Fatal-error exit shared by the runtime and the host. (The message box
// arrives with the desktop window.)
#include "host/host_main.h"

#include "host/host_report.h"

#include <stdio.h>
#include <stdlib.h>

void Die(const char *message) {
    host_report_fatal(message);
    fprintf(stderr, "Error: %s\n", message ? message : "(null)");
    fflush(stderr);
    exit(1);
}
