/*
 * Guards one SSH connection with a single watcher thread that has two duties: ending the
 * connection when a call's deadline passes, and reading from it about once a second while no call
 * uses it. Calls steer the thread through the fields under watch_mutex_ and wake it when they
 * change the deadline or park. Once fired_ is set it stays set, so every later error judged on
 * this link reads as a time-out.
 */
#include "remote/sftp_link.h"

#include <algorithm>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include "platform/tcp.h"
#include "util/lang.h"

namespace tf {
namespace {
// How often an idle connection reads what the server sent.
constexpr std::chrono::milliseconds kKeepInterval{1000};
}  // namespace

Error sftp_reply_timeout_error() {
    return Error{
        std::string(tr("Pas de reponse du serveur en 10 secondes", "No reply from the server within 10 seconds")),
        std::nullopt};
}

SftpCall::SftpCall(SftpLink& link, std::chrono::milliseconds limit) : link_(link), limit_(limit) { renew(); }
// Clears the deadline while run() still holds the session lock, since the call is destroyed before
// the lock guard. The watcher takes a missing deadline as a sign that it may try to read.
SftpCall::~SftpCall() { pause(); }
sftp_session SftpCall::sftp() const { return link_.sftp_; }
ssh_session SftpCall::ssh() const { return link_.ssh_; }
void SftpCall::renew() { link_.arm(std::chrono::steady_clock::now() + limit_); }
void SftpCall::renew_before(std::chrono::steady_clock::time_point end) {
    // With a 10 s limit and an end 4 s away, the deadline is 4 s from now.
    link_.arm(std::min(std::chrono::steady_clock::now() + limit_, end));
}
void SftpCall::pause() { link_.arm(std::nullopt); }
void SftpCall::park() {
    {
        std::lock_guard l(link_.watch_mutex_);
        link_.deadline_.reset();
        link_.parked_ = true;
    }
    link_.wake_.notify_all();
}
void SftpCall::unpark() {
    {
        std::unique_lock l(link_.watch_mutex_);
        // The last look at polling_ and the clearing of parked_ happen under one lock, so the
        // watcher cannot start another read between them.
        link_.wake_.wait(l, [&] { return !link_.polling_; });
        link_.parked_ = false;
    }
    renew();
}
bool SftpCall::timed_out() const {
    std::lock_guard l(link_.watch_mutex_);
    return link_.fired_;
}
Error SftpCall::judge(Error e) const {
    if (timed_out()) return sftp_reply_timeout_error();
    return e;
}

SftpLink::SftpLink(ssh_session ssh, sftp_session sftp, std::unique_ptr<platform::TcpRelay> relay)
    : ssh_(ssh), sftp_(sftp), socket_(static_cast<long long>(ssh_get_fd(ssh))), relay_(std::move(relay)) {}

Result<std::unique_ptr<SftpLink>> SftpLink::start(ssh_session ssh, sftp_session sftp,
                                                  std::unique_ptr<platform::TcpRelay> relay) {
    std::unique_ptr<SftpLink> link(new SftpLink(ssh, sftp, std::move(relay)));
    SftpLink* raw = link.get();
    auto thread = platform::ScopedThread::start([raw] { raw->watch(); });
    if (!thread) return std::unexpected(thread.error());  // the destructor releases both sessions
    link->watcher_ = std::move(*thread);
    return link;
}

SftpLink::~SftpLink() {
    {
        std::lock_guard l(watch_mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined before the sessions are freed, because the watcher may still be reading from them or
    // ending the connection.
    if (watcher_.joinable()) watcher_.join();
    // The connection ends without a goodbye: a server that stopped answering cannot hold
    // the release up.
    end_connection();
    if (sftp_) sftp_free(sftp_);
    if (ssh_) ssh_free(ssh_);
}

void SftpLink::end_connection() {
    if (relay_) relay_->end();
    else platform::shutdown_native_socket(socket_);
}

void SftpLink::arm(std::optional<std::chrono::steady_clock::time_point> deadline) {
    {
        std::lock_guard l(watch_mutex_);
        deadline_ = deadline;
    }
    wake_.notify_all();
}

void SftpLink::keep_alive() {
    // Reads and answers whatever waits on the connection, without blocking.
    if (sftp_ && sftp_->channel) ssh_channel_poll(sftp_->channel, 0);
}

void SftpLink::watch() {
    std::unique_lock l(watch_mutex_);
    auto next_keep = std::chrono::steady_clock::now() + kKeepInterval;
    while (!stopping_) {
        auto wake_at = next_keep;
        // With a deadline at 10.0 s and the next read due at 10.4 s, the thread sleeps until 10.0
        // s; a wake-up by arm() makes it work this out anew.
        if (deadline_ && !fired_ && *deadline_ < wake_at) wake_at = *deadline_;
        wake_.wait_until(l, wake_at);
        if (stopping_) break;
        const auto now = std::chrono::steady_clock::now();
        if (deadline_ && !fired_ && now >= *deadline_) {
            // Set before the connection ends, so that the request this unblocks already finds
            // timed_out() true.
            fired_ = true;
            l.unlock();
            end_connection();
            l.lock();
            continue;
        }
        if (now >= next_keep) {
            next_keep = now + kKeepInterval;
            if (fired_) continue;  // the connection is gone
            if (parked_) {
                // The parked call holds the lock and waits for unpark(), which waits for this.
                polling_ = true;
                l.unlock();
                keep_alive();
                l.lock();
                polling_ = false;
                wake_.notify_all();
                continue;
            }
            if (deadline_) continue;  // a call runs
            l.unlock();
            // Only tried, because a call may have started since the unlock and then has the
            // session to itself. watch_mutex_ is not held during the read, so arm() need not wait
            // for it.
            if (session_mutex_.try_lock()) {
                keep_alive();
                session_mutex_.unlock();
            }
            l.lock();
        }
    }
}

}  // namespace tf
