#include "remote/sftp_transfer.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/open_flags.h"
#include "remote/sftp_packets.h"
#include "remote/sftp_status.h"

namespace tf {
namespace {

namespace pk = sftp_packets;

TransferOutcome failed(std::string text) { return TransferOutcome{TransferOutcome::Kind::Failed, std::move(text)}; }
TransferOutcome cancelled() { return TransferOutcome{TransferOutcome::Kind::Cancelled, {}}; }
void replied(const SftpTransferHooks& hooks) {
    if (hooks.replied) hooks.replied();
}
// The handle of an open remote file, as its requests carry it.
std::string handle_of(sftp_file file) {
    const char* h = static_cast<const char*>(ssh_string_data(file->handle));
    return std::string(h, h + ssh_string_len(file->handle));
}

// Where a download's bytes go; what becomes of them is the caller's.
class LocalSink final : public ChunkSink {
public:
    explicit LocalSink(const DownloadSink& sink) : sink_(sink) {}
    Result<void> write_chunk(const char* data, std::size_t n) override { return sink_(data, n); }
    Result<void> finish() override { return {}; }

private:
    const DownloadSink& sink_;
};

// A remote file read with READ requests ahead of the data handed out, in file order: two
// at first, twice as many after each reply that brought all it asked for, up to
// kSftpReadsInFlight, so that a small file costs a few requests and a large one soon has
// the whole window on its way. A reply shorter than its request is followed at once by a
// request for the rest, so no range is skipped; the first end-of-file reply ends the data.
//
// As for uploads, the requests are written on the session's channel here and their replies
// read off it here, in whatever order they come (see remote/sftp_packets.h).
// The channel is read in large pieces: the client library opens the channel's receive
// window as far as the largest read asked of it, and with its own small reads the window
// stays at about 1.3 MB, which bounds a download from a far server to that much per round
// trip. Nothing else uses the session meanwhile (the caller holds it), and every request
// is answered before the handle is closed, so no byte of this reader is left on the
// channel for the library's next reply.
class RemoteSource final : public ChunkSource {
public:
    RemoteSource(sftp_session sftp, sftp_file file, const SftpTransferHooks& hooks)
        : sftp_(sftp), file_(file), hooks_(hooks), handle_(handle_of(file)), replies_(kReadAhead, kMaxReplyBytes) {}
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
        const std::uint32_t id = pk::next_id(sftp_);
        pk::put_u32(out_, static_cast<std::uint32_t>(1 + 4 + 4 + handle_.size() + 8 + 4));
        out_.push_back(static_cast<char>(SSH_FXP_READ));
        pk::put_u32(out_, id);
        pk::put_string(out_, handle_);
        pk::put_u64(out_, offset);
        pk::put_u32(out_, len);
        ++outstanding_;
        return id;
    }

    Result<void> flush() {
        if (out_.empty()) return {};
        if (broken_) return std::unexpected(*failure_);
        if (auto w = pk::write_all(sftp_, out_); !w) return broke(w.error());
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
        auto got = replies_.next(sftp_);
        if (!got) return broke(std::move(got.error()));
        return settle(got->first, got->second);
    }

    // One reply: type, id, then a DATA string or a STATUS code and message.
    Result<void> settle(const unsigned char* p, std::uint32_t len) {
        const std::uint32_t id = pk::get_u32(p + 1);
        auto it = std::find_if(in_flight_.begin(), in_flight_.end(),
                               [&](const Request& r) { return r.id == id && !r.answered; });
        if (it == in_flight_.end()) return broke(pk::unexpected_reply());
        const std::uint32_t field = pk::get_u32(p + 5);
        if (p[0] == SSH_FXP_DATA && field <= it->len && field <= len - 9) {
            it->data.assign(p + 9, p + 9 + field);
        } else if (p[0] == SSH_FXP_STATUS && field == SSH_FX_EOF) {
            it->data.clear();
        } else if (p[0] == SSH_FXP_STATUS) {
            it->failure = pk::status_error(p, len);
        } else {
            return broke(pk::unexpected_reply());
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
    pk::ReplyReader replies_;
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
