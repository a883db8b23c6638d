#pragma once
// One SSH connection with its SFTP session, shared by the SFTP backend and the functions
// that run requests over it. Requests run one call at a time under the link's lock. The
// SSH client never gives up on a request, so each call arms a watchdog: when no reply
// has come for the reply limit, the watchdog ends the connection (it shuts the socket down,
// or ends the relay the connection runs through where that leaves a wait waiting), the
// blocked request returns, and the call's error reads as a time-out. While no call runs, and while a call
// is parked (a transfer waiting for its job to resume, with no request outstanding), a
// keeper reads now and then what the server sent (keep-alive questions, key re-exchange),
// so an idle or paused connection keeps answering.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/tcp_relay.h"
#include "platform/thread.h"
#include "util/error.h"

struct ssh_session_struct;
using ssh_session = ssh_session_struct*;
struct sftp_session_struct;
using sftp_session = sftp_session_struct*;

namespace tf {

inline constexpr std::chrono::milliseconds kSftpReplyLimit{10'000};

// "No reply from the server within 10 seconds" in the interface language.
Error sftp_reply_timeout_error();

class SftpLink;

// What one call sees of the link while it holds the lock.
class SftpCall {
public:
    sftp_session sftp() const;
    ssh_session ssh() const;
    // A reply came in: the next request gets the whole limit again.
    void renew();
    // As renew(), but the limit never reaches past `end` (the bound of a whole exchange
    // made of many requests).
    void renew_before(std::chrono::steady_clock::time_point end);
    // No limit until the next renew() (a transfer waiting for its job to resume).
    void pause();
    // Lets the keeper serve the connection until unpark(): the call does not touch the
    // session meanwhile and has no request outstanding. No limit runs while parked.
    void park();
    // Waits until the keeper is done with the session, then renews the limit.
    void unpark();
    // True once the watchdog shut the connection down during this link's life.
    bool timed_out() const;
    // The error of a failed request: the time-out text when the watchdog fired, `e`
    // otherwise.
    Error judge(Error e) const;
    template <class T>
    Result<T> judge(Result<T> r) const {
        if (!r) return std::unexpected(judge(std::move(r.error())));
        return r;
    }

private:
    friend class SftpLink;
    SftpCall(SftpLink& link, std::chrono::milliseconds limit);
    ~SftpCall();
    SftpCall(const SftpCall&) = delete;
    SftpCall& operator=(const SftpCall&) = delete;
    SftpLink& link_;
    std::chrono::milliseconds limit_;
};

class SftpLink {
public:
    // Takes over `ssh` (connected) and `sftp` (started, or null while the connect still
    // sets it up; see set_sftp), and the relay the connection runs through when it has one.
    // Starts the link's watchdog thread; on failure `ssh` and `sftp` are released.
    static Result<std::unique_ptr<SftpLink>> start(ssh_session ssh, sftp_session sftp,
                                                   std::unique_ptr<platform::TcpRelay> relay = nullptr);
    // Stops the watchdog, closes the socket and releases both sessions.
    ~SftpLink();
    SftpLink(const SftpLink&) = delete;
    SftpLink& operator=(const SftpLink&) = delete;

    // Runs `op(SftpCall&)` under the lock with the watchdog armed for `limit`, and
    // returns what it returns.
    template <class Op>
    auto run(Op&& op, std::chrono::milliseconds limit = kSftpReplyLimit) -> std::invoke_result_t<Op, SftpCall&> {
        std::lock_guard lock(session_mutex_);
        SftpCall call(*this, limit);
        return std::forward<Op>(op)(call);
    }

    // The SFTP session once the connect started it (under the lock only).
    void set_sftp(sftp_session sftp) { sftp_ = sftp; }

private:
    friend class SftpCall;
    SftpLink(ssh_session ssh, sftp_session sftp, std::unique_ptr<platform::TcpRelay> relay);
    void watch();
    // Ends the connection under the session: every wait of the SSH client on it returns.
    void end_connection();
    void keep_alive();
    void arm(std::optional<std::chrono::steady_clock::time_point> deadline);

    ssh_session ssh_;
    sftp_session sftp_;
    long long socket_ = -1;                      // the connection's socket, read once at the start
    std::unique_ptr<platform::TcpRelay> relay_;  // the relay it runs through, if any
    std::mutex session_mutex_;                   // held by a call or the keeper

    std::mutex watch_mutex_;  // guards the fields below
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    bool fired_ = false;
    bool stopping_ = false;
    bool parked_ = false;   // a call lets the keeper serve the connection
    bool polling_ = false;  // the keeper is using the session
    platform::ScopedThread watcher_;
};

}  // namespace tf
