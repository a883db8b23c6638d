/*
 * Gives TCP streams and a loopback listener with timeouts on top of non-blocking Winsock sockets.
 * Connecting, sending, receiving and accepting share one pattern: try the call, and when it
 * answers WSAEWOULDBLOCK, wait in select until a deadline, then go on. Connecting and listening
 * start Winsock first, since no socket call works before that. Sockets are kept as int
 * descriptors, where a negative value means closed and makes later transfers fail with
 * WSAENOTSOCK.
 */
#include "platform/tcp.h"

// winsock2.h comes before windows.h, which would otherwise bring the old socket header.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/win32/win_file.h"

namespace tf::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Sockets are kernel handles: their value fits the descriptor field (only the low 32 bits
// of a handle are significant).
SOCKET sock(int fd) { return static_cast<SOCKET>(static_cast<std::intptr_t>(fd)); }
int fd_of(SOCKET s) { return static_cast<int>(s); }

// Winsock is started once for the process and left running: sockets may be closed while
// the process ends.
int winsock_started() {
    // The static initialiser runs once, even when several threads arrive together. A failure is
    // kept too, so later calls return the same code without trying again.
    static const int rc = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return rc;
}

// T defaults to void, so send_all can write plain fail(code).
template <class T = void>
Result<T> fail(int code) {
    return std::unexpected(win::win32_error(static_cast<DWORD>(code)));
}

// Milliseconds left, held between 0 and 1,000,000,000 (about 11.5 days) so that they fit a 32-bit
// long. A passed deadline, or less than 1 ms left, gives 0, which makes select poll once without
// blocking.
long millis_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1'000'000'000 ? 1'000'000'000 : static_cast<long>(left);
}

enum class Wait { Read, Write, Connect };

// Waits until `s` is ready for `what` or `deadline` passes: 0 when ready, else the error.
// A connect that failed shows in the exception set.
int wait_for(SOCKET s, Wait what, Clock::time_point deadline) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    const long left = millis_left(deadline);
    // 2500 ms left becomes 2 s and 500,000 microseconds.
    timeval tv{left / 1000, (left % 1000) * 1000};
    // Winsock ignores the first argument. A connect that succeeds shows in the write set, so
    // Connect watches that set as well as the exception set.
    const int r = ::select(0, what == Wait::Read ? &ready : nullptr, what == Wait::Read ? nullptr : &ready,
                           what == Wait::Connect ? &failed : nullptr, &tv);
    if (r == 0) return WSAETIMEDOUT;
    if (r < 0) return ::WSAGetLastError();
    return 0;  // readiness or a failure: the next call tells
}

// A stream socket of `family` that no child process inherits, in non-blocking mode.
SOCKET new_socket(int family, int protocol) {
    SOCKET s = ::WSASocketW(family, SOCK_STREAM, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return s;
    u_long on = 1;
    if (::ioctlsocket(s, FIONBIO, &on) != 0) {
        // Saved and set again around closesocket, which may change the last error: the callers
        // read it after this returns.
        const int e = ::WSAGetLastError();
        ::closesocket(s);
        ::WSASetLastError(e);
        return INVALID_SOCKET;
    }
    return s;
}

// One address within the deadline: 0 and the socket in `out`, or the error code.
int connect_one(const ADDRINFOW* a, Clock::time_point deadline, SOCKET& out) {
    SOCKET s = new_socket(a->ai_family, a->ai_protocol);
    if (s == INVALID_SOCKET) return ::WSAGetLastError();
    int err = 0;
    if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
        err = ::WSAGetLastError();
        // The normal answer of a non-blocking connect: the attempt is under way, and its outcome
        // is known only after the wait.
        if (err == WSAEWOULDBLOCK) {
            err = wait_for(s, Wait::Connect, deadline);
            if (err == 0) {
                // The wait returns 0 for a failed attempt too. SO_ERROR tells them apart: 0 when
                // connected, else the reason for the failure.
                int so_error = 0;
                int len = sizeof so_error;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) != 0)
                    so_error = ::WSAGetLastError();
                err = so_error;
            }
        }
    }
    // `out` is left untouched on failure; TcpStream::connect relies on this to know that no
    // address worked.
    if (err != 0) {
        ::closesocket(s);
        return err;
    }
    // Turns off Nagle's algorithm, so small writes are not held back to be merged. A failure here
    // is ignored, as the connection works without it.
    const BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    out = s;
    return 0;
}

}  // namespace

