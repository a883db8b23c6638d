// The relay a connection to a server can run through, so that another thread can end it on
// every system: bytes go both ways whole, ending it ends a wait on the near end at once
// (while the server says nothing), and either side's close reaches the other.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "platform/tcp.h"
#include "platform/tcp_relay.h"

namespace tf::platform {
namespace {

using namespace std::chrono_literals;

// A server of the test's own, the relay to it, and both ends of the connection.
struct Relayed {
    TcpListener listener;
    std::unique_ptr<TcpRelay> relay;
    TcpStream near;    // what the library would own
    TcpStream server;  // the server's side
};

Relayed relayed() {
    Relayed r;
    auto listener = TcpListener::listen_loopback();
    EXPECT_TRUE(listener) << listener.error().text;
    if (!listener) return r;
    r.listener = std::move(*listener);
    auto relay = TcpRelay::connect("127.0.0.1", r.listener.port(), 20s);
    EXPECT_TRUE(relay) << relay.error().text;
    if (!relay) return r;
    r.relay = std::move(*relay);
    auto peer = r.listener.accept(20s);
    EXPECT_TRUE(peer) << peer.error().text;
    if (!peer) return r;
    r.server = std::move(*peer);
    r.near = TcpStream::adopt(r.relay->take_near_end());
    return r;
}

// `n` bytes from `s`, or what came before its end.
std::string read_n(TcpStream& s, std::size_t n) {
    std::string out;
    char buf[65536];
    while (out.size() < n) {
        auto got = s.read_some(buf, std::min(sizeof buf, n - out.size()), 20s);
        if (!got || *got == 0) break;
        out.append(buf, *got);
    }
    return out;
}

std::string random_bytes(std::size_t n) {
    std::mt19937 rng(7);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

TEST(TcpRelay, CarriesBytesBothWaysWhole) {
    Relayed r = relayed();
    ASSERT_TRUE(r.near.is_open() && r.server.is_open());
    EXPECT_EQ(r.relay->take_near_end(), -1);  // handed over once
    const std::string up = random_bytes(3 << 20);
    std::thread sender([&] { EXPECT_TRUE(r.near.send_all(up.data(), up.size(), 20s)); });
    EXPECT_TRUE(read_n(r.server, up.size()) == up);
    sender.join();
    const std::string down = random_bytes(1 << 20) + "end";
    std::thread replier([&] { EXPECT_TRUE(r.server.send_all(down.data(), down.size(), 20s)); });
    EXPECT_TRUE(read_n(r.near, down.size()) == down);
    replier.join();
}

TEST(TcpRelay, ItsEndEndsAWaitOnTheNearEndAndClosesTheServersConnection) {
    Relayed r = relayed();
    ASSERT_TRUE(r.near.is_open() && r.server.is_open());
    std::optional<Result<std::size_t>> waited;
    const auto started = std::chrono::steady_clock::now();
    std::thread reader([&] {
        char c;
        waited = r.near.read_some(&c, 1, 120s);  // the server says nothing
    });
    r.relay->end();
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);  // bounded, not a measure of speed
    ASSERT_TRUE(waited.has_value());
    // The end of the data, or the connection reset: no byte either way.
    if (*waited) EXPECT_EQ(**waited, 0u);
    char c;
    auto server_side = r.server.read_some(&c, 1, 20s);
    if (server_side) EXPECT_EQ(*server_side, 0u);
    r.relay->end();  // again: nothing more happens
}

TEST(TcpRelay, EitherSidesCloseReachesTheOther) {
    {
        Relayed r = relayed();
        ASSERT_TRUE(r.near.is_open() && r.server.is_open());
        r.server.close();
        EXPECT_EQ(read_n(r.near, 1), "");
    }
    {
        Relayed r = relayed();
        ASSERT_TRUE(r.near.is_open() && r.server.is_open());
        r.near.close();
        EXPECT_EQ(read_n(r.server, 1), "");
    }
}

TEST(TcpRelay, AServerThatIsNotThereFailsTheConnect) {
    std::uint16_t port = 0;
    {
        auto gone = TcpListener::listen_loopback();
        ASSERT_TRUE(gone);
        port = gone->port();
    }
    auto relay = TcpRelay::connect("127.0.0.1", port, 20s);
    ASSERT_FALSE(relay);
    EXPECT_FALSE(relay.error().text.empty());
}

}  // namespace
}  // namespace tf::platform
