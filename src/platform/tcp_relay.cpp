#include "platform/tcp_relay.h"

#include <array>
#include <random>
#include <vector>

// The relay on the platform's own streams, the same on every system: its waits are short
// and look at the end mark between them, so ending it never needs another thread's socket
// closed under it.
namespace tf::platform {
namespace {

using namespace std::chrono_literals;

// How long one wait of a carrying thread lasts before it looks at the end mark.
constexpr Millis kLook{100};
// How long the loopback pair may take to be made.
constexpr Millis kPairLimit{10'000};
constexpr std::size_t kTokenBytes = 16;
constexpr std::size_t kBufferBytes = 64 * 1024;

bool timed_out(const Error& e) { return e.os_code && *e.os_code == ETIMEDOUT; }

std::array<unsigned char, kTokenBytes> random_token() {
    std::random_device seed;
    std::array<unsigned char, kTokenBytes> out{};
    for (auto& b : out) b = static_cast<unsigned char>(seed());
    return out;
}

// The token read whole from `s`, within the pair's limit.
bool shows_token(TcpStream& s, const std::array<unsigned char, kTokenBytes>& token) {
    std::array<unsigned char, kTokenBytes> got{};
    std::size_t have = 0;
    while (have < got.size()) {
        auto n = s.read_some(got.data() + have, got.size() - have, kPairLimit);
        if (!n || *n == 0) return false;
        have += *n;
    }
    return got == token;
}

}  // namespace

Result<std::unique_ptr<TcpRelay>> TcpRelay::connect(const std::string& host, std::uint16_t port, Millis timeout) {
    std::unique_ptr<TcpRelay> r(new TcpRelay());
    auto server = TcpStream::connect(host, port, timeout);
    if (!server) return std::unexpected(server.error());
    r->server_ = std::move(*server);

    auto listener = TcpListener::listen_loopback(0);
    if (!listener) return std::unexpected(listener.error());
    auto near = TcpStream::connect("127.0.0.1", listener->port(), kPairLimit);
    if (!near) return std::unexpected(near.error());
    const auto token = random_token();
    if (auto sent = near->send_all(token.data(), token.size(), kPairLimit); !sent) return std::unexpected(sent.error());
    // Another process may connect to the listener first: only the connection that shows
    // the token is the pair's far end.
    const auto deadline = std::chrono::steady_clock::now() + kPairLimit;
    for (;;) {
        const auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return std::unexpected(os_error(ETIMEDOUT));
        auto far = listener->accept(left);
        if (!far) return std::unexpected(far.error());
        if (shows_token(*far, token)) {
            r->far_ = std::move(*far);
            break;
        }
    }
    listener->close();
    r->near_ = std::move(*near);

    TcpRelay* self = r.get();
    auto up = ScopedThread::start([self] { self->carry(self->far_, self->server_); });
    if (!up) return std::unexpected(up.error());
    r->to_server_ = std::move(*up);
    auto down = ScopedThread::start([self] { self->carry(self->server_, self->far_); });
    if (!down) return std::unexpected(down.error());  // the destructor ends the other thread
    r->from_server_ = std::move(*down);
    return r;
}

TcpRelay::~TcpRelay() { end(); }

NativeSocket TcpRelay::take_near_end() { return near_.release(); }

void TcpRelay::carry(TcpStream& from, TcpStream& to) {
    std::vector<char> buffer(kBufferBytes);
    while (!ended_.load()) {
        auto got = from.read_some(buffer.data(), buffer.size(), kLook);
        if (!got) {
            if (timed_out(got.error())) continue;
            break;
        }
        if (*got == 0) break;
        std::size_t sent = 0;
        while (sent < *got && !ended_.load()) {
            auto n = to.send_some(buffer.data() + sent, *got - sent, kLook);
            if (!n) {
                ended_.store(true);  // the other side is gone: so is the connection
                break;
            }
            sent += *n;
        }
    }
    // The end of the data reaches the other side; reading it goes on until the relay ends.
    to.shutdown_send();
}

void TcpRelay::end() {
    std::lock_guard lock(end_mutex_);
    ended_.store(true);
    to_server_.join();
    from_server_.join();
    // No thread uses them any more.
    server_.close();
    far_.close();
}

}  // namespace tf::platform