Result<TcpStream> TcpStream::connect(const std::string& host, std::uint16_t port, Millis timeout) {
    if (const int rc = winsock_started(); rc != 0) return fail<TcpStream>(rc);
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Only address families configured on this machine are returned, and the service is taken as a
    // port number, not looked up by name.
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    ADDRINFOW* list = nullptr;
    const std::wstring service = std::to_wstring(port);
    const int g = ::GetAddrInfoW(win::to_wide(host).c_str(), service.c_str(), &hints, &list);
    if (g == WSAHOST_NOT_FOUND || g == WSANO_DATA)
        return std::unexpected(Error{"could not resolve to any addresses", std::nullopt});
    if (g != 0) return fail<TcpStream>(g);
    // One deadline for all the addresses, started after the name lookup, which the timeout does
    // not cover. With 5000 ms, a first address that fails after 3000 ms leaves 2000 ms for the
    // rest.
    const auto deadline = Clock::now() + timeout;
    int last = 0;
    SOCKET s = INVALID_SOCKET;
    for (const ADDRINFOW* a = list; a; a = a->ai_next) {
        last = connect_one(a, deadline, s);
        if (last == 0) break;
    }
    ::FreeAddrInfoW(list);
    // Still invalid when no address connected; `last` then holds the error of the last one tried,
    // or 0 if the list was empty.
    if (s == INVALID_SOCKET) {
        if (last == 0) return std::unexpected(Error{"could not resolve to any addresses", std::nullopt});
        return fail<TcpStream>(last);
    }
    return TcpStream(fd_of(s));
}

// Resetting the descriptor makes a second close do nothing, and keeps a socket value the system
// may reuse from being closed twice.
void TcpStream::close() {
    if (fd_ >= 0) ::closesocket(sock(fd_));
    fd_ = -1;
}

// The peer reads end of stream once it has taken the data already sent, while this side can still
// receive.
void TcpStream::shutdown_send() {
    if (fd_ >= 0) ::shutdown(sock(fd_), SD_SEND);
}

// Returns once the system has accepted all n bytes. After an error, part of the data may already
// have been sent, and the result does not say how much.
Result<void> TcpStream::send_all(const void* data, std::size_t n, Millis timeout) {
    if (fd_ < 0) return fail(WSAENOTSOCK);
    const char* p = static_cast<const char*>(data);
    auto deadline = Clock::now() + timeout;
    while (n > 0) {
        // send takes an int length, so a call passes at most 1 GiB; 3 GiB needs at least three
        // rounds.
        const int chunk = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
        const int w = ::send(sock(fd_), p, chunk, 0);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            deadline = Clock::now() + timeout;  // the limit is on inactivity
            continue;
        }
        const int e = w < 0 ? ::WSAGetLastError() : WSAECONNRESET;
        if (e == WSAEWOULDBLOCK) {
            if (const int waited = wait_for(sock(fd_), Wait::Write, deadline); waited != 0) return fail(waited);
            continue;
        }
        return fail(e);
    }
    return {};
}

// Sends what the system takes in one go, possibly less than n. Unlike in send_all, a timeout is no
// error: it returns 0 bytes, and the caller may try again.
Result<std::size_t> TcpStream::send_some(const void* data, std::size_t n, Millis timeout) {
    if (fd_ < 0) return fail<std::size_t>(WSAENOTSOCK);
    const auto deadline = Clock::now() + timeout;
    const int chunk = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
    for (;;) {
        const int w = ::send(sock(fd_), static_cast<const char*>(data), chunk, 0);
        if (w >= 0) return static_cast<std::size_t>(w);
        const int e = ::WSAGetLastError();
        if (e != WSAEWOULDBLOCK) return fail<std::size_t>(e);
        if (const int waited = wait_for(sock(fd_), Wait::Write, deadline); waited != 0) {
            if (waited == WSAETIMEDOUT) return std::size_t{0};
            return fail<std::size_t>(waited);
        }
    }
}

