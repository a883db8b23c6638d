// TCP streams through Winsock against a listener of the test's own on a free loopback port.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/tcp.h"

namespace tf::platform {
namespace {

using namespace std::chrono_literals;

TEST(WinTcp, ExchangeBothWaysAndEnd) {
    auto listener = TcpListener::listen_loopback();
    ASSERT_TRUE(listener) << listener.error().text;
    ASSERT_NE(listener->port(), 0);
    // Written by the server thread and read by the test only after join, so it needs no lock.
    std::string served;
    std::thread server([&] {
        auto peer = listener->accept(20s);
        if (!peer) return;
        char buf[4096];
        for (;;) {
            auto n = peer->read_some(buf, sizeof buf, 20s);
            // Zero bytes means the client has finished sending; an error or a time-out ends the
            // loop as well.
            if (!n || *n == 0) break;
            served.append(buf, *n);
        }
        const std::string reply = "got " + std::to_string(served.size());
        (void)peer->send_all(reply.data(), reply.size(), 20s);  // the client checks the reply
        // The client reads until the end of the stream, which this gives it.
        peer->shutdown_send();
    });
    auto stream = TcpStream::connect("127.0.0.1", listener->port(), 20s);
    ASSERT_TRUE(stream) << stream.error().text;
    EXPECT_EQ(stream->peer_address(), "127.0.0.1");
    // 3 MiB, or 3145728 bytes, far more than the server's 4096-byte buffer, so the data must cross
    // in many pieces.
    const std::string big(3 << 20, 'z');
    ASSERT_TRUE(stream->send_all(big.data(), big.size(), 20s));
    // Closes just the sending direction. Without it the server would keep reading until its 20 s
    // limit, and the reply could not come back if both directions were closed.
    stream->shutdown_send();
    std::string reply;
    char buf[256];
    for (;;) {
        auto n = stream->read_some(buf, sizeof buf, 20s);
        ASSERT_TRUE(n) << n.error().text;
        if (*n == 0) break;
        reply.append(buf, *n);
    }
    server.join();
    EXPECT_EQ(served.size(), big.size());
    EXPECT_EQ(reply, "got " + std::to_string(big.size()));
}

TEST(WinTcp, TimeLimitsAndRefusals) {
    auto listener = TcpListener::listen_loopback();
    ASSERT_TRUE(listener) << listener.error().text;
    // Nobody has connected yet, so the wait must run out.
    auto none = listener->accept(200ms);
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().text.find("(os error 10060)"), std::string::npos) << none.error().text;  // WSAETIMEDOUT

    // The system completes the connection while it waits in the listener's queue, so one thread
    // can connect first and accept afterwards.
    auto stream = TcpStream::connect("localhost", listener->port(), 20s);
    ASSERT_TRUE(stream) << stream.error().text;
    auto peer = listener->accept(20s);
    ASSERT_TRUE(peer) << peer.error().text;
    char c = 0;
    // The peer is connected but sends nothing, so this is a time-out and not the end of the
    // stream.
    auto silent = stream->read_some(&c, 1, 200ms);
    ASSERT_FALSE(silent);
    EXPECT_NE(silent.error().text.find("(os error 10060)"), std::string::npos) << silent.error().text;

    // The port is held alone: a second listener cannot take it.
    EXPECT_FALSE(TcpListener::listen_loopback(listener->port()));
    // The .invalid ending is reserved and never resolves, so the lookup itself fails.
    EXPECT_FALSE(TcpStream::connect("no-such-host.invalid", 80, 5s));

    // Noted while the listener is open, for the last attempt below, when nothing listens on that
    // port any more.
    const std::uint16_t closed = listener->port();
    peer->close();
    stream->close();
    listener->close();
    EXPECT_FALSE(stream->is_open());
    EXPECT_FALSE(TcpStream::connect("127.0.0.1", closed, 3s));
}

}  // namespace
}  // namespace tf::platform
