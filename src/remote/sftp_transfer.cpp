#include "remote/sftp_transfer.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/open_flags.h"
#include "remote/sftp_status.h"
#include "util/lang.h"

namespace tf {
namespace {

TransferOutcome failed(std::string text) { return TransferOutcome{TransferOutcome::Kind::Failed, std::move(text)}; }
TransferOutcome cancelled() { return TransferOutcome{TransferOutcome::Kind::Cancelled, {}}; }
void replied(const SftpTransferHooks& hooks) {
    if (hooks.replied) hooks.replied();
}
std::uint32_t get_u32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
Error unexpected_reply() {
    return Error{std::string(tr("Reponse SFTP inattendue", "Unexpected SFTP reply")), std::nullopt};
}

// A local file read for an upload: every chunk is filled unless the file ends.
class LocalSource final : public ChunkSource {
public:
    explicit LocalSource(platform::ReadFile file) : file_(std::move(file)) {}
    Result<std::size_t> read_chunk(char* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            auto got = file_.read(buf + done, n - done);
            if (!got) return std::unexpected(got.error());
            if (*got == 0) break;
            done += *got;
        }
        return done;
    }

private:
    platform::ReadFile file_;
};

// Where a download's bytes go; what becomes of them is the caller's.
class LocalSink final : public ChunkSink {
public:
    explicit LocalSink(const DownloadSink& sink) : sink_(sink) {}
    Result<void> write_chunk(const char* data, std::size_t n) override { return sink_(data, n); }
    Result<void> finish() override { return {}; }

private:
    const DownloadSink& sink_;
};

// A remote file written at consecutive offsets in WRITE requests of at most
// kSftpWriteBytes, up to kSftpWritesInFlight of them sent ahead of their replies. The
// client library hands out only the replies of requests it sent itself, so these requests
// are written on the session's channel here and their STATUS replies read off it here, in
// whatever order the server sends them; their ids come from the session's own counter, so
// none meets an id of the library's. Every reply is checked: the first refusal fails the
// upload. Nothing else uses the session meanwhile (the caller holds it), and no reply is
// left outstanding once the sink is at rest: before the CLOSE, and before the handle is
// closed after a failure or a stop.
class RemoteSink final : public ChunkSink {
public:
    RemoteSink(sftp_session sftp, sftp_file file, const SftpTransferHooks& hooks)
        : sftp_(sftp), file_(file), hooks_(hooks) {
        const std::uint32_t handle_len = static_cast<std::uint32_t>(ssh_string_len(file_->handle));
        const char* handle = static_cast<const char*>(ssh_string_data(file_->handle));
        handle_.assign(handle, handle + handle_len);
    }
    ~RemoteSink() override {
        (void)settle();  // a sink dropped unfinished has no one to tell
        if (file_) sftp_close(file_);
    }
    Result<void> write_chunk(const char* data, std::size_t n) override {
        if (failure_) return std::unexpected(*failure_);
        while (n > 0) {
            const std::size_t piece = std::min(n, kSftpWriteBytes);
            if (in_flight_.size() >= kSftpWritesInFlight) {
                if (auto sent = send(); !sent) return sent;
                if (auto r = take_reply(); !r) return r;
            }
            queue_write(data, piece);
            data += piece;
            n -= piece;
        }
        if (auto sent = send(); !sent) return sent;
        if (failure_) return std::unexpected(*failure_);
        return {};
    }
    void come_to_rest() override { (void)settle(); }  // a failure is kept for finish
    Result<void> finish() override {
        if (auto rest = settle(); !rest) return rest;
        if (sftp_extension_supported(sftp_, "fsync@openssh.com", "1") == 1 && sftp_fsync(file_) != 0)
            return std::unexpected(sftp_failure(sftp_));
        replied(hooks_);
        sftp_file file = file_;
        file_ = nullptr;
        if (sftp_close(file) != 0) return std::unexpected(sftp_failure(sftp_));
        return {};
    }

private:
    static void put_u32(std::string& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
    }
    static void put_u64(std::string& out, std::uint64_t v) {
        put_u32(out, static_cast<std::uint32_t>(v >> 32));
        put_u32(out, static_cast<std::uint32_t>(v));
    }

