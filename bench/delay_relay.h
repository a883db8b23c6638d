#pragma once
// A TCP relay on 127.0.0.1 that holds every byte for a fixed time in each direction before
// passing it on, so that a loopback server looks like a far one to both the program and
// the tool it is compared with: with 10 ms each way a request waits 20 ms for its reply.
// The relay queues whatever it reads (no window of its own), so the rate between the two
// ends is bounded by their own windows, as on a long link. A delay of zero relays nothing:
// `port` is then the server's own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zb {

class DelayRelay {
public:
    DelayRelay(std::uint16_t target_port, std::chrono::milliseconds one_way) : target_(target_port), delay_(one_way) {
        if (one_way.count() == 0) {
            port = target_port;
            return;
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("the delay relay cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~DelayRelay() {
        if (listener_ < 0) return;
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        for (auto& c : connections_) c->stop();
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    std::uint16_t port = 0;

private:
    using Clock = std::chrono::steady_clock;

    static sockaddr_in loopback(std::uint16_t p) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    // One direction of a connection: a reader that stamps what it reads, a writer that
    // sends each piece once its time has come, and the end of the stream passed on last.
    struct Pump {
        int from, to;
        std::chrono::milliseconds delay;
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::pair<Clock::time_point, std::vector<char>>> pieces;  // empty piece: the end
        std::thread reader, writer;

        void start() {
            reader = std::thread([this] {
                std::vector<char> buf(1 << 16);
                for (;;) {
                    const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
                    std::lock_guard lock(m);
                    pieces.emplace_back(Clock::now() + delay,
                                        n > 0 ? std::vector<char>(buf.begin(), buf.begin() + n) : std::vector<char>{});
                    cv.notify_one();
                    if (n <= 0) return;
                }
            });
            writer = std::thread([this] {
                for (;;) {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return !pieces.empty(); });
                    auto [when, data] = std::move(pieces.front());
                    pieces.pop_front();
                    lock.unlock();
                    std::this_thread::sleep_until(when);
                    if (data.empty()) {
                        ::shutdown(to, SHUT_WR);
                        return;
                    }
                    for (std::size_t off = 0; off < data.size();) {
                        const ssize_t n = ::send(to, data.data() + off, data.size() - off, MSG_NOSIGNAL);
                        if (n <= 0) {
                            ::shutdown(from, SHUT_RDWR);  // the other end is gone: end the reader
                            break;
                        }
                        off += static_cast<std::size_t>(n);
                    }
                }
            });
        }
        void join() {
            if (reader.joinable()) reader.join();
            if (writer.joinable()) writer.join();
        }
    };

    struct Connection {
        int client, server;
        Pump up, down;
        Connection(int c, int s, std::chrono::milliseconds d) : client(c), server(s), up{c, s, d}, down{s, c, d} {
            up.start();
            down.start();
        }
        void stop() {
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(server, SHUT_RDWR);
            up.join();
            down.join();
            ::close(client);
            ::close(server);
        }
    };

    void accept_loop() {
        for (;;) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0 || stopping_) {
                if (c >= 0) ::close(c);
                return;
            }
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = loopback(target_);
            if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(c);
                if (s >= 0) ::close(s);
                continue;
            }
            const int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            connections_.push_back(std::make_unique<Connection>(c, s, delay_));
        }
    }

    std::uint16_t target_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace zb
