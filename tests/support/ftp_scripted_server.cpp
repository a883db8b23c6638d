/*
 * Runs a loopback FTP server whose behaviour a test supplies as a function. The constructor binds
 * a port and starts one thread, which accepts a connection, runs the script on it to its end and
 * only then accepts the next. The script talks through say, hear and drain while the test's thread
 * may read heard and connections, so the lines sit behind a mutex and the flag and counter are
 * atomic. Waits for a connection or for input are cut into 100 ms slices, so that the destructor's
 * stop flag is noticed soon.
 */
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ftp_servers.h"

// The parts of the FTP fixtures that run wherever the platform's TCP streams do: free
// ports and the scripted server.
namespace tf::test {

using namespace std::chrono_literals;

std::uint16_t free_tcp_port() {
    auto l = platform::TcpListener::listen_loopback(0);
    if (!l) throw std::runtime_error("no free port: " + l.error().text);
    return l->port();
}

std::string tcp_timeout_text() {
    // Worked out once per process. The listener never accepts, yet the connect succeeds because
    // the system completes the handshake from its backlog; nobody writes, so the 1 ms read runs
    // into its timeout.
    static const std::string text = [] {
        auto listener = platform::TcpListener::listen_loopback(0);
        if (!listener) throw std::runtime_error("cannot listen: " + listener.error().text);
        auto client = platform::TcpStream::connect("127.0.0.1", listener->port(), 30s);
        if (!client) throw std::runtime_error("cannot connect: " + client.error().text);
        char c;
        auto got = client->read_some(&c, 1, 1ms);
        if (got) throw std::runtime_error("a silent peer sent something");
        return got.error().text;
    }();
    return text;
}

struct ScriptedFtpServer::State {
    platform::TcpListener listener;
    Script script;
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    mutable std::mutex mutex;
    std::vector<std::string> heard;
    std::thread thread;
};

ScriptedFtpServer::ScriptedFtpServer(Script script) : state_(std::make_shared<State>()) {
    auto l = platform::TcpListener::listen_loopback(0);
    if (!l) throw std::runtime_error("cannot listen: " + l.error().text);
    state_->listener = std::move(*l);
    port_ = state_->listener.port();
    state_->script = std::move(script);
    // The listener and script are in place before the thread starts. The script gets *this, so the
    // server must stay alive until the destructor has joined.
    state_->thread = std::thread([this] {
        while (!state_->stop.load()) {
            auto c = state_->listener.accept(100ms);
            if (!c) continue;
            ++state_->connections;
            try {
                // An exception that left the thread function would end the whole process, so a
                // throwing script only ends its own turn.
                state_->script(*c, *this);
            } catch (...) {}
        }
    });
}

ScriptedFtpServer::~ScriptedFtpServer() {
    state_->stop.store(true);
    if (state_->thread.joinable()) state_->thread.join();
}

bool ScriptedFtpServer::stopping() const { return state_->stop.load(); }

void ScriptedFtpServer::say(platform::TcpStream& s, const std::string& line) { send_raw(s, line + "\r\n"); }

void ScriptedFtpServer::send_raw(platform::TcpStream& s, const std::string& bytes) {
    (void)s.send_all(bytes.data(), bytes.size(), 5000ms);  // the client under test sees a closed line
}

std::string ScriptedFtpServer::hear(platform::TcpStream& s) {
    std::string line;
    while (!stopping()) {
        char c;
        auto got = s.read_some(&c, 1, 100ms);
        if (!got) {
            // A timeout ends one slice of the wait, not the line: what was read so far stays in
            // `line` and stopping() is checked again.
            if (got.error().os_code && *got.error().os_code == ETIMEDOUT) continue;
            return {};
        }
        if (*got == 0) return {};
        if (c == '\n') {
            // A bare LF ends a line just as CR LF does.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::lock_guard lock(state_->mutex);
            state_->heard.push_back(line);
            return line;
        }
        line.push_back(c);
    }
    return {};
}

std::string ScriptedFtpServer::drain(platform::TcpStream& s) {
    std::string out;
    char buf[4096];
    while (!stopping()) {
        auto got = s.read_some(buf, sizeof buf, 100ms);
        if (!got) {
            if (got.error().os_code && *got.error().os_code == ETIMEDOUT) continue;
            break;
        }
        if (*got == 0) break;
        out.append(buf, *got);
    }
    return out;
}

std::vector<std::string> ScriptedFtpServer::heard() const {
    std::lock_guard lock(state_->mutex);
    return state_->heard;
}

int ScriptedFtpServer::connections() const { return state_->connections.load(); }

platform::TcpListener ScriptedFtpServer::passive_listener() {
    auto l = platform::TcpListener::listen_loopback(0);
    if (!l) throw std::runtime_error("cannot listen: " + l.error().text);
    return std::move(*l);
}

}  // namespace tf::test
