#include "archive/member_write.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/thread.h"
#include "util/lang.h"
#include "util/lending_pool.h"

namespace tf {

std::optional<std::int64_t> unix_ns_of(std::optional<FileTime> t) {
    if (!t) return std::nullopt;
    const std::int64_t seconds = static_cast<std::int64_t>(*t / 10'000'000u) - kFileTimeUnixOffsetSeconds;
    if (seconds < -9'000'000'000 || seconds > 9'000'000'000) return std::nullopt;
    return seconds * 1'000'000'000 + static_cast<std::int64_t>(*t % 10'000'000u) * 100;
}

Error member_write_interrupted() {
    return Error{std::string(tr("l'ecriture s'est interrompue", "the write was interrupted")), std::nullopt};
}

namespace {

constexpr std::size_t kPiece = 64 * 1024;

struct PieceBuffer {
    std::unique_ptr<char[]> data{new char[kPiece]};
};

// The buffers of the members being written, one per writer at a time, kept for the next
// members whatever thread writes them. Never destroyed: a job's thread may still write while
// the program ends.
LendingPool<PieceBuffer>& piece_buffers() {
    static auto* pool = new LendingPool<PieceBuffer>;
    return *pool;
}

// The member's data into `file`, piece by piece.
Result<void> copy_pieces(platform::PendingFile& file, const PieceReader& read, const ArchiveJobHooks& hooks) {
    const auto buffer = piece_buffers().take();
    char* buf = buffer->data.get();
    bool first = true;
    for (;;) {
        auto n = read(buf, kPiece);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return {};
        if (auto w = file.write_all(buf, *n); !w) return w;
        if (first) {
            first = false;
            if (hooks.after_first_piece) hooks.after_first_piece();
        }
    }
}

// From this declared size on, a member's data is written on a helper thread while the
// reader decompresses and checks the rest.
constexpr std::uint64_t kLargeMember = 2 << 20;
constexpr std::size_t kLargePiece = 256 * 1024;
constexpr std::size_t kLargePieces = 8;

// The pieces of one large member between the thread that reads them and the helper that
// writes them, in a ring: a slot is filled again only once the piece it held was written.
class PieceRing {
public:
    struct Piece {
        std::unique_ptr<char[]> data{new char[kLargePiece]};
        std::size_t size = 0;
    };

    // The reader's next slot, once it is free; none after stop().
    Piece* free_slot() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || filled_ - written_ < kLargePieces; });
        return stopped_ ? nullptr : &pieces_[filled_ % kLargePieces];
    }
    // The slot free_slot() gave holds the next piece.
    void publish() {
        {
            std::lock_guard lock(mutex_);
            ++filled_;
        }
        changed_.notify_all();
    }
    // No piece comes after those published.
    void end() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }
    // Both sides stop at their next step (a failure on one of them).
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }
    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    // The writer's next piece; none once all were written or after stop().
    const Piece* next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || written_ < filled_ || ended_; });
        if (stopped_ || written_ == filled_) return nullptr;
        return &pieces_[written_ % kLargePieces];
    }
    // The piece next() gave was written.
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++written_;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Piece, kLargePieces> pieces_;
    std::size_t filled_ = 0;
    std::size_t written_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
};

// Stops the ring when its side ends before it was done (a failure, or a throw), so that
// the other side never waits for it.
struct StopUnlessDone {
    PieceRing& ring;
    bool done = false;
    ~StopUnlessDone() {
        if (!done) ring.stop();
    }
};

// Fills `p` from `read` up to a whole piece; false at the end of the data (p holds the
// last bytes, perhaps none).
Result<bool> fill_piece(PieceRing::Piece& p, const PieceReader& read) {
    p.size = 0;
    while (p.size < kLargePiece) {
        auto n = read(p.data.get() + p.size, kLargePiece - p.size);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return false;
        p.size += *n;
    }
    return true;
}

// A large member's data, read (and so decompressed and checked) on this thread while a
// helper writes the pieces read before; without the helper, all of it here.
Result<void> copy_large(platform::PendingFile& file, const PieceReader& read, const ArchiveJobHooks& hooks) {
    PieceRing ring;
    std::optional<Error> write_error;
    auto writer = platform::ScopedThread::start([&] {
        StopUnlessDone writing{ring};
        for (bool first = true;; first = false) {
            const PieceRing::Piece* p = ring.next();
            if (!p) break;
            if (auto w = file.write_all(p->data.get(), p->size); !w) {
                write_error = w.error();
                return;
            }
            ring.release();
            if (first && hooks.after_first_piece) hooks.after_first_piece();
        }
        writing.done = true;
    });
    if (!writer) return copy_pieces(file, read, hooks);
    std::optional<Error> read_error;
    {
        // Destroyed before the writer is joined, so a throw here stops it first.
        StopUnlessDone reading{ring};
        while (PieceRing::Piece* p = ring.free_slot()) {
            auto more = fill_piece(*p, read);
            if (!more) {
                read_error = more.error();
                break;
            }
            if (p->size > 0) ring.publish();
            if (!*more) {
                ring.end();
                reading.done = true;
                break;
            }
        }
    }
    writer->join();
    if (read_error) return std::unexpected(*read_error);
    if (write_error) return std::unexpected(*write_error);
    // The writer stopped before the end without an error of its own: it threw.
    if (ring.stopped()) return std::unexpected(member_write_interrupted());
    return {};
}

}  // namespace

Result<void> write_member_file(platform::DestTree& tree, std::span<const std::string> names, const PieceReader& read,
                               const std::optional<MemberTimes>& times, const ArchiveJobHooks& hooks) {
    auto file = tree.create_file(names);
    if (!file) return std::unexpected(file.error());
    if (auto r = copy_pieces(*file, read, hooks); !r) return r;
    // Times are carried over when they can be.
    if (times) (void)file->set_times(unix_ns_of(times->accessed), unix_ns_of(times->modified));
    return file->commit();
}

Result<platform::PendingFile> write_member_data(const platform::DestFolder& folder, const std::string& name,
                                                const PieceReader& read, std::uint64_t declared_size,
                                                const ArchiveJobHooks& hooks) {
    auto file = folder.create_file(name);
    if (!file) return std::unexpected(file.error());
    auto r = declared_size >= kLargeMember ? copy_large(*file, read, hooks) : copy_pieces(*file, read, hooks);
    if (!r) return std::unexpected(r.error());
    return std::move(*file);
}

}  // namespace tf
