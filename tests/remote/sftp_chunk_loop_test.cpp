// The chunk loop of SFTP transfers with scripted ends: chunk sizes, the stop check
// before every chunk, the counter, and which failure wins.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "remote/sftp_status.h"
#include "remote/sftp_transfer.h"

namespace tf {
namespace {

// Hands out `data` in pieces no longer than `piece` (as a network read may), failing at
// read number `fail_at` when set.
class PieceSource final : public ChunkSource {
public:
    PieceSource(std::string data, std::size_t piece) : data_(std::move(data)), piece_(piece) {}
    std::optional<int> fail_at;
    int reads = 0;
    Result<std::size_t> read_chunk(char* buf, std::size_t n) override {
        if (fail_at && reads == *fail_at) return std::unexpected(Error{"source broke", std::nullopt});
        ++reads;
        std::size_t done = 0;
        while (done < n && pos_ < data_.size()) {
            const std::size_t take = std::min({piece_, n - done, data_.size() - pos_});
            data_.copy(buf + done, take, pos_);
            pos_ += take;
            done += take;
        }
        return done;
    }

private:
    std::string data_;
    std::size_t piece_;
    std::size_t pos_ = 0;
};

class RecordingSink final : public ChunkSink {
public:
    std::string written;
    std::vector<std::size_t> chunks;
    std::optional<std::size_t> fail_on_chunk;
    bool fail_finish = false;
    int finishes = 0;
    Result<void> write_chunk(const char* data, std::size_t n) override {
        if (fail_on_chunk && chunks.size() == *fail_on_chunk)
            return std::unexpected(Error{"sink refused", std::nullopt});
        written.append(data, n);
        chunks.push_back(n);
        return {};
    }
    Result<void> finish() override {
        ++finishes;
        if (fail_finish) return std::unexpected(Error{"not acknowledged", std::nullopt});
        return {};
    }
};

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return s;
}

TEST(SftpChunkLoop, EverySizeArrivesWholeInFullChunksWithOneCheckBeforeEach) {
    struct Case {
        std::size_t size;
        std::size_t piece;
        std::vector<std::size_t> chunks;
    };
    const std::size_t C = kSftpChunkBytes;
    const std::vector<Case> cases = {
        {0, 65536, {}},
        {1, 65536, {1}},
        {C, 65536, {C}},
        {C + 1, 65536, {C, 1}},
        {3 * C + 5, 32768, {C, C, C, 5}},
        {2 * C, 1000, {C, C}},  // pieces that do not divide the chunk
    };
    for (const Case& c : cases) {
        PieceSource source(pattern(c.size), c.piece);
        RecordingSink sink;
        ProgressCounter progress{0};
        int checks = 0;
        std::vector<char> buffer(C);
        const TransferOutcome out = run_chunk_loop(source, sink, buffer, &progress, [&](const TransferRest&) {
            ++checks;
            return false;
        });
        EXPECT_EQ(out.kind, TransferOutcome::Kind::Completed) << c.size << " " << out.error;
        EXPECT_EQ(sink.written, pattern(c.size)) << c.size;
        EXPECT_EQ(sink.chunks, c.chunks) << c.size;
        EXPECT_EQ(progress.load(), c.size) << c.size;
        // One check before each chunk and one before the read that finds the end.
        EXPECT_EQ(checks, static_cast<int>(c.chunks.size()) + 1) << c.size;
        EXPECT_EQ(sink.finishes, 1) << c.size;
    }
}

TEST(SftpChunkLoop, AStopLetsTheFinishedChunksCountAndSkipsTheFinish) {
    for (int stop_at : {0, 1, 3}) {
        PieceSource source(pattern(5 * kSftpChunkBytes), 65536);
        RecordingSink sink;
        ProgressCounter progress{0};
        int checks = 0;
        std::vector<char> buffer(kSftpChunkBytes);
        const TransferOutcome out =
            run_chunk_loop(source, sink, buffer, &progress, [&](const TransferRest&) { return checks++ == stop_at; });
        EXPECT_EQ(out.kind, TransferOutcome::Kind::Cancelled) << stop_at;
        EXPECT_TRUE(out.error.empty());
        EXPECT_EQ(progress.load(), static_cast<std::uint64_t>(stop_at) * kSftpChunkBytes) << stop_at;
        EXPECT_EQ(sink.written.size(), static_cast<std::size_t>(stop_at) * kSftpChunkBytes) << stop_at;
        EXPECT_EQ(source.reads, stop_at) << "no read after the stop";
        EXPECT_EQ(sink.finishes, 0) << stop_at;
    }
}

TEST(SftpChunkLoop, EachFailureIsTheOutcomeAndNothingAfterItIsCounted) {
    struct Case {
        const char* name;
        std::optional<int> source_fails_at;
        std::optional<std::size_t> sink_fails_on;
        bool finish_fails;
        std::string text;
        std::uint64_t counted;
        int finishes;
    };
    const std::uint64_t C = kSftpChunkBytes;
    const std::vector<Case> cases = {
        {"first read", 0, std::nullopt, false, "source broke", 0, 0},
        {"third read", 2, std::nullopt, false, "source broke", 2 * C, 0},
        {"first write", std::nullopt, 0, false, "sink refused", 0, 0},
        {"last write", std::nullopt, 2, false, "sink refused", 2 * C, 0},
        {"finish", std::nullopt, std::nullopt, true, "not acknowledged", 2 * C + 7, 1},
    };
    for (const Case& c : cases) {
        PieceSource source(pattern(2 * C + 7), 65536);
        source.fail_at = c.source_fails_at;
        RecordingSink sink;
        sink.fail_on_chunk = c.sink_fails_on;
        sink.fail_finish = c.finish_fails;
        ProgressCounter progress{0};
        std::vector<char> buffer(kSftpChunkBytes);
        const TransferOutcome out =
            run_chunk_loop(source, sink, buffer, &progress, [](const TransferRest&) { return false; });
        EXPECT_EQ(out.kind, TransferOutcome::Kind::Failed) << c.name;
        EXPECT_EQ(out.error, c.text) << c.name;
        EXPECT_EQ(progress.load(), c.counted) << c.name;
        EXPECT_EQ(sink.finishes, c.finishes) << c.name;
    }
}

TEST(SftpStatusWords, EveryVersionThreeCodeHasItsWordsAndOthersAFallback) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0, "OK"},
        {1, "End of file"},
        {2, "No such file"},
        {3, "Permission denied"},
        {4, "Failure"},
        {5, "Bad message"},
        {6, "No connection"},
        {7, "Connection lost"},
        {8, "Operation unsupported"},
        {9, "Unknown status 9"},
        {4294967295u, "Unknown status 4294967295"},
    };
    for (const auto& [code, words] : cases) EXPECT_EQ(sftp_status_words(code), words) << code;
    EXPECT_EQ(sftp_status_text(2, "No such file or directory"), "No such file: No such file or directory");
    EXPECT_EQ(sftp_status_text(4, ""), "Failure");
}

}  // namespace
}  // namespace tf