    // One WRITE of `n` bytes at the next offset, added to what send() writes out.
    void queue_write(const char* data, std::size_t n) {
        const std::uint32_t id = ++sftp_->id_counter;
        const std::size_t body = 1 + 4 + 4 + handle_.size() + 8 + 4 + n;
        put_u32(out_, static_cast<std::uint32_t>(body));
        out_.push_back(static_cast<char>(SSH_FXP_WRITE));
        put_u32(out_, id);
        put_u32(out_, static_cast<std::uint32_t>(handle_.size()));
        out_.append(handle_);
        put_u64(out_, offset_);
        put_u32(out_, static_cast<std::uint32_t>(n));
        out_.append(data, n);
        in_flight_.push_back(id);
        offset_ += n;
    }

    // Writes the queued requests on the channel.
    Result<void> send() {
        if (out_.empty()) return {};
        if (broken_) return std::unexpected(*failure_);
        const char* p = out_.data();
        std::size_t left = out_.size();
        while (left > 0) {
            const int wrote = ssh_channel_write(sftp_->channel, p, static_cast<std::uint32_t>(left));
            if (wrote <= 0) return broke(sftp_failure(sftp_));
            p += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        out_.clear();
        return {};
    }

    Result<void> read_exact(unsigned char* buf, std::size_t n) {
        while (n > 0) {
            const int got = ssh_channel_read(sftp_->channel, buf, static_cast<std::uint32_t>(n), 0);
            if (got < 0) return broke(sftp_failure(sftp_));
            if (got == 0) return broke(sftp_session_closed());
            buf += got;
            n -= static_cast<std::size_t>(got);
        }
        return {};
    }

    // Reads one reply and settles the request it answers. A refusal is kept as the
    // upload's failure; the reply of a request this sink did not send, or anything but a
    // STATUS, leaves the channel unusable.
    Result<void> take_reply() {
        unsigned char head[4];
        if (auto r = read_exact(head, sizeof head); !r) return r;
        const std::uint32_t len = get_u32(head);
        if (len < 9 || len > kMaxReplyBytes) return broke(unexpected_reply());
        reply_.resize(len);
        if (auto r = read_exact(reply_.data(), len); !r) return r;
        const std::uint32_t id = get_u32(reply_.data() + 1);
        const auto it = std::find(in_flight_.begin(), in_flight_.end(), id);
        if (reply_[0] != SSH_FXP_STATUS || it == in_flight_.end()) return broke(unexpected_reply());
        in_flight_.erase(it);
        replied(hooks_);
        const std::uint32_t code = get_u32(reply_.data() + 5);
        if (code == SSH_FX_OK) return {};
        std::string_view message;
        if (len >= 13) {
            const std::uint32_t text_len = get_u32(reply_.data() + 9);
            if (text_len <= len - 13) message = {reinterpret_cast<const char*>(reply_.data() + 13), text_len};
        }
        if (!failure_) failure_ = Error{sftp_status_text(code, message), std::nullopt};
        return std::unexpected(*failure_);
    }

    // Takes every outstanding reply; the first failure, if any.
    Result<void> settle() {
        if (auto sent = send(); !sent) return sent;
        while (!broken_ && !in_flight_.empty()) (void)take_reply();  // a failure is kept in failure_
        if (failure_) return std::unexpected(*failure_);
        return {};
    }

    Result<void> broke(Error e) {
        broken_ = true;
        in_flight_.clear();
        out_.clear();
        if (!failure_) failure_ = std::move(e);
        return std::unexpected(*failure_);
    }

    // A STATUS reply is small; anything longer than the largest SFTP packet is not one.
    static constexpr std::uint32_t kMaxReplyBytes = 262144;

    sftp_session sftp_;
    sftp_file file_;
    const SftpTransferHooks& hooks_;
    std::string handle_;
    std::uint64_t offset_ = 0;
    std::string out_;
    std::vector<std::uint32_t> in_flight_;
    std::vector<unsigned char> reply_;
    std::optional<Error> failure_;
    bool broken_ = false;
};

// A remote file read with READ requests ahead of the data handed out, in file order: two
// at first, twice as many after each reply that brought all it asked for, up to
// kSftpReadsInFlight, so that a small file costs a few requests and a large one soon has
// the whole window on its way. A reply shorter than its request is followed at once by a
// request for the rest, so no range is skipped; the first end-of-file reply ends the data.
//
// The client library waits for a reply by reading the next packet off the channel and only
// then looking among the replies it already holds: a reply that came in while another was
// awaited would wait for a packet that may never come. Such a reply is taken out of the
// session's queue here instead, so no wait is for a reply already read, and no reply of
// this reader stays in the queue, whose every look-up walks it, once the file is closed.
class RemoteSource final : public ChunkSource {
public:
    RemoteSource(sftp_session sftp, sftp_file file, const SftpTransferHooks& hooks)
        : sftp_(sftp), file_(file), hooks_(hooks), scratch_(kSftpReadBytes) {}
    ~RemoteSource() override {
        drain();
        sftp_close(file_);
    }

