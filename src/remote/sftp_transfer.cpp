#include "remote/sftp_transfer.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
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
void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
void put_u64(std::string& out, std::uint64_t v) {
    put_u32(out, static_cast<std::uint32_t>(v >> 32));
    put_u32(out, static_cast<std::uint32_t>(v));
}
// The handle of an open remote file, as its requests carry it.
std::string handle_of(sftp_file file) {
    const char* h = static_cast<const char*>(ssh_string_data(file->handle));
    return std::string(h, h + ssh_string_len(file->handle));
}
// Writes requests on the session's channel.
Result<void> write_all(sftp_session sftp, const std::string& out) {
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        const int wrote = ssh_channel_write(sftp->channel, p, static_cast<std::uint32_t>(left));
        if (wrote <= 0) return std::unexpected(sftp_failure(sftp));
        p += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    return {};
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
        : sftp_(sftp), file_(file), hooks_(hooks), handle_(handle_of(file)) {}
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
        if (auto w = write_all(sftp_, out_); !w) return broke(w.error());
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
// As for uploads, the requests are written on the session's channel here and their replies
// read off it here, in whatever order they come, with ids from the session's own counter.
// The channel is read in large pieces: the client library opens the channel's receive
// window as far as the largest read asked of it, and with its own small reads the window
// stays at about 1.3 MB, which bounds a download from a far server to that much per round
// trip. Nothing else uses the session meanwhile (the caller holds it), and every request
// is answered before the handle is closed, so no byte of this reader is left on the
// channel for the library's next reply.
class RemoteSource final : public ChunkSource {
public:
    RemoteSource(sftp_session sftp, sftp_file file, const SftpTransferHooks& hooks)
        : sftp_(sftp), file_(file), hooks_(hooks), handle_(handle_of(file)), in_(kReadAhead + kMaxReplyBytes) {}
    ~RemoteSource() override {
        have_ = 0;
        while (!broken_ && outstanding_ > 0) {
            if (!take_one()) break;
        }
        sftp_close(file_);
    }

    Result<std::size_t> read_chunk(char* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            if (have_ > 0) {
                const std::size_t take = std::min(n - done, have_);
                std::memcpy(buf + done, current_.data() + used_, take);
                used_ += take;
                have_ -= take;
                done += take;
                continue;
            }
            if (ended_) break;
            if (failure_) return std::unexpected(*failure_);
            if (auto f = fill(); !f) return std::unexpected(f.error());
            while (!in_flight_.front().answered) {
                if (auto r = take_one(); !r) return std::unexpected(r.error());
            }
            Request r = std::move(in_flight_.front());
            in_flight_.pop_front();
            if (r.failure) {
                failure_ = r.failure;
                return std::unexpected(*failure_);
            }
            if (r.data.empty()) {
                ended_ = true;
                break;
            }
            const auto count = static_cast<std::uint32_t>(r.data.size());
            if (count < r.len) {
                // The rest of this range comes before anything already asked for.
                request_len_ = std::max<std::uint32_t>(count, 4096);
                in_flight_.push_front(
                    Request{r.offset + count, r.len - count, send_read(r.offset + count, r.len - count)});
            } else {
                window_ = std::min(window_ * 2, kSftpReadsInFlight);
            }
            if (auto sent = flush(); !sent) return std::unexpected(sent.error());
            current_.swap(r.data);
            used_ = 0;
            have_ = count;
        }
        return done;
    }

    // Takes the reply of every request outstanding; each keeps its data until read_chunk
    // comes to it.
    void come_to_rest() override {
        while (!broken_ && outstanding_ > 0) {
            if (auto r = take_one(); !r) failure_ = r.error();
        }
    }

private:
    struct Request {
        std::uint64_t offset;
        std::uint32_t len;
        std::uint32_t id;
        bool answered = false;
        std::vector<char> data;  // what the reply brought; empty at the end of the file
        std::optional<Error> failure;
    };
    // The reads in flight and the channel's window: as much as the requests can bring.
    static constexpr std::size_t kReadAhead = kSftpReadsInFlight * kSftpReadBytes;
    // A DATA reply holds at most a request's bytes and a few more of framing.
    static constexpr std::uint32_t kMaxReplyBytes = kSftpReadBytes + 1024;

    // One READ added to what flush() writes out; its id.
    std::uint32_t send_read(std::uint64_t offset, std::uint32_t len) {
        const std::uint32_t id = ++sftp_->id_counter;
        put_u32(out_, static_cast<std::uint32_t>(1 + 4 + 4 + handle_.size() + 8 + 4));
        out_.push_back(static_cast<char>(SSH_FXP_READ));
        put_u32(out_, id);
        put_u32(out_, static_cast<std::uint32_t>(handle_.size()));
        out_.append(handle_);
        put_u64(out_, offset);
        put_u32(out_, len);
        ++outstanding_;
        return id;
    }

    Result<void> flush() {
        if (out_.empty()) return {};
        if (broken_) return std::unexpected(*failure_);
        if (auto w = write_all(sftp_, out_); !w) return broke(w.error());
        out_.clear();
        return {};
    }

    Result<void> fill() {
        while (in_flight_.size() < window_) {
            in_flight_.push_back(Request{next_offset_, request_len_, send_read(next_offset_, request_len_)});
            next_offset_ += request_len_;
        }
        return flush();
    }

    // Reads the channel until one whole reply is in, and settles the request it answers.
    Result<void> take_one() {
        if (broken_) return std::unexpected(*failure_);
        for (;;) {
            const std::size_t held = end_ - start_;
            if (held >= 4) {
                const std::uint32_t len = get_u32(in_.data() + start_);
                if (len < 9 || len > kMaxReplyBytes) return broke(unexpected_reply());
                if (held >= 4 + std::size_t{len}) {
                    auto settled = settle(in_.data() + start_ + 4, len);
                    start_ += 4 + len;
                    return settled;
                }
            }
            // Room for a whole window after what is held: the read asks for that much.
            if (start_ > 0) {
                std::memmove(in_.data(), in_.data() + start_, held);
                start_ = 0;
                end_ = held;
            }
            const int got =
                ssh_channel_read(sftp_->channel, in_.data() + end_, static_cast<std::uint32_t>(in_.size() - end_), 0);
            if (got < 0) return broke(sftp_failure(sftp_));
            if (got == 0) return broke(sftp_session_closed());
            end_ += static_cast<std::size_t>(got);
        }
    }

    // One reply: type, id, then a DATA string or a STATUS code and message.
    Result<void> settle(const unsigned char* p, std::uint32_t len) {
        const std::uint32_t id = get_u32(p + 1);
        auto it = std::find_if(in_flight_.begin(), in_flight_.end(),
                               [&](const Request& r) { return r.id == id && !r.answered; });
        if (it == in_flight_.end()) return broke(unexpected_reply());
        const std::uint32_t field = get_u32(p + 5);
        if (p[0] == SSH_FXP_DATA && field <= it->len && field <= len - 9) {
            it->data.assign(p + 9, p + 9 + field);
        } else if (p[0] == SSH_FXP_STATUS && field == SSH_FX_EOF) {
            it->data.clear();
        } else if (p[0] == SSH_FXP_STATUS) {
            std::string_view message;
            if (len >= 13) {
                const std::uint32_t text_len = get_u32(p + 9);
                if (text_len <= len - 13) message = {reinterpret_cast<const char*>(p + 13), text_len};
            }
            it->failure = Error{sftp_status_text(field, message), std::nullopt};
        } else {
            return broke(unexpected_reply());
        }
        it->answered = true;
        --outstanding_;
        replied(hooks_);
        return {};
    }

    Result<void> broke(Error e) {
        broken_ = true;
        if (!failure_) failure_ = std::move(e);
        return std::unexpected(*failure_);
    }

    sftp_session sftp_;
    sftp_file file_;
    const SftpTransferHooks& hooks_;
    std::string handle_;
    std::string out_;
    std::vector<unsigned char> in_;  // bytes read off the channel: [start_, end_) not yet taken
    std::size_t start_ = 0, end_ = 0;
    std::deque<Request> in_flight_;
    std::size_t outstanding_ = 0;  // requests sent whose reply has not come
    std::size_t window_ = 2;
    std::vector<char> current_;  // the data being handed out
    std::size_t used_ = 0;
    std::size_t have_ = 0;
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
