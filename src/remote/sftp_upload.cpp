// Uploads over an SFTP session, files one after another with their requests overlapped:
// while one file's bytes go out, the next file is opened, and the flush and CLOSE of the
// file before come back meanwhile, so a run of small files costs about one round trip a
// file rather than one per request.
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/file_read.h"
#include "remote/sftp_packets.h"
#include "remote/sftp_transfer.h"

namespace tf {
namespace {

namespace pk = sftp_packets;
using Kind = TransferOutcome::Kind;

// Write, create, truncate: the server creates the file or cuts an existing one to zero
// length; it is made readable and writable by all, less the server's umask.
constexpr std::uint32_t kOpenForUpload = SSH_FXF_WRITE | SSH_FXF_CREAT | SSH_FXF_TRUNC;
constexpr std::uint32_t kNewFileMode = 0666;
// A HANDLE or STATUS reply is small; anything longer than the largest SFTP packet is not one.
constexpr std::uint32_t kMaxReplyBytes = 262144;
constexpr std::size_t kReadRoom = 65536;

// The files of a run on their way. The last one may still be sending its bytes; the next
// file is opened only once every byte of the one before is sent, after the run's stop
// check. Each file's requests go in this order: OPEN; its WRITEs at consecutive offsets,
// up to kSftpWritesInFlight of them (of all files) ahead of their replies; once every
// WRITE is acknowledged, the flush (when the server offers fsync@openssh.com) and right
// behind it the CLOSE, whose replies must come in that order. Every reply is checked, and
// a file is finished, in run order, only when all of its replies have come: a refusal of
// any of them makes it Failed. A file a stop cut short, or one that failed, has its
// outstanding WRITEs answered before its CLOSE, so the remote file holds what was
// counted. Nothing else uses the session meanwhile, and no reply is left outstanding
// when the run returns or rests.
class Uploader {
public:
    Uploader(sftp_session sftp, UploadRun& run, const SftpTransferHooks& hooks)
        : sftp_(sftp),
          run_(run),
          hooks_(hooks),
          flush_offered_(sftp_extension_supported(sftp, "fsync@openssh.com", "1") == 1),
          replies_(kReadRoom, kMaxReplyBytes) {}

    TransferOutcome upload() {
        const TransferRest rest = [this] { come_to_rest(); };
        for (;;) {
            finish_files();
            queue_closes();
            File* last = files_.empty() ? nullptr : &files_.back();
            const bool busy = last && (last->open_id != 0 || !last->sent);
            if (!busy && !stopping_ && !ended_) {
                if (hooks_.stop && hooks_.stop(rest)) {
                    stopping_ = true;
                } else if (std::optional<UploadRunFile> next = run_.next()) {
                    start(std::move(*next));
                } else {
                    ended_ = true;
                }
                continue;
            }
            if (last && last->opened && !last->sent) {
                send_chunk(*last, rest);
                continue;
            }
            if (files_.empty()) break;
            wait_for_reply();
        }
        if (stopping_) return TransferOutcome{Kind::Cancelled, {}};
        return {};
    }

private:
    enum class Request : std::uint8_t { Open, Write, Flush, Close };
    struct File {
        UploadRunFile file;
        std::optional<platform::ReadFile> local;
        std::string handle;
        std::uint64_t offset = 0;
        std::uint32_t open_id = 0, flush_id = 0, close_id = 0;  // requests answered yet: 0
        std::size_t writes = 0;                                 // WRITEs not answered yet
        bool opened = false;                                    // the handle came
        bool sent = false;     // no more bytes go out: all are sent, or a failure or a stop
        bool closing = false;  // the CLOSE is sent
        bool cut = false;      // a stop ended it before its end
        std::optional<Error> failure;
    };

    // Every request of the file was answered, its handle (if it got one) closed.
    static bool answered(const File& f) {
        return f.open_id == 0 && f.writes == 0 && f.flush_id == 0 && f.close_id == 0 && (!f.opened || f.closing);
    }
    bool done(const File& f) const { return broken_ || answered(f); }

    // Hands out the outcomes of the files at the front whose replies have all come.
    void finish_files() {
        while (!files_.empty() && done(files_.front())) {
            File f = std::move(files_.front());
            files_.pop_front();
            if (f.cut) continue;  // the stop's: no outcome
            if (!answered(f) && !f.failure) f.failure = broken_error_;
            if (f.failure) run_.finished(TransferOutcome{Kind::Failed, std::move(f.failure->text)});
            else run_.finished(TransferOutcome{});
        }
    }