    Result<std::size_t> read_chunk(char* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            if (have_ > 0) {
                const std::size_t take = std::min(n - done, have_);
                std::memcpy(buf + done, scratch_.data() + used_, take);
                used_ += take;
                have_ -= take;
                done += take;
                continue;
            }
            if (ended_) break;
            if (failure_) return std::unexpected(*failure_);
            if (auto f = fill(); !f) return std::unexpected(f.error());
            Request r = std::move(in_flight_.front());
            in_flight_.pop_front();
            int got = r.got;
            if (r.taken) {
                scratch_.swap(r.data);
            } else {
                auto reply = take_reply(r, scratch_);
                if (!reply) return std::unexpected(reply.error());
                got = *reply;
            }
            if (got == 0) {
                ended_ = true;
                break;
            }
            const auto count = static_cast<std::uint32_t>(got);
            if (count < r.len) {
                // The rest of this range comes before anything already asked for.
                request_len_ = std::max<std::uint32_t>(count, 4096);
                auto id = begin(r.offset + count, r.len - count);
                if (!id) return std::unexpected(id.error());
                in_flight_.push_front(Request{r.offset + count, r.len - count, *id});
            } else {
                window_ = std::min(window_ * 2, kSftpReadsInFlight);
            }
            used_ = 0;
            have_ = count;
        }
        return done;
    }

    // Takes the reply of every request outstanding, in order; each keeps its data until
    // read_chunk comes to it.
    void come_to_rest() override {
        for (Request& r : in_flight_) {
            if (broken_) break;
            if (r.taken) continue;
            auto reply = take_reply(r, r.data);
            if (!reply) {
                failure_ = reply.error();
                return;
            }
            r.got = *reply;
            r.taken = true;
        }
    }

private:
    struct Request {
        std::uint64_t offset;
        std::uint32_t len;
        std::uint32_t id;
        bool taken = false;  // its reply came in already: `got` bytes in `data`
        int got = 0;
        std::vector<char> data;
    };

    Result<std::uint32_t> begin(std::uint64_t offset, std::uint32_t len) {
        // Each request starts where this reader says, whatever the handle's own position
        // became after a short reply or the end of the file.
        sftp_seek64(file_, offset);
        const int id = sftp_async_read_begin(file_, len);
        if (id < 0) {
            broken_ = true;
            return std::unexpected(sftp_failure(sftp_));
        }
        return static_cast<std::uint32_t>(id);
    }

    Result<void> fill() {
        while (in_flight_.size() < window_) {
            auto id = begin(next_offset_, request_len_);
            if (!id) return std::unexpected(id.error());
            in_flight_.push_back(Request{next_offset_, request_len_, *id});
            next_offset_ += request_len_;
        }
        return {};
    }

    // The reply to `id` when the session has read it off the channel already, taken out of
    // the session's queue; null when it is still to come.
    sftp_message unlink_held(std::uint32_t id) {
        sftp_request_queue before = nullptr;
        for (sftp_request_queue q = sftp_->queue; q; before = q, q = q->next) {
            if (!q->message || q->message->id != id) continue;
            (before ? before->next : sftp_->queue) = q->next;
            sftp_message m = q->message;
            std::free(q);  // the library's own allocation, freed as the library frees it
            return m;
        }
        return nullptr;
    }

    // The byte count of a reply taken out of the queue (0 at the end of the file), its data
    // into `into`. The message's payload starts after the request id.
    Result<int> read_held(sftp_message m, std::uint32_t len, std::vector<char>& into) {
        const auto* p = static_cast<const unsigned char*>(ssh_buffer_get(m->payload));
        const std::uint32_t size = ssh_buffer_get_len(m->payload);
        const std::uint8_t type = m->packet_type;
        std::optional<std::uint32_t> field;
        if (p && size >= 4) field = get_u32(p);
        Result<int> out = std::unexpected(unexpected_reply());
        if (type == SSH_FXP_DATA && field && *field <= len && *field <= size - 4) {
            std::memcpy(into.data(), p + 4, *field);
            out = static_cast<int>(*field);
        } else if (type == SSH_FXP_STATUS && field && *field == SSH_FX_EOF) {
            out = 0;
        } else if (type == SSH_FXP_STATUS && field) {
            std::string_view message;
            if (size >= 8) {
                const std::uint32_t text_len = get_u32(p + 4);
                if (text_len <= size - 8) message = {reinterpret_cast<const char*>(p + 8), text_len};
            }
            out = std::unexpected(Error{sftp_status_text(*field, message), std::nullopt});
        }
        ssh_buffer_free(m->payload);
        std::free(m);
        return out;
    }