// Returns as soon as some bytes are there. A result of 0 for a non-zero n means the peer ended its
// sending, so a timeout has to be an error here, unlike in send_some.
Result<std::size_t> TcpStream::read_some(void* buf, std::size_t n, Millis timeout) {
    if (fd_ < 0) return fail<std::size_t>(WSAENOTSOCK);
    const auto deadline = Clock::now() + timeout;
    const int want = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
    for (;;) {
        const int r = ::recv(sock(fd_), static_cast<char*>(buf), want, 0);
        if (r >= 0) return static_cast<std::size_t>(r);
        const int e = ::WSAGetLastError();
        if (e != WSAEWOULDBLOCK) return fail<std::size_t>(e);
        if (const int waited = wait_for(sock(fd_), Wait::Read, deadline); waited != 0) return fail<std::size_t>(waited);
    }
}

std::string TcpStream::peer_address() const {
    sockaddr_storage ss{};
    int len = sizeof ss;
    if (fd_ < 0 || ::getpeername(sock(fd_), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    if (ss.ss_family == AF_INET6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
        // An IPv4 peer seen through an IPv6 socket has the form ::ffff:a.b.c.d; it is rewritten to
        // give plain a.b.c.d. The new address is built apart in a4, because a6 points into the
        // storage that is then overwritten.
        if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr)) {
            sockaddr_in a4{};
            a4.sin_family = AF_INET;
            std::memcpy(&a4.sin_addr, &a6->sin6_addr.s6_addr[12], 4);
            std::memcpy(&ss, &a4, sizeof a4);
            len = sizeof a4;
        }
    }
    wchar_t text[NI_MAXHOST] = {};
    // Numeric form only, so no name lookup is made.
    if (::GetNameInfoW(reinterpret_cast<sockaddr*>(&ss), len, text, NI_MAXHOST, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return win::to_utf8(text);
}

// The port is held alone (SO_EXCLUSIVEADDRUSE): on Windows another socket could otherwise
// bind the same address and port and take its connections.
Result<TcpListener> TcpListener::listen_loopback(std::uint16_t port) {
    if (const int rc = winsock_started(); rc != 0) return fail<TcpListener>(rc);
    SOCKET s = new_socket(AF_INET, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return fail<TcpListener>(::WSAGetLastError());
    const BOOL one = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0) {
        const int e = ::WSAGetLastError();
        ::closesocket(s);
        return fail<TcpListener>(e);
    }
    // With port 0 the system picks a free port at bind; reading the address back gives port_ the
    // real one.
    int len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    TcpListener l;
    l.fd_ = fd_of(s);
    l.port_ = ntohs(a.sin_port);
    return l;
}

void TcpListener::close() {
    if (fd_ >= 0) ::closesocket(sock(fd_));
    fd_ = -1;
}

// An accepted socket takes the listener's non-blocking mode.
Result<TcpStream> TcpListener::accept(Millis timeout) {
    if (fd_ < 0) return fail<TcpStream>(WSAENOTSOCK);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        SOCKET c = ::accept(sock(fd_), nullptr, nullptr);
        if (c != INVALID_SOCKET) {
            ::SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
            // This socket did not come from new_socket, so its inherit flag had to be cleared
            // separately to keep it out of child processes.
            return TcpStream(fd_of(c));
        }
        const int e = ::WSAGetLastError();
        if (e == WSAECONNRESET) continue;  // the peer gave up before it was taken
        if (e != WSAEWOULDBLOCK) return fail<TcpStream>(e);
        // A listening socket counts as readable when a connection is waiting to be accepted.
        if (const int waited = wait_for(sock(fd_), Wait::Read, deadline); waited != 0) return fail<TcpStream>(waited);
    }
}

// Stops both directions but does not close: the socket's owner still has to. A negative value is
// ignored.
void shutdown_native_socket(NativeSocket socket) {
    if (socket >= 0) ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

// A select on a socket that another thread shut down goes on waiting: only closing the
// socket ends it.
bool shutdown_ends_native_waits() { return false; }

}  // namespace tf::platform