    void start(UploadRunFile next) {
        File& f = files_.emplace_back();
        f.file = std::move(next);
        if (!f.file.refusal.empty()) return fail(f, Error{std::move(f.file.refusal), std::nullopt});
        if (broken_) return fail(f, broken_error_);
        auto local = platform::open_regular_file(f.file.local_path);
        if (!local) return fail(f, std::move(local.error()));
        local->advise_sequential();
        f.local = std::move(*local);
        f.open_id = pk::next_id(sftp_);
        const std::string& path = f.file.remote_path;
        pk::put_u32(out_, static_cast<std::uint32_t>(1 + 4 + 4 + path.size() + 4 + 4 + 4));
        out_.push_back(static_cast<char>(SSH_FXP_OPEN));
        pk::put_u32(out_, f.open_id);
        pk::put_string(out_, path);
        pk::put_u32(out_, kOpenForUpload);
        pk::put_u32(out_, SSH_FILEXFER_ATTR_PERMISSIONS);
        pk::put_u32(out_, kNewFileMode);
        waiting_[f.open_id] = {&f, Request::Open};
    }

    // The writer's next chunk: the stop check, the local read, its WRITEs.
    void send_chunk(File& f, const TransferRest& rest) {
        if (hooks_.stop && hooks_.stop(rest)) {
            stopping_ = true;
            f.cut = true;
            f.sent = true;
            return;
        }
        if (f.sent) return;  // a reply taken while resting ended it
        if (buffer_.empty()) buffer_.resize(kSftpChunkBytes);
        std::size_t got = 0;
        while (got < buffer_.size()) {
            auto r = f.local->read(buffer_.data() + got, buffer_.size() - got);
            if (!r) {
                fail(f, std::move(r.error()));
                return;
            }
            if (*r == 0) break;
            got += *r;
        }
        for (std::size_t at = 0; at < got && !f.sent && !broken_;) {
            if (writes_ >= kSftpWritesInFlight) {
                wait_for_reply();
                continue;
            }
            const std::size_t piece = std::min(got - at, kSftpWriteBytes);
            queue_write(f, buffer_.data() + at, piece);
            at += piece;
        }
        flush();
        if (f.sent || broken_) return;  // refused meanwhile: the chunk does not count
        if (f.file.progress) f.file.progress->fetch_add(got);
        if (got < buffer_.size()) f.sent = true;  // the end of the file
    }

    void queue_write(File& f, const char* data, std::size_t n) {
        const std::uint32_t id = pk::next_id(sftp_);
        pk::put_u32(out_, static_cast<std::uint32_t>(1 + 4 + 4 + f.handle.size() + 8 + 4 + n));
        out_.push_back(static_cast<char>(SSH_FXP_WRITE));
        pk::put_u32(out_, id);
        pk::put_string(out_, f.handle);
        pk::put_u64(out_, f.offset);
        pk::put_u32(out_, static_cast<std::uint32_t>(n));
        out_.append(data, n);
        f.offset += n;
        ++f.writes;
        ++writes_;
        waiting_[id] = {&f, Request::Write};
    }

    // The flush and the CLOSE of every file that sent all it will send and whose WRITEs
    // are all answered (no flush for a file that failed or was cut short).
    void queue_closes() {
        if (broken_) return;
        for (File& f : files_) {
            if (!f.opened || !f.sent || f.writes > 0 || f.closing) continue;
            if (flush_offered_ && !f.failure && !f.cut) {
                f.flush_id = pk::next_id(sftp_);
                constexpr std::string_view kFlush = "fsync@openssh.com";
                pk::put_u32(out_, static_cast<std::uint32_t>(1 + 4 + 4 + kFlush.size() + 4 + f.handle.size()));
                out_.push_back(static_cast<char>(SSH_FXP_EXTENDED));
                pk::put_u32(out_, f.flush_id);
                pk::put_string(out_, kFlush);
                pk::put_string(out_, f.handle);
                waiting_[f.flush_id] = {&f, Request::Flush};
            }
            f.close_id = pk::next_id(sftp_);
            pk::put_u32(out_, static_cast<std::uint32_t>(1 + 4 + 4 + f.handle.size()));
            out_.push_back(static_cast<char>(SSH_FXP_CLOSE));
            pk::put_u32(out_, f.close_id);
            pk::put_string(out_, f.handle);
            waiting_[f.close_id] = {&f, Request::Close};
            f.closing = true;
            f.local.reset();
        }
    }

    void flush() {
        if (out_.empty() || broken_) return;
        if (auto w = pk::write_all(sftp_, out_); !w) broke(std::move(w.error()));
        out_.clear();
    }

