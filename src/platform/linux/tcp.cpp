/*
 * Offers TCP streams and a loopback listener whose calls wait up to a time limit, built on
 * non-blocking sockets. Sends, reads and accepts try the system call first; if it would block,
 * they sleep in wait_for until the socket is ready or the deadline passes, then try again. Inside,
 * errors travel as errno codes, and fail turns them into Error values. A descriptor of -1 marks a
 * closed object, and the methods check for it before using the socket.
 */
#include "platform/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tf::platform {
namespace {

using Clock = std::chrono::steady_clock;

template <class T = void>
Result<T> fail(int code) {
    return std::unexpected(os_error(code));
}

// Converts a deadline to a poll timeout. A deadline in the past gives 0, so poll looks once
// without sleeping; a negative value would make it wait without limit. The cap keeps the result
// within int: 1'000'000'000 ms is about eleven and a half days.
int millis_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

// Waits for `events` on `fd` until `deadline`: 0 when ready, else the error code.
int wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, millis_left(deadline));
        if (r > 0) return 0;  // readiness, a hang-up or an error: the next call tells
        if (r == 0) return ETIMEDOUT;
        // A signal only interrupts the wait. The next round polls for the time left, since the
        // deadline is a fixed point and not a duration.
        if (errno != EINTR) return errno;
    }
}

// One address within the deadline: the connected descriptor, or the error code.
int connect_one(const addrinfo* a, Clock::time_point deadline, int& fd_out) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) return errno;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    int err = rc == 0 ? 0 : errno;
    // On a non-blocking socket EINPROGRESS means the handshake continues in the background, and an
    // interrupted connect continues likewise. Its end shows as writability, so connect is not
    // called again.
    if (err == EINPROGRESS || err == EINTR) {
        err = wait_for(fd, POLLOUT, deadline);
        if (err == 0) {
            socklen_t len = sizeof err;
            // Writable says that the attempt has ended, not that it worked. SO_ERROR puts the
            // outcome into err: 0, or a code such as ECONNREFUSED.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        }
    }
    if (err != 0) {
        ::close(fd);
        return err;
    }
    // Turns off Nagle's algorithm, so a small write need not wait until earlier data is
    // acknowledged.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Written on success only; connect relies on its fd staying -1 when each address fails.
    fd_out = fd;
    return 0;
}

}  // namespace

Result<TcpStream> TcpStream::connect(const std::string& host, std::uint16_t port, Millis timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int g = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (g == EAI_NONAME || g == EAI_NODATA)
        return std::unexpected(Error{"could not resolve to any addresses", std::nullopt});
    // For EAI_SYSTEM the real cause is in errno, so it is read before any other call can change
    // it.
    if (g == EAI_SYSTEM) return fail<TcpStream>(errno);
    if (g != 0) return std::unexpected(Error{::gai_strerror(g), std::nullopt});
    // The clock starts once the name is resolved, and the addresses share one deadline: if the
    // first uses 3 of 5 seconds, 2 are left for the rest.
    const auto deadline = Clock::now() + timeout;
    int last = 0;
    int fd = -1;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        last = connect_one(a, deadline, fd);
        if (last == 0) break;
    }
    ::freeaddrinfo(list);
    if (fd < 0) {
        if (last == 0) return std::unexpected(Error{"could not resolve to any addresses", std::nullopt});
        // Only the error of the last address tried is reported.
        return fail<TcpStream>(last);
    }
    return TcpStream(fd);
}

void TcpStream::close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting to -1 makes a second close do nothing; otherwise it could close an unrelated
    // descriptor that had been given the same number.
    fd_ = -1;
}