    // The reply of `r` into `into`: its byte count (0 at the end of the file).
    Result<int> take_reply(const Request& r, std::vector<char>& into) {
        if (r.len > into.size()) into.resize(r.len);
        if (sftp_message held = unlink_held(r.id)) {
            auto got = read_held(held, r.len, into);
            if (!got) broken_ = true;
            replied(hooks_);
            return got;
        }
        sftp_seek64(file_, r.offset);  // clears the handle's end-of-file mark
        const int got = sftp_async_read(file_, into.data(), r.len, r.id);
        if (got < 0) {
            broken_ = true;
            return std::unexpected(sftp_failure(sftp_));
        }
        replied(hooks_);
        return got;
    }

    // Takes the replies of the requests still outstanding, so that none is left held by
    // the session once the handle is closed.
    void drain() {
        have_ = 0;
        while (!broken_ && !in_flight_.empty()) {
            Request r = std::move(in_flight_.front());
            in_flight_.pop_front();
            if (!r.taken && !take_reply(r, scratch_)) return;
        }
    }

    sftp_session sftp_;
    sftp_file file_;
    const SftpTransferHooks& hooks_;
    std::vector<char> scratch_;
    std::size_t used_ = 0;
    std::size_t have_ = 0;
    std::deque<Request> in_flight_;
    std::size_t window_ = 2;
    std::uint64_t next_offset_ = 0;
    std::uint32_t request_len_ = kSftpReadBytes;
    std::optional<Error> failure_;
    bool ended_ = false;
    bool broken_ = false;
};

}  // namespace

TransferOutcome run_chunk_loop(ChunkSource& source, ChunkSink& sink, std::span<char> buffer, ProgressCounter* progress,
                               const TransferStopCheck& stop) {
    const TransferRest rest = [&] {
        source.come_to_rest();
        sink.come_to_rest();
    };
    for (;;) {
        if (stop && stop(rest)) return cancelled();
        auto got = source.read_chunk(buffer.data(), buffer.size());
        if (!got) return failed(std::move(got.error().text));
        if (*got == 0) break;
        if (auto w = sink.write_chunk(buffer.data(), *got); !w) return failed(std::move(w.error().text));
        if (progress) progress->fetch_add(*got);
    }
    if (auto f = sink.finish(); !f) return failed(std::move(f.error().text));
    return {};
}

TransferOutcome sftp_upload_file(sftp_session sftp, const std::filesystem::path& local_path,
                                 const std::string& remote_path, ProgressCounter* progress,
                                 const SftpTransferHooks& hooks) {
    auto local = platform::open_regular_file(local_path);
    if (!local) return failed(std::move(local.error().text));
    local->advise_sequential();
    // Opening the remote file empties it: a stop asked for by now leaves it as it was.
    if (hooks.stop && hooks.stop(TransferRest{})) return cancelled();
    sftp_file remote = sftp_open(sftp, remote_path.c_str(), platform::open_flags_write_create_truncate(), 0666);
    if (!remote) return failed(sftp_failure_text(sftp));
    replied(hooks);
    LocalSource source(std::move(*local));
    RemoteSink sink(sftp, remote, hooks);
    std::vector<char> buffer(kSftpChunkBytes);
    return run_chunk_loop(source, sink, buffer, progress, hooks.stop);
}

TransferOutcome sftp_download_file(sftp_session sftp, const std::string& remote_path, const DownloadSink& into,
                                   ProgressCounter* progress, const SftpTransferHooks& hooks) {
    sftp_file remote = sftp_open(sftp, remote_path.c_str(), platform::open_flags_read(), 0);
    if (!remote) return failed(sftp_failure_text(sftp));
    replied(hooks);
    RemoteSource source(sftp, remote, hooks);
    LocalSink sink(into);
    std::vector<char> buffer(kSftpChunkBytes);
    return run_chunk_loop(source, sink, buffer, progress, hooks.stop);
}

}  // namespace tf