    // Sends what is queued, then takes one reply and settles the request it answers.
    void wait_for_reply() {
        flush();
        if (broken_) return;
        if (waiting_.empty()) return broke(pk::unexpected_reply());  // nothing can come
        auto got = replies_.next(sftp_);
        if (!got) return broke(std::move(got.error()));
        const auto [p, len] = *got;
        const std::uint32_t id = pk::get_u32(p + 1);
        const auto it = waiting_.find(id);
        if (it == waiting_.end()) return broke(pk::unexpected_reply());
        auto [file, request] = it->second;
        waiting_.erase(it);
        if (hooks_.replied) hooks_.replied();
        File& f = *file;
        const bool status = p[0] == SSH_FXP_STATUS;
        const bool ok = status && pk::get_u32(p + 5) == SSH_FX_OK;
        switch (request) {
            case Request::Open:
                f.open_id = 0;
                if (p[0] == SSH_FXP_HANDLE && len >= 9 && pk::get_u32(p + 5) <= len - 9) {
                    f.handle.assign(reinterpret_cast<const char*>(p + 9), pk::get_u32(p + 5));
                    f.opened = true;
                } else if (status) {
                    fail(f, pk::status_error(p, len));
                    f.local.reset();
                } else {
                    return broke(pk::unexpected_reply());
                }
                return;
            case Request::Write:
                --f.writes;
                --writes_;
                if (!status) return broke(pk::unexpected_reply());
                if (!ok) fail(f, pk::status_error(p, len));
                return;
            case Request::Flush:
                f.flush_id = 0;
                if (!status) return broke(pk::unexpected_reply());
                if (!ok) fail(f, pk::status_error(p, len));
                return;
            case Request::Close:
                f.close_id = 0;
                if (!status) return broke(pk::unexpected_reply());
                // The flush's reply comes first, or the flush may not have covered the file.
                if (f.flush_id != 0) fail(f, pk::unexpected_reply());
                else if (!ok) fail(f, pk::status_error(p, len));
                return;
        }
    }

    // Takes every outstanding reply, sending the flushes and CLOSEs that become due, and
    // hands out the files that finish: the connection is at rest.
    void come_to_rest() {
        for (;;) {
            queue_closes();
            if (waiting_.empty() || broken_) break;
            wait_for_reply();
        }
        flush();
        finish_files();
    }

    // The first failure of a file is its outcome; no more of its bytes go out.
    void fail(File& f, Error e) {
        if (!f.failure) f.failure = std::move(e);
        f.sent = true;
    }

    // The channel cannot be used any more: every file on its way fails with `e`.
    void broke(Error e) {
        if (broken_) return;
        broken_ = true;
        broken_error_ = std::move(e);
        waiting_.clear();
        out_.clear();
        writes_ = 0;
        for (File& f : files_) {
            f.sent = true;
            f.local.reset();
        }
    }

    sftp_session sftp_;
    UploadRun& run_;
    const SftpTransferHooks& hooks_;
    const bool flush_offered_;
    pk::ReplyReader replies_;
    std::deque<File> files_;  // in run order; a file stays in place while it is on its way
    std::unordered_map<std::uint32_t, std::pair<File*, Request>> waiting_;  // by request id
    std::size_t writes_ = 0;                                                // WRITEs of all files unanswered
    std::string out_;                                                       // requests not written yet
    std::vector<char> buffer_;
    bool stopping_ = false;
    bool ended_ = false;
    bool broken_ = false;
    Error broken_error_;
};

// A run of the one file of sftp_upload_file.
class OneFile final : public UploadRun {
public:
    explicit OneFile(UploadRunFile file) : file_(std::move(file)) {}
    std::optional<UploadRunFile> next() override {
        if (handed_) return std::nullopt;
        handed_ = true;
        return std::move(file_);
    }
    void finished(const TransferOutcome& outcome) override { outcome_ = outcome; }
    TransferOutcome outcome_;

private:
    UploadRunFile file_;
    bool handed_ = false;
};

}  // namespace

TransferOutcome sftp_upload_files(sftp_session sftp, UploadRun& run, const SftpTransferHooks& hooks) {
    return Uploader(sftp, run, hooks).upload();
}

TransferOutcome sftp_upload_file(sftp_session sftp, const std::filesystem::path& local_path,
                                 const std::string& remote_path, ProgressCounter* progress,
                                 const SftpTransferHooks& hooks) {
    // The caller's counter, not owned.
    OneFile run(
        UploadRunFile{local_path, remote_path, std::shared_ptr<ProgressCounter>(std::shared_ptr<void>{}, progress)});
    TransferOutcome out = sftp_upload_files(sftp, run, hooks);
    if (out.kind == Kind::Cancelled) return out;
    return run.outcome_;
}

}  // namespace tf