// Ends the sending direction only: the peer sees the end of the stream, while read_some keeps
// working.
void TcpStream::shutdown_send() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// Returns success only when the kernel has accepted all n bytes; after an error, part of the data
// may already be on its way. With a timeout of 5 seconds a transfer can last minutes, provided no
// single wait for progress exceeds 5 seconds.
Result<void> TcpStream::send_all(const void* data, std::size_t n, Millis timeout) {
    if (fd_ < 0) return fail(EBADF);
    const char* p = static_cast<const char*>(data);
    auto deadline = Clock::now() + timeout;
    while (n > 0) {
        // MSG_NOSIGNAL makes a send on a broken connection fail with EPIPE; without it, SIGPIPE
        // would by default end the process.
        const ssize_t w = ::send(fd_, p, n, MSG_NOSIGNAL);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            deadline = Clock::now() + timeout;  // the limit is on inactivity
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const int e = wait_for(fd_, POLLOUT, deadline); e != 0) return fail(e);
            continue;
        }
        return fail(w < 0 ? errno : EPIPE);
    }
    return {};
}

Result<std::size_t> TcpStream::send_some(const void* data, std::size_t n, Millis timeout) {
    if (fd_ < 0) return fail<std::size_t>(EBADF);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const ssize_t w = ::send(fd_, data, n, MSG_NOSIGNAL);
        if (w >= 0) return static_cast<std::size_t>(w);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail<std::size_t>(errno);
        if (const int e = wait_for(fd_, POLLOUT, deadline); e != 0) {
            // Running out of time is reported as 0 bytes sent and not as an error, unlike in
            // send_all and read_some.
            if (e == ETIMEDOUT) return std::size_t{0};
            return fail<std::size_t>(e);
        }
    }
}

Result<std::size_t> TcpStream::read_some(void* buf, std::size_t n, Millis timeout) {
    if (fd_ < 0) return fail<std::size_t>(EBADF);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const ssize_t r = ::recv(fd_, buf, n, 0);
        // For a non-empty buffer, 0 means the peer has finished sending. A timeout comes back as
        // the error ETIMEDOUT, so the two stay distinct.
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail<std::size_t>(errno);
        if (const int e = wait_for(fd_, POLLIN, deadline); e != 0) return fail<std::size_t>(e);
    }
}

std::string TcpStream::peer_address() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, text, sizeof text);
    } else if (ss.ss_family == AF_INET6) {
        const auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
        // An IPv4 peer on an IPv6 socket has a mapped address whose last four bytes, 12 to 15, are
        // the IPv4 address; it is printed in plain dotted form.
        if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr)) {
            ::inet_ntop(AF_INET, &a6->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
        }
    }
    // Other address families leave the zeroed buffer untouched and give an empty string.
    return text;
}

Result<TcpListener> TcpListener::listen_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail<TcpListener>(errno);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // Binding to the loopback address keeps the port reachable from this machine only.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        // errno is saved first because close may overwrite it.
        const int e = errno;
        ::close(fd);
        return fail<TcpListener>(e);
    }
    // With port 0 the kernel picks a free port, so the actual number is read back from the socket
    // for port_.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    TcpListener l;
    l.fd_ = fd;
    l.port_ = ntohs(a.sin_port);
    return l;
}

void TcpListener::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<TcpStream> TcpListener::accept(Millis timeout) {
    if (fd_ < 0) return fail<TcpStream>(EBADF);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // On Linux an accepted socket does not inherit these flags from the listener, and
        // TcpStream's deadlines depend on the non-blocking one.
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c >= 0) return TcpStream(c);
        // ECONNABORTED concerns one client that left before it was accepted, so the listener goes
        // on to the next.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail<TcpStream>(errno);
        if (const int e = wait_for(fd_, POLLIN, deadline); e != 0) return fail<TcpStream>(e);
    }
}

void shutdown_native_socket(NativeSocket socket) {
    // The descriptor stays open and its owner must still close it, so the number cannot be reused
    // while another thread is using it.
    if (socket >= 0) ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

// A poll on a socket that was shut down returns at once (POLLHUP).
bool shutdown_ends_native_waits() { return true; }

}  // namespace tf::platform
