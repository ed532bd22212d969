// The launcher's netplay port helpers: finding a local UDP port that can
// really be bound before a match is hosted or joined, and reading or
// rewriting the port of an endpoint text ("host:port").
//
// The probes only bind: each socket is an IPv4 UDP socket bound to 0.0.0.0
// and closed again at once, and nothing is ever sent or received. Called on
// the launcher's main thread only.
#pragma once

#include <stddef.h>

// The port an endpoint text without a usable port stands for, and the first
// port the free-port search tries when it is given none.
enum { kLauncherNetDefaultPort = 7777 };

// Starts the socket layer once per process. POSIX sockets need no start-up,
// so this only keeps the flag: 0 on the first call, 1 on every later one.
// Callers ignore the result.
int diz_net_startup(void);

// 1 when a UDP socket can be bound to 0.0.0.0 and `port`; 0 when the bind
// fails, no socket can be made, or the port lies outside 1..65535 (then
// nothing is probed).
int launcher_udp_port_available(unsigned port);

// The first bindable port of at most `count` ports from `start` on, never past
// 65535; -1 when none binds. A start outside 1..65535 means 7777, a count of 0
// or less means 32.
int launcher_udp_find_free_port(unsigned start, int count);

// Finds the first bindable port of 7778..7809 and writes "0.0.0.0:PORT" into
// `out`: 0 when written; -1 when no port binds, `out` is null or smaller than
// 16 bytes, or the text does not fit.
int launcher_udp_prepare_guest_bind(char *out, size_t size);

// The port after the last ':' of `endpoint` when the number its text starts
// with lies in 1..65535 ("[::1]:9000" gives 9000, "host:12ab" gives 12);
// 7777 for a null or empty text, a text without a colon or with nothing after
// it, or a number out of range.
int launcher_endpoint_port(const char *endpoint);

// Rewrites `endpoint` in place (a buffer of `size` bytes) as "HOST:PORT":
// HOST is the text before the last ':' (or the whole text without a colon),
// at most 63 characters, and "0.0.0.0" when empty. 0 when the text fit; -1
// when it was cut (the buffer then holds the cut, NUL-terminated text), and
// -1 without a change for a null text, a size below 4 or a port outside
// 1..65535.
int launcher_endpoint_set_port(char *endpoint, size_t size, unsigned port);
