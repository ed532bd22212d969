// The launcher's netplay port helpers: probes against ports the test holds
// bound itself, the guest bind text, and the endpoint port tables.
#include "launcher/launcher_net.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A UDP socket bound to 0.0.0.0 and a port (0 asks the system for a free one),
// held until the end of its scope.
class HeldPort {
  public:
    // The descriptor is created, bound and read back in order. If any step fails, port_ stays 0.
    // getsockname reports the port the system picked when 0 was asked for.
    explicit HeldPort(unsigned port) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr;
        memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons((uint16_t)port);
        if (fd_ >= 0 && bind(fd_, (const sockaddr *)&addr, sizeof addr) == 0) {
            socklen_t len = sizeof addr;
            if (getsockname(fd_, (sockaddr *)&addr, &len) == 0) port_ = ntohs(addr.sin_port);
        }
    }
    // Closing releases the port, and the port test relies on this once the scope ends.
    ~HeldPort() {
        if (fd_ >= 0) close(fd_);
    }
    // Not copyable, so two objects can never close the same descriptor.
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;
    // The bound port, 0 when the bind failed.
    unsigned port() const { return port_; }

  private:
    // -1 marks that no socket was opened.
    int fd_ = -1;
    unsigned port_ = 0;
};

TEST(LauncherNet, StartupReportsThatItIsRunningAfterTheFirstCall) {
    diz_net_startup();
    // The first call brings networking up. A second call reports 1 because it is already running.
    EXPECT_EQ(diz_net_startup(), 1);
}

TEST(LauncherNet, BoundPortIsNotAvailableAndTheSearchSkipsIt) {
    unsigned port;
    {
        HeldPort held(0);
        port = held.port();
        ASSERT_NE(port, 0u);
        // A port below 65535 leaves at least one higher port for the search to find.
        ASSERT_LT(port, 65535u);
        EXPECT_EQ(launcher_udp_port_available(port), 0);
        // The search starts at the given port and counts upward, so it skips the held port and
        // finds a later one.
        int found = launcher_udp_find_free_port(port, 8);
        EXPECT_GT(found, (int)port);
        // A count of 1 checks only the held port, so there is nothing to find.
        EXPECT_EQ(launcher_udp_find_free_port(port, 1), -1);
    }
    // Leaving the scope closed the socket, so the same port is free again.
    EXPECT_EQ(launcher_udp_port_available(port), 1);
    EXPECT_EQ(launcher_udp_find_free_port(port, 1), (int)port);
    // 0 and 65536 are outside the UDP port range and are reported unavailable.
    EXPECT_EQ(launcher_udp_port_available(0), 0);
    EXPECT_EQ(launcher_udp_port_available(65536), 0);
}

TEST(LauncherNet, SearchNeverGoesPastTheLastPort) {
    std::vector<std::unique_ptr<HeldPort>> held;
    // Binds the six highest ports, 65530 through 65535.
    for (unsigned port = 65530; port <= 65535; ++port)
        held.push_back(std::make_unique<HeldPort>(port));
    for (const auto &h : held)
        ASSERT_NE(h->port(), 0u) << "another program holds a port near 65535";
    // Even with a count of 32, the search stops at 65535 rather than passing it.
    EXPECT_EQ(launcher_udp_find_free_port(65535, 32), -1);
    EXPECT_EQ(launcher_udp_find_free_port(65530, 32), -1);
    // Index 3 holds port 65530 + 3 = 65533.
    held[3].reset(); // 65533
    EXPECT_EQ(launcher_udp_find_free_port(65530, 32), 65533);
    // From 65534 only 65534 and 65535 exist, and both are held.
    EXPECT_EQ(launcher_udp_find_free_port(65534, 32), -1);
}

TEST(LauncherNet, GuestBindWritesTheFirstFreePortFrom7778) {
    // If another program already holds 7778, port() is 0 and the lower bound below stays at 7778.
    HeldPort first(7778);
    char text[16];
    ASSERT_EQ(launcher_udp_prepare_guest_bind(text, sizeof text), 0);
    ASSERT_EQ(strncmp(text, "0.0.0.0:", 8), 0) << text;
    int port = atoi(text + 8);
    EXPECT_GE(port, first.port() ? 7779 : 7778);
    // The expected range covers the 32 ports from 7778 to 7809.
    EXPECT_LE(port, 7809);

    char small[15];
    memset(small, 'x', sizeof small);
    // The written text would be about 13 bytes, yet a 15-byte buffer is refused while 16 bytes is
    // accepted. The refusal therefore depends on the buffer size, not on the port text.
    EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1);
    EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
}

// The text after the last colon is parsed, so a bracketed address works. Leading digits are read,
// so "12ab" gives 12. Null, empty, missing, zero, negative, overflowing or out-of-range ports give
// 7777.
TEST(LauncherNet, EndpointPortReadsTheTextAfterTheLastColon) {
    struct Case {
        const char *endpoint;
        int want;
    } cases[] = {
        {nullptr, 7777},
        {"", 7777},
        {"0.0.0.0:7790", 7790},
        {"host:0", 7777},
        {"host:65535", 65535},
        {"host:65536", 7777},
        {"host:99999999999999999999999", 7777},
        {"host:-5", 7777},
        {"host:", 7777},
        {"host", 7777},
        {"[::1]:9000", 9000},
        {"host:12ab", 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(launcher_endpoint_port(c.endpoint), c.want) << (c.endpoint ? c.endpoint : "null");
}

TEST(LauncherNet, EndpointSetPortRewritesTheHostAndPort) {
    // A host of 70 characters is expected to come back cut to 63 characters.
    std::string long_host(70, 'h');
    struct Case {
        std::string before;
        size_t size;
        unsigned port;
        int want;
        std::string after;
    } cases[] = {
        {"0.0.0.0:7777", 96, 7790, 0, "0.0.0.0:7790"},
        {":7777", 96, 7790, 0, "0.0.0.0:7790"},
        {"", 96, 7790, 0, "0.0.0.0:7790"},
        {"myhost", 96, 7790, 0, "myhost:7790"},
        {"[::1]:9000", 96, 1, 0, "[::1]:1"},
        {long_host + ":1", 96, 7790, 0, std::string(63, 'h') + ":7790"},
        {"0.0.0.0:7777", 13, 7790, 0, "0.0.0.0:7790"},
        {"0.0.0.0:7777", 12, 7790, -1, "0.0.0.0:779"},
        {"abc:7777", 4, 7790, -1, "abc"},
        {"abc:7777", 3, 7790, -1, "abc:7777"},
        {"abc:7777", 96, 0, -1, "abc:7777"},
        {"abc:7777", 96, 65536, -1, "abc:7777"},
    };
    for (const Case &c : cases) {
        // The buffer is made large enough to hold the original text even when the size under test
        // is smaller. The function sees only c.size.
        std::vector<char> buf(std::max<size_t>(c.size, c.before.size() + 1), '\0');
        memcpy(buf.data(), c.before.c_str(), c.before.size() + 1);
        EXPECT_EQ(launcher_endpoint_set_port(buf.data(), c.size, c.port), c.want) << c.before;
        EXPECT_EQ(std::string(buf.data()), c.after) << c.before << " size " << c.size;
    }
    EXPECT_EQ(launcher_endpoint_set_port(nullptr, 96, 7790), -1);
}

} // namespace
