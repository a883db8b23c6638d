#pragma once
// TCP streams for the network clients: connect with a time limit, send without the
// broken-pipe signal, reads that wait with a time limit. A listener on the loopback
// address serves local test servers.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/error.h"

namespace tf::platform {

using Millis = std::chrono::milliseconds;

// A connected socket that another library owns and reads from, by its native handle.
using NativeSocket = long long;

// One connected stream, closed when dropped. Move-only.
class TcpStream {
public:
    TcpStream() = default;
    // Resolves `host` (a name or a numeric address) with the system resolver and tries
    // its addresses in order, each within `timeout`. Errors: the resolver's text,
    // "could not resolve to any addresses", or the system's text of the last attempt.
    static Result<TcpStream> connect(const std::string& host, std::uint16_t port, Millis timeout);
    TcpStream(TcpStream&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    TcpStream& operator=(TcpStream&& o) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;
    ~TcpStream();

    bool is_open() const { return fd_ >= 0; }
    // Sends all `n` bytes; a peer that takes nothing for `timeout` fails with the
    // system's time-out text. A closed peer gives an error, never a signal.
    Result<void> send_all(const void* data, std::size_t n, Millis timeout);
    // Sends what the peer takes of the `n` bytes, waiting at most `timeout` for it to take
    // any: the count sent, 0 when it took nothing in that time. A closed peer gives an
    // error, never a signal.
    Result<std::size_t> send_some(const void* data, std::size_t n, Millis timeout);
    // Up to `n` bytes, 0 when the peer closed its side. Waits at most `timeout` for the
    // first byte; then fails with the system's time-out text.
    Result<std::size_t> read_some(void* buf, std::size_t n, Millis timeout);
    // The numeric address of the peer ("127.0.0.1", "::1"), "" when unknown.
    std::string peer_address() const;
    // Tells the peer no more data comes (the read side stays open).
    void shutdown_send();
    void close();
    // The socket, handed to a new owner who closes it; the stream is closed then.
    NativeSocket release();
    // A stream that owns `socket` (a connected one, as release() gave it).
    static TcpStream adopt(NativeSocket socket);

private:
    explicit TcpStream(int fd) : fd_(fd) {}
    friend class TcpListener;
    int fd_ = -1;
};

// A listening socket on 127.0.0.1. Move-only.
class TcpListener {
public:
    TcpListener() = default;
    // Port 0 picks a free port.
    static Result<TcpListener> listen_loopback(std::uint16_t port = 0);
    TcpListener(TcpListener&& o) noexcept : fd_(o.fd_), port_(o.port_) { o.fd_ = -1; }
    TcpListener& operator=(TcpListener&& o) noexcept;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    std::uint16_t port() const { return port_; }
    // The next connection, waiting at most `timeout`.
    Result<TcpStream> accept(Millis timeout);
    void close();

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Ends both directions of that socket without closing it: the owner sees the connection
// as lost, and where shutdown_ends_native_waits(), every wait on it returns at once. The
// owner still closes it.
void shutdown_native_socket(NativeSocket socket);
// Whether shutting a socket down ends another thread's wait on it at once (it does on
// Linux). Where it does not (on Windows only closing a socket ends such a wait), a
// connection that must be ended from another thread goes through a TcpRelay.
bool shutdown_ends_native_waits();

}  // namespace tf::platform
