// The launcher's netplay port helpers: see launcher_net.h.
#include "launcher/launcher_net.h"

#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Process-wide flag: every probe calls diz_net_startup, so the first probe sets it and later calls
// leave it set.
int g_net_started = 0;

constexpr unsigned kMaxPort = 65535;
constexpr int kDefaultSearchCount = 32;
constexpr unsigned kGuestFirstPort = 7778;
constexpr unsigned kGuestLastPort = 7809;
constexpr size_t kGuestBindMinSize = 16;
constexpr size_t kEndpointHostMax = 63;

bool port_in_range(unsigned port) {
    return port >= 1 && port <= kMaxPort;
}

// Binds an IPv4 UDP socket to 0.0.0.0 and `port` and closes it again: true
// when the bind succeeded.
bool probe_udp_port(unsigned port) {
    diz_net_startup();
    // SOCK_CLOEXEC keeps the probe descriptor from passing to a program started by exec.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons((uint16_t)port);
    bool bound = bind(fd, (const sockaddr *)&addr, sizeof addr) == 0;
    close(fd);
    return bound;
}

} // namespace

int diz_net_startup(void) {
    if (g_net_started) return 1;
    g_net_started = 1;
    return 0;
}

int launcher_udp_port_available(unsigned port) {
    if (!port_in_range(port)) return 0;
    return probe_udp_port(port) ? 1 : 0;
}

int launcher_udp_find_free_port(unsigned start, int count) {
    // The loop also stops after 65535. Example: start 65530 with count 32 probes only
    // 65530..65535, six ports, and gives -1 if none binds.
    unsigned port = port_in_range(start) ? start : (unsigned)kLauncherNetDefaultPort;
    int left = count > 0 ? count : kDefaultSearchCount;
    for (; left > 0 && port <= kMaxPort; --left, ++port)
        if (probe_udp_port(port)) return (int)port;
    return -1;
}

int launcher_udp_prepare_guest_bind(char *out, size_t size) {
    for (unsigned port = kGuestFirstPort; port <= kGuestLastPort; ++port) {
        if (!probe_udp_port(port)) continue;
        // The buffer is checked only after a port binds, so a null or short `out` still costs
        // probes before the -1.
        if (!out || size < kGuestBindMinSize) return -1;
        int n = snprintf(out, size, "0.0.0.0:%u", port);
        return n >= 0 && (size_t)n < size ? 0 : -1;
    }
    return -1;
}

int launcher_endpoint_port(const char *endpoint) {
    if (!endpoint || !endpoint[0]) return kLauncherNetDefaultPort;
    const char *colon = strrchr(endpoint, ':');
    if (!colon || !colon[1]) return kLauncherNetDefaultPort;
    // The number the port text starts with, read as atoi would but without
    // its overflow: a huge number saturates and so falls out of range.
    long port = strtol(colon + 1, nullptr, 10);
    // strtol makes "-5" into -5, so a signed port text falls back to 7777 here.
    if (port < 1 || port > (long)kMaxPort) return kLauncherNetDefaultPort;
    return (int)port;
}

int launcher_endpoint_set_port(char *endpoint, size_t size, unsigned port) {
    if (!endpoint || size < 4 || !port_in_range(port)) return -1;
    char host[kEndpointHostMax + 1];
    const char *colon = strrchr(endpoint, ':');
    // The last colon is used, so "[::1]:9000" keeps "[::1]" as its host.
    size_t host_len = colon ? (size_t)(colon - endpoint) : strlen(endpoint);
    if (host_len > kEndpointHostMax) host_len = kEndpointHostMax;
    // The host is copied out first because snprintf below writes into the same `endpoint` buffer
    // it would otherwise read from.
    memcpy(host, endpoint, host_len);
    host[host_len] = '\0';
    int n = snprintf(endpoint, size, "%s:%u", host_len ? host : "0.0.0.0", port);
    return n >= 0 && (size_t)n < size ? 0 : -1;
}
